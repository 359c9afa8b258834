#include "captions/model/VQTimedCaptionAnimation.h"

#include "captions/model/VQTimedCaptionDropAnimation.h"
#include "captions/model/VQTimedCaptionFadeAnimation.h"
#include "captions/model/VQTimedCaptionMoveAnimation.h"
#include "captions/model/VQTimedCaptionNoAnimation.h"
#include "captions/model/VQTimedCaptionScaleAnimation.h"
#include "platform/archive/ArchiveDecoder.h"
#include "platform/archive/ArchiveEncoder.h"
#include "platform/archive/ClassRegistry.h"
#include "platform/layers/Animation.h"
#include "platform/layers/MediaTiming.h"

namespace {

bool isKnownType(qint64 type) { return type >= CaptionAnimationTypeNone && type <= CaptionAnimationTypeDrop; }

}  // namespace

VQTimedCaptionAnimation::VQTimedCaptionAnimation() : m_beginTime(platform::layers::kBeginTimeAtZero) {}

VQTimedCaptionAnimation::VQTimedCaptionAnimation(double duration, CaptionAnimationType type)
    : m_duration(duration), m_beginTime(platform::layers::kBeginTimeAtZero), m_type(type) {}

std::shared_ptr<VQTimedCaptionAnimation> VQTimedCaptionAnimation::makeAnimationWithType(qint64 type) {
  switch (type) {
    case CaptionAnimationTypeFade:
      return std::make_shared<VQTimedCaptionFadeAnimation>();
    case CaptionAnimationTypeScale:
      return std::make_shared<VQTimedCaptionScaleAnimation>();
    case CaptionAnimationTypeMove:
      return std::make_shared<VQTimedCaptionMoveAnimation>();
    case CaptionAnimationTypeDrop:
      return std::make_shared<VQTimedCaptionDropAnimation>();
    default:
      return std::make_shared<VQTimedCaptionNoAnimation>();
  }
}

std::shared_ptr<platform::layers::Animation> VQTimedCaptionAnimation::getInAnimation() const {
  return std::make_shared<platform::layers::Animation>();
}

std::shared_ptr<platform::layers::Animation> VQTimedCaptionAnimation::getOutAnimation() const {
  return std::make_shared<platform::layers::Animation>();
}

bool VQTimedCaptionAnimation::isEqualToAnimation(const VQTimedCaptionAnimation* other) const {
  return other && m_duration == other->m_duration && m_beginTime == other->m_beginTime &&
         m_type == other->m_type;
}

QStringList VQTimedCaptionAnimation::archiveClassChain() const {
  QStringList chain{archiveClassName()};
  if (chain.first() != QLatin1String(kArchiveClassName)) chain << QString::fromLatin1(kArchiveClassName);
  chain << QStringLiteral("NSObject");
  return chain;
}

void VQTimedCaptionAnimation::encodeWithCoder(platform::archive::ArchiveEncoder& coder) const {
  coder.encodeDouble(QStringLiteral("duration"), m_duration);
  coder.encodeDouble(QStringLiteral("beginTime"), m_beginTime);
  coder.encodeInteger(QStringLiteral("type"), m_type);
}

std::shared_ptr<platform::archive::Archivable> VQTimedCaptionAnimation::decode(
    platform::archive::ArchiveDecoder& coder, std::shared_ptr<VQTimedCaptionAnimation> object) {
  const double duration = coder.decodeDouble(QStringLiteral("duration"));
  const double beginTime = coder.decodeDouble(QStringLiteral("beginTime"));
  const qint64 storedType = coder.decodeInteger(QStringLiteral("type"));
  if (!object) {
    // A record of the base class (never written by the program): the kind its type names.
    object = makeAnimationWithType(storedType);
  }
  object->m_duration = duration;
  object->m_beginTime = beginTime;
  // The class decides how the caption moves. A stored kind that names another of the five kinds (a
  // damaged record) is set back to the class's own, so a None type always means a plain cut; a
  // value outside the five kinds is kept as it was stored.
  if (!isKnownType(storedType)) object->m_type = storedType;
  return object;
}

void VQTimedCaptionAnimation::registerArchiveClasses() {
  auto& registry = platform::archive::ClassRegistry::shared();
  registry.registerClass(QString::fromLatin1(kArchiveClassName),
                         [](platform::archive::ArchiveDecoder& coder) { return decode(coder, nullptr); });
  registry.registerClass(QString::fromLatin1(VQTimedCaptionNoAnimation::kArchiveClassName),
                         &VQTimedCaptionNoAnimation::initWithCoder);
  registry.registerClass(QString::fromLatin1(VQTimedCaptionFadeAnimation::kArchiveClassName),
                         &VQTimedCaptionFadeAnimation::initWithCoder);
  registry.registerClass(QString::fromLatin1(VQTimedCaptionScaleAnimation::kArchiveClassName),
                         &VQTimedCaptionScaleAnimation::initWithCoder);
  registry.registerClass(QString::fromLatin1(VQTimedCaptionMoveAnimation::kArchiveClassName),
                         &VQTimedCaptionMoveAnimation::initWithCoder);
  registry.registerClass(QString::fromLatin1(VQTimedCaptionDropAnimation::kArchiveClassName),
                         &VQTimedCaptionDropAnimation::initWithCoder);
}
