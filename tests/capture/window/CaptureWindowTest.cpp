// The capture window on the test's own X display: its geometry, the capture states with the real
// engine, the dimming glass, the capture-last button and the size dialog, through real windows.
#include "app/core/VQUserSettings.h"
#include "app/library/VQDataStore.h"
#include "app/library/VQRecording.h"
#include "captions/model/VQTimedCaption.h"
#include "capture/engine/VQCaptureEngine.h"
#include "capture/library/VQGIFCollectionWindowController.h"
#include "capture/window/VQCaptureButton.h"
#include "capture/window/VQCaptureGlassView.h"
#include "capture/window/VQCaptureGlassWindowController.h"
#include "capture/window/VQCaptureLastButton.h"
#include "capture/window/VQCaptureSizeWindowController.h"
#include "capture/window/VQCaptureView.h"
#include "capture/window/VQCaptureWindow.h"
#include "capture/window/VQCaptureWindowController.h"
#include "capture/window/VQResizeHandleView.h"
#include "platform/notify/NotificationCenter.h"
#include "tests/capture/window/CaptureStateName.h"
#include "tests/support/TestSupport.h"
#include "tests/ui/UiTestHelpers.h"
#include "ui/fields/VQTextLabel.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <atomic>
#include <csignal>

#include <QCursor>
#include <QGuiApplication>
#include <QLineEdit>
#include <QMessageBox>
#include <QMouseEvent>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QWindow>

using korva::test::waitUntil;

namespace {

constexpr int kBars =
    VQCaptureWindowController::kTitleBarHeight + VQCaptureWindowController::kControlsBarHeight;

void xdotool(const QStringList& arguments) {
  ASSERT_EQ(QProcess::execute("xdotool", arguments), 0) << arguments.join(' ').toStdString();
}

// Counts presses that reach it.
class PressTarget : public QWidget {
 public:
  explicit PressTarget(const QRect& geometry) : QWidget(nullptr, Qt::FramelessWindowHint) {
    setGeometry(geometry);
    show();
  }
  int presses = 0;

 protected:
  void mousePressEvent(QMouseEvent*) override { ++presses; }
};

// Counts the presses the display gives to one window (each reaches the window's handle first, whether
// a widget of it takes the press or the window starts a move with it).
class PressesOn : public QObject {
 public:
  explicit PressesOn(QWidget* window) : m_window(window->windowHandle()) { qApp->installEventFilter(this); }
  ~PressesOn() override { qApp->removeEventFilter(this); }
  int count = 0;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched == m_window && event->type() == QEvent::MouseButtonPress) {
      ++count;
    }
    return false;
  }

 private:
  QObject* m_window;
};

class CaptureWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    VQDataStore::getCurrentInstance().removeAllRecordings();
    controller = std::make_unique<VQCaptureWindowController>();
    controller->setClock([this] { return clock; });
    controller->showWindow();
    window = controller->window();
    ASSERT_TRUE(waitUntil([&] { return window->windowHandle() && window->windowHandle()->isExposed(); }));
    auto& center = platform::notify::NotificationCenter::defaultCenter();
    center.addObserver(
        &observer, VQCaptureWindowController::kStartCaptureNotification,
        [this](const platform::notify::Notification&) { notifications << "start:" + stateName(); });
    center.addObserver(
        &observer, VQCaptureWindowController::kStopCaptureNotification,
        [this](const platform::notify::Notification&) { notifications << "stop:" + stateName(); });
  }

  void TearDown() override {
    // Let a write under way finish before the next test empties the library.
    if (controller->captureState() == VQCaptureStateCapturing) {
      clock += 5.0;
      controller->toggleCapture();
    }
    EXPECT_TRUE(waitUntil([&] { return !controller->isBusy(); }, std::chrono::seconds(60)));
    controller.reset();
    // Thumbnails must go while the application object is still there.
    VQDataStore::getCurrentInstance().removeAllRecordings();
  }

  QString stateName() const { return captureStateName(controller->captureState()); }

  // Starts a capture of a small area and waits until the engine runs.
  void startSmallCapture() {
    controller->setCaptureFrame(QRectF(0, 0, 160, 100), true, false);
    ASSERT_TRUE(waitUntil([&] { return controller->captureFrame().size() == QSizeF(160, 100); }));
    controller->toggleCapture();
    ASSERT_TRUE(waitUntil([&] { return controller->captureState() == VQCaptureStateCapturing; },
                          std::chrono::seconds(30)));
  }

  size_t recordingCount() const { return VQDataStore::getCurrentInstance().allRecordings().size(); }

  double clock = 100.0;
  QObject observer;
  QStringList notifications;
  std::unique_ptr<VQCaptureWindowController> controller;
  VQCaptureWindow* window = nullptr;
};

