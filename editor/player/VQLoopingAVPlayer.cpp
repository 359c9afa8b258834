#include "editor/player/VQLoopingAVPlayer.h"

#include "app/library/VQRecording.h"

#include <utility>

using platform::media::MediaTime;
using platform::media::PlayerItem;

VQLoopingAVPlayer::VQLoopingAVPlayer(std::shared_ptr<VQRecording> recording, QObject* parent)
    : Player(parent) {
  connect(this, &Player::itemDidPlayToEnd, this, &VQLoopingAVPlayer::playerItemDidReachEnd);
  setRecording(std::move(recording));
  setActionAtItemEnd(ActionAtItemEnd::Pause);
}

VQLoopingAVPlayer::~VQLoopingAVPlayer() = default;

void VQLoopingAVPlayer::setRecording(std::shared_ptr<VQRecording> recording) {
  m_recording = std::move(recording);
  if (!m_recording) return;
  auto item = std::make_shared<PlayerItem>(m_recording->asset());
  item->setReversePlaybackEndTime(MediaTime::zero());
  item->setForwardPlaybackEndTime(m_recording->duration());
  // Only the end of this item counts from now on.
  m_observedItem = item;
  replaceCurrentItem(std::move(item));
}

std::shared_ptr<VQRecording> VQLoopingAVPlayer::recording() const { return m_recording; }

VQLoopType VQLoopingAVPlayer::loopType() const { return m_loopType; }

void VQLoopingAVPlayer::setLoopType(VQLoopType loopType) {
  if (isPlaying()) {
    pause();
    m_loopType = loopType;
    play();
  } else {
    m_loopType = loopType;
  }
}

bool VQLoopingAVPlayer::isPlaying() const { return rate() != 0.0f; }

void VQLoopingAVPlayer::play() {
  PlayerItem* item = currentItem();
  if (!m_recording || !item) return;
  switch (m_loopType) {
    case VQLoopType::Normal:
    case VQLoopType::PingPong:
      seekToTime(item->reversePlaybackEndTime(), MediaTime::zero(), MediaTime::zero());
      setRate(1.0f);
      break;
    case VQLoopType::Reverse:
      seekToTime(item->forwardPlaybackEndTime(), MediaTime::zero(), MediaTime::zero());
      setRate(-1.0f);
      break;
    default:
      break;
  }
}

void VQLoopingAVPlayer::playerItemDidReachEnd(PlayerItem* item) {
  if (!item || item != m_observedItem.lock().get() || item != currentItem()) return;
  // The player has paused at the end; seek the item, then set the rate, without waiting for the seek.
  switch (m_loopType) {
    case VQLoopType::Normal:
      item->seekToTime(item->reversePlaybackEndTime(), MediaTime::zero(), MediaTime::zero());
      setRate(1.0f);
      break;
    case VQLoopType::Reverse:
      item->seekToTime(item->forwardPlaybackEndTime(), MediaTime::zero(), MediaTime::zero());
      setRate(-1.0f);
      break;
    case VQLoopType::PingPong:
      if (MediaTime::compare(item->currentTime(), item->reversePlaybackEndTime()) == 0) {
        // A backward pass ended at the start.
        item->seekToTime(item->reversePlaybackEndTime(), MediaTime::zero(), MediaTime::zero());
        setRate(1.0f);
      } else {
        item->seekToTime(item->forwardPlaybackEndTime(), MediaTime::zero(), MediaTime::zero());
        setRate(-1.0f);
      }
      break;
    default:
      break;
  }
}

#include "moc_VQLoopingAVPlayer.cpp"
