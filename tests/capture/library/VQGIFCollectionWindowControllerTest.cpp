// The library strip on a private X display, against the real library with real movies. The pointer
// is the display's own, moved with xdotool; the editor is a stand-in behind the strip's editor seam.
#include "app/core/VQFileManager.h"
#include "app/library/VQDataStore.h"
#include "app/library/VQRecording.h"
#include "capture/library/DeleteClickGuard.h"
#include "capture/library/VQCapturedGIFsCollectionViewCell.h"
#include "capture/library/VQEditorWindowControllerDelegate.h"
#include "capture/library/VQEditorWindowControlling.h"
#include "capture/library/VQGIFCollectionWindowController.h"
#include "capture/library/VQHorizontalCollectionView.h"
#include "ui/button/VQKORVAButton.h"
#include "ui/palette/KORVAColors.h"

#include "tests/support/TestSupport.h"
#include "tests/support/media/TestMovies.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QStyleHints>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <optional>
#include <vector>

namespace {

bool movePointer(QPoint global) {
  QProcess xdotool;
  xdotool.start("xdotool", {"mousemove", QString::number(global.x()), QString::number(global.y())});
  return xdotool.waitForFinished(30000) && xdotool.exitCode() == 0;
}

bool clickPointer() { return QProcess::execute("xdotool", {"click", "1"}) == 0; }

// Sets the platform's double-click interval for as long as it lives, then gives the platform its own
// back.
class DoubleClickInterval {
 public:
  explicit DoubleClickInterval(int ms) { QGuiApplication::styleHints()->setMouseDoubleClickInterval(ms); }
  ~DoubleClickInterval() { QGuiApplication::styleHints()->setMouseDoubleClickInterval(-1); }
  DoubleClickInterval(const DoubleClickInterval&) = delete;
  DoubleClickInterval& operator=(const DoubleClickInterval&) = delete;
};

// A finished recording of a small real movie; its thumbnail shows frame 0's colour.
std::shared_ptr<VQRecording> readyRecording() {
  const QUrl url = VQFileManager::getCurrentInstance().makeDocumentFileWithExtension("mp4");
  korva::test::TestMovieOptions options;
  options.frameCount = 2;
  QString error;
  EXPECT_TRUE(korva::test::makeTestMovie(url.toLocalFile(), options, &error)) << error.toStdString();
  return VQRecording::recordingWithURL(url);
}

// Stands in for the editor: a plain window that tells its delegate when it closes.
class StandInEditor : public VQEditorWindowControlling {
 public:
  explicit StandInEditor(std::shared_ptr<VQRecording> recording, int* closed)
      : m_recording(std::move(recording)), m_closed(closed) {
    m_window.resize(300, 200 + 10 * (*closed));  // editors differ in size
  }
  std::shared_ptr<VQRecording> recording() const override { return m_recording; }
  QWidget* window() override { return &m_window; }
  void showWindow() override { m_window.show(); }
  void close() override {
    m_window.close();
    ++*m_closed;
    if (m_delegate != nullptr) {
      m_delegate->editorWindowControllerWillClose(this);
    }
  }
  void setDelegate(VQEditorWindowControllerDelegate* delegate) override { m_delegate = delegate; }

