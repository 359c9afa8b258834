// The capture state machine without a display: a scripted screen pushes frames, the real engine
// records them, and the controller's states, notifications, window rules and failures are checked.
#include "app/library/VQDataStore.h"
#include "capture/engine/VQCaptureEngine.h"
#include "capture/window/VQCaptureController.h"
#include "platform/notify/NotificationCenter.h"
#include "tests/capture/window/CaptureStateName.h"
#include "tests/support/TestSupport.h"
#include "tests/support/capture/SolidScreenStream.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QSignalSpy>

#include <sys/resource.h>

#include <atomic>
#include <csignal>
#include <thread>

using namespace platform::capture;
using korva::test::waitUntil;

namespace {

class OneDisplay final : public ScreenBackend {
 public:
  QString name() const override { return QStringLiteral("scripted"); }
  QString unavailableReason() const override { return {}; }
  QList<Display> displays() override { return {Display{1, QRect(0, 0, 800, 600), 1.0}}; }
  std::unique_ptr<ScreenStream> makeStream(uint32_t) override {
    return std::make_unique<korva::test::SolidScreenStream>(Qt::darkCyan);
  }
};

class CaptureController : public ::testing::Test {
 protected:
  void SetUp() override {
    VQDataStore::getCurrentInstance().removeAllRecordings();
    controller = std::make_unique<VQCaptureController>(
        std::make_unique<VQCaptureEngine>(std::make_shared<OneDisplay>()));
    controller->setClock([this] { return clock; });
    controller->setCaptureFrameSource([this] { return area; });
    connect(VQCaptureStateIdle);
    auto& center = platform::notify::NotificationCenter::defaultCenter();
    for (const char* notification :
         {VQCaptureController::kStartCaptureNotification, VQCaptureController::kStopCaptureNotification}) {
      center.addObserver(&observer, notification, [this](const platform::notify::Notification& n) {
        events << QStringLiteral("%1 in %2").arg(n.name, captureStateName(controller->captureState()));
      });
    }
  }

  void TearDown() override {
    platform::notify::NotificationCenter::defaultCenter().removeObserver(&observer);
    if (controller->captureState() == VQCaptureStateCapturing) {
      clock += 5.0;
      controller->toggleCapture();
    }
    EXPECT_TRUE(waitUntil([&] { return !controller->isBusy(); }, std::chrono::seconds(60)));
    controller.reset();
    VQDataStore::getCurrentInstance().removeAllRecordings();
  }

  void connect(VQCaptureState) {
    QObject::connect(controller.get(), &VQCaptureController::captureStateChanged, &observer,
                     [this](VQCaptureState state) {
                       events << QString::fromLatin1(captureStateName(state));
                       rules << QStringLiteral("%1 move:%2 resize:%3")
                                    .arg(captureStateName(state))
                                    .arg(controller->isWindowMovable())
                                    .arg(controller->isWindowResizable());
                     });
  }

  void startAndWaitForCapturing() {
    controller->toggleCapture();
    ASSERT_TRUE(waitUntil([&] { return controller->captureState() == VQCaptureStateCapturing; },
                          std::chrono::seconds(30)));
    ASSERT_TRUE(waitUntil([&] { return controller->captureEngine()->circularBuffer()->count() >= 5; },
                          std::chrono::seconds(30)));
  }

