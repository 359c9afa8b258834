// The range slider on a private X display: the pointer is the display's own, moved and pressed with
// xdotool, so drags go through the real grab (and keep going outside the control) as a user's would.
#include "editor/slider/VQRangeSlider.h"
#include "ui/palette/KORVAColors.h"

#include "tests/support/TestSupport.h"
#include "tests/ui/UiTestHelpers.h"

#include <gtest/gtest.h>

#include <QCursor>
#include <QDir>
#include <QMouseEvent>
#include <QProcess>
#include <QSet>
#include <QTest>

#include <cmath>
#include <vector>

namespace {

using korva::test::waitUntil;
using korva::test::ui::near;

bool xdotool(const QStringList& arguments) {
  QProcess process;
  process.start("xdotool", arguments);
  return process.waitForFinished(30000) && process.exitStatus() == QProcess::NormalExit &&
         process.exitCode() == 0;
}

// Drives the display's pointer over one widget and waits until the widget has seen each event, so a
// test never races the X server. Moves outside the widget are seen only while a button holds the grab.
class Pointer : public QObject {
 public:
  explicit Pointer(QWidget* target) : m_target(target) { target->installEventFilter(this); }

  bool moveTo(QPoint local) {
    const QPoint global = m_target->mapToGlobal(local);
    if (QCursor::pos() == global) {
      return true;
    }
    m_lastType = QEvent::None;
    return xdotool({"mousemove", "--sync", QString::number(global.x()), QString::number(global.y())}) &&
           waitUntil([&] { return m_lastType == QEvent::MouseMove && m_lastPosition == local; });
  }
  bool press() {
    m_lastType = QEvent::None;
    return xdotool({"mousedown", "1"}) && waitUntil([&] { return m_lastType == QEvent::MouseButtonPress; });
  }
  bool release() {
    m_lastType = QEvent::None;
    return xdotool({"mouseup", "1"}) && waitUntil([&] { return m_lastType == QEvent::MouseButtonRelease; });
  }
  // Press at `from`, move to `to` in `steps` equal moves, release there.
  bool drag(QPoint from, QPoint to, int steps) {
    if (!moveTo(from) || !press()) {
      return false;
    }
    for (int i = 1; i <= steps; ++i) {
      if (!moveTo(from + (to - from) * i / steps)) {
        return false;
      }
    }
    return release();
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    switch (event->type()) {
      case QEvent::MouseMove:
      case QEvent::MouseButtonPress:
      case QEvent::MouseButtonDblClick:  // a quick second press arrives as both
      case QEvent::MouseButtonRelease:
        m_lastType = event->type() == QEvent::MouseButtonDblClick ? QEvent::MouseButtonPress : event->type();
        m_lastPosition = static_cast<QMouseEvent*>(event)->position().toPoint();
        break;
      default:
        break;
    }
    return QObject::eventFilter(watched, event);
  }

