#pragma once

// One movie as a player plays it: the asset, and the two times where playback stops, the reverse end
// (reached when playing backwards) and the forward end. Unset end times mean the movie's start and
// end. An item belongs to at most one player at a time; its current time and its seeks are that
// player's. Main thread only.

#include "platform/media/core/Asset.h"
#include "platform/media/core/MediaTime.h"

#include <QSizeF>

#include <memory>

namespace platform::media {

class Player;

class PlayerItem {
 public:
  explicit PlayerItem(std::shared_ptr<const Asset> asset);
  ~PlayerItem();
  PlayerItem(const PlayerItem&) = delete;
  PlayerItem& operator=(const PlayerItem&) = delete;

  const std::shared_ptr<const Asset>& asset() const { return m_asset; }
  MediaTime duration() const;
  // The picture size of the movie's last video track; empty without one.
  QSizeF presentationSize() const;

  MediaTime reversePlaybackEndTime() const { return m_reverseEnd; }
  void setReversePlaybackEndTime(const MediaTime& time);
  MediaTime forwardPlaybackEndTime() const { return m_forwardEnd; }
  void setForwardPlaybackEndTime(const MediaTime& time);
  // Where playback stops in each direction: the end times within the movie, or its start and end when unset.
  MediaTime effectiveReverseEndTime() const;
  MediaTime effectiveForwardEndTime() const;

  // The player's current time while this is its current item, else the time it was left at.
  MediaTime currentTime() const;
  // Seeks the player showing this item (or sets the time an unattached item starts from).
  void seekToTime(const MediaTime& time, const MediaTime& toleranceBefore, const MediaTime& toleranceAfter);

 private:
  friend class Player;

  std::shared_ptr<const Asset> m_asset;
  MediaTime m_reverseEnd;
  MediaTime m_forwardEnd;
  MediaTime m_currentTime = MediaTime::zero();
  Player* m_player = nullptr;
};

}  // namespace platform::media
