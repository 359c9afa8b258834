#pragma once

#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QList>
#include <QRect>
#include <QString>

#include <chrono>
#include <functional>
#include <vector>

namespace korva::test {

// Runs the Qt event loop until the predicate holds or the time-out passes; returns the predicate's
// last value, which the caller must check (ASSERT_TRUE / EXPECT_TRUE): a wait that times out is a
// failure, never a pause. Only tests may spin the loop like this: the program itself never waits.
// The time-out is generous because a test must not fail on a slow or loaded machine (CI compiles
// beside the tests on two cores): it only bounds how long a test that has already failed goes on.
[[nodiscard]] bool waitUntil(const std::function<bool()>& predicate,
                             std::chrono::milliseconds timeout = std::chrono::seconds(60));

// Whether this test program runs under AddressSanitizer or ThreadSanitizer: such builds run the
// heaviest cases on smaller inputs or leave them to the plain build, which checks them at full scale.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kSanitizedBuild = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
constexpr bool kSanitizedBuild = true;
#else
constexpr bool kSanitizedBuild = false;
#endif
#else
constexpr bool kSanitizedBuild = false;
#endif

// How long QTest::qWaitForWindowExposed / qWaitForWindowActive may wait, for the same reason: their
// own default of five seconds is passed on two cores busy compiling.
constexpr int kWindowWaitMs = 60000;

// Lets queued main-queue work run for a short while (for "nothing happens" checks).
void drainEvents(std::chrono::milliseconds duration = std::chrono::milliseconds(50));

// The screen's pixels in `area` (global coordinates) as the display holds them now: what a user sees,
// after the window system has drawn every window.
QImage grabScreen(const QRect& area);

// Whether one grab of `area` shows one of `colours` (within `tolerance` per 8-bit component) at its
// centre and near each of its corners: a window of that colour is shown there and painted. Use with
// waitUntil before grabbing or recording the screen.
bool screenShows(const QRect& area, const QList<QColor>& colours, int tolerance = 8);

// A folder private to the running test, removed when the test binary exits.
QString scratchDir();

// True when any file under the test's private folders (HOME, XDG folders and TMPDIR share one
// parent, see scripts/test-env.sh) contains the bytes: a check that a secret never reached a file.
bool anyTestFileHolds(const QByteArray& needle);

// Whether `seen` is `expected` with at most `dropped` of its entries left out, in order: frames a
// machine too busy to keep time dropped may be missing, but nothing may come out of order.
bool followsWithDrops(const std::vector<int>& seen, const std::vector<int>& expected, size_t dropped);

}  // namespace korva::test
