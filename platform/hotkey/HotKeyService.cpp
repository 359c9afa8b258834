/*
 * Registers global hot keys on the X display through xcb. HotKeyService forwards each call to a
 * Backend, which grabs a key with fixed modifiers on the root window in four lock-key variants and
 * keeps the grabs by name. The Backend reads key presses whenever the display socket becomes
 * readable, and also once after each registration. A press whose key and held modifiers match a
 * grab queues that grab's action on the owner's event loop; shared() makes one service on first
 * use.
 */
#include "platform/hotkey/HotKeyService.h"

#include "platform/hotkey/XcbConnection.h"

#include <QMetaObject>
#include <QSocketNotifier>

#include <array>
#include <utility>

namespace platform::hotkey {
namespace {

// Caps Lock and Num Lock (Mod2 on every common set-up) must not stop a hot key.
constexpr std::array<uint16_t, 4> kLockVariants{0, XCB_MOD_MASK_LOCK, XCB_MOD_MASK_2,
                                                XCB_MOD_MASK_LOCK | XCB_MOD_MASK_2};
// Only these bits of a press's state are compared, so Caps Lock, Num Lock and any other modifier
// bits are dropped before matching.
constexpr uint16_t kMatchedModifiers =
    XCB_MOD_MASK_SHIFT | XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1 | XCB_MOD_MASK_4;

// The program's modifier bits to X modifiers. Command is Ctrl+Alt (Alt is Mod1).
std::optional<uint16_t> xModifiers(quint64 flags) {
  // Only non-zero flags with no bit outside kCommandModifier map; anything else returns nullopt,
  // which registerHotKey reports as InvalidKey.
  if (flags == 0 || (flags & ~KeyCombination::kCommandModifier) != 0) {
    return std::nullopt;
  }
  return static_cast<uint16_t>(XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1);
}

}  // namespace

class HotKeyService::Backend {
 public:
  // When the display cannot be reached, no notifier is made and isAvailable stays false, so every
  // registration stops at Unavailable.
  explicit Backend(HotKeyService* owner) : m_owner(owner), m_display(connectToDisplay()) {
    if (!m_display.connection) {
      return;
    }
    m_notifier =
        std::make_unique<QSocketNotifier>(xcb_get_file_descriptor(connection()), QSocketNotifier::Read);
    QObject::connect(m_notifier.get(), &QSocketNotifier::activated, m_owner, [this] { readEvents(); });
  }

  // Grabs are removed before the connection goes; xcb buffers requests, so the flush sends the
  // ungrabs out.
  ~Backend() {
    for (const auto& [name, grab] : m_grabs) {
      ungrab(grab);
    }
    if (connection() != nullptr) {
      xcb_flush(connection());
    }
  }

  bool isAvailable() const { return connection() != nullptr && xcb_connection_has_error(connection()) == 0; }
  QString reason() const {
    if (!m_display.connection) {
      return m_display.error;
    }
    return isAvailable() ? QString() : QStringLiteral("The connection to the X display was lost.");
  }

