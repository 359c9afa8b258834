#pragma once

// Plays the video of one item forwards or backwards at its frames' own times, and hands the frames
// to views already scaled to the size they show them at.
//
// The player runs a clock over the item's time: rate 1 forwards, -1 backwards, 0 paused. A worker
// thread decodes ahead of the clock in the playing direction into a small queue of ready frames,
// already scaled to the video output size; the interface thread only takes the frame that is due
// and shows it. Paused, nothing runs: no timer, and the worker waits. Playback stops at the item's
// forward end (rate > 0) or reverse end (rate < 0): with the Pause action the player pauses there,
// then itemDidPlayToEnd() is emitted. A frame that comes after a later one is due is skipped and counted
// as dropped; when decoding falls behind, the end waits for the range's last frame, so every frame of the
// range is either shown or counted. Seeks with zero tolerance show the exact frame shown at that time.
// All calls and signals are on the main thread.

#include "platform/media/core/MediaTime.h"
#include "platform/media/player/PlayerItem.h"

#include <QElapsedTimer>
#include <QImage>
#include <QObject>
#include <QSize>
#include <QSizeF>
#include <QTimer>

#include <functional>
#include <map>
#include <memory>

namespace platform::media {

class PlaybackWorker;
struct ReadyFrame;

// A frame for display: the picture at the video output size and the item time it is shown from.
struct PlayerFrame {
  QImage image;
  MediaTime itemTime;
  bool isNull() const { return image.isNull(); }
};

class Player : public QObject {
  Q_OBJECT

 public:
  enum class ActionAtItemEnd { Pause, None };

  // Presentation figures since the last reset (for measuring; the player does not act on them).
  struct Statistics {
    quint64 presented = 0;  // frames put on screen
    quint64 late = 0;       // of which shown more than a quarter of their duration after their time
    quint64 dropped = 0;    // frames that were due but overtaken by a later one before being shown
  };

  explicit Player(QObject* parent = nullptr);
  ~Player() override;

  PlayerItem* currentItem() const { return m_item.get(); }
  // The new item starts at its own current time; a playing player goes on playing it.
  void replaceCurrentItem(std::shared_ptr<PlayerItem> item);

  float rate() const { return m_rate; }
  void setRate(float rate);
  virtual void play();
  void pause();

  // Default tolerance: the nearest earlier key frame will do.
  void seekToTime(const MediaTime& time);
  void seekToTime(const MediaTime& time, const MediaTime& toleranceBefore, const MediaTime& toleranceAfter);
  MediaTime currentTime() const;

  ActionAtItemEnd actionAtItemEnd() const { return m_actionAtItemEnd; }
  void setActionAtItemEnd(ActionAtItemEnd action) { m_actionAtItemEnd = action; }

  // Calls `block` with the current time as frames are shown, when the time has moved by at least
  // `interval` since the last call: at most once per shown frame, never while nothing is shown.
  int addPeriodicTimeObserver(const MediaTime& interval, std::function<void(const MediaTime&)> block);
  void removeTimeObserver(int token);

  // The size, in device pixels, frames are scaled to; empty keeps the movie's own size.
  void setVideoOutputSize(const QSize& size);
  QSize videoOutputSize() const { return m_outputSize; }
  // The current item's picture size (empty without an item or video).
  QSizeF presentationSize() const;
  // The frame on screen now.
  const PlayerFrame& currentFrame() const { return m_frame; }
  // True once the first frame of the current item is shown.
  bool isReadyForDisplay() const { return m_readyForDisplay; }

  Statistics statistics() const { return m_statistics; }
  void resetStatistics() { m_statistics = {}; }

 signals:
  void itemDidPlayToEnd(platform::media::PlayerItem* item);
  void rateChanged(float rate);
  void currentItemChanged();
  // currentFrame() changed: a new frame, or the same one at a new output size.
  void frameChanged();
  void readyForDisplayChanged(bool ready);

 private:
  friend class PlayerItem;

  enum class Job { Idle, Still, Play };

  void itemRangeChanged(PlayerItem* item);
  MediaTime clockTime(qint64 nowNs) const;
  MediaTime clampToRange(const MediaTime& time) const;
  void startJob(Job job);
  void framesReady();
  void tick();
  void present(ReadyFrame&& frame, qint64 nowNs, bool timed);
  void notifyObservers();
  void handleEnd();
  // Wall-clock times (of m_wallClock) when a frame is due and when the clock reaches the end of the range.
  qint64 dueNs(const MediaTime& time, const MediaTime& endTime) const;
  qint64 endNs() const;

  std::unique_ptr<PlaybackWorker> m_worker;
  std::shared_ptr<PlayerItem> m_item;
  float m_rate = 0.0f;
  ActionAtItemEnd m_actionAtItemEnd = ActionAtItemEnd::Pause;
  QSize m_outputSize;

  // Every request to the worker has a new generation; frames carry the one they were made for.
  quint64 m_generation = 0;
  quint64 m_presentedGeneration = 0;
  bool m_stillPending = false;  // a still picture was asked for and has not been shown yet
  // The time playback started from or rests at, and, while the clock runs, when it started.
  MediaTime m_anchorTime = MediaTime::zero();
  qint64 m_anchorNs = 0;
  bool m_clockRunning = false;
  bool m_atEnd = false;
  // What the paused picture shows: the last seek's time and tolerance.
  MediaTime m_restTime = MediaTime::zero();
  MediaTime m_restTolerance = MediaTime::zero();
  qint64 m_minimumEndNs = 0;

  QElapsedTimer m_wallClock;
  QTimer m_tickTimer;
  PlayerFrame m_frame;
  bool m_readyForDisplay = false;
  Statistics m_statistics;

  struct Observer {
    MediaTime interval;
    std::function<void(const MediaTime&)> block;
    MediaTime lastTime;
  };
  std::map<int, Observer> m_observers;
  int m_nextObserver = 1;
};

}  // namespace platform::media