 private:
  QWidget* m_target;
  QEvent::Type m_lastType = QEvent::None;
  QPoint m_lastPosition;
};

struct Change {
  bool mouseUp;
  bool lowerSelected;
  bool upperSelected;
};

QPoint centre(const QRectF& rect) {
  return QPoint(static_cast<int>(std::floor(rect.center().x())),
                static_cast<int>(std::floor(rect.center().y())));
}

void expectRect(const QRectF& actual, const QRectF& expected, const char* what) {
  EXPECT_NEAR(actual.x(), expected.x(), 1e-4) << what;
  EXPECT_NEAR(actual.y(), expected.y(), 1e-4) << what;
  EXPECT_NEAR(actual.width(), expected.width(), 1e-4) << what;
  EXPECT_NEAR(actual.height(), expected.height(), 1e-4) << what;
}

class RangeSliderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_window.setWindowFlags(Qt::FramelessWindowHint);
    m_window.setGeometry(600, 100, 480, 80);
    m_slider = new VQRangeSlider(&m_window);
    m_slider->setGeometry(40, 25, 400, 30);
    QObject::connect(m_slider, &VQRangeSlider::sliderChanged, [this](bool mouseUp) {
      m_changes.push_back({mouseUp, m_slider->isLowerKnobSelected(), m_slider->isUpperKnobSelected()});
    });
    m_window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&m_window, korva::test::kWindowWaitMs));
    m_pointer = std::make_unique<Pointer>(m_slider);
  }
  void TearDown() override {
    // A test that failed half-way must not leave the button down for the next one.
    xdotool({"mouseup", "1"});
  }

  // The Options tab's set-up: the trim look over fractions of the recording, marker shown.
  void setUpTrim(float gap, float lower, float upper) {
    m_slider->setShowPlaybackMarker(true);
    m_slider->setStyle(VQRangeSliderStyleTrim);
    m_slider->setKnobValues(0.0f, 1.0f, lower, upper);
    m_slider->setMinimumGapValue(gap);
  }

  std::vector<Change> m_changes;  // outlives the window, whose slider reports into it
  QWidget m_window;
  VQRangeSlider* m_slider = nullptr;
  std::unique_ptr<Pointer> m_pointer;
};

}  // namespace

TEST_F(RangeSliderTest, StartsPlainOverTheWholeUnitRangeWithTheMarkerHidden) {
  EXPECT_EQ(m_slider->getStyle(), VQRangeSliderStylePlain);
  EXPECT_EQ(m_slider->minimumValue(), 0.0f);
  EXPECT_EQ(m_slider->maximumValue(), 1.0f);
  EXPECT_EQ(m_slider->lowerKnobValue(), 0.0f);
  EXPECT_EQ(m_slider->upperKnobValue(), 1.0f);
  EXPECT_EQ(m_slider->minimumGapValue(), 0.0f);
  EXPECT_FALSE(m_slider->showPlaybackMarker());
  EXPECT_FALSE(m_slider->isPlaybackMarkerVisible());
}

// Both looks at 400 x 30, lower 0.25, upper 0.75, marker 0.5; then the same values at 600 x 40.
TEST_F(RangeSliderTest, LaysOutBothStylesExactlyAndFollowsResizing) {
  struct Layout {
    QRectF lower, upper, marker, track, highlighted;
  };
  // Plain: knobs 10 wide over the full height, U = W - 10; the knobs lie inside the range.
  const Layout plain400{
      {102.5, 0, 10, 30}, {287.5, 0, 10, 30}, {197.5, 0, 5, 30}, {0, 0, 400, 30}, {112.5, 0, 175, 30}};
  const Layout plain600{
      {152.5, 0, 10, 40}, {437.5, 0, 10, 40}, {297.5, 0, 5, 40}, {0, 0, 600, 40}, {162.5, 0, 275, 40}};
  // Trim: handles 15 wide outside the range, from the top down to the middle of a track that fills the
  // lower 65 %; U = W - 30.
  const Layout trim400{{92.5, 0, 15, 20.25},
                       {292.5, 0, 15, 20.25},
                       {196.25, 10.5, 7.5, 19.5},
                       {15, 10.5, 370, 19.5},
                       {107.5, 10.5, 185, 19.5}};
  const Layout trim600{
      {142.5, 0, 15, 27}, {442.5, 0, 15, 27}, {296.25, 14, 7.5, 26}, {15, 14, 570, 26}, {157.5, 14, 285, 26}};
  struct Case {
    int style;
    QSize size;
    Layout expected;
  };
  const Case cases[] = {
      {VQRangeSliderStylePlain, {400, 30}, plain400},
      {VQRangeSliderStylePlain, {600, 40}, plain600},
      {VQRangeSliderStyleTrim, {400, 30}, trim400},
      {VQRangeSliderStyleTrim, {600, 40}, trim600},
      {7, {400, 30}, plain400},  // any other style lays out as Plain
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "style " << c.style << " at " << c.size.width() << "x"
                                    << c.size.height());
    m_slider->resize(c.size);
    m_slider->setStyle(c.style);
    m_slider->setKnobValues(0.0f, 1.0f, 0.25f, 0.75f);
    m_slider->setPlaybackMarkerValue(0.5f);
    expectRect(m_slider->lowerKnobRect(), c.expected.lower, "lower knob");
    expectRect(m_slider->upperKnobRect(), c.expected.upper, "upper knob");
    expectRect(m_slider->playbackMarkerRect(), c.expected.marker, "marker");
    expectRect(m_slider->trackRect(), c.expected.track, "track");
    expectRect(m_slider->getHighlightedTrackRect(), c.expected.highlighted, "highlighted track");
  }

  // At the ends of the range the Trim handles reach the control's edges.
  m_slider->resize(600, 40);
  m_slider->setStyle(VQRangeSliderStyleTrim);
  m_slider->setKnobValues(0.0f, 1.0f);
  EXPECT_DOUBLE_EQ(m_slider->lowerKnobRect().left(), 0.0);
  EXPECT_DOUBLE_EQ(m_slider->upperKnobRect().right(), 600.0);
  // Positions honour a range other than 0..1.
  m_slider->setKnobValues(10.0f, 20.0f, 12.5f, 20.0f);
  EXPECT_FLOAT_EQ(m_slider->knobPositionForValue(12.5f), 0.25f * 570.0f + 7.5f);
  EXPECT_FLOAT_EQ(m_slider->playbackMarkerPositionForValue(15.0f), 285.0f);
}

