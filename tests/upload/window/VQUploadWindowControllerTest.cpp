// The upload sheet on a private display under openbox, against the loopback HTTPS fake service:
// real clicks on the sheet, the clip rendered through the export engine and decoded back from what
// the server received, failures, cancelling, and the result page.
#include "account/VQUserSettingsKORVASession.h"
#include "app/core/VQFileManager.h"
#include "app/core/VQUserSettings.h"
#include "app/library/VQEditParameters.h"
#include "app/library/VQRecording.h"
#include "captions/model/VQTimedCaption.h"
#include "platform/config/ServiceSettings.h"
#include "platform/crashlog/CrashLog.h"
#include "platform/notify/NotificationCenter.h"
#include "ui/button/VQKORVAButton.h"
#include "ui/fields/VQAutoSelectTextField.h"
#include "ui/popover/VQPopoverListItemView.h"
#include "ui/popover/VQPopoverListView.h"
#include "ui/windows/VQSheetHostWindow.h"
#include "upload/share/VQShareView.h"
#include "upload/share/VQUploadButton.h"
#include "upload/window/VQUploadWindowController.h"

#include "tests/account/ServiceFixture.h"
#include "tests/captions/CaptionTestSupport.h"
#include "tests/editor/EditorTestSupport.h"
#include "tests/support/DesktopTools.h"
#include "tests/support/TestSupport.h"
#include "tests/support/media/TestMovies.h"
#include "tests/ui/UiTestHelpers.h"

#include <gtest/gtest.h>

#include <QDesktopServices>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QScreen>
#include <QTest>
#include <QTimer>

#include <memory>

using korva::test::FakeKorvaServer;
using korva::test::FakeReply;
using korva::test::waitUntil;
using platform::media::MediaTime;

namespace {

class UploadWindowTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ASSERT_TRUE(korva::test::editor::startWindowManager()); }

  void SetUp() override {
    host = std::make_unique<VQSheetHostWindow>();
    host->resize(640, 460);
    host->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(host.get(), korva::test::kWindowWaitMs));
  }

  void TearDown() override {
    controller.reset();
    host.reset();
  }

  // A 2-second movie at 20 fps, trimmed to 0.5-1.5 s, at `size`.
  void makeRecording(QSize size = QSize(320, 240)) {
    recording = korva::test::editor::makeRecording(size.width(), size.height(), 40, 20.0);
    ASSERT_TRUE(recording->isReady());
    korva::test::setEdit(*recording, 0.5, 1.5, VQLoopType::Normal);
  }

  void openSheet() {
    controller = VQUploadWindowController::create(recording);
    ASSERT_TRUE(host->beginSheet(controller->window()));
    ASSERT_TRUE(waitUntil([&] { return controller->window() && controller->window()->isVisible(); }));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(controller->window(), korva::test::kWindowWaitMs));
  }

  void click(QWidget* widget) { QTest::mouseClick(widget, Qt::LeftButton, {}, widget->rect().center()); }

  void type(QLineEdit* field, const QString& text) {
    click(field);
    QTest::keyClicks(field, text);
  }

  void choose(VQPopoverListView* list, const QString& text) {
    click(list);
    ASSERT_TRUE(waitUntil([&] { return list->isPopoverShown(); }));
    VQPopoverListItemView* row = nullptr;
    for (auto* view : list->popoverContentView()->findChildren<VQPopoverListItemView*>()) {
      if (view->item() && view->item()->text() == text) {
        row = view;
      }
    }
    ASSERT_NE(row, nullptr) << text.toStdString();
    click(row);
    ASSERT_TRUE(waitUntil([&] { return !list->isPopoverShown(); }));
  }

  // Clicks "UPLOAD" and returns the temporary movie the job renders into.
  QString startUpload() {
    click(controller->confirmUploadButton());
    EXPECT_TRUE(controller->isWorking());
    return controller->currentFileURL().toLocalFile();
  }

  bool formEnabled() const {
    return controller->tagsField()->isEnabled() && controller->sourceURLField()->isEnabled() &&
           controller->ratingPopover()->clicksEnabled() && controller->privacyPopover()->clicksEnabled() &&
           controller->cancelButton()->clicksEnabled();
  }

  void save(const QString& name) { korva::test::ui::saveForReview(controller->window(), name); }

  korva::test::ServiceFixture service;
  std::unique_ptr<VQSheetHostWindow> host;
  std::shared_ptr<VQRecording> recording;
  std::shared_ptr<VQUploadWindowController> controller;
};

