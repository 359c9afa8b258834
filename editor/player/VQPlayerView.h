#pragma once

// Shows a player's current frame aspect-fitted, the palette's dark grey around it, and tells where
// the picture lies. Frames arrive already scaled to the view's device size (the player scales them
// off the interface thread). Subclasses draw over the picture in paintOverlay(), at the item time of
// the frame on screen.

#include "platform/media/core/MediaTime.h"

#include <QPointer>
#include <QRect>
#include <QRectF>
#include <QWidget>

namespace platform::media {
class Player;
}

class VQPlayerView : public QWidget {
  Q_OBJECT

 public:
  explicit VQPlayerView(QWidget* parent = nullptr);
  ~VQPlayerView() override;

  // The player is not owned; setting another one (or null) replaces the previous one.
  virtual void setPlayer(platform::media::Player* player);
  platform::media::Player* player() const;

  // Where the picture lies inside the view, in the view's coordinates; empty without a player.
  QRectF videoRect() const;
  // True once the first frame of the current item is on screen.
  bool isReadyForDisplay() const;
  // The item time of the frame on screen (invalid before the first frame).
  platform::media::MediaTime displayedItemTime() const;

 signals:
  void readyForDisplayChanged(bool ready);

 protected:
  virtual void paintOverlay(QPainter& painter, const QRectF& videoRect,
                            const platform::media::MediaTime& itemTime);
  void paintEvent(QPaintEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  // The picture's place in device pixels, on whole pixels, so frames made at its size are drawn 1:1.
  QRect deviceVideoRect() const;
  void updateVideoOutputSize();
  void updateReadyForDisplay();

  QPointer<platform::media::Player> m_player;
  bool m_hasPlayerLayer = false;
  bool m_readyForDisplay = false;
};
