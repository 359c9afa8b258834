// The editor on a private display under openbox, with real movies: tabs, the Options tab's lists,
// statistics and trim, sheets and their glass, closing, the capture level, and saving GIF, MPEG-4 and
// batch files through Qt's own save dialog, decoded back.
#include "app/core/VQUserSettings.h"
#include "app/library/VQEditParameters.h"
#include "app/library/VQRecording.h"
#include "capture/library/VQEditorWindowControllerDelegate.h"
#include "editor/options/VQAlertDialog.h"
#include "editor/options/VQEditorOptionsViewController.h"
#include "editor/player/VQLoopingAVPlayer.h"
#include "editor/player/VQPlayerView.h"
#include "editor/slider/VQRangeSlider.h"
#include "editor/window/VQEditorWindow.h"
#include "editor/window/VQEditorWindowController.h"
#include "export/panel/VQSavePanel.h"
#include "export/panel/VQSavePanelFileTypeView.h"
#include "platform/defaults/UserDefaults.h"
#include "platform/notify/NotificationCenter.h"
#include "ui/button/VQSaveButton.h"
#include "ui/popover/VQPopoverListItemView.h"
#include "ui/popover/VQPopoverListView.h"
#include "ui/titlebar/VQTitleBarButton.h"
#include "ui/titlebar/VQTitleBarViewController.h"
#include "ui/views/VQDimmedGlassView.h"
#include "upload/window/VQUploadWindowController.h"

#include "tests/editor/EditorTestSupport.h"
#include "tests/support/DesktopTools.h"
#include "tests/support/TestSupport.h"
#include "tests/support/media/TestMovies.h"
#include "tests/ui/UiTestHelpers.h"

#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QHash>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProxyStyle>
#include <QPushButton>
#include <QStyleFactory>
#include <QStyleOptionComboBox>
#include <QTest>
#include <QTimer>

#include <functional>

#include <algorithm>

using korva::test::waitUntil;
using platform::media::MediaTime;

namespace {

// Dialog buttons ordered as GNOME orders them.
class GnomeButtonOrderStyle : public QProxyStyle {
 public:
  int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                QStyleHintReturn* data) const override {
    if (hint == QStyle::SH_DialogButtonLayout) {
      return QDialogButtonBox::GnomeLayout;
    }
    return QProxyStyle::styleHint(hint, option, widget, data);
  }
};

struct ClosingDelegate : VQEditorWindowControllerDelegate {
  int closed = 0;
  bool panelGoneWhenTold = false;
  VQEditorOptionsViewController* options = nullptr;
  void editorWindowControllerWillClose(VQEditorWindowControlling*) override {
    ++closed;
    panelGoneWhenTold = options != nullptr && options->savePanel() == nullptr;
  }
};

// The window manager's frame widths around a window ("l, r, t, b"), empty until it announces them.
QString frameExtents(QWidget* window) {
  return korva::test::desktop::frameExtents(QString::number(window->winId()));
}

// Every frame of a GIF: its size, frame count, delays and loop count as a reader sees them.
struct GifFacts {
  QSize size;
  int frames = 0;
  QList<int> delays;
  int loopCount = -2;
};

GifFacts readGif(const QString& path) {
  GifFacts facts;
  QImageReader reader(path);
  reader.setDecideFormatFromContent(true);
  facts.size = reader.size();
  facts.loopCount = reader.loopCount();
  for (QImage image = reader.read(); !image.isNull(); image = reader.read()) {
    ++facts.frames;
    facts.delays.append(reader.nextImageDelay());
    if (!reader.canRead()) {
      break;
    }
  }
  return facts;
}

class EditorWindowTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ASSERT_TRUE(korva::test::editor::startWindowManager()); }

  void open(int width = 160, int height = 120, int frames = 60, double fps = 30.0) {
    m_recording = korva::test::editor::makeRecording(width, height, frames, fps);
    ASSERT_TRUE(m_recording->isReady());
    m_editor = std::make_unique<VQEditorWindowController>(m_recording);
    m_editor->setDelegate(&m_delegate);
    m_editor->showWindow();
    m_options = m_editor->optionsViewController();
    m_delegate.options = m_options;
    ASSERT_TRUE(QTest::qWaitForWindowExposed(m_editor->window(), 30000));
    ASSERT_TRUE(waitUntil([&] { return m_editor->playerView()->isReadyForDisplay(); }));
  }

  void TearDown() override {
    if (m_editor) {
      m_editor->setDelegate(nullptr);
      m_editor.reset();
    }
  }

  // Chooses the row showing `text` in a list with real clicks: open it, then click the row.
  void choose(VQPopoverListView* list, const QString& text) {
    QTest::mouseClick(list, Qt::LeftButton, {}, list->rect().center());
    ASSERT_TRUE(waitUntil([&] { return list->isPopoverShown(); }));
    VQPopoverListItemView* row = nullptr;
    for (auto* view : list->popoverContentView()->findChildren<VQPopoverListItemView*>()) {
      if (view->item() && view->item()->text() == text) {
        row = view;
      }
    }
    ASSERT_NE(row, nullptr) << text.toStdString();
    QTest::mouseClick(row, Qt::LeftButton, {}, row->rect().center());
    ASSERT_TRUE(waitUntil([&] { return !list->isPopoverShown(); }));
  }

  QFileDialog* openSavePanel() {
    QTest::mouseClick(m_options->saveButton(), Qt::LeftButton, {}, m_options->saveButton()->rect().center());
    const bool shown =
        waitUntil([&] { return m_options->savePanel() != nullptr && m_options->savePanel()->isVisible(); });
    return shown ? m_options->savePanel() : nullptr;
  }

  // Enters a full path into the open save panel, picks the format and presses its Save button.
  void saveAs(const QString& path, qint64 format) {
    QFileDialog* panel = openSavePanel();
    ASSERT_NE(panel, nullptr);
    auto* accessory = panel->findChild<VQSavePanelFileTypeView*>();
    ASSERT_NE(accessory, nullptr);
    accessory->popupButton()->setCurrentIndex(static_cast<int>(format));
    auto* name = panel->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    ASSERT_NE(name, nullptr);
    name->setText(path);
    auto* buttons = panel->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
    ASSERT_NE(buttons, nullptr);
    QPushButton* save = buttons->button(QDialogButtonBox::Save);
    ASSERT_NE(save, nullptr);
    ASSERT_TRUE(save->isEnabled());
    QTest::mouseClick(save, Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return !m_options->savePanel() || !m_options->savePanel()->isVisible(); }));
  }

  // Types a full path into the open save panel, picks the format and presses Save, leaving the panel
  // to what follows (a question, a warning).
  void pressSave(QFileDialog* panel, const QString& path, qint64 format) {
    panel->findChild<VQSavePanelFileTypeView*>()->popupButton()->setCurrentIndex(static_cast<int>(format));
    panel->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->setText(path);
    QTest::mouseClick(
        panel->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"))->button(QDialogButtonBox::Save),
        Qt::LeftButton);
  }

  // The panel's question about replacing, once it shows; null when none came.
  QMessageBox* replaceQuestion() {
    QMessageBox* question = nullptr;
    const bool shown = waitUntil([&] {
      question = m_options->savePanel() != nullptr ? m_options->savePanel()->replaceQuestion() : nullptr;
      return question != nullptr && question->isVisible();
    });
    return shown ? question : nullptr;
  }

  void closePanel() {
    if (m_options->savePanel() != nullptr) {
      m_options->savePanel()->reject();
    }
    ASSERT_TRUE(
        waitUntil([&] { return m_options->savePanel() == nullptr || !m_options->savePanel()->isVisible(); }));
  }

  bool waitForSaved() {
    return waitUntil([&] { return m_options->saveButton()->titleText() == QStringLiteral("SAVED"); },
                     std::chrono::seconds(120));
  }

  std::shared_ptr<VQRecording> m_recording;
  std::unique_ptr<VQEditorWindowController> m_editor;
  VQEditorOptionsViewController* m_options = nullptr;
  ClosingDelegate m_delegate;
};

