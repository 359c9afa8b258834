#pragma once

#include <QWidget>

// The title bar's background: grey (46/255) along the top edge fading to black along the bottom.
class VQTitleBarView : public QWidget {
  Q_OBJECT

 public:
  explicit VQTitleBarView(QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent* event) override;
};