 private:
  std::shared_ptr<VQRecording> m_recording;
  int* m_closed;
  QWidget m_window;
  VQEditorWindowControllerDelegate* m_delegate = nullptr;
};

class LibraryStripTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The pointer starts away from the strip, wherever the test before left it.
    ASSERT_TRUE(movePointer(QPoint(0, 0)));
    VQDataStore::resetCurrentInstance();
    m_capture.setWindowFlags(Qt::FramelessWindowHint);
    m_capture.setGeometry(100, 100, 400, 300);
    m_strip = std::make_unique<VQGIFCollectionWindowController>(&m_capture);
    m_strip->setOpenEditorHook([this](std::shared_ptr<VQRecording> recording) {
      ++m_opened;
      return std::make_unique<StandInEditor>(std::move(recording), &m_closed);
    });
    m_capture.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&m_capture, korva::test::kWindowWaitMs));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(m_strip->window(), korva::test::kWindowWaitMs));
  }
  void TearDown() override {
    m_strip.reset();
    VQDataStore::getCurrentInstance().removeAllRecordings();
    korva::test::drainEvents();
  }

  VQDataStore& store() { return VQDataStore::getCurrentInstance(); }
  bool showsItems(int count) {
    return korva::test::waitUntil([&] { return m_strip->numberOfItems() == count; });
  }
  VQCapturedGIFsCollectionViewCell* cell(int item) { return m_strip->cellForItem(item); }
  void clickItem(int item) {
    VQCapturedGIFsCollectionViewCell* c = cell(item);
    ASSERT_NE(c, nullptr);
    QWidget* viewport = m_strip->collectionView()->viewport();
    const QPoint point = c->mapTo(viewport, c->rect().center());
    QTest::mouseClick(viewport, Qt::LeftButton, Qt::NoModifier, point);
  }
  // The colour of the picture's border at its left edge, half-way down.
  QColor borderColour(int item, int inset) {
    VQCapturedGIFsCollectionViewCell* c = cell(item);
    const QImage image = c->grab().toImage();
    return image.pixelColor(VQCapturedGIFsCollectionViewCell::kMargin + inset, c->height() / 2);
  }

  QWidget m_capture;
  std::unique_ptr<VQGIFCollectionWindowController> m_strip;
  int m_opened = 0;
  int m_closed = 0;
};

}  // namespace

TEST_F(LibraryStripTest, HangsUnderTheCaptureWindowAsWideAsIt) {
  EXPECT_EQ(m_strip->window()->geometry(),
            QRect(100, 400, 400, VQGIFCollectionWindowController::kStripHeight));
  m_capture.setGeometry(150, 120, 500, 320);
  ASSERT_TRUE(korva::test::waitUntil([&] {
    return m_strip->window()->geometry() == QRect(150, 440, 500, 80);
  })) << m_strip->window()->geometry().x()
      << "," << m_strip->window()->geometry().y();
  EXPECT_EQ(m_strip->numberOfItems(), 0);
  EXPECT_EQ(cell(0), nullptr);
}

TEST_F(LibraryStripTest, NewestFirstWithALoadingCellUntilTheMovieIsWritten) {
  const auto first = readyRecording();
  const auto second = readyRecording();
  store().addRecording(first);
  store().addRecording(second);
  auto writing = std::make_shared<VQRecording>();  // as the capture engine adds it: not ready yet
  store().addRecording(writing);
  ASSERT_TRUE(showsItems(3));

  EXPECT_EQ(cell(0)->recording(), writing);
  EXPECT_TRUE(cell(0)->showsLoadingImage());
  EXPECT_EQ(cell(1)->recording(), second);
  EXPECT_EQ(cell(2)->recording(), first);
  EXPECT_FALSE(cell(1)->showsLoadingImage());
  // The thumbnail shows the movie's first frame.
  const QImage picture = cell(2)->thumbnailView()->grab().toImage();
  EXPECT_EQ(korva::test::testFrameIndex(picture), 0);

  // Clicking a recording still being written opens nothing.
  clickItem(0);
  korva::test::drainEvents();
  EXPECT_EQ(m_opened, 0);

  // The movie is written: the next update shows its thumbnail.
  const auto movie = readyRecording();
  writing->setupWithURL(movie->url());
  store().updateRecording(writing);
  ASSERT_TRUE(korva::test::waitUntil([&] { return cell(0) && !cell(0)->showsLoadingImage(); }));
  EXPECT_EQ(cell(0)->recording(), writing);
}

// A written clip whose first frame cannot be read shows as ready, without a picture, and opens.
TEST_F(LibraryStripTest, AClipWithoutAThumbnailShowsAsReady) {
  const auto movie = readyRecording();
  const QString path = movie->url().toLocalFile();
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::ReadWrite));
  const QByteArray damaged(static_cast<int>(file.size()), '\x5a');
  file.seek(0);
  file.write(damaged);
  file.close();
  auto recording = std::make_shared<VQRecording>();
  recording->setupWithURL(QUrl::fromLocalFile(path));
  ASSERT_TRUE(recording->isReady());
  ASSERT_TRUE(recording->thumbnail().isNull());
  store().addRecording(recording);
  ASSERT_TRUE(showsItems(1));
  EXPECT_FALSE(cell(0)->showsLoadingImage());
  clickItem(0);
  EXPECT_TRUE(korva::test::waitUntil([&] { return m_opened == 1; }));
}

