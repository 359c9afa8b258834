#pragma once

#include <QWidget>

// The strip's background: dark grey, slightly see-through, with a soft shadow along its inner edges.
class VQGIFCollectionBackgroundView : public QWidget {
  Q_OBJECT
 public:
  explicit VQGIFCollectionBackgroundView(QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent* event) override;
};