  double clock = 50.0;
  QRectF area{100, 100, 160, 120};
  QObject observer;
  QStringList events;
  QStringList rules;
  std::unique_ptr<VQCaptureController> controller;
};

TEST_F(CaptureController, RunsTheCaptureCycleAndIgnoresTogglesOutOfTurn) {
  controller->toggleCapture();
  EXPECT_EQ(controller->captureState(), VQCaptureStateStarting);
  EXPECT_TRUE(controller->isBusy());
  controller->toggleCapture();  // a second press while starting
  EXPECT_EQ(controller->captureState(), VQCaptureStateStarting);
  ASSERT_TRUE(waitUntil([&] { return controller->captureState() == VQCaptureStateCapturing; },
                        std::chrono::seconds(30)));

  QSignalSpy ticks(controller.get(), &VQCaptureController::elapsedTimeChanged);
  clock += 0.75;
  controller->toggleCapture();  // within the first second: ignored
  EXPECT_EQ(controller->captureState(), VQCaptureStateCapturing);
  ASSERT_TRUE(ticks.wait(5000));
  EXPECT_EQ(ticks.last().at(0).toDouble(), 0.75);

  clock += 0.25;  // exactly one second: taken
  controller->toggleCapture();
  EXPECT_EQ(controller->captureState(), VQCaptureStateStopping);
  controller->toggleCapture();  // while the recording is written
  EXPECT_EQ(controller->captureState(), VQCaptureStateStopping);
  ASSERT_TRUE(
      waitUntil([&] { return controller->captureState() == VQCaptureStateIdle && !controller->isBusy(); },
                std::chrono::seconds(60)));

  // Notifications come at the requests, before the engine has started or the movie is written.
  EXPECT_EQ(events,
            (QStringList{"Starting", "VQCaptureWindowStartCaptureNotification in Starting", "Capturing",
                         "Stopping", "VQCaptureWindowStopCaptureNotification in Stopping", "Idle"}));
  // The window keeps its place from the start until the recording is written; it may be resized
  // again once the stop is asked for.
  EXPECT_EQ(rules, (QStringList{"Starting move:0 resize:0", "Capturing move:0 resize:0",
                                "Stopping move:0 resize:1", "Idle move:1 resize:1"}));
  ASSERT_EQ(VQDataStore::getCurrentInstance().recordingsCount(), 1);
}

TEST_F(CaptureController, ACaptureWithNoDisplayUnderItEndsIdleAndSaysSo) {
  area = QRectF(5000, 5000, 160, 120);
  controller->toggleCapture();
  ASSERT_TRUE(
      waitUntil([&] { return controller->captureState() == VQCaptureStateIdle; }, std::chrono::seconds(30)));
  EXPECT_EQ(events, (QStringList{"Starting", "VQCaptureWindowStartCaptureNotification in Starting", "Idle",
                                 "VQCaptureWindowStopCaptureNotification in Idle"}));
  EXPECT_FALSE(controller->isBusy());
}

TEST_F(CaptureController, CaptureLastGoesOnCapturingAndOnlyWhileCapturing) {
  controller->captureLast();  // idle: nothing to write
  startAndWaitForCapturing();
  controller->captureLast();
  ASSERT_TRUE(waitUntil(
      [&] {
        return VQDataStore::getCurrentInstance().recordingsCount() == 1 &&
               !controller->captureEngine()->isProcessing();
      },
      std::chrono::seconds(30)));
  EXPECT_EQ(controller->captureState(), VQCaptureStateCapturing);
}

// A recording the disk refuses (a file-size limit stands in for a full disk) is reported with the
// system's reason; the controller is idle and ready for the next capture.
TEST_F(CaptureController, ARecordingThatCannotBeWrittenIsReportedWithItsReason) {
  QSignalSpy failures(controller.get(), &VQCaptureController::recordingFailed);
  startAndWaitForCapturing();
  std::signal(SIGXFSZ, SIG_IGN);
  rlimit before{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &before), 0);
  rlimit limited = before;
  limited.rlim_cur = 1024;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
  clock += 2.0;
  controller->toggleCapture();
  const bool reported = failures.wait(30000);
  setrlimit(RLIMIT_FSIZE, &before);
  ASSERT_TRUE(reported);
  EXPECT_TRUE(failures.first().at(0).toString().contains("File too large"))
      << failures.first().at(0).toString().toStdString();
  ASSERT_TRUE(
      waitUntil([&] { return controller->captureState() == VQCaptureStateIdle && !controller->isBusy(); },
                std::chrono::seconds(30)));
  EXPECT_EQ(VQDataStore::getCurrentInstance().recordingsCount(), 0);

  // The next capture records as usual.
  startAndWaitForCapturing();
  clock += 2.0;
  controller->toggleCapture();
  ASSERT_TRUE(waitUntil(
      [&] { return VQDataStore::getCurrentInstance().recordingsCount() == 1 && !controller->isBusy(); },
      std::chrono::seconds(60)));
  EXPECT_EQ(failures.size(), 1);
}

TEST(CaptureControllerGeometry, ResizesEndAtAnEvenWidthAndAnEvenCaptureArea) {
  struct Case {
    QSizeF proposed;
    QSizeF expected;
  };
  // Bars of 72: the window's height is even exactly when the capture area's is.
  for (const Case& c : {Case{{401, 273}, {400, 272}}, Case{{400, 272}, {400, 272}},
                        Case{{401.5, 272.5}, {400.5, 272.5}}, Case{{81, 123}, {80, 122}}}) {
    EXPECT_EQ(VQCaptureController::windowSizeForProposedSize(c.proposed, 72), c.expected)
        << c.proposed.width() << "x" << c.proposed.height();
  }
  // Odd bars: the window's height is odd when the area is even.
  EXPECT_EQ(VQCaptureController::windowSizeForProposedSize(QSizeF(400, 272), 71), QSizeF(400, 271));
}

}  // namespace
