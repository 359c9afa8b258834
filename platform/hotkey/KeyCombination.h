#pragma once

#include <QByteArray>
#include <QtGlobal>

#include <optional>

namespace platform::hotkey {

// A key and the modifier keys held with it. Key codes are the display server's hardware key codes
// (X11: 8 to 255), so a stored combination names a physical key whatever layout is active.
//
// Modifier flags use the program's own bits. The one modifier the program offers is "Command", the
// pair of modifiers kept for desktop-wide shortcuts on Linux: the service grabs it as Ctrl+Alt.
struct KeyCombination {
  static constexpr quint64 kCommandModifier = 0x100000;

  quint32 keyCode = 0;
  quint64 modifierFlags = 0;

  bool operator==(const KeyCombination&) const = default;

  // The stored form: a small JSON object {"keyCode": n, "modifierFlags": n}.
  QByteArray archived() const;
  // Nothing for data that is not a stored combination (wrong type, out-of-range key code).
  static std::optional<KeyCombination> fromArchived(const QByteArray& data);
};

}  // namespace platform::hotkey
