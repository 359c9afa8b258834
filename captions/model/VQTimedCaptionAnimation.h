#pragma once

// How a caption comes in and goes out: a kind, a duration and a begin time. Each kind is a subclass
// that builds the two layer animations the caption layer plays at the caption's start (in) and end
// (out). Stored with its caption in the library archive under the class names below.
//
// An animation object never changes after it is made (choosing another kind replaces the object), so
// it may be read from any thread.

#include "captions/model/CaptionAnimationType.h"
#include "platform/archive/Archivable.h"

#include <QString>
#include <QStringList>

#include <memory>

namespace platform::archive {
class ArchiveDecoder;
}
namespace platform::layers {
class Animation;
}

class VQTimedCaptionAnimation : public platform::archive::Archivable {
 public:
  static constexpr const char* kArchiveClassName = "_TtC13KORVA_CAPTURE23VQTimedCaptionAnimation";

  // Duration 0, begin time at the first instant of the timeline, type None. The program only ever
  // makes the subclasses.
  VQTimedCaptionAnimation();
  ~VQTimedCaptionAnimation() override = default;

  // A new object of the kind: 1 Fade, 2 Scale, 3 Move, 4 Drop, anything else None.
  static std::shared_ptr<VQTimedCaptionAnimation> makeAnimationWithType(qint64 type);

  double duration() const { return m_duration; }
  double beginTime() const { return m_beginTime; }
  // A stored type outside 0 to 4 keeps its value.
  qint64 type() const { return m_type; }

  // New layer animations with this object's duration and begin time (never removed on completion).
  // The base class's change nothing.
  virtual std::shared_ptr<platform::layers::Animation> getInAnimation() const;
  virtual std::shared_ptr<platform::layers::Animation> getOutAnimation() const;

  // Equal durations, begin times and types (exact); the classes are not compared.
  bool isEqualToAnimation(const VQTimedCaptionAnimation* other) const;

  QString archiveClassName() const override { return QString::fromLatin1(kArchiveClassName); }
  QStringList archiveClassChain() const override;
  void encodeWithCoder(platform::archive::ArchiveEncoder& coder) const override;
  // Makes the six classes readable from archives (idempotent).
  static void registerArchiveClasses();

 protected:
  VQTimedCaptionAnimation(double duration, CaptionAnimationType type);

  // Shared by every class: the stored duration, begin time and type replace the class's defaults.
  static std::shared_ptr<platform::archive::Archivable> decode(
      platform::archive::ArchiveDecoder& coder, std::shared_ptr<VQTimedCaptionAnimation> object);

 private:
  double m_duration = 0.0;
  double m_beginTime;
  qint64 m_type = CaptionAnimationTypeNone;
};
