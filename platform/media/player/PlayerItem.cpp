#include "platform/media/player/PlayerItem.h"

#include "platform/media/player/Player.h"

#include <utility>

namespace platform::media {

PlayerItem::PlayerItem(std::shared_ptr<const Asset> asset) : m_asset(std::move(asset)) {}

PlayerItem::~PlayerItem() = default;

MediaTime PlayerItem::duration() const { return m_asset ? m_asset->duration() : MediaTime::zero(); }

QSizeF PlayerItem::presentationSize() const {
  const AssetTrack* track = m_asset ? m_asset->lastVideoTrack() : nullptr;
  return track ? track->naturalSize : QSizeF();
}

void PlayerItem::setReversePlaybackEndTime(const MediaTime& time) {
  m_reverseEnd = time;
  if (m_player) m_player->itemRangeChanged(this);
}

void PlayerItem::setForwardPlaybackEndTime(const MediaTime& time) {
  m_forwardEnd = time;
  if (m_player) m_player->itemRangeChanged(this);
}

// End times outside the movie stop where the movie does.
MediaTime PlayerItem::effectiveReverseEndTime() const {
  return m_reverseEnd.isNumeric()
             ? MediaTime::minimum(MediaTime::maximum(m_reverseEnd, MediaTime::zero()), duration())
             : MediaTime::zero();
}

MediaTime PlayerItem::effectiveForwardEndTime() const {
  return m_forwardEnd.isNumeric()
             ? MediaTime::minimum(MediaTime::maximum(m_forwardEnd, MediaTime::zero()), duration())
             : duration();
}

MediaTime PlayerItem::currentTime() const { return m_player ? m_player->currentTime() : m_currentTime; }

void PlayerItem::seekToTime(const MediaTime& time, const MediaTime& toleranceBefore,
                            const MediaTime& toleranceAfter) {
  if (m_player) {
    m_player->seekToTime(time, toleranceBefore, toleranceAfter);
  } else if (time.isNumeric()) {
    m_currentTime = time;
  }
}

}  // namespace platform::media
