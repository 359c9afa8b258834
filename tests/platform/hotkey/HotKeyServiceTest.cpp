// System-wide hot keys on a private X display, pressed with real key events from xdotool.
#include "platform/hotkey/HotKeyService.h"
#include "platform/hotkey/KeyCombination.h"
#include "platform/hotkey/KeyboardLayout.h"

#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QProcess>

using platform::hotkey::HotKeyService;
using platform::hotkey::KeyboardLayout;
using platform::hotkey::KeyCombination;

namespace {

bool pressKeys(const QString& keys) {
  QProcess xdotool;
  xdotool.start("xdotool", {"key", keys});
  return xdotool.waitForFinished(30000) && xdotool.exitStatus() == QProcess::NormalExit &&
         xdotool.exitCode() == 0;
}

// The key code that types the character on the display's layout.
quint32 keyCodeFor(QChar character) {
  for (quint32 code = KeyboardLayout::kMinKeyCode; code <= KeyboardLayout::kMaxKeyCode; ++code) {
    if (KeyboardLayout::keyCodeToString(code) == QString(character)) {
      return code;
    }
  }
  return 0;
}

KeyCombination command(QChar character) { return {keyCodeFor(character), KeyCombination::kCommandModifier}; }

}  // namespace

TEST(HotKeyService, PressReachesTheActionAndUnregisteringReleasesTheGrab) {
  HotKeyService service;
  ASSERT_TRUE(service.isAvailable()) << service.unavailableReason().toStdString();
  ASSERT_NE(keyCodeFor('d'), 0u);

  int presses = 0;
  ASSERT_EQ(service.registerHotKey("capture", command('d'), [&] { ++presses; }),
            HotKeyService::Status::Registered);
  ASSERT_TRUE(pressKeys("ctrl+alt+d"));
  ASSERT_TRUE(korva::test::waitUntil([&] { return presses == 1; }));

  // Caps Lock on does not stop it; the key without both modifiers does not fire it.
  ASSERT_TRUE(pressKeys("Caps_Lock"));
  ASSERT_TRUE(pressKeys("ctrl+alt+d"));
  ASSERT_TRUE(korva::test::waitUntil([&] { return presses == 2; }));
  ASSERT_TRUE(pressKeys("Caps_Lock"));
  ASSERT_TRUE(pressKeys("ctrl+d"));

  // While held, no other program can take the same combination.
  HotKeyService other;
  EXPECT_EQ(other.registerHotKey("capture", command('d'), [] {}),
            HotKeyService::Status::TakenByAnotherProgram);
  EXPECT_FALSE(other.isRegistered("capture"));

  service.unregisterHotKey("capture");
  EXPECT_FALSE(service.isRegistered("capture"));
  EXPECT_EQ(other.registerHotKey("capture", command('d'), [] {}), HotKeyService::Status::Registered);
  korva::test::drainEvents(std::chrono::milliseconds(200));
  EXPECT_EQ(presses, 2);
}

TEST(HotKeyService, RegisteringANameAgainMovesItsGrab) {
  HotKeyService service;
  ASSERT_TRUE(service.isAvailable());
  QStringList fired;
  ASSERT_EQ(service.registerHotKey("capture", command('5'), [&] { fired << "5"; }),
            HotKeyService::Status::Registered);
  ASSERT_EQ(service.registerHotKey("capture", command('k'), [&] { fired << "k"; }),
            HotKeyService::Status::Registered);
  ASSERT_TRUE(pressKeys("ctrl+alt+5"));
  ASSERT_TRUE(pressKeys("ctrl+alt+k"));
  ASSERT_TRUE(korva::test::waitUntil([&] { return !fired.isEmpty(); }));
  korva::test::drainEvents(std::chrono::milliseconds(200));
  EXPECT_EQ(fired, QStringList{"k"});
}

TEST(HotKeyService, RefusesCombinationsItCannotGrab) {
  HotKeyService service;
  ASSERT_TRUE(service.isAvailable());
  const quint32 d = keyCodeFor('d');
  struct Case {
    const char* what;
    KeyCombination combination;
  };
  const Case cases[] = {
      {"no modifier", {d, 0}},
      {"a modifier the program does not offer", {d, 0x20000}},
      {"a key code below the display's range", {3, KeyCombination::kCommandModifier}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(service.registerHotKey("capture", c.combination, [] {}), HotKeyService::Status::InvalidKey)
        << c.what;
    EXPECT_FALSE(service.isRegistered("capture")) << c.what;
  }
}

TEST(KeyboardLayout, KeysTypeTheirLowerCaseText) {
  EXPECT_NE(keyCodeFor('a'), 0u);
  EXPECT_NE(keyCodeFor('0'), 0u);
  EXPECT_EQ(KeyboardLayout::keyCodeToString(keyCodeFor('a')), "a");
  EXPECT_TRUE(KeyboardLayout::keyCodeToString(0).isNull());
  EXPECT_TRUE(KeyboardLayout::keyCodeToString(1000).isNull());
}