TEST_F(LibraryStripTest, OneEditorAtATimeWithTheGreenBorderOnItsRecording) {
  for (int i = 0; i < 3; ++i) {
    store().addRecording(readyRecording());
  }
  ASSERT_TRUE(showsItems(3));
  for (int item = 0; item < 3; ++item) {
    EXPECT_EQ(borderColour(item, 0), QColor(Qt::black)) << item;
    EXPECT_NE(borderColour(item, 2), QColor(Qt::black)) << item;  // one point wide
  }

  clickItem(1);
  ASSERT_EQ(m_opened, 1);
  VQEditorWindowControlling* editor = m_strip->editorWindowController();
  ASSERT_NE(editor, nullptr);
  EXPECT_EQ(editor->recording(), cell(1)->recording());
  EXPECT_TRUE(editor->window()->isVisible());
  EXPECT_TRUE(cell(1)->isHighlighted());
  EXPECT_EQ(borderColour(1, 4), KORVAColors::KORVAGreenColor());
  EXPECT_FALSE(cell(0)->isHighlighted());

  // The same recording again: the open editor comes forward, no second one.
  clickItem(1);
  EXPECT_EQ(m_opened, 1);
  EXPECT_EQ(m_strip->editorWindowController(), editor);

  // Another recording: the editor is closed and the new one takes its top-left corner.
  editor->window()->move(320, 210);
  ASSERT_TRUE(korva::test::waitUntil(
      [&] { return editor->window()->frameGeometry().topLeft() == QPoint(320, 210); }));
  const QSize firstSize = editor->window()->size();
  clickItem(2);
  EXPECT_EQ(m_opened, 2);
  EXPECT_EQ(m_closed, 1);
  VQEditorWindowControlling* second = m_strip->editorWindowController();
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(second->recording(), cell(2)->recording());
  EXPECT_EQ(second->window()->frameGeometry().topLeft(), QPoint(320, 210));
  EXPECT_NE(second->window()->size(), firstSize);
  EXPECT_TRUE(cell(2)->isHighlighted());
  EXPECT_FALSE(cell(1)->isHighlighted());

  // The editor closing by itself takes the border away.
  second->close();
  EXPECT_EQ(m_strip->editorWindowController(), nullptr);
  EXPECT_FALSE(cell(2)->isHighlighted());
}

TEST_F(LibraryStripTest, QuittingClosesTheOpenEditor) {
  store().addRecording(readyRecording());
  ASSERT_TRUE(showsItems(1));
  clickItem(0);
  ASSERT_NE(m_strip->editorWindowController(), nullptr);
  QTimer::singleShot(0, qApp, &QCoreApplication::quit);
  QCoreApplication::exec();
  EXPECT_EQ(m_closed, 1);
  EXPECT_EQ(m_strip->editorWindowController(), nullptr);
}

TEST_F(LibraryStripTest, DeleteButtonShowsUnderThePointerAndRemovesAtOnce) {
  const auto older = readyRecording();
  const auto newer = readyRecording();
  store().addRecording(older);
  store().addRecording(newer);
  ASSERT_TRUE(showsItems(2));
  clickItem(0);
  ASSERT_NE(m_strip->editorWindowController(), nullptr);

  VQCapturedGIFsCollectionViewCell* first = cell(0);
  EXPECT_FALSE(first->deleteButton()->isVisible());
  ASSERT_TRUE(movePointer(first->mapToGlobal(first->rect().center())));
  ASSERT_TRUE(korva::test::waitUntil([&] { return first->deleteButton()->isVisible(); }));
  ASSERT_TRUE(movePointer(m_capture.mapToGlobal(QPoint(20, 20))));
  ASSERT_TRUE(korva::test::waitUntil([&] { return !first->deleteButton()->isVisible(); }));

  // A cell handed to another recording under a resting pointer shows the button at once.
  ASSERT_TRUE(movePointer(first->mapToGlobal(first->rect().center())));
  ASSERT_TRUE(korva::test::waitUntil([&] { return first->deleteButton()->isVisible(); }));
  const auto newest = readyRecording();
  store().addRecording(newest);
  ASSERT_TRUE(showsItems(3));
  ASSERT_EQ(cell(0)->recording(), newest);
  EXPECT_TRUE(cell(0)->deleteButton()->isVisible());
  EXPECT_FALSE(cell(1)->deleteButton()->isVisible());

  // Deleting the recording open in the editor removes it and its movie and closes the editor.
  ASSERT_TRUE(movePointer(cell(1)->mapToGlobal(cell(1)->rect().center())));
  VQKORVAButton* remove = cell(1)->deleteButton();
  ASSERT_TRUE(korva::test::waitUntil([&] { return remove->isVisible(); }));
  const QString movie = newer->url().toLocalFile();
  QTest::mouseClick(remove, Qt::LeftButton, Qt::NoModifier, remove->rect().center());
  ASSERT_TRUE(showsItems(2));
  EXPECT_EQ(cell(0)->recording(), newest);
  EXPECT_EQ(cell(1)->recording(), older);
  EXPECT_FALSE(QFile::exists(movie));
  EXPECT_EQ(m_closed, 1);
  EXPECT_EQ(m_strip->editorWindowController(), nullptr);
  EXPECT_EQ(m_opened, 1);
}

