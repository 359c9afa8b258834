/*
 * Tests the share row of VQShareView: six buttons spread across the view, an overlay that blocks
 * sharing until an uploaded id is set, and the address each button opens. The fixture writes a
 * service config to a scratch file, points the environment variable at it and reloads the shared
 * settings before showing the window, and TearDown clears the variable and reloads again.
 * UrlCatcher takes over the desktop handlers for https, http and mailto, so clicked buttons record
 * their addresses instead of launching anything. The last test reads the config shipped in the
 * source tree and checks that it names every share address.
 */
#include "platform/config/ServiceSettings.h"
#include "tests/support/TestSupport.h"
#include "tests/ui/UiTestHelpers.h"
#include "upload/share/VQShareView.h"

#include <gtest/gtest.h>

#include <QDesktopServices>
#include <QFile>
#include <QLabel>
#include <QTest>

#include <memory>

using namespace korva::test::ui;
using Service = VQShareView::Service;

namespace {

// Collects the addresses the program hands to the desktop instead of starting a browser or mailer.
class UrlCatcher : public QObject {
  Q_OBJECT
 public:
  // The handler is found by the slot name "open", so that slot must keep its name and signature
  // under public slots.
  UrlCatcher() {
    for (const char* scheme : {"https", "http", "mailto"}) {
      QDesktopServices::setUrlHandler(QString::fromLatin1(scheme), this, "open");
    }
  }
  // Unregistering stops later opens from reaching an object that no longer exists.
  ~UrlCatcher() override {
    for (const char* scheme : {"https", "http", "mailto"}) {
      QDesktopServices::unsetUrlHandler(QString::fromLatin1(scheme));
    }
  }
  // Addresses are kept in the order they were opened, and tests clear the list between cases.
  QList<QUrl> urls;
 public slots:
  void open(const QUrl& url) { urls << url; }
};

class ShareViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const QString path = korva::test::scratchDir() + "/share-service.conf";
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(
        "[web]\nsiteURL=https://korva.test/\nmediaURL=https://media.korva.test/\n"
        "[share]\nfacebookURL=https://fb.test\ntwitterURL=https://tw.test/\nredditURL=https://rd.test\n"
        "tumblrURL=https://tb.test\npinterestURL=https://pin.test\n");
    file.close();
    qputenv("KORVA_CAPTURE_SERVICE_CONFIG", path.toUtf8());
    platform::config::ServiceSettings::reloadShared();
    // The view is 400 by 28 at (20, 16) in a 440 by 60 window, and the layout test's numbers
    // assume that width of 400.
    window->resize(440, 60);
    view->setParent(window.get());
    view->setGeometry(20, 16, 400, 28);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get(), korva::test::kWindowWaitMs));
  }
  void TearDown() override {
    qunsetenv("KORVA_CAPTURE_SERVICE_CONFIG");
    platform::config::ServiceSettings::reloadShared();
  }
  void clickButton(Service s) {
    VQShareButton* b = view->button(s);
    clickAt(b, b->rect().center());
  }

  // Once SetUp reparents view, window deletes it. Members are destroyed in reverse order, so
  // catcher unregisters its handlers before the window and view go.
  std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
  VQShareView* view = new VQShareView();
  UrlCatcher catcher;
};

}  // namespace

TEST_F(ShareViewTest, ButtonsSpreadOverTheWidthWithEqualGaps) {
  // 400 wide: gap 24.8; x 0, 70.8, 141.6, 212.4, 283.2, 354 (whole pixels on screen).
  const double expected[] = {0, 70.8, 141.6, 212.4, 283.2, 354.0};
  // Six buttons of 46 take 276 px, which leaves 124 px for five gaps of 24.8, so button i starts
  // at i times 70.8.
  for (int i = 0; i < VQShareView::kButtonCount; ++i) {
    const QRect g = view->button(static_cast<Service>(i))->geometry();
    EXPECT_NEAR(g.x(), expected[i], 0.5) << i;
    EXPECT_EQ(g.size(), QSize(46, 28));
  }
  // The last button starts at 354 and is 46 wide, so its right edge meets the view's end at 400.
  EXPECT_EQ(view->sharePinterestButton()->geometry().right() + 1, 400);
  // Narrower than six buttons: they overlap, each 46 + g after the previous.
  view->resize(226, 28);
  // At 226 px the gap is (226 - 276) / 5 = -10, so each button starts 36 after the previous one:
  // the second button, Facebook, at 36 and the sixth, Pinterest, at 180.
  EXPECT_EQ(view->shareFacebookButton()->x(), 36);
  EXPECT_EQ(view->sharePinterestButton()->x(), 180);
  // At 276 px the six widths fill the view exactly, the gap is zero and the step is 46.
  view->resize(276, 28);
  EXPECT_EQ(view->shareFacebookButton()->x(), 46);
}

