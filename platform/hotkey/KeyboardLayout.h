#pragma once

#include <QString>
#include <QtGlobal>

namespace platform::hotkey {

// What the keys type in the keyboard layout the display server has now.
class KeyboardLayout {
 public:
  // Lowest and highest key code a display can have.
  static constexpr quint32 kMinKeyCode = 8;
  static constexpr quint32 kMaxKeyCode = 255;

  // The text the key types with no modifier held, in lower case. A dead key gives the character it
  // stands for (´ for a dead acute). Null when the key types nothing or there is no display.
  static QString keyCodeToString(quint32 keyCode);
};

}  // namespace platform::hotkey
