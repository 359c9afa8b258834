#pragma once

#include "app/library/VQRecording.h"
#include "captions/model/VQTimedCaption.h"

#include <QSize>
#include <QString>

#include <memory>

namespace korva::test {

// A recording of a solid-colour test movie (`frames` frames at `fps`) made in the test's scratch folder.
std::shared_ptr<VQRecording> makeCaptionRecording(const QString& name, QSize size, int frames, double fps);

// Sets the recording's trimmed range (seconds) and loop type.
void setEdit(VQRecording& recording, double start, double end, qint64 loopType);

// A caption of the recording's movie with the given text, kind and times (seconds).
std::shared_ptr<VQTimedCaption> makeCaption(const VQRecording& recording, const QString& text,
                                            qint64 animationType, double start, double end);

}  // namespace korva::test
