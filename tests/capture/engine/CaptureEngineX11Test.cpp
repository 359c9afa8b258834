// The whole capture on the test's own Xvfb display: a window shows a known moving pattern, the
// engine records it, and the movie in the library is decoded and checked frame by frame.
#include "app/library/VQDataStore.h"
#include "capture/engine/VQCaptureEngine.h"
#include "tests/platform/media/encode/MovieDecoder.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QPainter>
#include <QProcess>
#include <QTimer>
#include <QWidget>

using korva::test::colorsClose;
using korva::test::meanColor;
using korva::test::waitUntil;

namespace {

const QColor kCycle[4] = {Qt::red, Qt::green, Qt::blue, Qt::white};
const QColor kGrey(128, 128, 128);

// Shows kCycle's colours in turn, each for 150 ms, with the number of the step under way written
// in binary across its top (a white cell for a 1, a black one for a 0, lowest bit at the left); or
// one fixed colour. A frame tells which step it was taken in however many frames a busy machine drops.
class PatternWindow : public QWidget {
 public:
  static constexpr int kStepBits = 10;  // 1024 steps of 150 ms: longer than any test here records
  static constexpr int kBitCell = 32;   // 10 cells across the 320 wide window

  explicit PatternWindow(const QRect& geometry, std::optional<QColor> fixed = std::nullopt)
      : QWidget(nullptr, Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint), m_fixed(fixed) {
    setGeometry(geometry);
    m_clock.start();
    connect(&m_timer, &QTimer::timeout, this, [this] { update(); });
    m_timer.start(10);
    show();
  }

  // Waits until the screen shows the window painted in one of its colours (below the step's cells).
  ::testing::AssertionResult waitUntilOnScreen() const {
    const QList<QColor> colours =
        m_fixed ? QList<QColor>{*m_fixed} : QList<QColor>(std::begin(kCycle), std::end(kCycle));
    const QRect coloured = m_fixed ? geometry() : geometry().adjusted(0, kBitCell, 0, 0);
    if (korva::test::waitUntil([&] { return korva::test::screenShows(coloured, colours); })) {
      return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << "the pattern window never showed on the screen";
  }

  // The step a picture of the window (its top left at the picture's) shows.
  static int stepShownIn(const QImage& image) {
    int step = 0;
    for (int bit = 0; bit < kStepBits; ++bit) {
      if (meanColor(image, bit * kBitCell + kBitCell / 2, kBitCell / 2).lightness() > 128) {
        step |= 1 << bit;
      }
    }
    return step;
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    if (m_fixed) {
      painter.fillRect(rect(), *m_fixed);
      return;
    }
    const int step = static_cast<int>(m_clock.elapsed() / 150) % (1 << kStepBits);
    painter.fillRect(rect(), kCycle[step % 4]);
    for (int bit = 0; bit < kStepBits; ++bit) {
      painter.fillRect(bit * kBitCell, 0, kBitCell, kBitCell, step & (1 << bit) ? Qt::white : Qt::black);
    }
  }

 private:
  std::optional<QColor> m_fixed;
  QElapsedTimer m_clock;
  QTimer m_timer;
};

struct Delegate : VQCaptureEngineDelegate {
  int started = 0, stopped = 0, output = 0;
  void captureEngineDidStartCapturing(VQCaptureEngine*) override { ++started; }
  void captureEngineDidStopCapturing(VQCaptureEngine*) override { ++stopped; }
  void captureEngineDidOutputCapture(VQCaptureEngine*) override { ++output; }
};

void xdotool(const QStringList& arguments) {
  ASSERT_EQ(QProcess::execute("xdotool", arguments), 0) << arguments.join(' ').toStdString();
}

class CaptureEngineX11 : public ::testing::Test {
 protected:
  void SetUp() override {
    VQDataStore::getCurrentInstance().removeAllRecordings();
    engine.setDelegate(&delegate);
  }

  // Records `frame` until at least `frames` are in the ring, stops and returns the decoded movie.
  korva::test::DecodedMovie record(const QRectF& frame, const QVariantMap& options, int frames,
                                   const std::function<void()>& whileRecording = {}) {
    const int stoppedBefore = delegate.stopped;
    const int startedBefore = delegate.started;
    engine.startCapturingFrame(frame, options);
    EXPECT_TRUE(engine.isCapturing());
    EXPECT_TRUE(waitUntil([&] { return delegate.started == startedBefore + 1; }));
    EXPECT_TRUE(waitUntil([&] { return engine.circularBuffer()->count() >= 5; }));
    if (whileRecording) {
      whileRecording();
    }
    EXPECT_TRUE(
        waitUntil([&] { return engine.circularBuffer()->count() >= frames; }, std::chrono::seconds(60)));
    engine.stopCapturing();
    EXPECT_TRUE(waitUntil([&] { return delegate.stopped == stoppedBefore + 1; }, std::chrono::seconds(60)));
    EXPECT_FALSE(engine.isCapturing());
    EXPECT_FALSE(engine.isProcessing());
    const auto recordings = VQDataStore::getCurrentInstance().allRecordings();
    EXPECT_FALSE(recordings.empty());
    if (recordings.empty()) {
      return {};
    }
    const auto recording = recordings.back();
    EXPECT_TRUE(recording->isReady());
    return korva::test::decodeMovie(recording->url().toLocalFile());
  }