QString writeScratch(const QString& name, const QByteArray& bytes) {
  const QString path = korva::test::scratchDir() + "/" + name;
  QFile file(path);
  EXPECT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(bytes);
  return path;
}

}  // namespace

TEST_F(UploadWindowTest, AnonymousUploadOfATrimmedCaptionedClipAtItsOwnSize) {
  makeRecording(QSize(320, 240));
  // The editor's output size does not apply to uploads; a caption is burnt in.
  recording->editParameters()->setResizeValue(3);
  auto caption = korva::test::makeCaption(*recording, QStringLiteral("HELLO"), 0, 0.0, 2.0);
  caption->setSize(0);
  caption->setCenterPosition(QPointF(160, 60));
  recording->editParameters()->setCaptions({caption});
  openSheet();

  // Logged out: tags, source, "UPLOAD" and Cancel only.
  EXPECT_TRUE(controller->usernameField()->isHidden());
  EXPECT_TRUE(controller->channelField()->isHidden());
  EXPECT_TRUE(controller->ratingPopover()->isHidden());
  EXPECT_TRUE(controller->privacyPopover()->isHidden());
  EXPECT_TRUE(controller->successView()->isHidden());
  EXPECT_EQ(controller->confirmUploadButton()->titleText(), "UPLOAD");
  EXPECT_EQ(controller->cancelButton()->titleText(), "CANCEL");
  save("upload-sheet-form");

  type(controller->tagsField(), QStringLiteral("cats, loops"));
  type(controller->sourceURLField(), QStringLiteral("https://example.org/post/1"));
  QList<float> progress;
  const QString file = startUpload();
  ASSERT_FALSE(file.isEmpty());
  EXPECT_FALSE(controller->tagsField()->isEnabled());
  ASSERT_TRUE(waitUntil(
      [&] {
        if (controller->confirmUploadButton()->uploadState() == VQUploadStateInProgress) {
          progress << controller->confirmUploadButton()->progress();
        }
        return !controller->successView()->isHidden();
      },
      std::chrono::seconds(60)));
  for (int i = 1; i < progress.size(); ++i) {
    EXPECT_GE(progress[i], progress[i - 1]);
  }
  save("upload-sheet-result");

  // The server got one anonymous upload with the form's metadata and the rendered clip.
  const auto requests = service.server().requestsTo(QStringLiteral("/v1/upload"));
  ASSERT_EQ(requests.size(), 1);
  const auto& request = requests.first();
  EXPECT_EQ(request.partNames(),
            (QStringList{"api_key", "rating", "source_post_url", "tags", "video_max_duration", "file"}));
  EXPECT_EQ(request.field("tags"), "vadarizerero,cats, loops");
  EXPECT_EQ(request.field("source_post_url"), "https://example.org/post/1");
  EXPECT_EQ(request.field("rating"), "");
  EXPECT_EQ(request.field("video_max_duration"), "30");
  const auto& filePart = request.parts.last();
  EXPECT_EQ(filePart.fileName, "file.mp4");
  EXPECT_EQ(filePart.header("content-type"), "image/mp4");
  QString error;
  const auto frames =
      korva::test::readMovieFrames(writeScratch("uploaded.mp4", filePart.body), QSize(), &error);
  ASSERT_FALSE(frames.empty()) << error.toStdString();
  EXPECT_EQ(frames.front().image.size(), QSize(320, 240));
  // The trimmed second: it starts on frame 10 (0.5 s) and lasts one second.
  EXPECT_EQ(korva::test::testFrameIndex(frames.front().image), 10);
  EXPECT_NEAR(korva::test::testFrameIndex(frames.back().image), 29, 1);
  const double span = frames.back().time.seconds() - frames.front().time.seconds();
  EXPECT_GT(span, 0.8);
  EXPECT_LT(span, 1.0);
  // The caption's white text stands out from the solid frame around its centre.
  const QImage first = frames.front().image.convertToFormat(QImage::Format_RGB32);
  int bright = 0;
  for (int y = 45; y < 75; ++y) {
    for (int x = 100; x < 220; ++x) {
      bright += qGray(first.pixel(x, y)) > 200;
    }
  }
  EXPECT_GT(bright, 50);

  // The result page: the page link with its copy button, the share row ready, the file gone.
  EXPECT_TRUE(controller->metadataView()->isHidden());
  EXPECT_EQ(controller->successUploadButton()->URLTextField()->text(),
            service.server().url(QStringLiteral("/gifs/")).toString() + FakeKorvaServer::kGifId);
  EXPECT_EQ(controller->shareView()->uploadedKORVAGIFID(), QString::fromLatin1(FakeKorvaServer::kGifId));
  EXPECT_TRUE(controller->shareView()->uploadRequiredView()->isHidden());
  EXPECT_EQ(controller->confirmUploadButton()->uploadState(), VQUploadStateNotStarted);
  EXPECT_FALSE(QFile::exists(file));
  EXPECT_FALSE(controller->isWorking());

  click(controller->doneButton());
  EXPECT_TRUE(waitUntil([&] { return host->attachedSheet() == nullptr; }));
  EXPECT_TRUE(controller->window() == nullptr || !controller->window()->isVisible());
}