TEST_F(EditorWindowTest, OpensPlayingOnTheOptionsTabAndTabsKeepTheBottomLeftCorner) {
  open();
  EXPECT_TRUE(m_editor->optionsViewIsShowing());
  EXPECT_FALSE(m_editor->captionsViewIsShowing());
  EXPECT_TRUE(m_editor->player()->isPlaying());

  QWidget* window = m_editor->window();
  ASSERT_TRUE(waitUntil([&] { return m_editor->playerView()->displayedItemTime().isValid(); }));
  korva::test::ui::saveForReview(window, QStringLiteral("editor-options"));
  const QRect before = window->geometry();
  QTest::mouseClick(m_editor->captionsTabButton(), Qt::LeftButton);
  ASSERT_TRUE(m_editor->captionsViewIsShowing());
  EXPECT_FALSE(m_editor->optionsViewIsShowing());
  korva::test::ui::saveForReview(window, QStringLiteral("editor-captions"));
  ASSERT_TRUE(waitUntil([&] { return window->geometry().bottomLeft() == before.bottomLeft(); }));
  EXPECT_EQ(window->width(), before.width());
  EXPECT_EQ(window->height(), m_editor->titleBarViewContainer()->height() + m_editor->playerView()->height() +
                                  m_editor->tabsBarView()->height() + m_editor->tabContentView()->height());

  // The space bar plays and pauses only while the Captions tab shows.
  QTest::keyClick(window, Qt::Key_Space);
  EXPECT_FALSE(m_editor->player()->isPlaying());
  QTest::keyClick(window, Qt::Key_Space);
  EXPECT_TRUE(m_editor->player()->isPlaying());
  QTest::mouseClick(m_editor->optionsTabButton(), Qt::LeftButton);
  QTest::keyClick(window, Qt::Key_Space);
  EXPECT_TRUE(m_editor->player()->isPlaying());
}

TEST_F(EditorWindowTest, ListsReadTheStoredEditAndWriteEveryChoiceBack) {
  m_recording = korva::test::editor::makeRecording(160, 120, 60, 30.0);
  m_recording->editParameters()->setFrameRate(3);    // HD shows in the second row
  m_recording->editParameters()->setResizeValue(7);  // unknown: the first row
  m_editor = std::make_unique<VQEditorWindowController>(m_recording);
  m_editor->showWindow();
  m_options = m_editor->optionsViewController();
  EXPECT_EQ(m_options->frameRatePopover()->selectedItemIndex(), 1);
  EXPECT_EQ(m_options->resizePopover()->selectedItemIndex(), 0);
  EXPECT_EQ(m_options->fpsLabel()->text(), QStringLiteral("60 fps"));

  choose(m_options->loopTypePopover(), QStringLiteral("Ping-Pong"));
  choose(m_options->resizePopover(), QStringLiteral("320px"));
  choose(m_options->frameRatePopover(), QStringLiteral("High"));
  const auto parameters = m_recording->editParameters();
  EXPECT_EQ(parameters->loopType(), VQLoopType::PingPong);
  EXPECT_EQ(parameters->resizeValue(), 3);
  EXPECT_EQ(parameters->frameRate(), 1);
  EXPECT_EQ(m_editor->player()->loopType(), VQLoopType::PingPong);
  EXPECT_EQ(m_options->durationLabel()->text(), QStringLiteral("4.0s"));  // Ping-Pong counts twice
  EXPECT_EQ(m_options->dimensionsLabel()->text(),
            QString::asprintf("%.0f x %.0f", double(m_recording->editedWidth()),
                              double(m_recording->editedHeight())));
  EXPECT_EQ(m_options->fpsLabel()->text(), QStringLiteral("23 fps"));
  EXPECT_EQ(m_options->frameCountLabel()->text(), QString::number(m_recording->editedFrameCount()));
  EXPECT_EQ(m_options->fileSizeButton()->text(), QStringLiteral("Calculate size"));
}

TEST_F(EditorWindowTest, DraggingTheLowerKnobPausesOnItsFrameAndTheReleaseStoresTheTrim) {
  open();  // 2.0 s: the knobs stay half a second apart, a gap of 0.25
  VQRangeSlider* slider = m_options->trimRangeSlider();
  EXPECT_FLOAT_EQ(slider->minimumGapValue(), 0.25f);
  const QPoint lower = slider->lowerKnobRect().center().toPoint();
  QTest::mousePress(slider, Qt::LeftButton, {}, lower);
  ASSERT_TRUE(slider->isLowerKnobSelected());
  // Far past the upper knob: the lower one stops half a second before it.
  for (int x = lower.x(); x <= slider->width() + 40; x += 20) {
    QTest::mouseMove(slider, QPoint(x, lower.y()));
  }
  EXPECT_FALSE(m_editor->player()->isPlaying());
  EXPECT_NEAR(slider->lowerKnobValue(), 0.75f, 1e-4);
  // The edit changes only when the mouse goes up.
  EXPECT_EQ(m_recording->editParameters()->trimmedStartTime().seconds(), 0.0);
  QTest::mouseRelease(slider, Qt::LeftButton, {}, QPoint(slider->width() + 40, lower.y()));
  EXPECT_NEAR(m_recording->editParameters()->trimmedStartTime().seconds(), 1.5, 1e-3);
  EXPECT_TRUE(m_editor->player()->isPlaying());
  EXPECT_EQ(m_options->durationLabel()->text(), QStringLiteral("0.5s"));
  EXPECT_NEAR(m_editor->player()->currentItem()->reversePlaybackEndTime().seconds(), 1.5, 1e-3);
}