TEST_F(RangeSliderTest, DragsEachKnobUpToItsLimitsThenStops) {
  const float plainGap = 10.0f / 390.0f;  // a knob's width in track length
  struct Case {
    const char* name;
    int style;
    float gap, lower, upper;
    bool dragLower;
    int distance;  // pixels, far past the limit and out of the control
    float expectedLower, expectedUpper;
  };
  const Case cases[] = {
      {"plain lower to the minimum", VQRangeSliderStylePlain, 0.0f, 0.3f, 0.7f, true, -300, 0.0f, 0.7f},
      {"plain lower up to the knob gap", VQRangeSliderStylePlain, 0.0f, 0.3f, 0.7f, true, 300,
       0.7f - plainGap, 0.7f},
      {"plain upper to the maximum", VQRangeSliderStylePlain, 0.0f, 0.3f, 0.7f, false, 300, 0.3f, 1.0f},
      {"plain upper down to the knob gap", VQRangeSliderStylePlain, 0.0f, 0.3f, 0.7f, false, -300, 0.3f,
       0.3f + plainGap},
      // A 2.0 s recording: half a second is a gap of 0.25.
      {"2 s recording, lower", VQRangeSliderStyleTrim, 0.5f / 2.0f, 0.0f, 1.0f, true, 500, 0.75f, 1.0f},
      {"2 s recording, upper", VQRangeSliderStyleTrim, 0.5f / 2.0f, 0.0f, 1.0f, false, -500, 0.0f, 0.25f},
      {"trim lower to the minimum", VQRangeSliderStyleTrim, 0.25f, 0.5f, 1.0f, true, -400, 0.0f, 1.0f},
      {"trim upper to the maximum", VQRangeSliderStyleTrim, 0.25f, 0.0f, 0.5f, false, 400, 0.0f, 1.0f},
      // Without a gap the Trim knobs may meet.
      {"trim without a gap", VQRangeSliderStyleTrim, 0.0f, 0.2f, 0.6f, true, 300, 0.6f, 0.6f},
      // Clips shorter than half a second: the gap is wider than the range and the knobs stay put.
      {"1-frame clip, lower", VQRangeSliderStyleTrim, 0.5f * 30.0f, 0.0f, 1.0f, true, 10, 0.0f, 1.0f},
      {"1-frame clip, upper", VQRangeSliderStyleTrim, 0.5f * 30.0f, 0.0f, 1.0f, false, -10, 0.0f, 1.0f},
      {"0.4 s clip, lower", VQRangeSliderStyleTrim, 0.5f / 0.4f, 0.0f, 1.0f, true, 200, 0.0f, 1.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    m_slider->setStyle(c.style);
    m_slider->setKnobValues(0.0f, 1.0f, c.lower, c.upper);
    m_slider->setMinimumGapValue(c.gap);
    m_changes.clear();
    const QPoint from = centre(c.dragLower ? m_slider->lowerKnobRect() : m_slider->upperKnobRect());
    ASSERT_TRUE(m_pointer->drag(from, from + QPoint(c.distance, 0), 10));
    EXPECT_FLOAT_EQ(m_slider->lowerKnobValue(), c.expectedLower);
    EXPECT_FLOAT_EQ(m_slider->upperKnobValue(), c.expectedUpper);

    // The owner hears every step with the dragged knob selected, then one mouse-up with none.
    ASSERT_GE(m_changes.size(), 2u);
    for (std::size_t i = 0; i + 1 < m_changes.size(); ++i) {
      EXPECT_FALSE(m_changes[i].mouseUp);
      EXPECT_EQ(m_changes[i].lowerSelected, c.dragLower);
      EXPECT_EQ(m_changes[i].upperSelected, !c.dragLower);
    }
    EXPECT_TRUE(m_changes.back().mouseUp);
    EXPECT_FALSE(m_changes.back().lowerSelected || m_changes.back().upperSelected);
    EXPECT_FALSE(m_slider->isLowerKnobSelected() || m_slider->isUpperKnobSelected());
  }
}

TEST_F(RangeSliderTest, AKnobHeldAtALimitForgetsHowFarThePointerWentBeyondIt) {
  setUpTrim(0.0f, 0.2f, 0.8f);
  const QPoint from = centre(m_slider->lowerKnobRect());
  ASSERT_TRUE(m_pointer->moveTo(from));
  ASSERT_TRUE(m_pointer->press());
  ASSERT_TRUE(m_pointer->moveTo(from - QPoint(150, 0)));  // far past the minimum
  ASSERT_EQ(m_slider->lowerKnobValue(), 0.0f);
  ASSERT_TRUE(m_pointer->moveTo(from - QPoint(113, 0)));  // back 37 px
  ASSERT_TRUE(m_pointer->release());
  EXPECT_FLOAT_EQ(m_slider->lowerKnobValue(), 37.0f / 370.0f);
}

// Steps of `step` pixels towards one end: the range comes as near as a step allows, never touches
// the end, and keeps its length. A single jump past the end moves nothing at all.
TEST_F(RangeSliderTest, ARangeDragStopsShortOfTheEnds) {
  struct Case {
    const char* name;
    int style;
    int step;
    int steps;
  };
  const Case cases[] = {
      {"trim to the left in small steps", VQRangeSliderStyleTrim, -10, 20},
      {"trim to the right in small steps", VQRangeSliderStyleTrim, 10, 25},
      {"plain to the left in small steps", VQRangeSliderStylePlain, -10, 20},
      {"trim in one jump past the start", VQRangeSliderStyleTrim, -150, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    setUpTrim(0.1f, 0.2f, 0.6f);
    m_slider->setStyle(c.style);
    const float U = c.style == VQRangeSliderStyleTrim ? 370.0f : 390.0f;
    const float stepValue = std::abs(c.step) / U;
    m_changes.clear();
    const QPoint from = centre(m_slider->getHighlightedTrackRect());
    ASSERT_TRUE(m_pointer->moveTo(from));
    ASSERT_TRUE(m_pointer->press());
    EXPECT_FALSE(m_slider->isLowerKnobSelected() || m_slider->isUpperKnobSelected());
    EXPECT_EQ(m_slider->cursor().shape(), Qt::ClosedHandCursor);
    for (int i = 1; i <= c.steps; ++i) {
      ASSERT_TRUE(m_pointer->moveTo(from + QPoint(c.step * i, 0)));
    }
    ASSERT_TRUE(m_pointer->release());
    EXPECT_EQ(m_slider->cursor().shape(), Qt::ArrowCursor);

    const float lower = m_slider->lowerKnobValue();
    const float upper = m_slider->upperKnobValue();
    EXPECT_NEAR(upper - lower, 0.4f, 1e-5f);
    if (c.steps == 1) {
      EXPECT_EQ(lower, 0.2f);
    } else if (c.step < 0) {
      EXPECT_GT(lower, 0.0f);
      EXPECT_LT(lower, stepValue);
    } else {
      EXPECT_LT(upper, 1.0f);
      EXPECT_GT(upper, 1.0f - stepValue);
    }
    ASSERT_FALSE(m_changes.empty());
    EXPECT_TRUE(m_changes.back().mouseUp);
  }
}

TEST_F(RangeSliderTest, APressWhereTheKnobsOverlapTakesTheLowerKnob) {
  struct Case {
    const char* name;
    int style;
    float lower, upper;
  };
  const Case cases[] = {
      // Plain knobs lie inside the range, so they overlap once the range is shorter than two knobs.
      {"plain", VQRangeSliderStylePlain, 0.5f, 0.5f + 15.0f / 390.0f},
      // Trim handles lie outside the range: they overlap only when set out of order.
      {"trim, set out of order", VQRangeSliderStyleTrim, 0.52f, 0.5f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    m_slider->setStyle(c.style);
    m_slider->setKnobValues(0.0f, 1.0f, c.lower, c.upper);
    const QRectF overlap = m_slider->lowerKnobRect().intersected(m_slider->upperKnobRect());
    ASSERT_FALSE(overlap.isEmpty());
    ASSERT_TRUE(m_pointer->moveTo(centre(overlap)));
    ASSERT_TRUE(m_pointer->press());
    EXPECT_TRUE(m_slider->isLowerKnobSelected());
    EXPECT_FALSE(m_slider->isUpperKnobSelected());
    ASSERT_TRUE(m_pointer->release());
  }
}

TEST_F(RangeSliderTest, APressOutsideTheKnobsAndTheSelectedTrackDoesNothing) {
  struct Case {
    const char* name;
    int style;
    QPoint at;
  };
  const Case cases[] = {
      {"plain, track left of the lower knob", VQRangeSliderStylePlain, {40, 15}},
      {"plain, track right of the upper knob", VQRangeSliderStylePlain, {380, 15}},
      {"trim, track left of the lower handle", VQRangeSliderStyleTrim, {30, 25}},
      {"trim, above the track between the handles", VQRangeSliderStyleTrim, {200, 5}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    setUpTrim(0.1f, 0.3f, 0.7f);
    m_slider->setStyle(c.style);
    m_changes.clear();
    ASSERT_TRUE(m_pointer->drag(c.at, c.at + QPoint(60, 0), 3));
    EXPECT_EQ(m_slider->lowerKnobValue(), 0.3f);
    EXPECT_EQ(m_slider->upperKnobValue(), 0.7f);
    EXPECT_TRUE(m_changes.empty());
    EXPECT_TRUE(m_slider->isPlaybackMarkerVisible());
  }
}

TEST_F(RangeSliderTest, TheMarkerHidesWhileDraggingAndComesBackOnMouseUp) {
  setUpTrim(0.1f, 0.2f, 0.8f);
  m_slider->setPlaybackMarkerValue(0.5f);
  const QRectF markerRect = m_slider->playbackMarkerRect();
  const QPoint markerPixel = centre(markerRect);
  const QColor red = KORVAColors::KORVARedColor();
  ASSERT_TRUE(near(korva::test::ui::render(m_slider).pixelColor(markerPixel), red));

  const QPoint presses[] = {centre(m_slider->lowerKnobRect()), centre(m_slider->upperKnobRect()),
                            centre(m_slider->getHighlightedTrackRect()) + QPoint(40, 0)};
  for (const QPoint& at : presses) {
    SCOPED_TRACE(testing::Message() << "press at " << at.x());
    ASSERT_TRUE(m_pointer->moveTo(at));
    ASSERT_TRUE(m_pointer->press());
    EXPECT_FALSE(m_slider->isPlaybackMarkerVisible());
    EXPECT_FALSE(near(korva::test::ui::render(m_slider).pixelColor(markerPixel), red));
    ASSERT_TRUE(m_pointer->moveTo(at + QPoint(5, 0)));
    EXPECT_FALSE(m_slider->isPlaybackMarkerVisible());
    ASSERT_TRUE(m_pointer->release());
    EXPECT_TRUE(m_slider->isPlaybackMarkerVisible());
    EXPECT_TRUE(near(korva::test::ui::render(m_slider).pixelColor(markerPixel), red));
  }

  // Without the marker shown a drag never brings it up.
  m_slider->setShowPlaybackMarker(false);
  ASSERT_TRUE(m_pointer->drag(centre(m_slider->lowerKnobRect()),
                              centre(m_slider->lowerKnobRect()) + QPoint(5, 0), 1));
  EXPECT_FALSE(m_slider->isPlaybackMarkerVisible());
}

// A control hidden mid-drag (its window closed under the held button) never gets the mouse-up: the
// drag ends there, so no knob stays selected and the marker comes back when it is shown again.
TEST_F(RangeSliderTest, HidingTheControlEndsADrag) {
  setUpTrim(0.1f, 0.2f, 0.8f);
  ASSERT_TRUE(m_pointer->moveTo(centre(m_slider->lowerKnobRect())));
  ASSERT_TRUE(m_pointer->press());
  ASSERT_TRUE(m_slider->isLowerKnobSelected());
  m_slider->hide();
  EXPECT_FALSE(m_slider->isLowerKnobSelected());
  EXPECT_TRUE(m_slider->isPlaybackMarkerVisible());
  ASSERT_TRUE(xdotool({"mouseup", "1"}));
  m_slider->show();
  korva::test::drainEvents();
  EXPECT_FALSE(m_slider->isLowerKnobSelected() || m_slider->isUpperKnobSelected());
  EXPECT_EQ(m_slider->lowerKnobValue(), 0.2f);
}

TEST_F(RangeSliderTest, SettersStoreValuesUncheckedAndOnlyADragPutsTheKnobsInOrder) {
  m_slider->setKnobValues(0.8f, 0.2f);
  EXPECT_EQ(m_slider->lowerKnobValue(), 0.8f);
  EXPECT_EQ(m_slider->upperKnobValue(), 0.2f);
  m_slider->setLowerKnobValue(-0.5f);
  m_slider->setUpperKnobValue(1.5f);
  EXPECT_EQ(m_slider->lowerKnobValue(), -0.5f);
  EXPECT_EQ(m_slider->upperKnobValue(), 1.5f);
  m_slider->setKnobValues(0.0f, 10.0f, 12.0f, -3.0f);
  EXPECT_EQ(m_slider->minimumValue(), 0.0f);
  EXPECT_EQ(m_slider->maximumValue(), 10.0f);
  EXPECT_EQ(m_slider->lowerKnobValue(), 12.0f);
  EXPECT_EQ(m_slider->upperKnobValue(), -3.0f);
  m_slider->setPlaybackMarkerValue(42.0f);
  EXPECT_EQ(m_slider->playbackMarkerValue(), 42.0f);
  EXPECT_TRUE(m_changes.empty());

  // A small drag of the lower knob brings it below the upper one, by the gap.
  setUpTrim(0.1f, 0.8f, 0.2f);
  const QPoint from = centre(m_slider->lowerKnobRect());
  ASSERT_TRUE(m_pointer->drag(from, from + QPoint(2, 0), 1));
  EXPECT_FLOAT_EQ(m_slider->lowerKnobValue(), 0.2f - 0.1f);
  EXPECT_EQ(m_slider->upperKnobValue(), 0.2f);
}

TEST_F(RangeSliderTest, TheResizeCursorFollowsTheKnobs) {
  setUpTrim(0.1f, 0.2f, 0.8f);
  const QPoint onLower = centre(m_slider->lowerKnobRect());
  const QPoint offKnobs = onLower + QPoint(60, 0);
  ASSERT_TRUE(m_pointer->moveTo(onLower));
  EXPECT_EQ(m_slider->cursor().shape(), Qt::SizeHorCursor);
  ASSERT_TRUE(m_pointer->moveTo(offKnobs));
  EXPECT_NE(m_slider->cursor().shape(), Qt::SizeHorCursor);
  ASSERT_TRUE(m_pointer->moveTo(centre(m_slider->upperKnobRect())));
  EXPECT_EQ(m_slider->cursor().shape(), Qt::SizeHorCursor);

  // A knob moved under a resting pointer brings the resize cursor with it.
  ASSERT_TRUE(m_pointer->moveTo(offKnobs));
  ASSERT_NE(m_slider->cursor().shape(), Qt::SizeHorCursor);
  m_slider->setLowerKnobValue(m_slider->lowerKnobValue() + 60.0f / 370.0f);
  EXPECT_EQ(m_slider->cursor().shape(), Qt::SizeHorCursor);
}

// Undefined geometry (an empty range, a control no wider than its knobs) must not turn the stored
// values into infinities or NaN when the user drags.
TEST_F(RangeSliderTest, DraggingWithUndefinedGeometryKeepsTheValues) {
  struct Case {
    const char* name;
    float minimum, maximum;
    int width;
  };
  const Case cases[] = {
      {"empty range", 0.5f, 0.5f, 400},
      {"control as wide as its knobs", 0.0f, 1.0f, 10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    m_slider->setStyle(VQRangeSliderStylePlain);
    m_slider->resize(c.width, 30);
    m_slider->setKnobValues(c.minimum, c.maximum, 0.5f, 0.5f);
    const QPoint from(7, 15);  // on the lower knob, which lies at 5 .. 15 here
    ASSERT_TRUE(m_slider->lowerKnobRect().contains(from));
    ASSERT_TRUE(m_pointer->drag(from, from + QPoint(20, 0), 2));
    EXPECT_EQ(m_slider->lowerKnobValue(), 0.5f);
    EXPECT_EQ(m_slider->upperKnobValue(), 0.5f);
  }
}

TEST_F(RangeSliderTest, DrawsBothStyles) {
  const QColor white(Qt::white);
  const QColor purple = KORVAColors::KORVADarkPurpleColor();
  const QColor grey = KORVAColors::KORVADarkGrayColor();
  const QColor grip = korva::test::ui::blend(purple, Qt::black, 0.8);

  // Plain: purple knobs with two dark grips, the track purple up to the upper value and grey beyond.
  m_slider->setKnobValues(0.0f, 1.0f, 0.0f, 0.5f);  // knobs at x 5 .. 15 and 190 .. 200
  korva::test::ui::saveForReview(m_slider, "range-slider-plain");
  QImage image = korva::test::ui::render(m_slider);
  EXPECT_TRUE(near(image.pixelColor(6, 15), purple));
  EXPECT_TRUE(near(image.pixelColor(8, 15), grip, 6));
  EXPECT_TRUE(near(image.pixelColor(11, 15), grip, 6));
  EXPECT_TRUE(near(image.pixelColor(8, 5), purple)) << "grips start at 30 % of the height";
  EXPECT_TRUE(near(image.pixelColor(193, 15), grip, 6));
  EXPECT_TRUE(near(image.pixelColor(100, 15), purple));
  EXPECT_TRUE(near(image.pixelColor(300, 15), grey));

  // Trim: white handles above the patterned track, slanted at their bottom outer corner.
  setUpTrim(0.1f, 0.2f, 0.8f);  // handles at x 74 .. 89 and 311 .. 326, y 0 .. 20.25
  m_slider->setPlaybackMarkerValue(0.4f);
  korva::test::ui::saveForReview(m_slider, "range-slider-trim");
  image = korva::test::ui::render(m_slider);
  EXPECT_TRUE(near(image.pixelColor(76, 2), white));
  EXPECT_TRUE(near(image.pixelColor(86, 17), white)) << "lower handle, inner bottom corner";
  EXPECT_FALSE(near(image.pixelColor(76, 17), white)) << "lower handle, outer bottom corner";
  EXPECT_TRUE(near(image.pixelColor(313, 17), white)) << "upper handle, inner bottom corner";
  EXPECT_FALSE(near(image.pixelColor(324, 17), white)) << "upper handle, outer bottom corner";
  // The grey grips sit in the handle's upper half, above the track.
  EXPECT_LT(image.pixelColor(315, 7).red(), 230);
  EXPECT_TRUE(near(image.pixelColor(315, 14), white));
  // The track: grey outside the range, the pattern between the handles, the red marker at 0.4.
  EXPECT_TRUE(near(image.pixelColor(50, 25), grey));
  EXPECT_TRUE(near(image.pixelColor(350, 25), grey));
  QSet<QRgb> inside;
  for (int x = 120; x < 140; ++x) {
    inside.insert(image.pixel(x, 25));
  }
  EXPECT_GE(inside.size(), 2);
  EXPECT_FALSE(inside.contains(grey.rgb()));
  EXPECT_TRUE(near(image.pixelColor(163, 20), KORVAColors::KORVARedColor()));
  // Above the track between the handles the control draws nothing: the window shows through.
  EXPECT_TRUE(near(image.pixelColor(200, 3), m_window.palette().color(QPalette::Window), 0));
}

// On a screen with two device pixels per point the pieces are drawn at full resolution, not scaled.
TEST_F(RangeSliderTest, DrawsSharplyAtTwoDevicePixelsPerPoint) {
  setUpTrim(0.1f, 0.0f, 1.0f);
  m_slider->setStyle(VQRangeSliderStylePlain);
  m_slider->setShowPlaybackMarker(false);
  QImage image(m_slider->size() * 2, QImage::Format_ARGB32);
  image.setDevicePixelRatio(2.0);
  image.fill(Qt::transparent);
  m_slider->render(&image);
  // The lower knob spans points 5 .. 15; its first grip is the point column 8, device columns 16 and 17.
  const QColor purple = KORVAColors::KORVADarkPurpleColor();
  const QColor grip = korva::test::ui::blend(purple, Qt::black, 0.8);
  EXPECT_TRUE(near(image.pixelColor(15, 30), purple));
  EXPECT_TRUE(near(image.pixelColor(16, 30), grip, 6));
  EXPECT_TRUE(near(image.pixelColor(17, 30), grip, 6));
  EXPECT_TRUE(near(image.pixelColor(18, 30), purple));

  // The Trim pattern keeps its size in points: it repeats every 6 points, 12 device pixels.
  m_slider->setStyle(VQRangeSliderStyleTrim);
  image.fill(Qt::transparent);
  m_slider->render(&image);
  QDir().mkpath(QStringLiteral(KORVA_REVIEW_DIR));
  image.save(QStringLiteral(KORVA_REVIEW_DIR "/range-slider-trim-2x.png"));
  const int row = 50;
  bool differsAtHalf = false;
  for (int x = 100; x < 200; ++x) {
    EXPECT_TRUE(near(image.pixelColor(x, row), image.pixelColor(x + 12, row), 2)) << x;
    differsAtHalf = differsAtHalf || !near(image.pixelColor(x, row), image.pixelColor(x + 6, row), 8);
  }
  EXPECT_TRUE(differsAtHalf);
}