// The window manager's frame widths around a window, as it announces them ("l, r, t, b").
QString frameExtents(QWidget* window) {
  return korva::test::desktop::frameExtents(QString::number(window->winId()));
}

// Like the login sheet, the upload sheet has no frame of the window manager's; it hangs from the
// top of its window and moves with it, and stays inside the screen wherever the window goes.
TEST_F(UploadWindowTest, TheSheetIsFramelessHangsFromItsWindowAndStaysOnScreen) {
  makeRecording(QSize(160, 120));
  openSheet();
  QWidget* sheet = controller->window();
  ASSERT_TRUE(waitUntil([&] { return !frameExtents(sheet).isEmpty(); }));
  EXPECT_EQ(frameExtents(sheet), "0, 0, 0, 0");
  EXPECT_NE(frameExtents(host.get()), "0, 0, 0, 0");  // the host keeps its own frame
  save("upload-sheet-frameless");

  const QRect area = host->screen()->availableGeometry();
  const QSize hostSize = host->frameGeometry().size();
  const struct {
    const char* name;
    QPoint topLeft;
  } places[] = {
      {"middle", QPoint(300, 200)},
      {"past the right edge", QPoint(area.right() + 1 - hostSize.width() / 3, 200)},
      {"past the left edge", QPoint(area.left() - hostSize.width() / 2, 300)},
      {"low on the screen", QPoint(500, area.bottom() + 1 - 150)},
  };
  for (const auto& place : places) {
    SCOPED_TRACE(place.name);
    host->move(place.topLeft);
    ASSERT_TRUE(waitUntil([&] { return host->frameGeometry().topLeft() == place.topLeft; }))
        << host->frameGeometry().x() << "," << host->frameGeometry().y();
    const QRect frame = host->frameGeometry();
    const QRect topCentre(QPoint(frame.x() + (frame.width() - sheet->width()) / 2, frame.y()), sheet->size());
    EXPECT_TRUE(waitUntil([&] {
      const QRect shown = sheet->frameGeometry();
      return area.contains(shown) && (!area.contains(topCentre) || shown == topCentre);
    })) << sheet->frameGeometry().x()
        << "," << sheet->frameGeometry().y();
  }
}

TEST_F(UploadWindowTest, StaffSeeAndSendTheirFields) {
  makeRecording(QSize(160, 120));
  openSheet();
  // A staff login shows the four fields at once (the session's notification).
  VQUserSettings::getCurrentInstance().setKorvaAccessToken(QString::fromLatin1(FakeKorvaServer::kKorvaToken));
  VQUserSettings::getCurrentInstance().setIsKORVAStaff(true);
  platform::notify::NotificationCenter::defaultCenter().post(VQUserSettingsKORVASession::kLoginNotification);
  ASSERT_TRUE(waitUntil([&] { return !controller->usernameField()->isHidden(); }));
  EXPECT_FALSE(controller->channelField()->isHidden());
  EXPECT_EQ(controller->ratingPopover()->selectedItem()->text(), "Unrated");
  EXPECT_EQ(controller->privacyPopover()->selectedItem()->text(), "Public");

  type(controller->usernameField(), QStringLiteral("someone"));
  type(controller->channelField(), QStringLiteral("42"));
  choose(controller->ratingPopover(), QStringLiteral("PG-13"));
  choose(controller->privacyPopover(), QStringLiteral("Private"));
  save("upload-sheet-staff-form");
  const QString file = startUpload();
  save("upload-sheet-working");
  ASSERT_TRUE(waitUntil([&] { return !controller->successView()->isHidden(); }, std::chrono::seconds(60)));

  const auto requests = service.server().requestsTo(QStringLiteral("/v1/user/gifs"));
  ASSERT_EQ(requests.size(), 1);
  const auto& r = requests.first();
  EXPECT_EQ(r.field("access_token"), FakeKorvaServer::kKorvaToken);
  EXPECT_EQ(r.field("username"), "someone");
  EXPECT_EQ(r.field("channel_id"), "42");
  EXPECT_EQ(r.field("rating"), "pg-13");
  EXPECT_EQ(r.field("is_hidden"), "1");
  EXPECT_EQ(r.field("tags"), "vadarizerero");
  EXPECT_FALSE(QFile::exists(file));

  // A logout hides the fields again, keeping what they hold.
  VQUserSettings::getCurrentInstance().setKorvaAccessToken(QString());
  platform::notify::NotificationCenter::defaultCenter().post(VQUserSettingsKORVASession::kLogoutNotification);
  ASSERT_TRUE(waitUntil([&] { return controller->usernameField()->isHidden(); }));
  EXPECT_EQ(controller->makeMetadata().username(), "someone");
  EXPECT_EQ(controller->makeMetadata().rating(), 3);
}