  Status registerHotKey(const QString& name, const KeyCombination& combination,
                        std::function<void()> action) {
    // A name already in use loses its old grab first, even when the new registration then fails.
    unregisterHotKey(name);
    if (!isAvailable()) {
      return Status::Unavailable;
    }
    const std::optional<uint16_t> modifiers = xModifiers(combination.modifierFlags);
    const xcb_setup_t* setup = xcb_get_setup(connection());
    if (!modifiers || combination.keyCode < setup->min_keycode || combination.keyCode > setup->max_keycode) {
      return Status::InvalidKey;
    }
    Grab grab{static_cast<xcb_keycode_t>(combination.keyCode), *modifiers, std::move(action)};
    // All four variants are sent before any is checked, and a failure in any one of them fails the
    // whole registration.
    std::array<xcb_void_cookie_t, kLockVariants.size()> cookies{};
    for (size_t i = 0; i < kLockVariants.size(); ++i) {
      cookies[i] = xcb_grab_key_checked(connection(), 1, m_display.root, grab.modifiers | kLockVariants[i],
                                        grab.keyCode, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
    }
    bool failed = false;
    for (const xcb_void_cookie_t& cookie : cookies) {
      XcbReplyPtr<xcb_generic_error_t> error(xcb_request_check(connection(), cookie));
      failed = failed || error != nullptr;
    }
    // Checking the grabs read from the socket; events that came with the replies wait in xcb's queue.
    scheduleRead();
    if (failed) {
      // All four variants are released, including those that succeeded, and flushed at once
      // because nothing else would send them.
      ungrab(grab);
      xcb_flush(connection());
      return Status::TakenByAnotherProgram;
    }
    m_grabs.emplace(name, std::move(grab));
    return Status::Registered;
  }

  void unregisterHotKey(const QString& name) {
    const auto found = m_grabs.find(name);
    if (found == m_grabs.end()) {
      return;
    }
    ungrab(found->second);
    m_grabs.erase(found);
    xcb_flush(connection());
  }

  bool isRegistered(const QString& name) const { return m_grabs.count(name) != 0; }

 private:
  struct Grab {
    xcb_keycode_t keyCode;
    uint16_t modifiers;
    std::function<void()> action;
  };

  xcb_connection_t* connection() const { return m_display.connection.get(); }

  void ungrab(const Grab& grab) {
    if (!isAvailable()) {
      return;
    }
    for (uint16_t lock : kLockVariants) {
      xcb_ungrab_key(connection(), grab.keyCode, m_display.root, grab.modifiers | lock);
    }
  }

  // Queued so the read runs from the event loop after the caller has returned, picking up events
  // the reply checks left in xcb's queue without the socket becoming readable again.
  void scheduleRead() {
    QMetaObject::invokeMethod(
        m_owner, [this] { readEvents(); }, Qt::QueuedConnection);
  }

  void readEvents() {
    if (!isAvailable()) {
      // A lost connection stops the notifier so the dead socket is no longer watched.
      m_notifier->setEnabled(false);
      return;
    }
    while (XcbReplyPtr<xcb_generic_event_t> event{xcb_poll_for_event(connection())}) {
      // The high bit only marks an event sent by another client, so it is masked off before the
      // type is compared.
      if ((event->response_type & 0x7f) != XCB_KEY_PRESS) {
        continue;
      }
      const auto* press = reinterpret_cast<const xcb_key_press_event_t*>(event.get());
      // Example: Ctrl+Alt+key with Caps Lock on gives state Control|Mod1|Lock; masking leaves
      // Control|Mod1, which equals the grab's modifiers.
      const uint16_t held = press->state & kMatchedModifiers;
      for (const auto& [name, grab] : m_grabs) {
        if (grab.keyCode == press->detail && grab.modifiers == held) {
          // The action may change the grabs; run a copy after the loop is left.
          std::function<void()> action = grab.action;
          QMetaObject::invokeMethod(
              m_owner,
              [action] {
                if (action) action();
              },
              Qt::QueuedConnection);
          // Only the first matching grab fires for a press.
          break;
        }
      }
    }
    if (!isAvailable()) {
      m_notifier->setEnabled(false);
    }
  }

  HotKeyService* m_owner;
  XcbDisplay m_display;
  std::unique_ptr<QSocketNotifier> m_notifier;
  std::map<QString, Grab> m_grabs;
};

HotKeyService& HotKeyService::shared() {
  static HotKeyService* service = new HotKeyService();  // lives until the process ends
  return *service;
}

// The Backend gets this service as owner, the context for its socket connection and for every
// queued read and action.
HotKeyService::HotKeyService() : m_backend(std::make_unique<Backend>(this)) {}

HotKeyService::~HotKeyService() = default;

bool HotKeyService::isAvailable() const { return m_backend->isAvailable(); }

QString HotKeyService::unavailableReason() const { return m_backend->reason(); }

HotKeyService::Status HotKeyService::registerHotKey(const QString& name, const KeyCombination& combination,
                                                    std::function<void()> action) {
  return m_backend->registerHotKey(name, combination, std::move(action));
}

void HotKeyService::unregisterHotKey(const QString& name) { m_backend->unregisterHotKey(name); }

bool HotKeyService::isRegistered(const QString& name) const { return m_backend->isRegistered(name); }

}  // namespace platform::hotkey

#include "moc_HotKeyService.cpp"
