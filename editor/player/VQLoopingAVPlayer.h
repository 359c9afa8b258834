#pragma once

// The editor's one player: plays the recording's movie endlessly over the trimmed range of its
// current item (reverse end time = trim start, forward end time = trim end) as Normal, Reverse or
// Ping-Pong. The Options tab, the Captions tab and the preview all drive and show the same one.
// Main thread only.

#include "app/library/VQLoopType.h"
#include "platform/media/player/Player.h"

#include <memory>

class VQRecording;

class VQLoopingAVPlayer : public platform::media::Player {
  Q_OBJECT

 public:
  explicit VQLoopingAVPlayer(std::shared_ptr<VQRecording> recording = nullptr, QObject* parent = nullptr);
  ~VQLoopingAVPlayer() override;

  // A new item for the recording's movie covering the whole movie; null keeps the current item.
  void setRecording(std::shared_ptr<VQRecording> recording);
  std::shared_ptr<VQRecording> recording() const;

  // A playing player restarts in the new mode; one that is none of the three does not play.
  VQLoopType loopType() const;
  void setLoopType(VQLoopType loopType);

  bool isPlaying() const;
  // Always restarts the range (from its start, or its end for Reverse); never resumes.
  void play() override;

 private:
  void playerItemDidReachEnd(platform::media::PlayerItem* item);

  std::shared_ptr<VQRecording> m_recording;
  // The item whose end is handled: the one made for the current recording.
  std::weak_ptr<platform::media::PlayerItem> m_observedItem;
  VQLoopType m_loopType = VQLoopType::Normal;
};