TEST_F(EditorWindowTest, SheetsDimTheContentAndCloseBeforeTheWindow) {
  open();
  auto* window = static_cast<VQEditorWindow*>(m_editor->window());
  QFileDialog* panel = openSavePanel();
  ASSERT_NE(panel, nullptr);
  EXPECT_EQ(panel->windowModality(), Qt::WindowModal);
  ASSERT_NE(m_editor->overlayView(), nullptr);
  EXPECT_EQ(m_editor->overlayView()->geometry(), window->rect());
  korva::test::ui::saveForReview(window, QStringLiteral("editor-sheet-glass"));
  // The upload button does nothing while a sheet is attached.
  m_options->uploadButtonClicked();
  EXPECT_EQ(window->attachedSheet(), panel);

  panel->reject();
  ASSERT_TRUE(waitUntil([&] { return m_editor->overlayView() == nullptr; }));

  // Closing with the panel open closes the panel first, then the window tells its delegate.
  ASSERT_NE(openSavePanel(), nullptr);
  m_editor->close();
  EXPECT_EQ(m_delegate.closed, 1);
  EXPECT_TRUE(m_delegate.panelGoneWhenTold);
  EXPECT_FALSE(window->isVisible());
}

// Every way of closing the editor: what the tabs opened closes first, the preview stops decoding, and
// the delegate hears of it once, however often closing is asked for afterwards.
struct CloseWay {
  const char* name;
  // With the save panel open first (a sheet blocks the window's own title bar and the window manager).
  bool withSheet;
  std::function<void(VQEditorWindowController&)> close;
};
void PrintTo(const CloseWay& way, std::ostream* out) { *out << way.name; }

class EditorClosingTest : public EditorWindowTest, public ::testing::WithParamInterface<CloseWay> {};

TEST_P(EditorClosingTest, ClosesSheetsStopsThePlayerAndTellsTheDelegateOnce) {
  open();
  auto* window = static_cast<VQEditorWindow*>(m_editor->window());
  if (GetParam().withSheet) {
    ASSERT_NE(openSavePanel(), nullptr);
  }
  ASSERT_TRUE(m_editor->player()->isPlaying());

  GetParam().close(*m_editor);
  ASSERT_TRUE(waitUntil([&] { return m_delegate.closed > 0; })) << GetParam().name;
  EXPECT_TRUE(m_delegate.panelGoneWhenTold);
  ASSERT_TRUE(waitUntil([&] { return !window->isVisible(); }));
  EXPECT_FALSE(m_editor->player()->isPlaying());

  // Nothing more is decoded for the closed window, and closing again tells no one.
  m_editor->player()->resetStatistics();
  m_editor->close();
  window->close();
  korva::test::drainEvents(std::chrono::milliseconds(300));
  EXPECT_EQ(m_editor->player()->statistics().presented, 0u);
  EXPECT_EQ(m_delegate.closed, 1);
}

INSTANTIATE_TEST_SUITE_P(
    EveryWay, EditorClosingTest,
    ::testing::Values(CloseWay{"the title bar's close button", false,
                               [](VQEditorWindowController& editor) {
                                 QWidget* button = editor.titleBarViewController()->closeButton();
                                 QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
                               }},
                      CloseWay{"the strip", true, [](VQEditorWindowController& editor) { editor.close(); }},
                      // What the menu's Close Window does with the key editor window.
                      CloseWay{"the menu", true,
                               [](VQEditorWindowController& editor) { editor.window()->close(); }},
                      CloseWay{"quitting", true,
                               [](VQEditorWindowController&) {
                                 QTimer::singleShot(0, qApp, &QCoreApplication::quit);
                                 QCoreApplication::exec();
                               }},
                      CloseWay{"the window manager", false,
                               [](VQEditorWindowController& editor) {
                                 const QString id = QString::number(editor.window()->winId());
                                 korva::test::editor::xdotool({"windowactivate", "--sync", id});
                                 korva::test::editor::xdotool({"key", "--clearmodifiers", "alt+F4"});
                               }}),
    [](const ::testing::TestParamInfo<CloseWay>& info) {
      QString name = QString::fromLatin1(info.param.name);
      name.remove(QLatin1Char(' ')).remove(QLatin1Char('\''));
      return name.toStdString();
    });

TEST_F(EditorWindowTest, UploadsOverFifteenSecondsAreRefusedWithAnAlert) {
  struct Case {
    int frames;
    double fps;
    VQLoopType loopType;
    bool alert;
  };
  // 15.0 s passes; 15.1 s does not; a 7.6 s Ping-Pong clip counts 15.2 s.
  const Case cases[] = {{150, 10.0, VQLoopType::Normal, false},
                        {151, 10.0, VQLoopType::Normal, true},
                        {76, 10.0, VQLoopType::PingPong, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.frames);
    TearDown();
    m_recording = korva::test::editor::makeRecording(64, 48, c.frames, c.fps);
    m_recording->editParameters()->setLoopType(c.loopType);
    m_editor = std::make_unique<VQEditorWindowController>(m_recording);
    m_editor->showWindow();
    m_options = m_editor->optionsViewController();
    auto* window = static_cast<VQEditorWindow*>(m_editor->window());
    m_options->uploadButtonClicked();
    auto* alert = qobject_cast<QMessageBox*>(window->attachedSheet());
    EXPECT_EQ(alert != nullptr, c.alert);
    if (alert != nullptr) {
      EXPECT_EQ(alert->text(), QStringLiteral("KORVA only supports uploads up to 15 seconds."));
      alert->accept();
    } else {
      // The upload sheet opens instead, and closing the editor closes it with it.
      ASSERT_NE(m_options->uploadWindowController(), nullptr);
      EXPECT_EQ(window->attachedSheet(), m_options->uploadWindowController()->window());
      m_options->prepareForClose();
      EXPECT_TRUE(waitUntil([&] { return window->attachedSheet() == nullptr; }));
    }
  }
}

