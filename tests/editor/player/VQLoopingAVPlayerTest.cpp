#include "app/library/VQRecording.h"
#include "editor/player/VQLoopingAVPlayer.h"
#include "tests/support/TestSupport.h"
#include "tests/support/media/TestMovies.h"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QUrl>

#include <algorithm>
#include <vector>

using korva::test::waitUntil;
using platform::media::MediaTime;
using platform::media::Player;
using platform::media::PlayerItem;

namespace {

// A recording of 30 frames at 10 fps, all key frames as the capture engine writes them.
std::shared_ptr<VQRecording> recording() {
  static const QString path = [] {
    const QString file = korva::test::scratchDir() + "/recording.mp4";
    korva::test::TestMovieOptions options;
    options.frameCount = 30;
    options.fps = 10;
    QString error;
    EXPECT_TRUE(korva::test::makeTestMovie(file, options, &error)) << error.toStdString();
    return file;
  }();
  return VQRecording::recordingWithURL(QUrl::fromLocalFile(path));
}

int shownIndex(const Player& player) {
  return player.currentFrame().isNull() ? -2 : korva::test::testFrameIndex(player.currentFrame().image);
}

// The frames put on screen, a frame held over a turn counted once.
struct Seen {
  explicit Seen(Player& player) {
    QObject::connect(&player, &Player::frameChanged, &player, [this, &player] {
      const int index = shownIndex(player);
      if (index >= 0 && (frames.empty() || frames.back() != index)) frames.push_back(index);
    });
  }
  std::vector<int> frames;
};

// The first frames a player shows from now on, checked against the order it promises: a busy machine
// may skip frames that come late, and the player counts each one it skips as dropped.
struct Shown {
  explicit Shown(Player& player) : player(player), seen(player) { player.resetStatistics(); }
  bool atLeast(size_t count) const { return seen.frames.size() + player.statistics().dropped >= count; }
  void expectFollows(const std::vector<int>& expected) const {
    const size_t dropped = player.statistics().dropped;
    const size_t count = std::min(seen.frames.size(), expected.size() - std::min(dropped, expected.size()));
    const std::vector<int> shown(seen.frames.begin(), seen.frames.begin() + count);
    EXPECT_TRUE(korva::test::followsWithDrops(shown, expected, dropped))
        << ::testing::PrintToString(seen.frames) << " dropped " << dropped;
  }
  Player& player;
  Seen seen;
};

// A player looping the trimmed range 1.0 s .. 1.5 s (frames 10 to 14), paused on its first picture. The
// pictures asked for before (the movie's start, at its own size and at the output size) may still come
// while it waits on a busy machine; none is shown once the range's first picture is.
struct Fixture {
  Fixture() : player(recording()) {
    player.setVideoOutputSize(QSize(32, 24));
    player.currentItem()->setReversePlaybackEndTime(MediaTime(10, 10));
    player.currentItem()->setForwardPlaybackEndTime(MediaTime(15, 10));
    player.seekToTime(MediaTime(10, 10), MediaTime::zero(), MediaTime::zero());
    EXPECT_TRUE(waitUntil([&] { return player.isReadyForDisplay() && shownIndex(player) == 10; }));
  }
  VQLoopingAVPlayer player;
};

constexpr VQLoopType kNormal = VQLoopType::Normal;
constexpr VQLoopType kReverse = VQLoopType::Reverse;
constexpr VQLoopType kPingPong = VQLoopType::PingPong;

}  // namespace

