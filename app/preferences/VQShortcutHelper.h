#pragma once

#include "platform/hotkey/KeyCombination.h"

#include <QChar>
#include <QString>

#include <functional>
#include <optional>

// The global capture hot key: kept in the user defaults under "CaptureShortcut" (absent when there
// is none) and grabbed through the hot-key service for the action the master controller binds.
// Changing the stored value through setShortcut grabs the new key at once. Main thread only.
class VQShortcutHelper {
 public:
  using Shortcut = platform::hotkey::KeyCombination;
  static constexpr const char* kShortcutDefaultsKey = "CaptureShortcut";
  // The name the hot key is registered under with the hot-key service.
  static constexpr const char* kHotKeyName = "CaptureShortcut";

  static bool isShortcutSet();
  // Nothing when no shortcut is stored or the stored data cannot be read.
  static std::optional<Shortcut> getShortcut();
  // The modifier names, then the key's name, in upper case ("CTRL+ALT+D"); null without a shortcut.
  static QString getShortcutString();
  // The display form of a shortcut ("Ctrl+Alt+D"): the drop-down's item titles use it.
  static QString shortcutTitle(const Shortcut& shortcut);
  static QString shortcutTitleForCharacter(QChar character);

  // Binds the stored hot key to the action (replacing an earlier action) and grabs it.
  static void setShortcutAction(std::function<void()> action);
  // Stores the shortcut, or removes the key for nothing, and grabs the new key (or releases it).
  // False when a shortcut was given but could not be grabbed (the shortcut stays stored, so it is
  // grabbed again on the next launch).
  static bool setShortcut(const std::optional<Shortcut>& shortcut);
  static void clearShortcut();

  // The text the key types with the current layout and no modifiers, lower case; null for none.
  static QString keyCodeToString(quint32 keyCode);
  // The key that types the character. Built once per process, in ascending key-code order (a later
  // key replaces an earlier one with the same text). 0 when no key types it.
  static quint32 charToKeyCode(QChar character);
};