TEST_F(CaptureWindow, OpensAtTheFirstLaunchSizeOnTopAndShowsTheSize) {
  EXPECT_EQ(controller->captureFrame().size(), QSizeF(640, 320));
  EXPECT_EQ(window->size(), QSize(640, 320 + kBars));
  EXPECT_EQ(controller->captureDimensionsLabel()->text(), "640 x 320");
  EXPECT_EQ(controller->captureState(), VQCaptureStateIdle);
  EXPECT_FALSE(controller->isBusy());
  EXPECT_EQ(window->level(), VQCaptureWindow::kCaptureWindowLevel);
  EXPECT_TRUE(window->windowFlags().testFlag(Qt::FramelessWindowHint));
  EXPECT_TRUE(window->inherits("VQCaptureWindow"));
  // The capture area lies between the title bar and the controls.
  EXPECT_EQ(controller->captureFrame().topLeft(),
            QPointF(window->geometry().topLeft() + QPoint(0, VQCaptureWindowController::kTitleBarHeight)));

  // The library strip hangs directly under the window, as wide as it, and follows it.
  QWidget* strip = controller->collectionWindowController()->window();
  ASSERT_NE(strip, nullptr);
  window->move(window->x() + 30, window->y() + 10);
  EXPECT_TRUE(waitUntil([&] {
    return strip->geometry().top() == window->geometry().bottom() + 1 &&
           strip->geometry().left() == window->x() && strip->width() == window->width();
  }));

  window->miniaturize();
  EXPECT_EQ(window->level(), VQCaptureWindow::kNormalWindowLevel);
  window->deminiaturize();
  EXPECT_EQ(window->level(), VQCaptureWindow::kCaptureWindowLevel);
}

TEST_F(CaptureWindow, ResizingKeepsTheCaptureAreaEven) {
  struct Case {
    QSizeF proposed;  // capture area the user drags to
    QSize expected;
  };
  for (const Case& c :
       {Case{{401, 201}, {400, 200}}, Case{{400, 201}, {400, 200}}, Case{{401, 200}, {400, 200}},
        Case{{302, 150}, {302, 150}}, Case{{641.5, 321.5}, {640, 320}}}) {
    window->userResize(QSizeF(c.proposed.width(), c.proposed.height() + kBars));
    EXPECT_EQ(controller->captureFrame().size().toSize(), c.expected)
        << c.proposed.width() << "x" << c.proposed.height();
    EXPECT_EQ(controller->captureDimensionsLabel()->text(),
              QString("%1 x %2").arg(c.expected.width()).arg(c.expected.height()));
  }

  // Dragging the grip with the real pointer moves the size in steps of 2.
  window->userResize(QSizeF(400, 200 + kBars));
  QWidget* grip = controller->resizeHandleView();
  const QPoint start = grip->mapToGlobal(grip->rect().center());
  xdotool({"mousemove", QString::number(start.x()), QString::number(start.y())});
  xdotool({"mousedown", "1"});
  xdotool({"mousemove", QString::number(start.x() + 37), QString::number(start.y() + 23)});
  xdotool({"mouseup", "1"});
  EXPECT_TRUE(waitUntil([&] { return controller->captureFrame().width() > 400; }));
  const QSize size = controller->captureFrame().size().toSize();
  EXPECT_EQ(size.width() % 2, 0) << size.width();
  EXPECT_EQ(size.height() % 2, 0) << size.height();
  EXPECT_EQ(size, QSize(436, 222));
}

