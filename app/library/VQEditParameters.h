#pragma once

// The user's edit of one recording: trimmed range, loop type, output size and frame-rate choices and
// the ordered caption list. Shared between the editor (main thread) and the library archive writer
// (any thread), so every field is read and written under the object's own lock; the caption list is
// handed out as a copy of its pointers and replaced as a whole.

#include "app/library/VQLoopType.h"
#include "platform/archive/Archivable.h"
#include "platform/media/core/MediaTime.h"

#include <QString>

#include <memory>
#include <mutex>
#include <vector>

namespace platform::archive {
class ArchiveDecoder;
class ArchiveValue;
}  // namespace platform::archive

// Raw values are part of the archive format.
enum VQResizePreset : qint64 {
  VQResizePresetOriginal = 0,
  VQResizePreset640 = 1,
  VQResizePreset480 = 2,
  VQResizePreset320 = 3,
};

// Not in ascending order of rate: 15, 23, 10, 60 frames per second.
enum VQFrameRatePreset : qint64 {
  VQFrameRatePresetStandard = 0,
  VQFrameRatePresetHigh = 1,
  VQFrameRatePresetLow = 2,
  VQFrameRatePresetHD = 3,
};

class VQTimedCaption;  // captions/model, a library below this one
using VQCaptionList = std::vector<std::shared_ptr<VQTimedCaption>>;

class VQEditParameters : public platform::archive::Archivable {
 public:
  static constexpr const char* kArchiveClassName = "VQEditParameters";

  VQEditParameters() = default;
  // An untrimmed edit of a movie that lasts `duration`, with the standard choices.
  explicit VQEditParameters(const platform::media::MediaTime& duration);

  platform::media::MediaTime trimmedStartTime() const;
  void setTrimmedStartTime(const platform::media::MediaTime& time);
  platform::media::MediaTime trimmedEndTime() const;
  void setTrimmedEndTime(const platform::media::MediaTime& time);

  VQLoopType loopType() const;
  void setLoopType(VQLoopType loopType);
  qint64 resizeValue() const;
  void setResizeValue(qint64 resizeValue);
  qint64 frameRate() const;
  void setFrameRate(qint64 frameRate);

  VQCaptionList captions() const;
  void setCaptions(VQCaptionList captions);

  // True when every field equals the other's (times compared as instants); false for null.
  bool isEqualToEditParameters(const VQEditParameters* other) const;

  QString archiveClassName() const override { return QString::fromLatin1(kArchiveClassName); }
  void encodeWithCoder(platform::archive::ArchiveEncoder& coder) const override;
  static std::shared_ptr<platform::archive::Archivable> initWithCoder(
      platform::archive::ArchiveDecoder& coder);
  // Makes the class, and the caption classes its lists hold, readable from archives (idempotent).
  static void registerArchiveClass();

 private:
  struct Values {
    platform::media::MediaTime trimmedStartTime = platform::media::MediaTime::zero();
    platform::media::MediaTime trimmedEndTime = platform::media::MediaTime::zero();
    VQLoopType loopType = VQLoopType::Normal;
    qint64 resizeValue = VQResizePresetOriginal;
    qint64 frameRate = VQFrameRatePresetStandard;
    VQCaptionList captions;
  };
  Values snapshot() const;

  // The caption list's steps (VQEditParametersCaptions.cpp).
  static void encodeCaptions(platform::archive::ArchiveEncoder& coder, const VQCaptionList& captions);
  static VQCaptionList decodeCaptions(platform::archive::ArchiveDecoder& coder);
  static bool captionsAreEqual(const VQCaptionList& a, const VQCaptionList& b);

  mutable std::mutex m_mutex;
  Values m_values;
};
