#include "captions/tab/VQEditorCaptionsViewController.h"

#include "editor/player/VQLoopingAVPlayer.h"

#include <QWidget>

VQEditorCaptionsViewController::VQEditorCaptionsViewController(std::shared_ptr<VQRecording> recording,
                                                               VQLoopingAVPlayer* player, VQPlayerView* playerView,
                                                               QObject* parent)
    : QObject(parent), m_recording(std::move(recording)), m_player(player), m_playerView(playerView) {}

VQEditorCaptionsViewController::~VQEditorCaptionsViewController() {
  if (m_view && m_view->parent() == nullptr) {
    delete m_view.data();
  }
}

QWidget* VQEditorCaptionsViewController::view() {
  if (!m_view) {
    m_view = new QWidget;
    m_view->setObjectName(QStringLiteral("VQEditorCaptionsView"));
    m_view->setFixedHeight(kViewHeight);
  }
  return m_view;
}

void VQEditorCaptionsViewController::togglePlayPause() {
  if (m_player == nullptr) {
    return;
  }
  if (m_player->isPlaying()) {
    m_player->pause();
  } else {
    m_player->play();
  }
}