TEST_F(CaptureWindow, SizeDialogResizesAroundTheBottomLeftCorner) {
  const QRect before = window->geometry();
  QTest::mouseClick(controller->captureDimensionsLabel(), Qt::LeftButton);
  VQCaptureSizeWindowController* dialog = controller->captureSizeWindowController();
  ASSERT_NE(dialog, nullptr);
  EXPECT_EQ(dialog->initialCaptureSize(), QSizeF(640, 320));
  dialog->widthTextField()->setText("401");
  dialog->heightTextField()->setText("200");
  dialog->okButtonClicked();

  // Animated to the new size; the bottom-left corner stays and the odd width is kept as typed.
  ASSERT_TRUE(waitUntil([&] { return controller->captureFrame().size() == QSizeF(401, 200); }));
  EXPECT_EQ(window->geometry().left(), before.left());
  EXPECT_EQ(window->geometry().bottom(), before.bottom());
  EXPECT_EQ(controller->captureDimensionsLabel()->text(), "401 x 200");
}

TEST_F(CaptureWindow, RecordsFromStartToStopWithTheOneSecondGuard) {
  controller->setCaptureFrame(QRectF(0, 0, 160, 100), true, false);
  controller->toggleCapture();
  EXPECT_EQ(controller->captureState(), VQCaptureStateStarting);
  EXPECT_TRUE(controller->isBusy());
  EXPECT_FALSE(window->isMovable());
  EXPECT_FALSE(window->isResizable());
  EXPECT_EQ(controller->captureView()->alphaValue(), 0.0);
  EXPECT_FALSE(controller->gearButton()->isVisible());
  EXPECT_FALSE(controller->titleBarViewContainer()->isVisible());
  ASSERT_NE(controller->captureGlassWindowController(), nullptr);

  // A toggle while starting (the hot key, a second press) does nothing.
  controller->toggleCapture();
  EXPECT_EQ(controller->captureState(), VQCaptureStateStarting);

  ASSERT_TRUE(waitUntil([&] { return controller->captureState() == VQCaptureStateCapturing; },
                        std::chrono::seconds(30)));
  ASSERT_TRUE(waitUntil([&] { return controller->captureLastButton()->isVisible(); }));
  EXPECT_TRUE(controller->captureButton()->isCapturing());
  // The start was announced before the engine reported it.
  EXPECT_EQ(notifications, QStringList{"start:Starting"});

  // A second press within the first second is ignored; the capture goes on.
  clock += 0.9;
  QTest::mouseClick(controller->captureButton(), Qt::LeftButton);
  EXPECT_EQ(controller->captureState(), VQCaptureStateCapturing);
  ASSERT_TRUE(waitUntil([&] { return controller->captureEngine()->circularBuffer()->count() >= 10; },
                        std::chrono::seconds(30)));

  clock += 0.2;
  QTest::mouseClick(controller->captureButton(), Qt::LeftButton);
  EXPECT_EQ(controller->captureState(), VQCaptureStateStopping);
  EXPECT_TRUE(controller->isBusy());
  EXPECT_EQ(controller->captureGlassWindowController(), nullptr);
  EXPECT_FALSE(controller->captureButton()->isCapturing());
  EXPECT_FALSE(controller->captureLastButton()->isVisible());
  EXPECT_TRUE(controller->gearButton()->isVisible());
  EXPECT_TRUE(window->isResizable());

  // Record pressed again while the recording is written: nothing until idle.
  controller->toggleCapture();
  EXPECT_EQ(controller->captureState(), VQCaptureStateStopping);

  ASSERT_TRUE(
      waitUntil([&] { return controller->captureState() == VQCaptureStateIdle; }, std::chrono::seconds(60)));
  EXPECT_TRUE(waitUntil([&] { return notifications.size() == 2; }));
  EXPECT_EQ(notifications.value(1), "stop:Stopping");
  ASSERT_TRUE(
      waitUntil([&] { return controller->captureView()->alphaValue() == 1.0 && window->isMovable(); }));
  EXPECT_TRUE(controller->titleBarViewContainer()->isVisible());

  // The recording is in the library, written and ready.
  ASSERT_TRUE(
      waitUntil([&] { return recordingCount() == 1 && !controller->isBusy(); }, std::chrono::seconds(60)));
  const auto recording = VQDataStore::getCurrentInstance().allRecordings().front();
  EXPECT_TRUE(waitUntil([&] { return recording->isReady(); }, std::chrono::seconds(30)));
}

