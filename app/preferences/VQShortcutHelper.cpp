#include "app/preferences/VQShortcutHelper.h"

#include "app/preferences/PreferencesLogging.h"
#include "platform/defaults/UserDefaults.h"
#include "platform/hotkey/HotKeyService.h"
#include "platform/hotkey/KeyboardLayout.h"

#include <QHash>

#include <utility>

namespace {

using platform::hotkey::HotKeyService;

std::function<void()>& boundAction() {
  static std::function<void()> action;
  return action;
}

bool grab(const std::optional<VQShortcutHelper::Shortcut>& shortcut) {
  HotKeyService& service = HotKeyService::shared();
  if (!shortcut) {
    service.unregisterHotKey(VQShortcutHelper::kHotKeyName);
    return true;
  }
  const HotKeyService::Status status = service.registerHotKey(VQShortcutHelper::kHotKeyName, *shortcut, [] {
    if (boundAction()) {
      boundAction()();
    }
  });
  if (status != HotKeyService::Status::Registered) {
    qCWarning(lcPreferences) << "the capture hot key" << VQShortcutHelper::shortcutTitle(*shortcut)
                             << "could not be registered:" << static_cast<int>(status)
                             << service.unavailableReason();
    return false;
  }
  return true;
}

}  // namespace

bool VQShortcutHelper::isShortcutSet() {
  return platform::defaults::UserDefaults::standard().contains(kShortcutDefaultsKey);
}

std::optional<VQShortcutHelper::Shortcut> VQShortcutHelper::getShortcut() {
  return Shortcut::fromArchived(
      platform::defaults::UserDefaults::standard().dataForKey(kShortcutDefaultsKey));
}

QString VQShortcutHelper::shortcutTitle(const Shortcut& shortcut) {
  QString title;
  if ((shortcut.modifierFlags & Shortcut::kCommandModifier) != 0) {
    title += QStringLiteral("Ctrl+Alt+");
  }
  return title + keyCodeToString(shortcut.keyCode).toUpper();
}

QString VQShortcutHelper::shortcutTitleForCharacter(QChar character) {
  return QStringLiteral("Ctrl+Alt+") + character.toUpper();
}

QString VQShortcutHelper::getShortcutString() {
  const std::optional<Shortcut> shortcut = getShortcut();
  if (!shortcut) {
    return {};
  }
  return shortcutTitle(*shortcut).toUpper();
}

void VQShortcutHelper::setShortcutAction(std::function<void()> action) {
  boundAction() = std::move(action);
  grab(getShortcut());
}

bool VQShortcutHelper::setShortcut(const std::optional<Shortcut>& shortcut) {
  platform::defaults::UserDefaults& defaults = platform::defaults::UserDefaults::standard();
  if (shortcut) {
    defaults.setData(kShortcutDefaultsKey, shortcut->archived());
  } else {
    defaults.removeObjectForKey(kShortcutDefaultsKey);
  }
  defaults.synchronize();
  if (!boundAction()) {
    // Nothing is bound yet: the stored key is grabbed when the action is.
    return true;
  }
  return grab(shortcut);
}

void VQShortcutHelper::clearShortcut() { setShortcut(std::nullopt); }

QString VQShortcutHelper::keyCodeToString(quint32 keyCode) {
  return platform::hotkey::KeyboardLayout::keyCodeToString(keyCode);
}

quint32 VQShortcutHelper::charToKeyCode(QChar character) {
  // Built on first use from the layout active then, and kept for the life of the process.
  static const QHash<QString, quint32> table = [] {
    QHash<QString, quint32> built;
    for (quint32 code = platform::hotkey::KeyboardLayout::kMinKeyCode;
         code <= platform::hotkey::KeyboardLayout::kMaxKeyCode; ++code) {
      const QString text = keyCodeToString(code);
      if (!text.isEmpty()) {
        built.insert(text, code);
      }
    }
    return built;
  }();
  return table.value(QString(character), 0);
}
