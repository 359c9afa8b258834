/*
 * Keeps one recording's edit behind its own mutex and moves it to and from the keyed archive. Each
 * setter changes one field under the lock and then, with the lock released, reports the change
 * through VQEditChanges. When a VQLibraryAutosave listens, that report restarts its quiet period
 * before a save. Encoding and comparison work on a snapshot, a copy of every field taken under a
 * single lock. The constructor and initWithCoder fill the fields directly, so making or reading an
 * edit reports no change.
 */
#include "app/library/VQEditParameters.h"

#include "captions/model/VQEditChanges.h"
#include "captions/model/VQTimedCaption.h"

#include "platform/archive/ArchiveDecoder.h"
#include "platform/archive/ArchiveEncoder.h"
#include "platform/archive/ClassRegistry.h"
#include "platform/media/core/MediaTimeArchiving.h"

#include <algorithm>
#include <limits>

using platform::media::fromArchiveMediaTime;
using platform::media::MediaTime;
using platform::media::toArchiveMediaTime;

namespace {

// The integers are 64-bit in memory and 32-bit in the archive; their values are small, but a wild
// value must not wrap into a different valid choice.
qint32 toStored(qint64 value) {
  // For example, 4294967297 (2^32 + 1) would truncate to 1, which is VQResizePreset640; clamped,
  // it is stored as 2147483647, which names no preset.
  return static_cast<qint32>(
      std::clamp<qint64>(value, std::numeric_limits<qint32>::min(), std::numeric_limits<qint32>::max()));
}

}  // namespace

// Assigns the field directly rather than through setTrimmedEndTime, so a new edit fires no
// VQEditChanges report. The start stays at zero and the other choices at their defaults.
VQEditParameters::VQEditParameters(const MediaTime& duration) { m_values.trimmedEndTime = duration; }

MediaTime VQEditParameters::trimmedStartTime() const {
  std::lock_guard lock(m_mutex);
  return m_values.trimmedStartTime;
}

void VQEditParameters::setTrimmedStartTime(const MediaTime& time) {
  {
    std::lock_guard lock(m_mutex);
    m_values.trimmedStartTime = time;
  }
  // Runs after the lock is released, so whatever handler VQEditChanges calls never runs while this
  // object's lock is held.
  VQEditChanges::noteChange();
}

MediaTime VQEditParameters::trimmedEndTime() const {
  std::lock_guard lock(m_mutex);
  return m_values.trimmedEndTime;
}

void VQEditParameters::setTrimmedEndTime(const MediaTime& time) {
  {
    std::lock_guard lock(m_mutex);
    m_values.trimmedEndTime = time;
  }
  VQEditChanges::noteChange();
}

VQLoopType VQEditParameters::loopType() const {
  std::lock_guard lock(m_mutex);
  return m_values.loopType;
}

void VQEditParameters::setLoopType(VQLoopType loopType) {
  {
    std::lock_guard lock(m_mutex);
    m_values.loopType = loopType;
  }
  VQEditChanges::noteChange();
}

qint64 VQEditParameters::resizeValue() const {
  std::lock_guard lock(m_mutex);
  return m_values.resizeValue;
}

void VQEditParameters::setResizeValue(qint64 resizeValue) {
  {
    std::lock_guard lock(m_mutex);
    m_values.resizeValue = resizeValue;
  }
  VQEditChanges::noteChange();
}

qint64 VQEditParameters::frameRate() const {
  std::lock_guard lock(m_mutex);
  return m_values.frameRate;
}

void VQEditParameters::setFrameRate(qint64 frameRate) {
  {
    std::lock_guard lock(m_mutex);
    m_values.frameRate = frameRate;
  }
  VQEditChanges::noteChange();
}

VQCaptionList VQEditParameters::captions() const {
  std::lock_guard lock(m_mutex);
  return m_values.captions;
}

// The whole list is swapped for the new one. A caption changed in place does not pass through
// here.
void VQEditParameters::setCaptions(VQCaptionList captions) {
  {
    std::lock_guard lock(m_mutex);
    m_values.captions = std::move(captions);
  }
  VQEditChanges::noteChange();
}

// All fields are copied in one locked step. A reader then never pairs a start from one edit with
// an end from another.
VQEditParameters::Values VQEditParameters::snapshot() const {
  std::lock_guard lock(m_mutex);
  return m_values;
}

bool VQEditParameters::isEqualToEditParameters(const VQEditParameters* other) const {
  if (!other) return false;
  // The two snapshots are taken one after the other, never holding both locks. So a.isEqual(b) and
  // b.isEqual(a) running at the same moment cannot block each other.
  if (other == this) return true;
  const Values a = snapshot();
  const Values b = other->snapshot();
  return a.trimmedStartTime == b.trimmedStartTime && a.trimmedEndTime == b.trimmedEndTime &&
         a.loopType == b.loopType && a.resizeValue == b.resizeValue && a.frameRate == b.frameRate &&
         captionsAreEqual(a.captions, b.captions);
}

void VQEditParameters::encodeWithCoder(platform::archive::ArchiveEncoder& coder) const {
  const Values values = snapshot();
  coder.encodeMediaTime(QStringLiteral("trimmedStartTime"), toArchiveMediaTime(values.trimmedStartTime));
  coder.encodeMediaTime(QStringLiteral("trimmedEndTime"), toArchiveMediaTime(values.trimmedEndTime));
  // The loop type goes through the same clamp, so an out-of-range raw value read from an older
  // archive is written back within 32 bits.
  coder.encodeInt32(QStringLiteral("loopType"), toStored(static_cast<qint64>(values.loopType)));
  coder.encodeInt32(QStringLiteral("resizeValue"), toStored(values.resizeValue));
  coder.encodeInt32(QStringLiteral("frameRate"), toStored(values.frameRate));
  encodeCaptions(coder, values.captions);
}

std::shared_ptr<platform::archive::Archivable> VQEditParameters::initWithCoder(
    platform::archive::ArchiveDecoder& coder) {
  auto parameters = std::make_shared<VQEditParameters>();
  // The fields are written directly, not through the setters, so reading an archive reports no
  // edit change.
  Values& v = parameters->m_values;  // not shared with anyone yet
  v.trimmedStartTime = fromArchiveMediaTime(coder.decodeMediaTime(QStringLiteral("trimmedStartTime")));
  v.trimmedEndTime = fromArchiveMediaTime(coder.decodeMediaTime(QStringLiteral("trimmedEndTime")));
  // A raw value that names no VQLoopType is kept as it is, not mapped to Normal.
  v.loopType = static_cast<VQLoopType>(coder.decodeInt32(QStringLiteral("loopType")));
  v.resizeValue = coder.decodeInt32(QStringLiteral("resizeValue"));
  v.frameRate = coder.decodeInt32(QStringLiteral("frameRate"));
  // If a caption element has the wrong class, decodeCaptions marks the coder as failed and returns
  // an empty list. The object is still returned, so the caller must check whether the coder
  // failed.
  v.captions = decodeCaptions(coder);
  return parameters;
}

void VQEditParameters::registerArchiveClass() {
  // The caption classes are registered first, so a parameters record can rebuild the caption
  // objects its list holds.
  VQTimedCaption::registerArchiveClasses();
  platform::archive::ClassRegistry::shared().registerClass(QString::fromLatin1(kArchiveClassName),
                                                           &VQEditParameters::initWithCoder);
}