TEST_F(CaptureWindow, LaterLaunchesRestoreTheSavedFrame) {
  window->setGeometry(QRect(120, 90, 300, 150 + kBars));
  controller.reset();
  VQUserSettings::getCurrentInstance().setIsFirstLaunch(false);
  controller = std::make_unique<VQCaptureWindowController>();
  controller->showWindow();
  window = controller->window();
  EXPECT_EQ(window->geometry(), QRect(120, 90, 300, 150 + kBars));
  EXPECT_EQ(controller->captureDimensionsLabel()->text(), "300 x 150");
  VQUserSettings::getCurrentInstance().setIsFirstLaunch(true);
}

TEST_F(CaptureWindow, ACaptureThatCannotStartPutsTheWindowBack) {
  // No display lies under the area: the engine reports a stop instead of a start.
  window->move(5000, 5000);
  ASSERT_TRUE(waitUntil([&] { return window->x() == 5000; }));
  controller->toggleCapture();
  ASSERT_TRUE(
      waitUntil([&] { return controller->captureState() == VQCaptureStateIdle; }, std::chrono::seconds(30)));
  EXPECT_EQ(controller->captureGlassWindowController(), nullptr);
  EXPECT_TRUE(controller->gearButton()->isVisible());
  EXPECT_TRUE(window->isResizable());
  ASSERT_TRUE(waitUntil([&] { return notifications.size() == 2; }));
  EXPECT_EQ(notifications.value(0), "start:Starting");
  EXPECT_TRUE(notifications.value(1).startsWith("stop:"));
  EXPECT_TRUE(
      waitUntil([&] { return window->isMovable() && controller->captureView()->alphaValue() == 1.0; }));
  EXPECT_FALSE(controller->isBusy());
}

TEST_F(CaptureWindow, CaptureLastWorksOnlyOnceThirtySecondsAreBuffered) {
  startSmallCapture();
  const double started = clock;
  ASSERT_TRUE(waitUntil([&] { return controller->captureEngine()->circularBuffer()->count() >= 10; },
                        std::chrono::seconds(30)));

  clock = started + 29.9;
  ASSERT_TRUE(waitUntil([&] { return controller->captureLastButton()->titleText() == "29.9s"; }));
  QTest::mouseClick(controller->captureLastButton(),
                    Qt::LeftButton);  // too early: writes nothing (see below)

  clock = started + 30.0;
  ASSERT_TRUE(
      waitUntil([&] { return controller->captureLastButton()->titleText() == "Capture last 30.0s"; }));
  EXPECT_TRUE(controller->captureLastButton()->isBlinking());
  QTest::mouseClick(controller->captureLastButton(), Qt::LeftButton);
  ASSERT_TRUE(waitUntil([&] { return recordingCount() == 1; }, std::chrono::seconds(30)));
  // The capture goes on.
  EXPECT_EQ(controller->captureState(), VQCaptureStateCapturing);
  EXPECT_TRUE(controller->captureEngine()->isCapturing());

  // Once stopped and every write is over, the library holds that clip and the stop's: the press at
  // 29.9 s wrote none.
  clock = started + 35.0;
  controller->toggleCapture();
  ASSERT_TRUE(
      waitUntil([&] { return controller->captureState() == VQCaptureStateIdle && !controller->isBusy(); },
                std::chrono::seconds(60)));
  EXPECT_EQ(recordingCount(), 2u);
}

TEST_F(CaptureWindow, GlassDimsTheScreenAroundTheAreaAndLetsClicksThrough) {
  // A window beside the capture area, under where the glass will lie.
  const QRect screen = window->screen()->geometry();
  PressTarget target(QRect(screen.left() + 5, screen.top() + 5, 40, 40));
  ASSERT_TRUE(waitUntil([&] { return target.windowHandle() && target.windowHandle()->isExposed(); }));
  window->move(screen.left() + 200, screen.top() + 200);
  ASSERT_TRUE(waitUntil([&] { return window->geometry().topLeft() == screen.topLeft() + QPoint(200, 200); }));

  startSmallCapture();
  VQCaptureGlassWindowController* glass = controller->captureGlassWindowController();
  ASSERT_NE(glass, nullptr);
  ASSERT_TRUE(waitUntil([&] { return glass->window()->isVisible(); }));
  EXPECT_EQ(glass->window()->geometry(), screen);
  EXPECT_EQ(glass->window()->glassView()->transparentFrame(),
            controller->captureFrame().translated(-QPointF(screen.topLeft())));
  EXPECT_LT(glass->window()->level(), window->level());

  xdotool({"mousemove", QString::number(screen.left() + 25), QString::number(screen.top() + 25)});
  xdotool({"click", "1"});
  EXPECT_TRUE(waitUntil([&] { return target.presses == 1; }));
}