TEST_F(EditorWindowTest, RisesWhileACaptureRunsAndFollowsTheWatermark) {
  open();
  auto* window = static_cast<VQEditorWindow*>(m_editor->window());
  EXPECT_EQ(window->level(), VQEditorWindow::kNormalWindowLevel);
  auto& center = platform::notify::NotificationCenter::defaultCenter();
  center.post(QStringLiteral("VQCaptureWindowStartCaptureNotification"));
  ASSERT_TRUE(waitUntil([&] { return window->level() == VQEditorWindow::kTopWindowLevel; }));
  EXPECT_TRUE(window->windowHandle()->flags() & Qt::WindowStaysOnTopHint);
  center.post(QStringLiteral("VQCaptureWindowStopCaptureNotification"));
  ASSERT_TRUE(waitUntil([&] { return window->level() == VQEditorWindow::kNormalWindowLevel; }));
  EXPECT_FALSE(window->windowHandle()->flags() & Qt::WindowStaysOnTopHint);
}

TEST_F(EditorWindowTest, SavesAGifAVideoAndABatchThroughTheDialog) {
  open(320, 180, 60, 30.0);
  choose(m_options->loopTypePopover(), QStringLiteral("Ping-Pong"));
  choose(m_options->resizePopover(), QStringLiteral("320px"));
  choose(m_options->frameRatePopover(), QStringLiteral("Low"));
  const QString folder = korva::test::scratchDir();

  saveAs(folder + "/clip", VQSaveFormatGIF);
  EXPECT_NE(m_options->saveButton()->titleText(), QStringLiteral("SAVE AS..."));
  ASSERT_TRUE(waitForSaved());
  EXPECT_EQ(VQUserSettings::getCurrentInstance().preferredSaveFormat(), VQSaveFormatGIF);
  const GifFacts gif = readGif(folder + "/clip.gif");
  EXPECT_EQ(gif.size, QSize(320, 180));
  EXPECT_NEAR(gif.frames, 40, 1);  // 2 s forward and back at 10 fps
  ASSERT_FALSE(gif.delays.isEmpty());
  EXPECT_EQ(gif.delays.first(), 100);
  EXPECT_EQ(gif.loopCount, -1);  // endless

  ASSERT_TRUE(
      waitUntil([&] { return m_options->saveButton()->titleText() == QStringLiteral("SAVE AS..."); }));
  saveAs(folder + "/movie", VQSaveFormatMP4);
  ASSERT_TRUE(waitForSaved());
  const auto frames = korva::test::readMovieFrames(folder + "/movie.mp4");
  ASSERT_FALSE(frames.empty());
  EXPECT_EQ(frames.front().image.size(), QSize(320, 180));
  EXPECT_EQ(VQUserSettings::getCurrentInstance().preferredSaveFormat(), VQSaveFormatMP4);

  ASSERT_TRUE(
      waitUntil([&] { return m_options->saveButton()->titleText() == QStringLiteral("SAVE AS..."); }));
  saveAs(folder + "/Clip", VQSaveFormatBatch);
  ASSERT_TRUE(waitForSaved());
  const QStringList expected = {"Large GIF (320x180).gif", "Small GIF (400x225).gif",
                                "Still JPG (320x180).jpg", "Video MP4 (320x180).mp4"};
  ASSERT_TRUE(waitUntil([&] { return QDir(folder + "/Clip").entryList(QDir::Files) == expected; }))
      << QDir(folder + "/Clip").entryList(QDir::Files).join(", ").toStdString();
  EXPECT_EQ(QImage(folder + "/Clip/Still JPG (320x180).jpg").size(), QSize(320, 180));
  EXPECT_EQ(readGif(folder + "/Clip/Small GIF (400x225).gif").size, QSize(400, 225));
}

// The width `widget` shows of the text drawn in `area`: from its first to its last column holding a
// pixel far from the area's most common colour (its background).
int shownTextWidth(QWidget* widget, const QRect& area) {
  const QImage image = korva::test::ui::render(widget).copy(area);
  QHash<QRgb, int> counts;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      ++counts[image.pixel(x, y)];
    }
  }
  const QColor background(std::max_element(counts.begin(), counts.end()).key());
  int first = -1;
  int last = -1;
  for (int x = 0; x < image.width(); ++x) {
    for (int y = 0; y < image.height(); ++y) {
      const QColor pixel(image.pixel(x, y));
      if (std::abs(pixel.red() - background.red()) + std::abs(pixel.green() - background.green()) +
              std::abs(pixel.blue() - background.blue()) >
          150) {
        first = first < 0 ? x : first;
        last = x;
        break;
      }
    }
  }
  return first < 0 ? 0 : last - first + 1;
}

// The format choice shows every entry whole at the panel's font, and at a larger one as a desktop may
// set, in the box and in its open list, and the choice itself lies whole inside the panel.
TEST_F(EditorWindowTest, TheFormatChoiceShowsEveryEntryWhole) {
  open();
  QFileDialog* panel = openSavePanel();
  ASSERT_NE(panel, nullptr);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(panel, korva::test::kWindowWaitMs));
  auto* accessory = panel->findChild<VQSavePanelFileTypeView*>();
  ASSERT_NE(accessory, nullptr);
  QLabel* label = accessory->label();
  QComboBox* formats = accessory->popupButton();
  const QFont panelFont = panel->font();
  for (const double scale : {1.0, 1.5}) {
    SCOPED_TRACE(testing::Message() << "font at " << scale);
    QFont font = panelFont;
    font.setPointSizeF(panelFont.pointSizeF() * scale);
    panel->setFont(font);
    ASSERT_EQ(formats->font(), font);
    // The box takes the width it asks for once the panel has laid itself out again.
    EXPECT_TRUE(waitUntil([&] { return formats->width() >= formats->sizeHint().width(); }));
    EXPECT_TRUE(panel->rect().contains(QRect(accessory->mapTo(panel, QPoint()), accessory->size())));
    EXPECT_LE(label->fontMetrics().horizontalAdvance(label->text()), label->contentsRect().width());
    EXPECT_LE(label->geometry().right(), formats->geometry().left());
    // A cut text shows narrower than it is (a pixel or two of a glyph's edge may fade into the
    // background).
    const auto expectWhole = [&](QWidget* widget, const QRect& area, const QString& text) {
      EXPECT_GE(shownTextWidth(widget, area), formats->fontMetrics().horizontalAdvance(text) - 4)
          << text.toStdString() << " in " << area.width();
    };

    for (int row = 0; row < formats->count(); ++row) {
      formats->setCurrentIndex(row);
      // The box's text lies in its edit field, left of the arrow.
      QStyleOptionComboBox option;
      option.initFrom(formats);
      option.currentText = formats->currentText();
      option.frame = true;
      const QRect field = formats->style()->subControlRect(QStyle::CC_ComboBox, &option,
                                                           QStyle::SC_ComboBoxEditField, formats);
      expectWhole(formats, field, formats->currentText());
    }
    korva::test::ui::saveForReview(panel, QStringLiteral("save-panel-format-choice-%1").arg(scale));

    // The open list, each entry looked at while another is chosen (the chosen one carries a check mark).
    for (const int chosen : {0, 2}) {
      formats->setCurrentIndex(chosen);
      formats->showPopup();
      QAbstractItemView* list = formats->view();
      ASSERT_TRUE(waitUntil([&] { return list->window()->isVisible(); }));
      for (int row = 0; row < formats->count(); ++row) {
        if (row != chosen) {
          const QRect item = list->visualRect(formats->model()->index(row, 0)) & list->viewport()->rect();
          expectWhole(list->viewport(), item, formats->itemText(row));
        }
      }
      korva::test::ui::saveForReview(list->window(), QStringLiteral("save-panel-format-list-%1").arg(scale));
      formats->hidePopup();
      ASSERT_TRUE(waitUntil([&] { return !list->window()->isVisible(); }));
    }
  }
  closePanel();
}

