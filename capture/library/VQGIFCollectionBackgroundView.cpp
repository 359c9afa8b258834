#include "capture/library/VQGIFCollectionBackgroundView.h"

#include "ui/palette/KORVAColors.h"

#include <QPainter>

namespace {
constexpr int kShadowBlur = 10;
}

VQGIFCollectionBackgroundView::VQGIFCollectionBackgroundView(QWidget* parent) : QWidget(parent) {
  setAttribute(Qt::WA_TranslucentBackground);
}

void VQGIFCollectionBackgroundView::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setCompositionMode(QPainter::CompositionMode_Source);
  QColor fill = KORVAColors::KORVADarkGrayColor();
  fill.setAlphaF(0.85f);
  painter.fillRect(rect(), fill);
  painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
  // Inner shadow: the edge darkest, fading over the blur radius.
  painter.setBrush(Qt::NoBrush);
  for (int inset = 0; inset < kShadowBlur; ++inset) {
    const double strength = 1.0 - static_cast<double>(inset) / kShadowBlur;
    painter.setPen(QColor(0, 0, 0, static_cast<int>(90 * strength * strength)));
    painter.drawRect(rect().adjusted(inset, inset, -inset - 1, -inset - 1));
  }
}

#include "moc_VQGIFCollectionBackgroundView.cpp"
