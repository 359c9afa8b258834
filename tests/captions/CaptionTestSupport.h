#pragma once

#include "app/library/VQRecording.h"
#include "captions/model/VQTimedCaption.h"

#include <QImage>
#include <QRectF>
#include <QSize>
#include <QString>

#include <memory>

namespace korva::test {

// A recording of a solid-colour test movie (`frames` frames at `fps`) made in the test's scratch folder.
std::shared_ptr<VQRecording> makeCaptionRecording(const QString& name, QSize size, int frames, double fps);

// Sets the recording's trimmed range (seconds) and loop type.
void setEdit(VQRecording& recording, double start, double end, VQLoopType loopType);

// A caption of the recording's movie with the given text, kind and times (seconds).
std::shared_ptr<VQTimedCaption> makeCaption(const VQRecording& recording, const QString& text,
                                            qint64 animationType, double start, double end);

// Makes `caption` the recording's only caption, in extra large type centred at (96, 24) of a movie
// 192 points wide or more, and returns the area its text takes.
QRectF placeOnlyCaption(VQRecording& recording, const std::shared_ptr<VQTimedCaption>& caption);

// Whether a caption's text shows in `area` of a rendered frame: a good share of its pixels stand out from
// the frame's solid background, sampled far from the caption.
bool captionShows(const QImage& image, const QRectF& area);

}  // namespace korva::test