// While capturing, the clear capture area passes clicks to the window under it; once idle the
// capture window takes them back.
TEST_F(CaptureWindow, TheCaptureAreaPassesClicksThroughOnlyWhileCapturing) {
  const QRect screen = window->screen()->geometry();
  window->move(screen.left() + 300, screen.top() + 200);
  ASSERT_TRUE(waitUntil([&] { return window->geometry().topLeft() == screen.topLeft() + QPoint(300, 200); }));
  controller->setCaptureFrame(QRectF(0, 0, 160, 100), true, false);
  ASSERT_TRUE(waitUntil([&] { return controller->captureFrame().size() == QSizeF(160, 100); }));
  PressTarget under(controller->captureFrame().toRect());
  ASSERT_TRUE(waitUntil([&] { return under.windowHandle() && under.windowHandle()->isExposed(); }));
  window->raise();
  const QPoint inside = controller->captureFrame().center().toPoint();
  auto clickInside = [&] {
    // `mousemove --sync` waits for a motion, which a move to where the pointer already is never makes.
    if (QCursor::pos() != inside) {
      xdotool({"mousemove", "--sync", QString::number(inside.x()), QString::number(inside.y())});
    }
    xdotool({"click", "1"});
  };

  startSmallCapture();
  clickInside();
  EXPECT_TRUE(waitUntil([&] { return under.presses == 1; }));
  // The controls still take their clicks.
  EXPECT_FALSE(window->inputRegion().contains(inside - window->geometry().topLeft()));
  EXPECT_TRUE(window->inputRegion().contains(controller->captureButton()->mapTo(window, QPoint(1, 1))));

  clock += 2.0;
  controller->toggleCapture();
  ASSERT_TRUE(
      waitUntil([&] { return controller->captureState() == VQCaptureStateIdle; }, std::chrono::seconds(60)));
  EXPECT_TRUE(window->inputRegion().isEmpty());
  PressesOn capturePresses(window);
  clickInside();
  // The display gives a press to one window only: once the capture window has it, the one under is done.
  ASSERT_TRUE(waitUntil([&] { return capturePresses.count == 1; }));
  EXPECT_EQ(under.presses, 1);
}

// A recording the disk refuses (a file-size limit stands in for a full disk) shows an alert on the
// capture window naming the reason; the window records again afterwards.
TEST_F(CaptureWindow, ARecordingThatCannotBeWrittenShowsTheReasonAndTheWindowGoesOn) {
  startSmallCapture();
  ASSERT_TRUE(waitUntil([&] { return controller->captureEngine()->circularBuffer()->count() >= 5; },
                        std::chrono::seconds(30)));
  std::signal(SIGXFSZ, SIG_IGN);
  rlimit before{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &before), 0);
  rlimit limited = before;
  limited.rlim_cur = 1024;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
  clock += 2.0;
  controller->toggleCapture();
  const bool shown =
      waitUntil([&] { return controller->recordingFailureAlert() != nullptr; }, std::chrono::seconds(30));
  setrlimit(RLIMIT_FSIZE, &before);
  ASSERT_TRUE(shown);
  QMessageBox* alert = controller->recordingFailureAlert();
  EXPECT_EQ(alert->parentWidget(), window);
  EXPECT_EQ(alert->text(), "The recording could not be saved.");
  EXPECT_TRUE(alert->informativeText().contains("File too large")) << alert->informativeText().toStdString();
  EXPECT_TRUE(waitUntil([&] { return alert->isVisible(); }));
  EXPECT_EQ(alert->windowModality(), Qt::NonModal);
  ASSERT_TRUE(
      waitUntil([&] { return controller->captureState() == VQCaptureStateIdle && !controller->isBusy(); },
                std::chrono::seconds(30)));
  EXPECT_EQ(recordingCount(), 0u);

  // With the alert still up, the record button starts the next capture.
  clock += 2.0;
  QTest::mouseClick(controller->captureButton(), Qt::LeftButton);
  EXPECT_TRUE(waitUntil([&] { return controller->captureState() == VQCaptureStateCapturing; },
                        std::chrono::seconds(30)));
  alert->close();
}

