#include "platform/media/core/Asset.h"
#include "platform/media/player/Player.h"
#include "tests/support/TestSupport.h"
#include "tests/support/media/TestMovies.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QThread>
#include <QTimer>

#include <memory>
#include <vector>

using namespace platform::media;
using korva::test::TestMovieOptions;
using korva::test::waitUntil;

namespace {

// 30 frames at 10 fps; the GOP movie has key frames at 0, 12 and 24.
std::shared_ptr<const Asset> thirtyFrames(bool allKeyFrames) {
  TestMovieOptions options;
  options.frameCount = 30;
  options.fps = 10;
  options.allKeyFrames = allKeyFrames;
  return korva::test::openScratchMovie(allKeyFrames ? "all-key.mp4" : "gop.mp4", options);
}

// Every frame the player puts on screen, by the index its colour carries.
struct Presented {
  explicit Presented(Player& player) {
    QObject::connect(&player, &Player::frameChanged, &player, [this, &player] {
      const PlayerFrame& frame = player.currentFrame();
      if (frame.isNull()) return;
      indices.push_back(korva::test::testFrameIndex(frame.image));
      times.push_back(frame.itemTime);
      sizes.push_back(frame.image.size());
    });
  }
  std::vector<int> indices;
  std::vector<MediaTime> times;
  std::vector<QSize> sizes;
};

int shownIndex(const Player& player) {
  return player.currentFrame().isNull() ? -2 : korva::test::testFrameIndex(player.currentFrame().image);
}

std::vector<int> range(int from, int to) {  // inclusive, either direction
  std::vector<int> out;
  for (int i = from;; i += from <= to ? 1 : -1) {
    out.push_back(i);
    if (i == to) break;
  }
  return out;
}

}  // namespace

TEST(Player, ExactSeeksShowTheFrameShownAtThatTime) {
  for (const bool allKeyFrames : {true, false}) {
    SCOPED_TRACE(allKeyFrames ? "all key frames" : "key frame every 12");
    Player player;
    player.setVideoOutputSize(QSize(32, 24));
    QSignalSpy ready(&player, &Player::readyForDisplayChanged);
    player.replaceCurrentItem(std::make_shared<PlayerItem>(thirtyFrames(allKeyFrames)));
    ASSERT_TRUE(waitUntil([&] { return player.isReadyForDisplay(); }));
    EXPECT_EQ(ready.count(), 1);
    EXPECT_EQ(shownIndex(player), 0);
    EXPECT_EQ(player.currentFrame().image.size(), QSize(32, 24));

    struct Case {
      MediaTime at;
      int frame;
    };
    const Case cases[] = {
        {MediaTime(23, 10), 23},                             // the frame before a key frame
        {MediaTime(1599, 1000), 15},                         // the end of a frame's interval
        {MediaTime(7, 10), 7},                               // backwards
        {MediaTime(24, 10), 24},     {MediaTime(3, 1), 29},  // the end of the movie shows the last frame
        {MediaTime::zero(), 0},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(c.at.seconds());
      player.seekToTime(c.at, MediaTime::zero(), MediaTime::zero());
      EXPECT_EQ(player.currentTime(), c.at);
      ASSERT_TRUE(waitUntil([&] { return shownIndex(player) == c.frame; })) << "shows " << shownIndex(player);
      EXPECT_EQ(player.currentFrame().itemTime, MediaTime(c.frame, 10));
      EXPECT_EQ(player.rate(), 0.0f);
    }
  }
}