TEST_F(UploadWindowTest, FailuresEndInUploadFailedWithAUsableSheet) {
  makeRecording(QSize(160, 120));
  openSheet();
  type(controller->tagsField(), QStringLiteral("kept"));
  const struct {
    const char* name;
    std::function<void(FakeKorvaServer&)> arrange;
  } cases[] = {
      {"server error",
       [](FakeKorvaServer& s) {
         s.route("POST", "/v1/upload",
                 [](const auto&) { return FakeReply::json(R"({"error":"boom"})", 500); });
       }},
      {"dropped connection", [](FakeKorvaServer& s) { s.dropConnections = true; }},
      // No answer at all: the upload's idle time-out (a minute) ends it.
      {"slow reply", [](FakeKorvaServer& s) { s.stallRequestBodies = true; }},
      {"id that is a number",
       [](FakeKorvaServer& s) {
         s.route("POST", "/v1/upload", [](const auto&) { return FakeReply::json(R"({"data":{"id":5}})"); });
       }},
      {"no data",
       [](FakeKorvaServer& s) {
         s.route("POST", "/v1/upload", [](const auto&) { return FakeReply::json(R"({"meta":{}})"); });
       }},
      // An id outside the service's own alphabet would add parameters to the share addresses.
      {"id with query characters",
       [](FakeKorvaServer& s) {
         s.route("POST", "/v1/upload",
                 [](const auto&) { return FakeReply::json(R"({"data":{"id":"abc&u=https://evil.test"}})"); });
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FakeKorvaServer& server = service.server();
    server.dropConnections = false;
    server.stallRequestBodies = false;
    c.arrange(server);
    ASSERT_TRUE(waitUntil([&] { return controller->confirmUploadButton()->titleText() == "UPLOAD"; }));
    const QString file = startUpload();
    ASSERT_TRUE(waitUntil([&] { return controller->confirmUploadButton()->titleText() == "UPLOAD FAILED"; },
                          std::chrono::seconds(100)));
    if (std::string(c.name) == "server error") {
      save("upload-sheet-failed");
    }
    EXPECT_TRUE(formEnabled());
    EXPECT_FALSE(controller->isWorking());
    EXPECT_FALSE(QFile::exists(file));
    EXPECT_TRUE(controller->successView()->isHidden());
    EXPECT_EQ(controller->tagsField()->text(), "kept");
  }

  // A click on "UPLOAD FAILED" tries again at once, now successfully.
  service.server().dropConnections = false;
  service.server().stallRequestBodies = false;
  service.server().route("POST", "/v1/upload",
                         [](const auto&) { return FakeReply::json(R"({"data":{"id":"again"}})"); });
  ASSERT_EQ(controller->confirmUploadButton()->titleText(), "UPLOAD FAILED");
  startUpload();
  ASSERT_TRUE(waitUntil([&] { return !controller->successView()->isHidden(); }, std::chrono::seconds(60)));
  EXPECT_TRUE(controller->successUploadButton()->URLTextField()->text().endsWith("/gifs/again"));
}

TEST_F(UploadWindowTest, CancelGivesUpTheJobAndLeavesNoFile) {
  makeRecording(QSize(320, 240));
  const struct {
    const char* name;
    bool whileSending;
  } cases[] = {{"while rendering", false}, {"while sending", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    service.server().clearRequests();
    service.server().stallRequestBodies = c.whileSending;
    openSheet();
    const QString file = startUpload();
    if (c.whileSending) {
      // Sending has begun (past the render's half of the bar) and the server has stopped reading.
      ASSERT_TRUE(waitUntil([&] { return controller->confirmUploadButton()->progress() >= 0.5f; },
                            std::chrono::seconds(60)));
      save("upload-sheet-sending");
    }
    EXPECT_TRUE(controller->cancelButton()->clicksEnabled());
    click(controller->cancelButton());
    ASSERT_TRUE(waitUntil([&] { return host->attachedSheet() == nullptr; }));
    EXPECT_FALSE(controller->isWorking());
    // The file goes once the aborted request has let go of it, which may take a turn of the event loop.
    EXPECT_TRUE(waitUntil([&] { return !QFile::exists(file); }));
    if (!c.whileSending) {
      // The render still finishing is thrown away and never sent.
      ASSERT_TRUE(waitUntil([&] { return !VQFileManager::getCurrentInstance().tempFiles().contains(file); }));
      korva::test::drainEvents(std::chrono::milliseconds(3000));
      EXPECT_FALSE(QFile::exists(file));
      EXPECT_TRUE(service.server().requestsTo(QStringLiteral("/v1/upload")).isEmpty());
    }
    controller.reset();
  }
}

TEST_F(UploadWindowTest, AFailedRenderEndsAsAFailedUploadAndSendsNothing) {
  makeRecording(QSize(160, 120));
  openSheet();
  // The movie is gone by the time the user uploads.
  ASSERT_TRUE(QFile::remove(recording->url().toLocalFile()));
  const QString file = startUpload();
  ASSERT_TRUE(waitUntil([&] { return controller->confirmUploadButton()->titleText() == "UPLOAD FAILED"; },
                        std::chrono::seconds(60)));
  EXPECT_TRUE(formEnabled());
  EXPECT_FALSE(controller->isWorking());
  EXPECT_FALSE(QFile::exists(file));
  EXPECT_TRUE(service.server().requestsTo(QStringLiteral("/v1/upload")).isEmpty());
}

// Once the whole clip has reached the service, the sheet waits for its answer and shows the link:
// Cancel is no longer offered, and neither it nor Escape closes the sheet or drops the link.
TEST_F(UploadWindowTest, AfterTheWholeClipIsSentTheSheetWaitsForTheLink) {
  makeRecording(QSize(160, 120));
  openSheet();
  service.server().holdReplies = true;
  const QString file = startUpload();
  ASSERT_TRUE(waitUntil([&] { return controller->confirmUploadButton()->titleText() == "PROCESSING..."; },
                        std::chrono::seconds(60)));
  ASSERT_EQ(service.server().requestsTo(QStringLiteral("/v1/upload")).size(), 1);
  EXPECT_FALSE(controller->cancelButton()->clicksEnabled());
  click(controller->cancelButton());
  QTest::keyClick(controller->window(), Qt::Key_Escape);
  korva::test::drainEvents(std::chrono::milliseconds(200));
  EXPECT_EQ(host->attachedSheet(), controller->window());
  EXPECT_TRUE(controller->isWorking());

  service.server().releaseHeldReplies();
  ASSERT_TRUE(waitUntil([&] { return !controller->successView()->isHidden(); }, std::chrono::seconds(60)));
  EXPECT_EQ(controller->successUploadButton()->URLTextField()->text(),
            service.server().url(QStringLiteral("/gifs/")).toString() + FakeKorvaServer::kGifId);
  EXPECT_FALSE(QFile::exists(file));
}

// While a job runs no other starts, whatever the button shows: not a second click before the first
// progress arrives, not a click after a failure's retry once the failure look's time is up.
TEST_F(UploadWindowTest, OneUploadAtATime) {
  makeRecording(QSize(160, 120));
  openSheet();
  FakeKorvaServer& server = service.server();

  // Two clicks in a row: one job, one upload, its link shown.
  const QString file = startUpload();
  controller->startUpload();
  EXPECT_EQ(controller->currentFileURL().toLocalFile(), file);
  ASSERT_TRUE(waitUntil([&] { return !controller->successView()->isHidden(); }, std::chrono::seconds(60)));
  EXPECT_EQ(server.requestsTo(QStringLiteral("/v1/upload")).size(), 1);
  click(controller->doneButton());
  ASSERT_TRUE(waitUntil([&] { return host->attachedSheet() == nullptr; }));
  controller.reset();

  // A failure, then a retry whose reply is slow to come.
  server.clearRequests();
  openSheet();
  server.route("POST", "/v1/upload", [](const auto&) { return FakeReply::json(R"({"error":"boom"})", 500); });
  startUpload();
  ASSERT_TRUE(waitUntil([&] { return controller->confirmUploadButton()->titleText() == "UPLOAD FAILED"; },
                        std::chrono::seconds(60)));
  // Started after the failure look's own restore, with the same delay: Qt runs it after that one.
  bool restorePassed = false;
  QTimer::singleShot(static_cast<int>(VQUploadButton::kStatusDisplaySeconds * 1000),
                     [&] { restorePassed = true; });
  server.route("POST", "/v1/upload",
               [](const auto&) { return FakeReply::json(R"({"data":{"id":"first-link"}})"); });
  server.holdReplies = true;
  startUpload();
  ASSERT_TRUE(
      waitUntil([&] { return restorePassed && server.requestsTo(QStringLiteral("/v1/upload")).size() == 2; },
                std::chrono::seconds(60)));
  click(controller->confirmUploadButton());
  controller->startUpload();
  korva::test::drainEvents(std::chrono::milliseconds(200));
  EXPECT_TRUE(controller->isWorking());
  server.releaseHeldReplies();
  ASSERT_TRUE(waitUntil([&] { return !controller->successView()->isHidden(); }, std::chrono::seconds(60)));
  EXPECT_TRUE(controller->successUploadButton()->URLTextField()->text().endsWith("/gifs/first-link"));
  korva::test::drainEvents(std::chrono::milliseconds(500));
  EXPECT_EQ(server.requestsTo(QStringLiteral("/v1/upload")).size(), 2);
}

// An unexpected reply goes into the crash log in part: its start, not megabytes of it.
TEST_F(UploadWindowTest, AnUnexpectedReplyIsLoggedInPart) {
  makeRecording(QSize(160, 120));
  openSheet();
  const QString blob(2 * 1024 * 1024, QChar(u'z'));
  service.server().route("POST", "/v1/upload", [&](const auto&) {
    return FakeReply::json(R"({"data":{"note":")" + blob.toUtf8() + R"("}})");
  });
  startUpload();
  ASSERT_TRUE(waitUntil([&] { return controller->confirmUploadButton()->titleText() == "UPLOAD FAILED"; },
                        std::chrono::seconds(60)));
  QFile log(platform::crashlog::logFilePath());
  ASSERT_TRUE(log.open(QIODevice::ReadOnly));
  const QList<QByteArray> lines = log.readAll().split('\n');
  QByteArray logged;
  for (const QByteArray& line : lines) {
    if (line.contains("File upload response not as expected")) {
      logged = line;
    }
  }
  ASSERT_FALSE(logged.isEmpty());
  EXPECT_TRUE(logged.contains(R"({"data":{"note":"zzz)"));
  EXPECT_LE(logged.size(), 4096 + 200);
}

// An upload the settings do not allow (its endpoint is not https) ends as a failed upload that says
// why, under the form, and sends nothing.
TEST_F(UploadWindowTest, BrokenServiceSettingsAreSaidNotJustUploadFailed) {
  makeRecording(QSize(160, 120));
  qputenv("KORVA_CAPTURE_SERVICE_CONFIG",
          service.server().writeServiceConfig({{"api/uploadEndpoint", "http://127.0.0.1:1/v1/"}}).toUtf8());
  platform::config::ServiceSettings::reloadShared();
  openSheet();
  const QString file = startUpload();
  ASSERT_TRUE(waitUntil([&] { return controller->confirmUploadButton()->titleText() == "UPLOAD FAILED"; },
                        std::chrono::seconds(60)));
  EXPECT_TRUE(controller->messageLabel()->text().contains("api/uploadEndpoint is not an https address"))
      << controller->messageLabel()->text().toStdString();
  EXPECT_TRUE(controller->messageLabel()->isVisible());
  save("upload-sheet-broken-settings");
  EXPECT_TRUE(service.server().requests().isEmpty());
  EXPECT_FALSE(QFile::exists(file));
  EXPECT_TRUE(formEnabled());
}