// A write of the library the disk refuses (a file-size limit stands in for a full disk) is told once on
// the capture window, naming the archive and the reason, while the old archive stays as it was; the
// library keeps trying, and the edit reaches the file once the disk takes it, without another edit.
TEST_F(CaptureWindow, ALibraryWriteTheDiskRefusesIsToldOnceAndLandsOnceTheDiskTakesIt) {
  VQDataStore& store = VQDataStore::getCurrentInstance();
  auto recording = std::make_shared<VQRecording>();
  recording->setEditParameters(std::make_shared<VQEditParameters>());
  store.addRecording(recording);
  const QString archive = store.getArchiveFileURL().toLocalFile();
  const auto archiveBytes = [&] {
    QFile file(archive);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
  };
  const QByteArray before = archiveBytes();
  ASSERT_FALSE(before.isEmpty());

  static std::atomic<int> failedWrites{0};
  failedWrites = 0;
  const QtMessageHandler previous =
      qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& text) {
        if (text.contains("the archive could not be written")) ++failedWrites;
      });
  std::signal(SIGXFSZ, SIG_IGN);
  rlimit unlimited{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &unlimited), 0);
  rlimit limited = unlimited;
  limited.rlim_cur = 64;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);

  const QString typed = QStringLiteral("typed while the disk was full");
  recording->editParameters()->setCaptions({std::make_shared<VQTimedCaption>(
      QSizeF(160, 100), platform::media::MediaTime(1, 1), typed, platform::media::MediaTime::zero(),
      platform::media::MediaTime(1, 2))});
  const bool shown =
      waitUntil([&] { return controller->librarySaveFailureAlert() != nullptr; }, std::chrono::seconds(30));
  // A second write fails too, and is not told again.
  const bool triedAgain = shown && waitUntil([&] { return failedWrites >= 2; }, std::chrono::seconds(30));
  const QByteArray whileRefused = archiveBytes();
  setrlimit(RLIMIT_FSIZE, &unlimited);
  ASSERT_TRUE(shown);
  EXPECT_TRUE(triedAgain);
  korva::test::drainEvents();
  QMessageBox* alert = controller->librarySaveFailureAlert();
  ASSERT_NE(alert, nullptr);
  EXPECT_EQ(window->findChildren<QMessageBox*>("librarySaveFailureAlert").size(), 1);
  EXPECT_EQ(alert->parentWidget(), window);
  EXPECT_TRUE(alert->informativeText().contains(archive)) << alert->informativeText().toStdString();
  EXPECT_TRUE(alert->informativeText().contains("File too large")) << alert->informativeText().toStdString();
  EXPECT_TRUE(waitUntil([&] { return alert->isVisible(); }));
  EXPECT_EQ(whileRefused, before);

  // The disk takes bytes again: the edit reaches the archive with no further change, and the alert,
  // which is no longer true, goes.
  EXPECT_TRUE(waitUntil([&] { return archiveBytes().contains(typed.toUtf8()); }, std::chrono::seconds(60)));
  qInstallMessageHandler(previous);
  EXPECT_TRUE(waitUntil([&] { return controller->librarySaveFailureAlert() == nullptr; }));
  EXPECT_TRUE(
      waitUntil([&] { return window->findChildren<QMessageBox*>("librarySaveFailureAlert").isEmpty(); }));
}

