#include "platform/hotkey/KeyboardLayout.h"

#include "platform/hotkey/XcbConnection.h"

#include <xcb/xcb_keysyms.h>
#include <xkbcommon/xkbcommon.h>

#include <array>
#include <memory>

namespace platform::hotkey {
namespace {

struct KeySymbolsFree {
  void operator()(xcb_key_symbols_t* symbols) const { xcb_key_symbols_free(symbols); }
};

// Dead keys type nothing by themselves; what they stand for is the character they give before a space.
QString deadKeyCharacter(xcb_keysym_t keysym) {
  struct DeadKey {
    xcb_keysym_t keysym;
    char16_t character;
  };
  static constexpr std::array<DeadKey, 13> kDeadKeys{{
      {XKB_KEY_dead_grave, u'`'},
      {XKB_KEY_dead_acute, u'\u00b4'},
      {XKB_KEY_dead_circumflex, u'^'},
      {XKB_KEY_dead_tilde, u'~'},
      {XKB_KEY_dead_macron, u'\u00af'},
      {XKB_KEY_dead_breve, u'\u02d8'},
      {XKB_KEY_dead_abovedot, u'\u02d9'},
      {XKB_KEY_dead_diaeresis, u'\u00a8'},
      {XKB_KEY_dead_abovering, u'\u02da'},
      {XKB_KEY_dead_doubleacute, u'\u02dd'},
      {XKB_KEY_dead_caron, u'\u02c7'},
      {XKB_KEY_dead_cedilla, u'\u00b8'},
      {XKB_KEY_dead_ogonek, u'\u02db'},
  }};
  for (const DeadKey& dead : kDeadKeys) {
    if (dead.keysym == keysym) {
      return QString(QChar(dead.character));
    }
  }
  return {};
}

}  // namespace

QString KeyboardLayout::keyCodeToString(quint32 keyCode) {
  if (keyCode < kMinKeyCode || keyCode > kMaxKeyCode) {
    return {};
  }
  // One connection for the process; the key mapping is read afresh on each call, so a layout
  // switched while the program runs is seen.
  static XcbDisplay display = connectToDisplay();
  if (!display.connection || xcb_connection_has_error(display.connection.get()) != 0) {
    return {};
  }
  std::unique_ptr<xcb_key_symbols_t, KeySymbolsFree> symbols(xcb_key_symbols_alloc(display.connection.get()));
  if (!symbols) {
    return {};
  }
  const xcb_keysym_t keysym =
      xcb_key_symbols_get_keysym(symbols.get(), static_cast<xcb_keycode_t>(keyCode), 0);
  if (keysym == XCB_NO_SYMBOL) {
    return {};
  }
  std::array<char, 64> buffer{};
  const int written = xkb_keysym_to_utf8(keysym, buffer.data(), buffer.size());
  QString text = written > 1 ? QString::fromUtf8(buffer.data()) : deadKeyCharacter(keysym);
  if (text.isEmpty()) {
    return {};
  }
  return text.toLower();
}

}  // namespace platform::hotkey
