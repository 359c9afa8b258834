#pragma once

// The editor's Captions tab. For now its view is empty; the space bar plays and pauses the preview
// while it shows.

#include <QObject>
#include <QPointer>

#include <memory>

class QWidget;
class VQLoopingAVPlayer;
class VQPlayerView;
class VQRecording;

class VQEditorCaptionsViewController : public QObject {
  Q_OBJECT

 public:
  VQEditorCaptionsViewController(std::shared_ptr<VQRecording> recording, VQLoopingAVPlayer* player,
                                 VQPlayerView* playerView, QObject* parent = nullptr);
  ~VQEditorCaptionsViewController() override;

  // Made on first use; owned by whichever widget it is added to.
  QWidget* view();
  // The caption style window beside the editor while one is open, else null.
  QWidget* captionStyleWindow() const { return nullptr; }

  // Pauses a playing preview; starts a paused one again from the beginning of the range.
  void togglePlayPause();
  // Closes what the tab opened; called before the editor closes.
  void prepareForClose() {}

  static constexpr int kViewHeight = 222;

 private:
  std::shared_ptr<VQRecording> m_recording;
  VQLoopingAVPlayer* m_player = nullptr;
  VQPlayerView* m_playerView = nullptr;
  QPointer<QWidget> m_view;
};