// What the alert says depends on what failed: only a disk that refused the write is tried again, and a
// library too large to save says what makes room instead.
TEST_F(CaptureWindow, TheLibraryAlertSaysWhatFailedAndWhatHelps) {
  using Kind = VQDataStore::SaveFailure::Kind;
  const struct {
    Kind kind;
    const char* alert;
    QStringList alertSays;
    const char* question;
    QStringList questionSays;
    QStringList neverSays;  // neither
  } cases[] = {
      {Kind::Disk,
       "Your latest changes to the library could not be saved.",
       {"as soon as the disk takes them"},
       "The library file could not be saved.",
       {"keeps trying"},
       {}},
      {Kind::TooLarge,
       "The library is too large to save.",
       {"Remove clips or captions"},
       "The library is too large to save.",
       {"remove clips or captions"},
       {"disk", "keeps trying"}},
      {Kind::Unreadable,
       "Your latest changes to the library could not be saved.",
       {"next change"},
       "The library file could not be saved.",
       {"are lost"},
       {"disk", "keeps trying"}},
  };
  const auto check = [](QMessageBox* box, const char* text, const QStringList& says,
                        const QStringList& never) {
    EXPECT_EQ(box->text(), text);
    EXPECT_TRUE(box->informativeText().startsWith("why it failed"));
    for (const QString& words : says)
      EXPECT_TRUE(box->informativeText().contains(words)) << words.toStdString();
    for (const QString& words : never)
      EXPECT_FALSE(box->informativeText().contains(words)) << words.toStdString();
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(int(c.kind));
    platform::notify::NotificationCenter::defaultCenter().post(
        QString::fromLatin1(VQDataStore::kSaveFailedNotification), &VQDataStore::getCurrentInstance(),
        {{QString::fromLatin1(VQDataStore::kSaveFailedReasonKey), QStringLiteral("why it failed")},
         {QString::fromLatin1(VQDataStore::kSaveFailedKindKey), int(c.kind)}});
    ASSERT_TRUE(waitUntil([&] { return controller->librarySaveFailureAlert() != nullptr; }));
    check(controller->librarySaveFailureAlert(), c.alert, c.alertSays, c.neverSays);
    // The store says so once a write succeeds: the alert goes.
    platform::notify::NotificationCenter::defaultCenter().post(
        QString::fromLatin1(VQDataStore::kSaveSucceededNotification), &VQDataStore::getCurrentInstance());
    EXPECT_TRUE(waitUntil([&] { return controller->librarySaveFailureAlert() == nullptr; }));

    // The question at a quit says what keeps the changes for the same kind.
    ASSERT_TRUE(controller->askToQuitWithUnsavedLibrary({c.kind, QStringLiteral("why it failed")}, [] {}));
    QMessageBox* question = controller->quitWithUnsavedLibraryQuestion();
    ASSERT_NE(question, nullptr);
    check(question, c.question, c.questionSays, c.neverSays);
    question->close();
    EXPECT_TRUE(waitUntil([&] { return controller->quitWithUnsavedLibraryQuestion() == nullptr; }));
  }
}

// However narrow the window, the gear never covers the size label, and the logo gives way first.
TEST_F(CaptureWindow, TheGearNeverCoversTheSizeLabel) {
  for (const int width : {80, 120, 160, 200, 300, 360, 640}) {
    window->userResize(QSizeF(width, 100 + kBars));
    ASSERT_EQ(window->width(), width);
    const QRect label = controller->captureDimensionsLabel()->geometry();
    const QRect gear = controller->gearButton()->geometry();
    const QRect text(label.topLeft(),
                     QSize(controller->captureDimensionsLabel()->sizeHint().width(), label.height()));
    EXPECT_FALSE(gear.intersects(text)) << width;
    if (controller->logo()->isVisible()) {
      EXPECT_FALSE(controller->logo()->geometry().intersects(text)) << width;
      EXPECT_FALSE(controller->logo()->geometry().intersects(gear)) << width;
    }
  }
  window->userResize(QSizeF(200, 100 + kBars));
  korva::test::ui::saveForReview(window, "capture-window-narrow");
}