TEST_F(EditorWindowTest, ThePanelAsksAboutTheNameWithItsExtensionBeforeAnythingIsWritten) {
  open();
  const QString folder = korva::test::scratchDir() + "/replace";
  QDir().mkpath(folder);
  struct Case {
    const char* typed;
    qint64 format;
    const char* written;
  };
  const Case cases[] = {
      {"my.clip", VQSaveFormatGIF, "my.clip.gif"},
      {"clip.mp4", VQSaveFormatGIF, "clip.mp4.gif"},
      {"my.clip", VQSaveFormatMP4, "my.clip.mp4"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.written);
    QFile existing(folder + "/" + c.written);
    ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
    existing.write("8 bytes!");
    existing.close();
    QFileDialog* panel = openSavePanel();
    ASSERT_NE(panel, nullptr);
    panel->findChild<VQSavePanelFileTypeView*>()->popupButton()->setCurrentIndex(static_cast<int>(c.format));
    panel->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->setText(folder + "/" + c.typed);
    QTest::mouseClick(
        panel->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"))->button(QDialogButtonBox::Save),
        Qt::LeftButton);
    QMessageBox* question = nullptr;
    ASSERT_TRUE(waitUntil([&] {
      question = m_options->savePanel() != nullptr ? m_options->savePanel()->replaceQuestion() : nullptr;
      return question != nullptr && question->isVisible();
    })) << "nobody asked before replacing";
    EXPECT_TRUE(question->text().contains(QString::fromLatin1(c.written))) << question->text().toStdString();
    // A sheet of the panel's like every other: no frame of the window manager's, hanging from the
    // top centre of the panel.
    EXPECT_TRUE(question->windowFlags() & Qt::FramelessWindowHint);
    EXPECT_EQ(question->parentWidget(), panel);
    ASSERT_TRUE(waitUntil([&] { return !frameExtents(question).isEmpty(); }));
    EXPECT_EQ(frameExtents(question), QStringLiteral("0, 0, 0, 0"));
    const QRect panelFrame = panel->frameGeometry();
    EXPECT_TRUE(waitUntil([&] {
      const QRect shown = question->frameGeometry();
      return shown.top() == panelFrame.top() && std::abs(shown.center().x() - panelFrame.center().x()) <= 1;
    })) << question->frameGeometry().x()
        << "," << question->frameGeometry().y();
    korva::test::ui::saveForReview(question, QStringLiteral("save-panel-replace"));
    question->button(QMessageBox::Cancel)->click();
    korva::test::drainEvents();
    EXPECT_EQ(m_options->saveButton()->titleText(), QStringLiteral("SAVE AS..."));
    EXPECT_EQ(QFileInfo(folder + "/" + c.written).size(), 8);
    ASSERT_TRUE(panel->isVisible());
    panel->reject();
    ASSERT_TRUE(
        waitUntil([&] { return m_options->savePanel() == nullptr || !m_options->savePanel()->isVisible(); }));
  }

  // Replacing it writes the GIF over the old file.
  QFileDialog* panel = openSavePanel();
  ASSERT_NE(panel, nullptr);
  panel->findChild<VQSavePanelFileTypeView*>()->popupButton()->setCurrentIndex(VQSaveFormatGIF);
  panel->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->setText(folder + "/my.clip");
  QTest::mouseClick(
      panel->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"))->button(QDialogButtonBox::Save),
      Qt::LeftButton);
  ASSERT_TRUE(waitUntil([&] { return m_options->savePanel() && m_options->savePanel()->replaceQuestion(); }));
  for (QAbstractButton* button : m_options->savePanel()->replaceQuestion()->buttons()) {
    if (button->text() == QStringLiteral("Replace")) {
      button->click();
    }
  }
  ASSERT_TRUE(waitForSaved());
  EXPECT_EQ(readGif(folder + "/my.clip.gif").size, QSize(160, 120));
  EXPECT_FALSE(QFileInfo::exists(folder + "/my.clip"));
}

TEST_F(EditorWindowTest, ThePanelOpensWhereTheLastSaveWentAndABatchFillsAnExistingFolder) {
  platform::defaults::UserDefaults::standard().removeObjectForKey(
      QString::fromLatin1(VQSavePanel::kDirectoryKey));
  const QString pictures = QDir::homePath() + "/Pictures";
  QDir().mkpath(pictures);
  open();
  QFileDialog* panel = openSavePanel();
  ASSERT_NE(panel, nullptr);
  EXPECT_EQ(panel->directory().absolutePath(), pictures);
  korva::test::ui::saveForReview(panel, QStringLiteral("save-panel"));
  panel->reject();
  ASSERT_TRUE(
      waitUntil([&] { return m_options->savePanel() == nullptr || !m_options->savePanel()->isVisible(); }));

  // A batch named after a folder that exists writes into it and leaves what was there.
  const QString folder = korva::test::scratchDir() + "/where";
  QDir().mkpath(folder + "/Existing");
  QFile notes(folder + "/Existing/notes.txt");
  ASSERT_TRUE(notes.open(QIODevice::WriteOnly));
  notes.close();
  saveAs(folder + "/Existing", VQSaveFormatBatch);
  ASSERT_TRUE(waitForSaved());
  // "SAVED" comes once all four are written: none is still in the making.
  const QStringList expected = {"Large GIF (160x120).gif", "notes.txt", "Small GIF (400x300).gif",
                                "Still JPG (160x120).jpg", "Video MP4 (160x120).mp4"};
  EXPECT_EQ(QDir(folder + "/Existing").entryList(QDir::Files), expected)
      << QDir(folder + "/Existing").entryList(QDir::Files).join(", ").toStdString();

  ASSERT_TRUE(waitUntil([&] { return m_options->saveButton()->titleText() == QStringLiteral("SAVE AS..."); },
                        std::chrono::seconds(5)));
  panel = openSavePanel();
  ASSERT_NE(panel, nullptr);
  EXPECT_EQ(panel->directory().absolutePath(), folder);
  panel->reject();
}

