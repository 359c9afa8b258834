#pragma once

#include <QtGlobal>

// Content rating of an upload; the raw values are part of the upload form's lists.
enum Rating : qint64 {
  RatingUnrated = 0,
  RatingG = 1,
  RatingPG = 2,
  RatingPG13 = 3,
  RatingR = 4,
};