// The menu rises from the gear: its left edge at the gear's, its bottom edge at the gear's bottom.
TEST_F(CaptureWindow, GearMenuOpensOnceAtTheGearButton) {
  controller->openGearMenu();
  ASSERT_NE(controller->gearMenuPopover(), nullptr);
  ASSERT_TRUE(waitUntil([&] { return controller->gearMenuPopover()->isVisible(); }));
  const QPoint at = controller->gearMenuPopover()->pos();
  QWidget* gear = controller->gearButton();
  const QPoint gearBottomLeft = gear->mapToGlobal(QPoint(0, gear->height()));
  EXPECT_EQ(controller->gearMenuPopover()->geometry().bottomLeft() + QPoint(0, 1), gearBottomLeft);
  // Rounded corners of radius 6: the corner pixels are not part of the menu.
  QWidget* popover = controller->gearMenuPopover();
  const QRegion shape = popover->mask();
  EXPECT_FALSE(shape.contains(QPoint(0, 0)));
  EXPECT_FALSE(shape.contains(QPoint(popover->width() - 1, popover->height() - 1)));
  EXPECT_TRUE(shape.contains(QPoint(6, 0)));
  EXPECT_TRUE(shape.contains(popover->rect().center()));
  korva::test::ui::saveForReview(popover, "gear-menu-popover");
  controller->openGearMenu();
  EXPECT_EQ(controller->gearMenuPopover()->pos(), at);
  controller->gearMenuPopover()->close();
}

// Real clicks: the press on the gear opens the menu, mapped and big enough for all of its controls;
// the release of that press leaves it open; a click elsewhere closes it.
TEST_F(CaptureWindow, GearButtonClickShowsTheWholeMenuUntilAClickOutside) {
  auto* gear = window->findChild<QPushButton*>(QStringLiteral("gearButton"));
  ASSERT_NE(gear, nullptr);
  QWidget* popover = controller->gearMenuPopover();
  ASSERT_NE(popover, nullptr);
  const QPoint gearCenter = gear->mapToGlobal(gear->rect().center());
  xdotool({"mousemove", "--sync", QString::number(gearCenter.x()), QString::number(gearCenter.y())});
  xdotool({"mousedown", "1"});
  ASSERT_TRUE(waitUntil([&] { return popover->windowHandle() && popover->windowHandle()->isExposed(); }))
      << "the gear menu was not mapped; size " << popover->width() << "x" << popover->height();
  xdotool({"mouseup", "1"});
  ASSERT_TRUE(waitUntil([&] { return QGuiApplication::mouseButtons() == Qt::NoButton; }));
  EXPECT_TRUE(popover->isVisible()) << "the release closed the gear menu";
  EXPECT_TRUE(popover->windowHandle()->isExposed());

  // Every control of the menu lies inside the popover.
  auto* content = popover->findChild<QWidget*>(QStringLiteral("VQGearMenuView"));
  ASSERT_NE(content, nullptr);
  const QStringList controls{
      "clearCapturesButton", "rateUsButton",          "contactUsButton",       "quitButton",
      "watermarkFileLabel",  "chooseWatermarkButton", "captureCursorCheckbox", "shortcutDropdown"};
  for (const QString& name : controls) {
    auto* control = content->findChild<QWidget*>(name);
    ASSERT_NE(control, nullptr) << name.toStdString();
    EXPECT_TRUE(control->isVisibleTo(popover)) << name.toStdString();
    const QRect inPopover(control->mapTo(popover, QPoint(0, 0)), control->size());
    EXPECT_TRUE(popover->rect().contains(inPopover))
        << name.toStdString() << " lies outside the " << popover->width() << "x" << popover->height()
        << " menu";
  }

  // A click away from the menu and the window closes it.
  const QRect screen = window->screen()->geometry();
  xdotool({"mousemove", "--sync", QString::number(screen.left() + 5), QString::number(screen.top() + 5)});
  xdotool({"click", "1"});
  EXPECT_TRUE(waitUntil([&] { return !popover->isVisible(); }));
  // The menu took the press's release: the gear, with the pointer far away, no longer looks pressed.
  EXPECT_TRUE(waitUntil([&] { return !gear->isDown(); })) << "the gear still looks pressed";

  // And the gear opens it again.
  xdotool({"mousemove", "--sync", QString::number(gearCenter.x()), QString::number(gearCenter.y())});
  xdotool({"click", "1"});
  EXPECT_TRUE(waitUntil([&] { return popover->isVisible() && popover->windowHandle()->isExposed(); }));
  popover->close();
}

}  // namespace
