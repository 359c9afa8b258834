#pragma once

#include <QWidget>

// The gear menu's background: the palette's dark grey.
class VQGearMenuView : public QWidget {
  Q_OBJECT
 public:
  explicit VQGearMenuView(QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent* event) override;
};