// The first click of a double-click on a delete button deletes at once; the strip reloads and the
// next clip slides under the resting pointer with its delete button showing. The second click, within
// the platform's double-click interval, must not delete that one too. A click after the interval does.
TEST_F(LibraryStripTest, ADoubleClickOnADeleteButtonDeletesOneClip) {
  // An interval the two clicks keep to however busy the machine is; the platform's own afterwards.
  std::optional<DoubleClickInterval> longInterval(std::in_place, 60000);
  for (int i = 0; i < 4; ++i) {
    store().addRecording(readyRecording());
  }
  ASSERT_TRUE(showsItems(4));
  const auto first = cell(0)->recording();
  const auto next = cell(1)->recording();
  VQKORVAButton* button = cell(0)->deleteButton();
  const QPoint onButton = button->mapToGlobal(button->rect().center());
  const QPoint away = m_capture.mapToGlobal(QPoint(20, 20));

  ASSERT_TRUE(movePointer(onButton));
  ASSERT_TRUE(korva::test::waitUntil([&] { return button->isVisible(); }));
  ASSERT_TRUE(clickPointer());
  ASSERT_TRUE(korva::test::waitUntil([&] {
    return m_strip->numberOfItems() == 3 && cell(0)->recording() == next &&
           cell(0)->deleteButton()->isVisible();
  }));
  EXPECT_FALSE(QFile::exists(first->url().toLocalFile()));
  ASSERT_TRUE(clickPointer());
  // The pointer's leaving is handled after the click before it.
  ASSERT_TRUE(movePointer(away));
  ASSERT_TRUE(korva::test::waitUntil([&] { return !cell(0)->deleteButton()->isVisible(); }));
  korva::test::drainEvents();  // the library's notification of a delete, had there been one
  EXPECT_EQ(m_strip->numberOfItems(), 3);
  EXPECT_EQ(store().allRecordings().size(), 3u);
  EXPECT_EQ(cell(0)->recording(), next);
  EXPECT_TRUE(QFile::exists(next->url().toLocalFile()));

  // Once the interval has passed since that click, a click deletes again.
  longInterval.reset();
  QElapsedTimer sinceSecondClick;
  sinceSecondClick.start();
  ASSERT_TRUE(korva::test::waitUntil([&] {
    return sinceSecondClick.elapsed() > QGuiApplication::styleHints()->mouseDoubleClickInterval();
  }));
  ASSERT_TRUE(movePointer(onButton));
  ASSERT_TRUE(korva::test::waitUntil([&] { return cell(0)->deleteButton()->isVisible(); }));
  ASSERT_TRUE(clickPointer());
  ASSERT_TRUE(showsItems(2));
  EXPECT_FALSE(QFile::exists(next->url().toLocalFile()));
}