TEST_F(EditorWindowTest, ABatchIntoAFolderHoldingItsFilesAsksFirstAndCancelWritesNothing) {
  open();
  const QString folder = korva::test::scratchDir() + "/earlier/Clip";
  QDir().mkpath(folder);
  QFile notes(folder + "/notes.txt");
  ASSERT_TRUE(notes.open(QIODevice::WriteOnly));
  notes.close();
  const QStringList batch = {"Still JPG (160x120).jpg", "Video MP4 (160x120).mp4", "Small GIF (400x300).gif",
                             "Large GIF (160x120).gif"};
  const auto writeEarlier = [&](const QString& name) {
    QFile earlier(folder + "/" + name);
    ASSERT_TRUE(earlier.open(QIODevice::WriteOnly));
    earlier.write("8 bytes!");
  };
  // Any one of the four files is enough to ask; the answer Cancel leaves the folder as it was.
  for (const QString& name : batch) {
    SCOPED_TRACE(name.toStdString());
    writeEarlier(name);
    const QStringList before = QDir(folder).entryList(QDir::Files);
    QFileDialog* panel = openSavePanel();
    ASSERT_NE(panel, nullptr);
    pressSave(panel, folder, VQSaveFormatBatch);
    QMessageBox* question = replaceQuestion();
    ASSERT_NE(question, nullptr) << "the batch went ahead without asking";
    EXPECT_EQ(question->text(), QStringLiteral("“Clip” already exists. Do you want to replace it?"));
    EXPECT_TRUE(question->informativeText().contains(name)) << question->informativeText().toStdString();
    EXPECT_TRUE(question->windowFlags() & Qt::FramelessWindowHint);
    question->button(QMessageBox::Cancel)->click();
    korva::test::drainEvents(std::chrono::milliseconds(500));
    EXPECT_EQ(m_options->saveButton()->titleText(), QStringLiteral("SAVE AS..."));
    EXPECT_EQ(QDir(folder).entryList(QDir::Files), before);
    EXPECT_EQ(QFileInfo(folder + "/" + name).size(), 8);
    ASSERT_TRUE(panel->isVisible());
    closePanel();
    ASSERT_TRUE(QFile::remove(folder + "/" + name));
  }

  // Replace writes the four files over the earlier batch's and keeps whatever else the folder holds.
  for (const QString& name : batch) {
    writeEarlier(name);
  }
  QFileDialog* panel = openSavePanel();
  ASSERT_NE(panel, nullptr);
  pressSave(panel, folder, VQSaveFormatBatch);
  QMessageBox* question = replaceQuestion();
  ASSERT_NE(question, nullptr);
  for (const QString& name : batch) {
    EXPECT_TRUE(question->informativeText().contains(name)) << question->informativeText().toStdString();
  }
  korva::test::ui::saveForReview(question, QStringLiteral("save-panel-replace-batch"));
  for (QAbstractButton* button : question->buttons()) {
    if (button->text() == QStringLiteral("Replace")) {
      QTest::mouseClick(button, Qt::LeftButton);
    }
  }
  ASSERT_TRUE(waitForSaved());
  EXPECT_EQ(QImage(folder + "/Still JPG (160x120).jpg").size(), QSize(160, 120));
  EXPECT_EQ(readGif(folder + "/Large GIF (160x120).gif").size, QSize(160, 120));
  EXPECT_EQ(readGif(folder + "/Small GIF (400x300).gif").size, QSize(400, 300));
  EXPECT_GT(QFileInfo(folder + "/Video MP4 (160x120).mp4").size(), 8);
  EXPECT_TRUE(QFileInfo::exists(folder + "/notes.txt"));
}

TEST_F(EditorWindowTest, ABatchShowsSavedOnlyOnceAllFourAreWrittenAndNamesAFileThatFailed) {
  open();
  // A folder in the video's place: its file cannot be moved there once made, after the others may be done.
  const QString folder = korva::test::scratchDir() + "/blocked/Clip";
  QDir().mkpath(folder + "/Video MP4 (160x120).mp4");
  QFileDialog* panel = openSavePanel();
  ASSERT_NE(panel, nullptr);
  pressSave(panel, folder, VQSaveFormatBatch);
  // The folder in the video's place is asked about first (the batch replaces what it finds there).
  QMessageBox* question = nullptr;
  ASSERT_TRUE(waitUntil([&] {
    question = m_options->savePanel() != nullptr ? m_options->savePanel()->replaceQuestion() : nullptr;
    return (question != nullptr && question->isVisible()) ||
           m_options->saveButton()->titleText() != QStringLiteral("SAVE AS...");
  }));
  if (question != nullptr) {
    for (QAbstractButton* button : question->buttons()) {
      if (button->text() == QStringLiteral("Replace")) {
        QTest::mouseClick(button, Qt::LeftButton);
      }
    }
  }
  auto* window = static_cast<VQEditorWindow*>(m_editor->window());
  bool saidSaved = false;
  QMessageBox* alert = nullptr;
  ASSERT_TRUE(waitUntil(
      [&] {
        saidSaved = saidSaved || m_options->saveButton()->titleText() == QStringLiteral("SAVED");
        alert = qobject_cast<QMessageBox*>(window->attachedSheet());
        return alert != nullptr;
      },
      std::chrono::seconds(120)));
  EXPECT_FALSE(saidSaved) << "the button said SAVED while a file of the batch was not written";
  EXPECT_EQ(alert->text(), QStringLiteral("Some files could not be saved."));
  EXPECT_TRUE(alert->informativeText().startsWith(QStringLiteral("Video MP4 (160x120).mp4: ")))
      << alert->informativeText().toStdString();
  EXPECT_FALSE(alert->informativeText().contains(QStringLiteral(".partial-")))
      << alert->informativeText().toStdString();
  EXPECT_EQ(m_options->saveButton()->titleText(), QStringLiteral("SAVE AS..."));
  EXPECT_TRUE(m_options->saveButton()->loadingBarHidden());
  const QStringList written = {"Large GIF (160x120).gif", "Small GIF (400x300).gif",
                               "Still JPG (160x120).jpg"};
  EXPECT_EQ(QDir(folder).entryList(QDir::Files), written);
  alert->accept();
}

