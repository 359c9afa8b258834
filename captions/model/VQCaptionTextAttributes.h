#pragma once

#include "platform/layers/TextAttributes.h"

#include <QColor>
#include <QPointF>

// The shadow a caption's text casts (offsets in overlay pixels, y pointing down).
struct VQCaptionShadow {
  QColor color;
  QPointF offset;
  double blurRadius = 0.0;

  friend bool operator==(const VQCaptionShadow&, const VQCaptionShadow&) = default;
};

// Everything a caption's text is drawn with: font, fill colour, black outline and shadow.
struct VQCaptionTextAttributes {
  platform::layers::TextAttributes text;
  VQCaptionShadow shadow;
};