TEST(Player, PlaysEachFrameInOrderInBothDirectionsAndPausesAtTheEnds) {
  struct Case {
    const char* name;
    bool allKeyFrames;
    float rate;
    MediaTime from;
    std::vector<int> frames;
    MediaTime endTime;
  };
  // Range 0.8 s to 1.6 s: frames 8..15 are the ones whose time lies in it.
  const Case cases[] = {
      {"forward", true, 1.0f, MediaTime(8, 10), range(8, 15), MediaTime(16, 10)},
      {"forward across a key frame", false, 1.0f, MediaTime(8, 10), range(8, 15), MediaTime(16, 10)},
      {"backward", true, -1.0f, MediaTime(16, 10), range(15, 8), MediaTime(8, 10)},
      {"backward across a key frame", false, -1.0f, MediaTime(16, 10), range(15, 8), MediaTime(8, 10)},
      {"backward from inside a frame", false, -1.0f, MediaTime(145, 100), range(14, 8), MediaTime(8, 10)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Player player;
    player.setVideoOutputSize(QSize(32, 24));
    auto item = std::make_shared<PlayerItem>(thirtyFrames(c.allKeyFrames));
    item->setReversePlaybackEndTime(MediaTime(8, 10));
    item->setForwardPlaybackEndTime(MediaTime(16, 10));
    player.replaceCurrentItem(item);
    ASSERT_TRUE(waitUntil([&] { return player.isReadyForDisplay(); }));
    player.seekToTime(c.from, MediaTime::zero(), MediaTime::zero());

    Presented presented(player);
    QSignalSpy ends(&player, &Player::itemDidPlayToEnd);
    QSignalSpy rates(&player, &Player::rateChanged);
    player.resetStatistics();
    player.setRate(c.rate);
    ASSERT_TRUE(waitUntil([&] { return ends.count() > 0; }));
    // A busy machine may drop a late frame; the order must hold (bench/player counts drops).
    const size_t dropped = player.statistics().dropped;
    EXPECT_EQ(presented.indices.size() + dropped, c.frames.size());
    EXPECT_TRUE(korva::test::followsWithDrops(presented.indices, c.frames, dropped))
        << ::testing::PrintToString(presented.indices);
    for (size_t i = 0; i < presented.times.size(); ++i)
      EXPECT_EQ(presented.times[i], MediaTime(presented.indices[i], 10));

    // Paused at the end, exactly there, before the signal.
    ASSERT_EQ(ends.count(), 1);
    EXPECT_EQ(ends.first().at(0).value<PlayerItem*>(), item.get());
    EXPECT_EQ(player.rate(), 0.0f);
    EXPECT_EQ(rates.count(), 2);
    EXPECT_EQ(player.currentTime(), c.endTime);
    EXPECT_EQ(item->currentTime(), c.endTime);
    // Nothing more is shown or signalled once it has ended.
    const std::vector<int> shownAtEnd = presented.indices;
    korva::test::drainEvents(std::chrono::milliseconds(150));
    EXPECT_EQ(ends.count(), 1);
    EXPECT_EQ(presented.indices, shownAtEnd);
  }
}

TEST(Player, FramesDecodedTooLateAreCountedAsDroppedAndTheEndShowsTheLastOne) {
  // A thousand frames a second at full size: decoding falls behind the clock in either direction (going
  // backwards each frame is a seek of its own), so frames come after their time and after the end's.
  TestMovieOptions options;
  options.width = 640;
  options.height = 480;
  options.frameCount = 150;
  options.fps = 1000;
  options.timescale = 10000;
  const auto asset = korva::test::openScratchMovie("thousand-fps.mp4", options);
  struct Case {
    const char* name;
    float rate;
    MediaTime from;
    std::vector<int> frames;
    MediaTime endTime;
  };
  const Case cases[] = {
      {"forward", 1.0f, MediaTime::zero(), range(0, 149), MediaTime(150, 1000)},
      {"backward", -1.0f, MediaTime(150, 1000), range(149, 0), MediaTime::zero()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Player player;
    player.replaceCurrentItem(std::make_shared<PlayerItem>(asset));
    player.seekToTime(c.from, MediaTime::zero(), MediaTime::zero());
    ASSERT_TRUE(waitUntil([&] { return shownIndex(player) == c.frames.front(); }));
    Presented presented(player);
    QSignalSpy ends(&player, &Player::itemDidPlayToEnd);
    player.resetStatistics();
    player.setRate(c.rate);
    ASSERT_TRUE(waitUntil([&] { return ends.count() > 0; }, std::chrono::seconds(30)));
    const size_t dropped = player.statistics().dropped;
    EXPECT_EQ(presented.indices.size() + dropped, c.frames.size());
    EXPECT_TRUE(korva::test::followsWithDrops(presented.indices, c.frames, dropped))
        << ::testing::PrintToString(presented.indices);
    ASSERT_FALSE(presented.indices.empty());
    EXPECT_EQ(presented.indices.back(), c.frames.back());
    EXPECT_EQ(player.currentTime(), c.endTime);
    EXPECT_EQ(player.rate(), 0.0f);
  }
}

TEST(Player, ActionNoneKeepsTheRateAndStaysAtTheEnd) {
  Player player;
  player.setVideoOutputSize(QSize(32, 24));
  player.setActionAtItemEnd(Player::ActionAtItemEnd::None);
  auto item = std::make_shared<PlayerItem>(thirtyFrames(true));
  item->setForwardPlaybackEndTime(MediaTime(3, 10));
  player.replaceCurrentItem(item);
  QSignalSpy ends(&player, &Player::itemDidPlayToEnd);
  player.play();
  ASSERT_TRUE(waitUntil([&] { return ends.count() > 0; }));
  EXPECT_EQ(player.rate(), 1.0f);
  EXPECT_EQ(player.currentTime(), MediaTime(3, 10));
  EXPECT_EQ(shownIndex(player), 2);
  korva::test::drainEvents(std::chrono::milliseconds(150));
  EXPECT_EQ(ends.count(), 1);
}

TEST(Player, PeriodicObserverFollowsShownFramesOnTheMainThread) {
  Player player;
  player.setVideoOutputSize(QSize(32, 24));
  auto item = std::make_shared<PlayerItem>(thirtyFrames(true));
  item->setForwardPlaybackEndTime(MediaTime(8, 10));
  player.replaceCurrentItem(item);
  ASSERT_TRUE(waitUntil([&] { return player.isReadyForDisplay(); }));

  Presented presented(player);
  std::vector<MediaTime> calls;
  bool offThread = false;
  // The Options tab asks for a millisecond: still at most one call per frame shown.
  const int token =
      player.addPeriodicTimeObserver(MediaTime(1'000'000, 1'000'000'000), [&](const MediaTime& t) {
        offThread = offThread || QThread::currentThread() != player.thread();
        calls.push_back(t);
      });
  QSignalSpy ends(&player, &Player::itemDidPlayToEnd);
  player.play();
  ASSERT_TRUE(waitUntil([&] { return ends.count() > 0; }));
  EXPECT_FALSE(offThread);
  EXPECT_GE(calls.size(), presented.indices.size() - 1);
  EXPECT_LE(calls.size(), presented.indices.size());
  for (size_t i = 1; i < calls.size(); ++i) EXPECT_GT(calls[i], calls[i - 1]);
  ASSERT_FALSE(calls.empty());
  EXPECT_LE(calls.back(), MediaTime(8, 10));

  // Paused, nothing is shown and nothing is called.
  const size_t afterEnd = calls.size();
  korva::test::drainEvents(std::chrono::milliseconds(200));
  EXPECT_EQ(calls.size(), afterEnd);

  player.removeTimeObserver(token);
  player.seekToTime(MediaTime::zero(), MediaTime::zero(), MediaTime::zero());
  player.play();
  ASSERT_TRUE(waitUntil([&] { return ends.count() > 1; }));
  EXPECT_EQ(calls.size(), afterEnd);
}

TEST(Player, PausingKeepsThePictureAndASeekWhilePlayingGoesOnFromThere) {
  Player player;
  player.setVideoOutputSize(QSize(32, 24));
  auto item = std::make_shared<PlayerItem>(thirtyFrames(false));
  player.replaceCurrentItem(item);
  player.play();
  ASSERT_TRUE(waitUntil([&] { return shownIndex(player) >= 3; }));
  player.pause();
  const int paused = shownIndex(player);
  const MediaTime pausedAt = player.currentTime();
  EXPECT_GE(pausedAt, MediaTime(paused, 10));
  EXPECT_LT(pausedAt, MediaTime(paused + 1, 10));
  korva::test::drainEvents(std::chrono::milliseconds(250));
  EXPECT_EQ(shownIndex(player), paused);
  EXPECT_EQ(player.currentTime(), pausedAt);

  // A new output size makes the same picture again at that size.
  player.setVideoOutputSize(QSize(48, 36));
  ASSERT_TRUE(waitUntil([&] { return player.currentFrame().image.size() == QSize(48, 36); }));
  EXPECT_EQ(shownIndex(player), paused);

  player.play();
  ASSERT_TRUE(waitUntil([&] { return shownIndex(player) > paused; }));
  player.seekToTime(MediaTime(20, 10), MediaTime::zero(), MediaTime::zero());
  Presented presented(player);
  ASSERT_TRUE(waitUntil([&] { return presented.indices.size() >= 3; }));
  EXPECT_EQ(std::vector<int>(presented.indices.begin(), presented.indices.begin() + 3), range(20, 22));
  EXPECT_EQ(player.rate(), 1.0f);
}

TEST(Player, ReplacingTheItemShowsTheNewMovieFromItsStart) {
  Player player;
  player.setVideoOutputSize(QSize(32, 24));
  auto first = std::make_shared<PlayerItem>(thirtyFrames(true));
  player.replaceCurrentItem(first);
  player.seekToTime(MediaTime(12, 10), MediaTime::zero(), MediaTime::zero());
  ASSERT_TRUE(waitUntil([&] { return shownIndex(player) == 12; }));

  QSignalSpy ready(&player, &Player::readyForDisplayChanged);
  auto second = std::make_shared<PlayerItem>(thirtyFrames(false));
  player.replaceCurrentItem(second);
  EXPECT_EQ(player.currentItem(), second.get());
  EXPECT_FALSE(player.isReadyForDisplay());
  EXPECT_TRUE(player.currentFrame().isNull());
  ASSERT_TRUE(waitUntil([&] { return player.isReadyForDisplay(); }));
  EXPECT_EQ(shownIndex(player), 0);
  ASSERT_EQ(ready.count(), 2);
  EXPECT_FALSE(ready.at(0).at(0).toBool());
  EXPECT_TRUE(ready.at(1).at(0).toBool());
  // The item left behind keeps the time it was left at.
  EXPECT_EQ(first->currentTime(), MediaTime(12, 10));

  player.replaceCurrentItem(nullptr);
  EXPECT_EQ(player.currentItem(), nullptr);
  player.play();
  player.seekToTime(MediaTime(1, 1));
  korva::test::drainEvents(std::chrono::milliseconds(100));
  EXPECT_TRUE(player.currentFrame().isNull());
}

TEST(Player, AMovieWithoutPicturesNeverBecomesReady) {
  TestMovieOptions audioOnly;
  audioOnly.videoTrack = false;
  for (const auto& asset : {korva::test::openScratchMovie("audio.mp4", audioOnly),
                            Asset::openFile(korva::test::scratchDir() + "/gone.mp4")}) {
    Player player;
    player.replaceCurrentItem(std::make_shared<PlayerItem>(asset));
    player.play();
    korva::test::drainEvents(std::chrono::milliseconds(150));
    EXPECT_FALSE(player.isReadyForDisplay());
    EXPECT_TRUE(player.currentFrame().isNull());
  }
}

TEST(Player, EndTimesOutsideTheMovieStopAtItsStartAndEnd) {
  Player player;
  player.setVideoOutputSize(QSize(32, 24));
  auto item = std::make_shared<PlayerItem>(thirtyFrames(true));
  item->setReversePlaybackEndTime(MediaTime(-5, 1));
  item->setForwardPlaybackEndTime(MediaTime(10, 1));
  player.replaceCurrentItem(item);
  QSignalSpy ends(&player, &Player::itemDidPlayToEnd);

  struct Case {
    MediaTime from;
    float rate;
    MediaTime end;
    int lastFrame;
  };
  const Case cases[] = {
      {MediaTime(27, 10), 1.0f, MediaTime(3, 1), 29},
      {MediaTime(3, 10), -1.0f, MediaTime::zero(), 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rate);
    const int before = ends.count();
    player.seekToTime(c.from, MediaTime::zero(), MediaTime::zero());
    player.setRate(c.rate);
    ASSERT_TRUE(waitUntil([&] { return ends.count() > before; }));
    EXPECT_EQ(player.currentTime(), c.end);
    EXPECT_EQ(shownIndex(player), c.lastFrame);
    EXPECT_EQ(player.rate(), 0.0f);
  }
}

// A dragged slider seeks more often than pictures can be made (here: each seek decodes a dozen large
// frames from the key frame before it, and a new seek comes every millisecond). The screen must follow
// the seeks, not wait for the last one.
TEST(Player, PicturesFollowSeeksThatComeFasterThanTheyCanBeMade) {
  TestMovieOptions options;
  options.width = 1920;
  options.height = 1080;
  options.frameCount = 24;
  options.fps = 10;
  options.allKeyFrames = false;
  Player player;
  player.setVideoOutputSize(QSize(640, 360));
  player.replaceCurrentItem(
      std::make_shared<PlayerItem>(korva::test::openScratchMovie("large-gop.mp4", options)));
  ASSERT_TRUE(waitUntil([&] { return player.isReadyForDisplay(); }));

  Presented presented(player);
  int seeks = 0;
  QTimer drag;
  drag.setTimerType(Qt::PreciseTimer);
  QObject::connect(&drag, &QTimer::timeout, [&] {
    // The frames just before the next key frame: the longest decodes.
    player.seekToTime(MediaTime(++seeks % 2 ? 11 : 23, 10), MediaTime::zero(), MediaTime::zero());
  });
  drag.start(1);
  // The seeks keep coming until three pictures were shown: a player that waits for the last seek
  // shows none while they come, however long that is.
  EXPECT_TRUE(waitUntil([&] { return presented.indices.size() >= 3; }))
      << "the picture froze while " << seeks << " seeks came";
  drag.stop();
  for (size_t i = 0; i < presented.indices.size(); ++i) {
    EXPECT_EQ(MediaTime(presented.indices[i], 10), presented.times[i]);
  }
  // The last seek's picture comes all the same.
  const MediaTime last = player.currentTime();
  ASSERT_TRUE(waitUntil([&] { return player.currentFrame().itemTime == last; }));
}