TEST_F(EditorWindowTest, ThePanelOpensOnlyWhereASaveWent) {
  open();
  const QString saved = korva::test::scratchDir() + "/saved-here";
  const QString other = korva::test::scratchDir() + "/nothing-saved";
  QDir().mkpath(saved);
  QDir().mkpath(other);
  auto& defaults = platform::defaults::UserDefaults::standard();
  // A plain file where the batch's folder would go: none of its files can be written.
  QFile blocker(other + "/Clip");
  ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
  blocker.close();
  auto* window = static_cast<VQEditorWindow*>(m_editor->window());

  struct Case {
    const char* name;
    std::function<void(QFileDialog*)> leaveThere;
  };
  const Case cases[] = {
      {"a save that failed",
       [&](QFileDialog* panel) {
         panel->setDirectory(other);
         pressSave(panel, QStringLiteral("Clip"), VQSaveFormatBatch);
         QMessageBox* alert = nullptr;
         ASSERT_TRUE(waitUntil(
             [&] { return (alert = qobject_cast<QMessageBox*>(window->attachedSheet())) != nullptr; },
             std::chrono::seconds(120)));
         alert->accept();
       }},
      {"a panel cancelled there",
       [&](QFileDialog* panel) {
         panel->setDirectory(other);
         korva::test::drainEvents();
         panel->reject();
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    defaults.setString(QString::fromLatin1(VQSavePanel::kDirectoryKey), saved);
    QFileDialog* panel = openSavePanel();
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->directory().absolutePath(), saved);
    c.leaveThere(panel);
    ASSERT_TRUE(waitUntil([&] { return window->attachedSheet() == nullptr; }, std::chrono::seconds(120)));
    ASSERT_TRUE(
        waitUntil([&] { return m_options->saveButton()->titleText() == QStringLiteral("SAVE AS..."); }));
    panel = openSavePanel();
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->directory().absolutePath(), saved);
    closePanel();
  }
}

TEST_F(EditorWindowTest, TheLargeFileWarningOffersGifMp4OrNothing) {
  // 640 x 360 at HD (60 fps) over 4 s Ping-Pong: 55,296,000 by the quick estimate.
  open(640, 360, 60, 30.0);
  choose(m_options->loopTypePopover(), QStringLiteral("Ping-Pong"));
  choose(m_options->frameRatePopover(), QStringLiteral("HD"));
  const QString folder = korva::test::scratchDir();
  auto* window = static_cast<VQEditorWindow*>(m_editor->window());
  const auto answer = [&](const QString& button) {
    VQAlertDialog* alert = nullptr;
    EXPECT_TRUE(waitUntil(
        [&] { return (alert = qobject_cast<VQAlertDialog*>(window->attachedSheet())) != nullptr; }));
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->text(), QStringLiteral("Large Filesize Warning"));
    for (QPushButton* b : alert->buttons()) {
      if (b->text() == button) {
        QTest::mouseClick(b, Qt::LeftButton);
        return;
      }
    }
    FAIL() << "no button " << button.toStdString();
  };

  // The buttons keep their order where the desktop would order dialog buttons otherwise (GNOME puts
  // the accepting button last).
  const QString style = QApplication::style()->name();
  QApplication::setStyle(new GnomeButtonOrderStyle);
  saveAs(folder + "/ordered", VQSaveFormatGIF);
  VQAlertDialog* warning = nullptr;
  ASSERT_TRUE(waitUntil(
      [&] { return (warning = qobject_cast<VQAlertDialog*>(window->attachedSheet())) != nullptr; }));
  ASSERT_TRUE(QTest::qWaitForWindowExposed(warning, korva::test::kWindowWaitMs));
  korva::test::ui::saveForReview(warning, QStringLiteral("editor-large-file-warning"));
  QList<QPushButton*> onScreen = warning->findChildren<QPushButton*>();
  std::sort(onScreen.begin(), onScreen.end(), [](QPushButton* a, QPushButton* b) {
    return a->mapToGlobal(QPoint()).x() < b->mapToGlobal(QPoint()).x();
  });
  QStringList titles;
  for (QPushButton* button : onScreen) {
    titles.append(button->text());
  }
  EXPECT_EQ(titles, QStringList({"Save as GIF", "Save as MP4", "Cancel"}));
  QApplication::setStyle(QStyleFactory::create(style));
  answer(QStringLiteral("Cancel"));
  ASSERT_TRUE(waitUntil([&] { return window->attachedSheet() == nullptr; }));

  // Nothing saved: the next panel opens where the last save went, not where this one was cancelled.
  const QString lastSaved = korva::test::scratchDir() + "/last-saved";
  QDir().mkpath(lastSaved);
  platform::defaults::UserDefaults::standard().setString(QString::fromLatin1(VQSavePanel::kDirectoryKey),
                                                         lastSaved);
  QDir().mkpath(folder + "/warned");
  saveAs(folder + "/warned/cancelled", VQSaveFormatGIF);
  answer(QStringLiteral("Cancel"));
  ASSERT_TRUE(waitUntil([&] { return window->attachedSheet() == nullptr; }));
  EXPECT_EQ(m_options->saveButton()->titleText(), QStringLiteral("SAVE AS..."));
  EXPECT_FALSE(QFileInfo::exists(folder + "/warned/cancelled.gif"));
  EXPECT_EQ(VQUserSettings::getCurrentInstance().preferredSaveFormat(), VQSaveFormatGIF);
  EXPECT_EQ(VQSavePanel::initialDirectory(), lastSaved);

  // "Save as MP4" opens a fresh panel with the video format chosen; nothing is written meanwhile.
  saveAs(folder + "/switched", VQSaveFormatGIF);
  answer(QStringLiteral("Save as MP4"));
  ASSERT_TRUE(
      waitUntil([&] { return m_options->savePanel() != nullptr && m_options->savePanel()->isVisible(); }));
  EXPECT_EQ(m_options->savePanel()->findChild<VQSavePanelFileTypeView*>()->selectedSaveFormat(),
            VQSaveFormatMP4);
  EXPECT_EQ(m_options->saveButton()->titleText(), QStringLiteral("SAVE AS..."));
  m_options->savePanel()->reject();
  ASSERT_TRUE(waitUntil([&] { return window->attachedSheet() == nullptr; }));
  EXPECT_FALSE(QFileInfo::exists(folder + "/switched.gif"));

  saveAs(folder + "/large", VQSaveFormatGIF);
  answer(QStringLiteral("Save as GIF"));
  ASSERT_TRUE(waitForSaved());
  EXPECT_EQ(readGif(folder + "/large.gif").size, QSize(640, 360));
}