TEST_F(ShareViewTest, WaitsUnderTheOverlayUntilThereIsAnId) {
  VQUploadRequiredView* overlay = view->uploadRequiredView();
  EXPECT_FALSE(overlay->isHidden());
  EXPECT_EQ(overlay->geometry(), view->rect());
  EXPECT_TRUE(overlay->uploadLabel()->isHidden());
  // The overlay's label appears only while the pointer is over it.
  ASSERT_TRUE(hover(overlay, QPoint(100, 14)));
  EXPECT_FALSE(overlay->uploadLabel()->isHidden());
  EXPECT_EQ(overlay->uploadLabel()->text(), "You need to click UPLOAD before you can share");
  saveForReview(window.get(), "share-view-waiting-hovered");
  // A click through the overlay must open nothing, even after the event queue is drained.
  clickButton(Service::Facebook);
  korva::test::drainEvents();
  EXPECT_TRUE(catcher.urls.isEmpty());
  ASSERT_TRUE(unhover(overlay));
  EXPECT_TRUE(overlay->uploadLabel()->isHidden());

  // Setting an id hides the overlay and enables the buttons.
  view->setUploadedKORVAGIFID(QStringLiteral("abc"));
  EXPECT_TRUE(overlay->isHidden());
  VQShareButton* email = view->shareEmailButton();
  EXPECT_TRUE(email->isEnabled());
  const QImage normal = email->image().toImage();
  ASSERT_TRUE(hover(email));
  // Hovering swaps in the rollover image, and leaving restores the normal one.
  EXPECT_EQ(email->image().toImage(), email->rolloverImage().toImage());
  EXPECT_NE(email->image().toImage(), normal);
  saveForReview(window.get(), "share-view-ready-email-hovered");
  ASSERT_TRUE(unhover(email));
  EXPECT_EQ(email->image().toImage(), normal);

  // Clearing the id brings the overlay back and disables the buttons again.
  view->setUploadedKORVAGIFID(std::nullopt);
  EXPECT_FALSE(overlay->isHidden());
  EXPECT_FALSE(email->isEnabled());
}

TEST_F(ShareViewTest, EachButtonOpensItsShareAddress) {
  view->setUploadedKORVAGIFID(QStringLiteral("abc"));
  const QString page = "https://korva.test/gifs/abc";
  // The config gives some base addresses with a trailing slash and some without, and every
  // expected address still has one "/" at the join. The email address has an empty recipient,
  // which is encoded as %20.
  const struct {
    Service service;
    QString expected;
  } cases[] = {
      {Service::Email, "mailto:%20?body=" + page + "%20(via%20KORVA)"},
      {Service::Facebook, "https://fb.test/sharer/sharer.php?u=" + page},
      {Service::Twitter, "https://tw.test/home?status=" + page + "%20via%20@korva"},
      {Service::Reddit, "https://rd.test/submit?url=" + page},
      {Service::Tumblr, "https://tb.test/widgets/share/tool?canonicalUrl=" + page +
                            "&content=https://media.korva.test/media/abc/korva-tumblr.gif"
                            "&title=&caption=(via%20KORVA)&clickthroughUrl=" +
                            page + "&posttype=photo&tags=korva"},
      {Service::Pinterest, "https://pin.test/pin/create/button/?url=" + page +
                               "&media=https://media.korva.test/media/abc/korva.gif&description=via%20KORVA"},
  };
  for (const auto& c : cases) {
    catcher.urls.clear();
    clickButton(c.service);
    // The loop polls because the address may reach the catcher only after the click returns.
    ASSERT_TRUE(korva::test::waitUntil([&] { return !catcher.urls.isEmpty(); })) << c.expected.toStdString();
    EXPECT_EQ(catcher.urls.size(), 1);
    // The comparison uses FullyEncoded form, so spaces show as %20, as in the expected strings.
    EXPECT_EQ(catcher.urls.first().toString(QUrl::FullyEncoded), c.expected);
  }
}

TEST_F(ShareViewTest, NothingOpensWhenNoAddressCanBeMade) {
  // An id that is no valid address part, or that would add parameters to the share addresses, makes
  // no page link: every button stays silent.
  for (const QString id : {"a b", "abc&u=https://evil.test", "x=1", "a?b", "a#b"}) {
    SCOPED_TRACE(id.toStdString());
    view->setUploadedKORVAGIFID(id);
    for (int i = 0; i < VQShareView::kButtonCount; ++i) {
      // shareURL is checked for each service directly as well as by clicking.
      EXPECT_TRUE(view->shareURL(static_cast<Service>(i)).isEmpty()) << i;
      clickButton(static_cast<Service>(i));
    }
    // Draining the events lets any deferred open arrive before the list is checked.
    korva::test::drainEvents();
    EXPECT_TRUE(catcher.urls.isEmpty());
  }
}

TEST(ShippedServiceSettings, NameEveryShareAddress) {
  // The config is loaded straight from the source tree, not from the shared settings, so the
  // environment variable has no effect on it.
  const auto settings = platform::config::ServiceSettings::loadFrom(
      {QStringLiteral(KORVA_SOURCE_ROOT "/resources/config/service.conf")});
  for (const char* key : {"share/facebookURL", "share/twitterURL", "share/redditURL", "share/tumblrURL",
                          "share/pinterestURL"}) {
    EXPECT_FALSE(settings.url(QString::fromLatin1(key)).isEmpty()) << key;
  }
}

#include "VQShareViewTest.moc"