TEST(VQLoopingAVPlayer, LoopsTheRangeFrameByFrameAsTheLoopTypeSays) {
  struct Case {
    const char* name;
    VQLoopType loopType;
    std::vector<int> frames;
  };
  const Case cases[] = {
      {"Normal", kNormal, {10, 11, 12, 13, 14, 10, 11, 12, 13, 14, 10, 11}},
      {"Reverse", kReverse, {14, 13, 12, 11, 10, 14, 13, 12, 11, 10, 14, 13}},
      {"Ping-Pong", kPingPong, {10, 11, 12, 13, 14, 13, 12, 11, 10, 11, 12, 13, 14, 13}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fixture f;
    f.player.setLoopType(c.loopType);
    Shown shown(f.player);
    QSignalSpy ends(&f.player, &Player::itemDidPlayToEnd);
    f.player.play();
    ASSERT_TRUE(waitUntil([&] { return shown.atLeast(c.frames.size()); }, std::chrono::seconds(15)));
    shown.expectFollows(c.frames);
    // On a quiet machine nothing is dropped (bench/player measures it); here only the order counts.
    EXPECT_GE(ends.count(), 2);
    EXPECT_TRUE(f.player.isPlaying());
  }
}

TEST(VQLoopingAVPlayer, PlayRestartsTheRangeAndNeverResumes) {
  struct Case {
    const char* name;
    VQLoopType loopType;
    int firstFrame;
    MediaTime startTime;
    float rate;
  };
  const Case cases[] = {
      {"Normal", kNormal, 10, MediaTime(10, 10), 1.0f},
      {"Reverse", kReverse, 14, MediaTime(15, 10), -1.0f},
      {"Ping-Pong", kPingPong, 10, MediaTime(10, 10), 1.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fixture f;
    f.player.setLoopType(c.loopType);
    f.player.play();
    // Played on from the first frame (one a busy machine skips may be the one waited for).
    ASSERT_TRUE(waitUntil([&] { return shownIndex(f.player) >= 0 && shownIndex(f.player) != c.firstFrame; }));
    f.player.pause();
    EXPECT_FALSE(f.player.isPlaying());

    Seen seen(f.player);
    f.player.play();
    EXPECT_EQ(f.player.currentTime(), c.startTime);
    EXPECT_EQ(f.player.rate(), c.rate);
    ASSERT_TRUE(waitUntil([&] { return !seen.frames.empty(); }));
    EXPECT_EQ(seen.frames.front(), c.firstFrame);
  }
}

TEST(VQLoopingAVPlayer, LoopTypeChangesRestartOnlyAPlayingPlayer) {
  {
    SCOPED_TRACE("paused");
    Fixture f;
    f.player.seekToTime(MediaTime(12, 10), MediaTime::zero(), MediaTime::zero());
    ASSERT_TRUE(waitUntil([&] { return shownIndex(f.player) == 12; }));
    Shown shown(f.player);
    f.player.setLoopType(kReverse);
    EXPECT_EQ(f.player.loopType(), kReverse);
    korva::test::drainEvents(std::chrono::milliseconds(200));
    EXPECT_FALSE(f.player.isPlaying());
    EXPECT_TRUE(shown.seen.frames.empty());
    EXPECT_EQ(f.player.currentTime(), MediaTime(12, 10));
    // The next play uses the new type.
    f.player.play();
    EXPECT_EQ(f.player.rate(), -1.0f);
    ASSERT_TRUE(waitUntil([&] { return shown.atLeast(2) && !shown.seen.frames.empty(); }));
    EXPECT_EQ(shown.seen.frames.front(), 14);
    shown.expectFollows({14, 13, 12, 11, 10});
  }
  {
    SCOPED_TRACE("playing");
    Fixture f;
    f.player.play();
    ASSERT_TRUE(waitUntil([&] { return shownIndex(f.player) > 10; }));
    Shown shown(f.player);
    f.player.setLoopType(kReverse);
    EXPECT_EQ(f.player.rate(), -1.0f);
    EXPECT_EQ(f.player.currentTime(), MediaTime(15, 10));
    ASSERT_TRUE(waitUntil([&] { return shown.atLeast(2) && !shown.seen.frames.empty(); }));
    EXPECT_EQ(shown.seen.frames.front(), 14);
    shown.expectFollows({14, 13, 12, 11, 10});
  }
}

TEST(VQLoopingAVPlayer, UnknownLoopTypesDoNotPlay) {
  for (const qint64 raw : {qint64(3), qint64(-1), qint64(1000)}) {
    SCOPED_TRACE(raw);
    const auto loopType = static_cast<VQLoopType>(raw);
    Fixture f;
    f.player.setLoopType(loopType);
    Seen seen(f.player);
    f.player.play();
    korva::test::drainEvents(std::chrono::milliseconds(150));
    EXPECT_FALSE(f.player.isPlaying());
    EXPECT_TRUE(seen.frames.empty());

    // Switched to while playing: the player stops and stays stopped.
    f.player.setLoopType(kNormal);
    f.player.play();
    ASSERT_TRUE(f.player.isPlaying());
    f.player.setLoopType(loopType);
    EXPECT_FALSE(f.player.isPlaying());
    EXPECT_EQ(f.player.loopType(), loopType);
  }
}

TEST(VQLoopingAVPlayer, RecordingMakesAWholeMovieItemThatPausesAtItsEnds) {
  VQLoopingAVPlayer empty;
  EXPECT_EQ(empty.recording(), nullptr);
  EXPECT_EQ(empty.currentItem(), nullptr);
  EXPECT_EQ(empty.loopType(), kNormal);
  EXPECT_EQ(empty.actionAtItemEnd(), Player::ActionAtItemEnd::Pause);
  empty.play();
  EXPECT_FALSE(empty.isPlaying());

  const auto clip = recording();
  empty.setRecording(clip);
  EXPECT_EQ(empty.recording(), clip);
  PlayerItem* item = empty.currentItem();
  ASSERT_NE(item, nullptr);
  EXPECT_EQ(item->asset(), clip->asset());
  EXPECT_EQ(item->reversePlaybackEndTime(), MediaTime::zero());
  EXPECT_EQ(item->forwardPlaybackEndTime(), MediaTime(3, 1));

  // Without a recording the item stays, but play does nothing.
  empty.setRecording(nullptr);
  EXPECT_EQ(empty.recording(), nullptr);
  EXPECT_EQ(empty.currentItem(), item);
  empty.play();
  EXPECT_FALSE(empty.isPlaying());

  // A new recording brings a new item; only its ends drive the loop.
  VQLoopingAVPlayer player(clip);
  PlayerItem* first = player.currentItem();
  player.setRecording(recording());
  EXPECT_NE(player.currentItem(), first);
  player.setVideoOutputSize(QSize(32, 24));
  player.currentItem()->setForwardPlaybackEndTime(MediaTime(3, 10));
  player.play();
  QSignalSpy ends(&player, &Player::itemDidPlayToEnd);
  ASSERT_TRUE(waitUntil([&] { return ends.count() >= 1; }));
  ASSERT_TRUE(waitUntil([&] { return shownIndex(player) == 0 && player.isPlaying(); }));
}