  Delegate delegate;
  VQCaptureEngine engine;
};

// How many of the points on a circle of `radius` around (x, y) are far from grey.
int nonGreyOnCircle(const QImage& image, int x, int y, int radius) {
  int count = 0;
  for (int step = 0; step < 16; ++step) {
    const double angle = step * M_PI / 8;
    const QColor colour = meanColor(image, x + static_cast<int>(radius * std::cos(angle)),
                                    y + static_cast<int>(radius * std::sin(angle)), 0);
    count += colorsClose(colour, kGrey, 40) ? 0 : 1;
  }
  return count;
}

int nonGreyInSquare(const QImage& image, const QRect& square) {
  int count = 0;
  for (int y = square.top(); y <= square.bottom(); ++y) {
    for (int x = square.left(); x <= square.right(); ++x) {
      count += colorsClose(image.pixelColor(x, y), kGrey, 40) ? 0 : 1;
    }
  }
  return count;
}

}  // namespace

TEST_F(CaptureEngineX11, RecordsTheMovingPatternAsKeyFramesInCaptureOrder) {
  PatternWindow window(QRect(100, 100, 320, 240));
  ASSERT_TRUE(window.waitUntilOnScreen());

  // Odd sizes are recorded at the even size below.
  const auto movie = record(QRectF(100, 100, 321, 241), {}, 90);
  ASSERT_TRUE(movie.error.isEmpty()) << movie.error.toStdString();
  EXPECT_EQ(movie.codecName, "h264");
  EXPECT_EQ(movie.width, 320);
  EXPECT_EQ(movie.height, 240);
  ASSERT_GE(movie.frames.size(), 90u);
  EXPECT_EQ(movie.keyPacketCount, static_cast<int>(movie.frames.size()));
  EXPECT_NEAR(movie.frames.front().seconds, 0.0, 1e-6);

  int previous = -1;
  int distinct = 0;
  for (size_t i = 0; i < movie.frames.size(); ++i) {
    const auto& frame = movie.frames[i];
    EXPECT_TRUE(frame.keyFrame) << i;
    if (i > 0) {
      EXPECT_GT(frame.seconds, movie.frames[i - 1].seconds) << i;
    }
    int which = -1;
    for (int c = 0; c < 4; ++c) {
      if (colorsClose(meanColor(frame.image, 160, 120), kCycle[c])) {
        which = c;
      }
    }
    ASSERT_GE(which, 0) << "frame " << i << " shows "
                        << meanColor(frame.image, 160, 120).name().toStdString();
    // The colour is the one of the step the frame's number names: the frame is one whole picture of
    // the window, none is from elsewhere.
    const int step = PatternWindow::stepShownIn(frame.image);
    EXPECT_EQ(which, step % 4) << "frame " << i << " of step " << step;
    if (step != previous) {
      // Frames are in capture order: the steps only go forward (a busy machine may skip some).
      EXPECT_GT(step, previous) << "frame " << i;
      previous = step;
      ++distinct;
    }
  }
  EXPECT_GE(distinct, 4);
  // Frames keep their capture times, paced to at most 60 a second on average.
  const double span = movie.frames.back().seconds - movie.frames.front().seconds;
  EXPECT_LE((movie.frames.size() - 1) / span, 61.0);
}

TEST_F(CaptureEngineX11, CropsToTheDisplayAndReportsWhenNoDisplayIsUnderTheArea) {
  PatternWindow window(QRect(0, 300, 200, 200), kGrey);
  ASSERT_TRUE(window.waitUntilOnScreen());
  // The left 50 of 300 lie off the display.
  const auto movie = record(QRectF(-50, 300, 300, 200), {}, 10);
  EXPECT_EQ(movie.width, 250);
  EXPECT_EQ(movie.height, 200);

  const int stopped = delegate.stopped;
  engine.startCapturingFrame(QRectF(3000, 3000, 200, 200), {});
  EXPECT_TRUE(waitUntil([&] { return delegate.stopped == stopped + 1; }));
  EXPECT_FALSE(engine.isCapturing());
}

TEST_F(CaptureEngineX11, DrawsThePointerOnlyWhenAsked) {
  PatternWindow window(QRect(100, 100, 320, 240), kGrey);
  ASSERT_TRUE(window.waitUntilOnScreen());
  xdotool({"mousemove", "260", "220"});  // the middle of the area: (160, 120) in the movie
  const QRect aroundPointer(160 - 12, 120 - 12, 24, 24);

  const auto with = record(QRectF(100, 100, 320, 240), {{VQCaptureEngine::kCaptureCursor, true}}, 10);
  ASSERT_FALSE(with.frames.empty());
  EXPECT_GT(nonGreyInSquare(with.frames.back().image, aroundPointer), 20);

  const auto without = record(QRectF(100, 100, 320, 240), {{VQCaptureEngine::kCaptureCursor, false}}, 10);
  ASSERT_FALSE(without.frames.empty());
  EXPECT_EQ(nonGreyInSquare(without.frames.back().image, aroundPointer), 0);
}

TEST_F(CaptureEngineX11, HighlightsClicksWhenAsked) {
  PatternWindow window(QRect(100, 100, 320, 240), kGrey);
  ASSERT_TRUE(window.waitUntilOnScreen());
  xdotool({"mousemove", "200", "180"});  // (100, 80) in the movie

  const QVariantMap options{{VQCaptureEngine::kCaptureCursor, false},
                            {VQCaptureEngine::kCaptureMouseClicks, true}};
  const auto movie = record(QRectF(100, 100, 320, 240), options, 60, [] { xdotool({"click", "1"}); });
  ASSERT_FALSE(movie.frames.empty());
  EXPECT_EQ(nonGreyOnCircle(movie.frames.front().image, 100, 80, 18), 0) << "no ring before the click";
  int strongest = 0;
  for (const auto& frame : movie.frames) {
    strongest = std::max(strongest, nonGreyOnCircle(frame.image, 100, 80, 18));
  }
  EXPECT_GE(strongest, 12) << "a ring around the click point";
}