// One gesture deletes one clip: each click of a run pressed within the double-click interval after
// the click before it is refused, however long the run lasts; a pause as long as the interval ends
// the run. Times as the display stamps its events (press, release), with a 400 ms interval.
TEST(DeleteClickGuardTest, ARunOfClicksDeletesOnce) {
  const DoubleClickInterval interval(400);
  struct Click {
    quint64 pressedAt, releasedAt;
    bool deletes;
  };
  const struct {
    const char* name;
    std::vector<Click> clicks;
  } cases[] = {
      {"single clicks apart", {{1000, 1080, true}, {1500, 1580, true}, {2000, 2080, true}}},
      {"double click", {{1000, 1080, true}, {1200, 1280, false}}},
      {"three clicks 260 ms apart", {{1000, 1080, true}, {1260, 1340, false}, {1520, 1600, false}}},
      {"a long run",
       {{1000, 1050, true},
        {1300, 1350, false},
        {1600, 1650, false},
        {1900, 1950, false},
        {2200, 2250, false}}},
      {"a pause after a run", {{1000, 1080, true}, {1260, 1340, false}, {1740, 1800, true}}},
      {"the interval counts from the release", {{1000, 1300, true}, {1650, 1700, false}}},
      {"a press stamped before the last release", {{5000, 5080, true}, {100, 180, true}}},
  };
  for (const auto& c : cases) {
    DeleteClickGuard guard;
    for (size_t i = 0; i < c.clicks.size(); ++i) {
      EXPECT_EQ(guard.admit(c.clicks[i].pressedAt, c.clicks[i].releasedAt), c.clicks[i].deletes)
          << c.name << ", click " << i + 1;
    }
  }
}

// The delete button goes with the pointer also when the pointer left while something else had it: a
// menu that grabbed it, or a window that opened under it.
TEST_F(LibraryStripTest, TheDeleteButtonGoesWhenThePointerLeftDuringAGrabOrUnderANewWindow) {
  store().addRecording(readyRecording());
  ASSERT_TRUE(showsItems(1));
  VQCapturedGIFsCollectionViewCell* first = cell(0);
  const QPoint over = first->mapToGlobal(first->rect().center());
  const QPoint away = m_capture.mapToGlobal(QPoint(20, 20));

  // A menu takes the pointer; the pointer leaves the cell meanwhile; the menu closes.
  ASSERT_TRUE(movePointer(over));
  ASSERT_TRUE(korva::test::waitUntil([&] { return first->deleteButton()->isVisible(); }));
  QWidget menu(nullptr, Qt::Popup);
  menu.setGeometry(QRect(away + QPoint(200, 0), QSize(120, 80)));
  menu.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&menu, korva::test::kWindowWaitMs));
  ASSERT_TRUE(movePointer(away));
  korva::test::drainEvents();
  menu.close();
  EXPECT_TRUE(korva::test::waitUntil([&] { return !first->deleteButton()->isVisible(); }));

  // The cell opens the editor, and the pointer leaves while the editor opens.
  m_strip->setOpenEditorHook([this, away](std::shared_ptr<VQRecording> recording) {
    EXPECT_TRUE(movePointer(away));
    return std::make_unique<StandInEditor>(std::move(recording), &m_closed);
  });
  ASSERT_TRUE(movePointer(over));
  ASSERT_TRUE(korva::test::waitUntil([&] { return first->deleteButton()->isVisible(); }));
  QProcess::execute("xdotool", {"click", "1"});
  ASSERT_TRUE(korva::test::waitUntil([&] { return m_strip->editorWindowController() != nullptr; }));
  EXPECT_TRUE(korva::test::waitUntil([&] { return !first->deleteButton()->isVisible(); }));

  // A window opens over the pointer resting on the cell.
  ASSERT_TRUE(movePointer(over));
  ASSERT_TRUE(korva::test::waitUntil([&] { return first->deleteButton()->isVisible(); }));
  QWidget cover;
  cover.setWindowFlags(Qt::FramelessWindowHint);
  cover.setGeometry(QRect(over - QPoint(60, 60), QSize(120, 120)));
  cover.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&cover, korva::test::kWindowWaitMs));
  EXPECT_TRUE(korva::test::waitUntil([&] { return !first->deleteButton()->isVisible(); }));
}

TEST_F(LibraryStripTest, ArrowKeysChooseTheNeighbour) {
  for (int i = 0; i < 3; ++i) {
    store().addRecording(readyRecording());
  }
  ASSERT_TRUE(showsItems(3));
  clickItem(0);
  QTest::keyClick(m_strip->collectionView(), Qt::Key_Right);
  ASSERT_NE(m_strip->editorWindowController(), nullptr);
  EXPECT_EQ(m_strip->editorWindowController()->recording(), cell(1)->recording());
  QTest::keyClick(m_strip->collectionView(), Qt::Key_Left);
  QTest::keyClick(m_strip->collectionView(), Qt::Key_Left);  // nothing before the first
  EXPECT_EQ(m_strip->editorWindowController()->recording(), cell(0)->recording());
  EXPECT_EQ(m_opened, 3);
}