TEST_F(EditorWindowTest, AFailedSaveSaysWhyAndLeavesSaving) {
  open();
  // A folder that cannot be written into: a path below a plain file fails for root too.
  const QString blocker = korva::test::scratchDir() + "/plain-file";
  QFile file(blocker);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.close();
  saveAs(blocker + "/clip", VQSaveFormatMP4);
  auto* window = static_cast<VQEditorWindow*>(m_editor->window());
  QMessageBox* alert = nullptr;
  ASSERT_TRUE(
      waitUntil([&] { return (alert = qobject_cast<QMessageBox*>(window->attachedSheet())) != nullptr; },
                std::chrono::seconds(60)));
  EXPECT_EQ(alert->text(), QStringLiteral("The file could not be saved."));
  // It names the file chosen, never one written on the way to it.
  EXPECT_TRUE(alert->informativeText().contains(QStringLiteral("“clip.mp4”")))
      << alert->informativeText().toStdString();
  EXPECT_FALSE(alert->informativeText().contains(QStringLiteral(".partial-")))
      << alert->informativeText().toStdString();
  EXPECT_EQ(m_options->saveButton()->titleText(), QStringLiteral("SAVE AS..."));
  // The idle look: no bar left under the title.
  EXPECT_TRUE(m_options->saveButton()->loadingBarHidden());
  alert->accept();
}

TEST_F(EditorWindowTest, EveryFailureAndTheLargeFileWarningShowOnEitherTab) {
  // 640 x 360 at HD over 4 s Ping-Pong: a GIF raises the large-file warning first.
  open(640, 360, 60, 30.0);
  choose(m_options->loopTypePopover(), QStringLiteral("Ping-Pong"));
  choose(m_options->frameRatePopover(), QStringLiteral("HD"));
  auto* window = static_cast<VQEditorWindow*>(m_editor->window());
  const QString blocker = korva::test::scratchDir() + "/plain-file";
  QFile file(blocker);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.close();
  const auto waitForAlert = [&](const QString& text) -> QMessageBox* {
    QMessageBox* alert = nullptr;
    const bool shown = waitUntil(
        [&] {
          alert = qobject_cast<QMessageBox*>(window->attachedSheet());
          return alert != nullptr && alert->text() == text;
        },
        std::chrono::seconds(90));
    return shown ? alert : nullptr;
  };

  struct Case {
    qint64 format;
    const char* alert;
  };
  const Case cases[] = {
      {VQSaveFormatMP4, "The file could not be saved."},
      {VQSaveFormatBatch, "Some files could not be saved."},
      {VQSaveFormatGIF, "The file could not be saved."},  // after "Save as GIF" in the warning
  };
  for (const bool captionsTab : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message()
                   << "format " << c.format << (captionsTab ? " on Captions" : " on Options"));
      m_editor->showOptionsView();
      QFileDialog* panel = openSavePanel();
      ASSERT_NE(panel, nullptr);
      panel->findChild<VQSavePanelFileTypeView*>()->popupButton()->setCurrentIndex(
          static_cast<int>(c.format));
      panel->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->setText(blocker + "/clip");
      if (captionsTab) {
        m_editor->showCaptionsView();
        ASSERT_TRUE(m_editor->captionsViewIsShowing());
      }
      QTest::mouseClick(
          panel->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"))->button(QDialogButtonBox::Save),
          Qt::LeftButton);
      if (c.format == VQSaveFormatGIF) {
        VQAlertDialog* warning = nullptr;
        ASSERT_TRUE(waitUntil([&] {
          return (warning = qobject_cast<VQAlertDialog*>(window->attachedSheet())) != nullptr;
        })) << "the large-file warning did not show";
        QTest::mouseClick(warning->buttons().first(), Qt::LeftButton);  // "Save as GIF"
      }
      QMessageBox* alert = waitForAlert(QString::fromLatin1(c.alert));
      ASSERT_NE(alert, nullptr) << "the failure was reported nowhere";
      EXPECT_FALSE(alert->informativeText().isEmpty());
      EXPECT_EQ(m_options->saveButton()->titleText(), QStringLiteral("SAVE AS..."));
      EXPECT_TRUE(m_options->saveButton()->loadingBarHidden());
      alert->accept();
      ASSERT_TRUE(waitUntil([&] { return window->attachedSheet() == nullptr; }));
    }
  }
}

TEST_F(EditorWindowTest, AFailureWhileAnotherSheetIsAttachedShowsOnceItEnds) {
  open();
  const QString blocker = korva::test::scratchDir() + "/plain-file";
  QFile file(blocker);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.close();
  QFileDialog* panel = openSavePanel();
  ASSERT_NE(panel, nullptr);
  panel->findChild<VQSavePanelFileTypeView*>()->popupButton()->setCurrentIndex(VQSaveFormatMP4);
  panel->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->setText(blocker + "/clip");
  QTest::mouseClick(
      panel->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"))->button(QDialogButtonBox::Save),
      Qt::LeftButton);
  // The upload sheet opens before the main thread can take the export's outcome.
  auto* window = static_cast<VQEditorWindow*>(m_editor->window());
  m_options->uploadButtonClicked();
  QDialog* upload = window->attachedSheet();
  ASSERT_NE(upload, nullptr);
  ASSERT_EQ(qobject_cast<QMessageBox*>(upload), nullptr);
  ASSERT_TRUE(waitUntil([&] { return m_options->saveButton()->titleText() == QStringLiteral("SAVE AS..."); },
                        std::chrono::seconds(60)));
  korva::test::drainEvents();
  EXPECT_EQ(window->attachedSheet(), upload);
  upload->reject();
  QMessageBox* alert = nullptr;
  ASSERT_TRUE(
      waitUntil([&] { return (alert = qobject_cast<QMessageBox*>(window->attachedSheet())) != nullptr; }));
  EXPECT_EQ(alert->text(), QStringLiteral("The file could not be saved."));
  alert->accept();
}

}  // namespace
