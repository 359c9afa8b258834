#include "platform/media/player/Player.h"

#include "platform/media/player/PlaybackWorker.h"

#include <QMetaObject>

#include <algorithm>
#include <cmath>
#include <vector>

namespace platform::media {

namespace {

// Wall-clock spans stay far inside qint64 (a billion seconds either way), so sums of them cannot overflow.
qint64 secondsToNs(double seconds) {
  constexpr double kLimit = 1e9;
  if (std::isnan(seconds)) return 0;
  return static_cast<qint64>(std::llround(std::clamp(seconds, -kLimit, kLimit) * 1e9));
}

}  // namespace

Player::Player(QObject* parent) : QObject(parent) {
  m_wallClock.start();
  m_tickTimer.setSingleShot(true);
  m_tickTimer.setTimerType(Qt::PreciseTimer);
  connect(&m_tickTimer, &QTimer::timeout, this, &Player::tick);
  // The worker thread only posts; the call runs here, on the interface thread. The worker is joined in
  // the destructor before this object goes away.
  m_worker = std::make_unique<PlaybackWorker>(
      [this] { QMetaObject::invokeMethod(this, &Player::framesReady, Qt::QueuedConnection); });
}

Player::~Player() {
  m_worker.reset();
  if (m_item) m_item->m_player = nullptr;
}

void Player::replaceCurrentItem(std::shared_ptr<PlayerItem> item) {
  if (item == m_item) return;
  if (item && item->m_player && item->m_player != this) item->m_player->replaceCurrentItem(nullptr);
  if (m_item) {
    m_item->m_currentTime = currentTime();
    m_item->m_player = nullptr;
  }
  m_item = std::move(item);
  const MediaTime start = m_item ? m_item->m_currentTime : MediaTime::zero();
  if (m_item) m_item->m_player = this;
  m_anchorTime = m_restTime = start;
  m_restTolerance = MediaTime::zero();
  m_frame = PlayerFrame{};
  startJob(m_rate != 0.0f ? Job::Play : Job::Still);
  emit currentItemChanged();
  emit frameChanged();
  if (m_readyForDisplay) {
    m_readyForDisplay = false;
    emit readyForDisplayChanged(false);
  }
}

void Player::setRate(float rate) {
  if (!std::isfinite(rate) || rate == m_rate) return;
  const MediaTime now = currentTime();
  const bool shownYet = m_clockRunning || m_rate == 0.0f;
  m_rate = rate;
  m_anchorTime = now;
  if (rate == 0.0f) {
    // Paused: the picture stays. A playback that had not shown its first frame yet shows it now.
    if (shownYet && !m_frame.isNull()) {
      m_restTime = m_frame.itemTime;
      m_restTolerance = MediaTime::zero();
      startJob(Job::Idle);
    } else {
      m_restTime = now;
      m_restTolerance = MediaTime::zero();
      startJob(Job::Still);
    }
  } else {
    startJob(Job::Play);
  }
  emit rateChanged(rate);
}

void Player::play() { setRate(1.0f); }

void Player::pause() { setRate(0.0f); }

void Player::seekToTime(const MediaTime& time) {
  seekToTime(time, MediaTime::positiveInfinity(), MediaTime::positiveInfinity());
}

void Player::seekToTime(const MediaTime& time, const MediaTime& toleranceBefore,
                        const MediaTime& /*toleranceAfter*/) {
  // A later frame is never taken: the frame at or before the time is always the better one to show.
  if (!m_item || !time.isNumeric()) return;
  const MediaTime target =
      MediaTime::minimum(MediaTime::maximum(time, MediaTime::zero()), m_item->duration());
  m_anchorTime = m_restTime = target;
  m_restTolerance = toleranceBefore.isValid() ? toleranceBefore : MediaTime::zero();
  startJob(m_rate != 0.0f ? Job::Play : Job::Still);
}

MediaTime Player::currentTime() const {
  if (!m_item) return MediaTime::zero();
  if (m_rate == 0.0f || !m_clockRunning || m_atEnd) return m_anchorTime;
  return clampToRange(clockTime(m_wallClock.nsecsElapsed()));
}

int Player::addPeriodicTimeObserver(const MediaTime& interval, std::function<void(const MediaTime&)> block) {
  const int token = m_nextObserver++;
  m_observers[token] =
      Observer{interval.isNumeric() ? interval : MediaTime::zero(), std::move(block), MediaTime()};
  return token;
}

void Player::removeTimeObserver(int token) { m_observers.erase(token); }

void Player::setVideoOutputSize(const QSize& size) {
  if (size == m_outputSize) return;
  m_outputSize = size;
  m_worker->setOutputSize(size);
  // Playing, the next frames come at the new size; paused, the picture on screen is made again.
  if (m_item && m_rate == 0.0f) startJob(Job::Still);
}

QSizeF Player::presentationSize() const { return m_item ? m_item->presentationSize() : QSizeF(); }

void Player::itemRangeChanged(PlayerItem* item) {
  if (item != m_item.get() || m_rate == 0.0f || m_atEnd) return;
  m_anchorTime = currentTime();
  startJob(Job::Play);
}

MediaTime Player::clockTime(qint64 nowNs) const {
  const double elapsed = static_cast<double>(nowNs - m_anchorNs) / 1e9 * m_rate;
  return m_anchorTime + MediaTime::fromSeconds(elapsed, 1'000'000);
}

MediaTime Player::clampToRange(const MediaTime& time) const {
  if (!m_item) return time;
  if (m_rate > 0.0f)
    return MediaTime::minimum(time, MediaTime::maximum(m_item->effectiveForwardEndTime(), m_anchorTime));
  return MediaTime::maximum(time, MediaTime::minimum(m_item->effectiveReverseEndTime(), m_anchorTime));
}

void Player::startJob(Job job) {
  ++m_generation;
  m_stillPending = job == Job::Still;
  m_tickTimer.stop();
  m_clockRunning = false;
  m_atEnd = false;
  PlaybackRequest request;
  request.generation = m_generation;
  if (!m_item || !m_item->asset() || job == Job::Idle) {
    m_worker->request(request);
    return;
  }
  request.asset = m_item->asset();
  request.rangeStart = m_item->effectiveReverseEndTime();
  request.rangeEnd = m_item->effectiveForwardEndTime();
  if (job == Job::Still) {
    request.mode = PlaybackRequest::Mode::Still;
    request.time = m_restTime;
    request.toleranceBefore = m_restTolerance;
  } else {
    request.mode = m_rate > 0.0f ? PlaybackRequest::Mode::Forward : PlaybackRequest::Mode::Backward;
    request.time = m_anchorTime;
  }
  m_worker->request(request);
}

qint64 Player::dueNs(const MediaTime& time, const MediaTime& endTime) const {
  // Forwards a frame is due when the clock reaches its start, backwards when it falls below its end.
  const MediaTime at = m_rate > 0.0f ? time : endTime;
  return m_anchorNs + secondsToNs((at - m_anchorTime).seconds() / m_rate);
}

qint64 Player::endNs() const {
  const MediaTime end = m_rate > 0.0f ? m_item->effectiveForwardEndTime() : m_item->effectiveReverseEndTime();
  return std::max(m_minimumEndNs, m_anchorNs + secondsToNs((end - m_anchorTime).seconds() / m_rate));
}

void Player::framesReady() {
  m_worker->acknowledge();
  if (!m_item) return;
  const qint64 now = m_wallClock.nsecsElapsed();
  if (m_rate == 0.0f) {
    // A still picture: the newest one. One asked for by an earlier seek is shown too while the latest is
    // being made, unless something newer is on screen already.
    ReadyFrame frame;
    if (!m_worker->popNewest(&frame)) return;
    const bool current = frame.generation == m_generation;
    const bool overtaken =
        m_stillPending && frame.generation < m_generation && frame.generation > m_presentedGeneration;
    if (current || overtaken) present(std::move(frame), now, false);
    return;
  }
  if (m_atEnd) return;
  if (!m_clockRunning) {
    ReadyFrame frame;
    if (!m_worker->pop(m_generation, &frame)) return;
    // The clock starts with the first frame, so playback never begins behind.
    m_clockRunning = true;
    m_anchorNs = now;
    const AssetTrack* track = m_item->asset()->lastVideoTrack();
    const double interval = track && track->nominalFrameRate > 0 ? 1.0 / track->nominalFrameRate : 1.0 / 60;
    m_minimumEndNs = now + secondsToNs(std::clamp(interval, 0.01, 0.1));
    present(std::move(frame), now, false);
  }
  tick();
}

void Player::tick() {
  if (!m_item || m_rate == 0.0f || !m_clockRunning || m_atEnd) return;
  const qint64 now = m_wallClock.nsecsElapsed();
  ReadyFrame due;
  bool have = false;
  MediaTime time;
  MediaTime endTime;
  // Never early, so the frame on screen always matches the current time.
  while (m_worker->front(m_generation, &time, &endTime) && dueNs(time, endTime) <= now) {
    if (have) ++m_statistics.dropped;
    m_worker->pop(m_generation, &due);
    have = true;
  }
  const quint64 generation = m_generation;
  if (have) present(std::move(due), now, true);
  if (generation != m_generation || m_atEnd || m_rate == 0.0f)
    return;  // a slot or an observer changed playback
  if (now >= endNs()) {
    // Every frame of the range is either shown or counted as dropped: when the worker falls behind, the end
    // waits for the frames still to come (framesReady calls again), and the last of them is shown.
    if (m_worker->finished(m_generation)) handleEnd();
    return;
  }
  qint64 next = endNs();
  if (m_worker->front(m_generation, &time, &endTime)) next = std::min(next, dueNs(time, endTime));
  const qint64 delayNs = std::max<qint64>(0, next - now);
  m_tickTimer.start(static_cast<int>(std::min<qint64>((delayNs + 999'999) / 1'000'000, 1'000'000)));
}

void Player::present(ReadyFrame&& frame, qint64 nowNs, bool timed) {
  if (timed) {
    const qint64 lateBy = nowNs - dueNs(frame.time, frame.endTime);
    const qint64 duration = secondsToNs((frame.endTime - frame.time).seconds());
    if (duration > 0 && lateBy > duration / 4) ++m_statistics.late;
  }
  ++m_statistics.presented;
  m_presentedGeneration = frame.generation;
  if (frame.generation == m_generation) m_stillPending = false;
  m_frame = PlayerFrame{std::move(frame.image), frame.time};
  const quint64 generation = m_generation;
  emit frameChanged();
  if (!m_readyForDisplay) {
    m_readyForDisplay = true;
    emit readyForDisplayChanged(true);
  }
  if (generation == m_generation) notifyObservers();
}

void Player::notifyObservers() {
  if (m_observers.empty()) return;
  const MediaTime now = currentTime();
  std::vector<int> tokens;
  for (const auto& [token, observer] : m_observers) tokens.push_back(token);
  for (int token : tokens) {
    auto it = m_observers.find(token);
    if (it == m_observers.end()) continue;
    Observer& observer = it->second;
    if (observer.lastTime.isValid()) {
      const MediaTime moved = now >= observer.lastTime ? now - observer.lastTime : observer.lastTime - now;
      if (moved < observer.interval || (moved == MediaTime::zero())) continue;
    }
    observer.lastTime = now;
    auto block = observer.block;  // the block may remove its own observer
    block(now);
  }
}

void Player::handleEnd() {
  PlayerItem* item = m_item.get();
  const MediaTime end = m_rate > 0.0f ? item->effectiveForwardEndTime() : item->effectiveReverseEndTime();
  m_tickTimer.stop();
  if (m_actionAtItemEnd == ActionAtItemEnd::Pause) {
    m_rate = 0.0f;
    m_restTime = m_frame.isNull() ? end : m_frame.itemTime;
    m_restTolerance = MediaTime::zero();
    startJob(Job::Idle);
    m_anchorTime = end;
    emit rateChanged(0.0f);
  } else {
    startJob(Job::Idle);
    m_anchorTime = end;
    m_atEnd = true;
  }
  emit itemDidPlayToEnd(item);
}

}  // namespace platform::media

#include "moc_Player.cpp"
