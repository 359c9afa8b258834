#include "captions/model/VQTimedCaption.h"

#include "captions/model/VQEditChanges.h"
#include "captions/model/VQTimedCaptionDropAnimation.h"
#include "captions/model/VQTimedCaptionFadeAnimation.h"
#include "captions/model/VQTimedCaptionMoveAnimation.h"
#include "captions/model/VQTimedCaptionNoAnimation.h"
#include "captions/model/VQTimedCaptionScaleAnimation.h"
#include "platform/archive/ArchiveDecoder.h"
#include "platform/archive/ArchiveEncoder.h"
#include "platform/archive/ClassRegistry.h"
#include "platform/fonts/FontRegistry.h"
#include "platform/media/core/MediaTimeArchiving.h"

#include <QTextBoundaryFinder>

#include <algorithm>
#include <cmath>
#include <mutex>

using platform::archive::ArchiveColor;
using platform::archive::ArchiveValue;
using platform::media::fromArchiveMediaTime;
using platform::media::MediaTime;
using platform::media::toArchiveMediaTime;

namespace {

std::shared_ptr<const VQTimedCaptionAnimation> noAnimation() {
  return std::make_shared<VQTimedCaptionNoAnimation>();
}

bool exactlyEqual(const QSizeF& a, const QSizeF& b) {
  return a.width() == b.width() && a.height() == b.height();
}

bool exactlyEqual(const QPointF& a, const QPointF& b) { return a.x() == b.x() && a.y() == b.y(); }

}  // namespace

VQTimedCaption::VQTimedCaption() { m_values.animation = noAnimation(); }

VQTimedCaption::VQTimedCaption(const QSizeF& videoDimensions, const MediaTime& videoDuration,
                               const QString& text, const MediaTime& startTime, const MediaTime& endTime)
    : VQTimedCaption() {
  m_values.videoDimensions = videoDimensions;
  m_values.videoDuration = videoDuration;
  m_values.text = limitedText(text);
  m_values.startTime = startTime;
  m_values.endTime = endTime;
}

VQTimedCaption::Values VQTimedCaption::snapshot() const {
  std::lock_guard lock(m_mutex);
  return m_values;
}

#define CAPTION_ACCESSORS(Type, getter, setter, field) \
  Type VQTimedCaption::getter() const {                \
    std::lock_guard lock(m_mutex);                     \
    return m_values.field;                             \
  }                                                    \
  void VQTimedCaption::setter(const Type& value) {     \
    {                                                  \
      std::lock_guard lock(m_mutex);                   \
      m_values.field = value;                          \
    }                                                  \
    VQEditChanges::noteChange();                       \
  }

CAPTION_ACCESSORS(QSizeF, videoDimensions, setVideoDimensions, videoDimensions)
CAPTION_ACCESSORS(MediaTime, videoDuration, setVideoDuration, videoDuration)
QString VQTimedCaption::text() const {
  std::lock_guard lock(m_mutex);
  return m_values.text;
}

void VQTimedCaption::setText(const QString& text) {
  QString limited = limitedText(text);
  {
    std::lock_guard lock(m_mutex);
    m_values.text = std::move(limited);
  }
  VQEditChanges::noteChange();
}

QString VQTimedCaption::limitedText(const QString& text, qsizetype maximum) {
  if (text.size() <= maximum) return text;
  if (maximum <= 0) return QString();
  // Whether a character ends at `maximum` depends on what comes before it and on the code point there
  // (two units at most): the rest of a long text is not looked at.
  QTextBoundaryFinder characters(QTextBoundaryFinder::Grapheme, text.constData(),
                                 std::min(text.size(), maximum + 2));
  characters.setPosition(maximum);
  qsizetype end = characters.isAtBoundary() ? maximum : characters.toPreviousBoundary();
  if (end <= 0) {
    // One character longer than the whole room (a letter under hundreds of combining marks, say):
    // cut between its code points rather than lose it, never inside a surrogate pair.
    end = maximum;
    if (text.at(end - 1).isHighSurrogate() && text.at(end).isLowSurrogate()) --end;
  }
  return text.left(end);
}

CAPTION_ACCESSORS(MediaTime, startTime, setStartTime, startTime)
CAPTION_ACCESSORS(MediaTime, endTime, setEndTime, endTime)
CAPTION_ACCESSORS(QString, fontName, setFontName, fontName)
CAPTION_ACCESSORS(QPointF, centerPosition, setCenterPosition, centerPosition)

#undef CAPTION_ACCESSORS

std::shared_ptr<const VQTimedCaptionAnimation> VQTimedCaption::animation() const {
  std::lock_guard lock(m_mutex);
  return m_values.animation;
}

void VQTimedCaption::setAnimation(std::shared_ptr<const VQTimedCaptionAnimation> animation) {
  if (!animation) animation = noAnimation();
  {
    std::lock_guard lock(m_mutex);
    m_values.animation = std::move(animation);
  }
  VQEditChanges::noteChange();
}

QColor VQTimedCaption::color() const {
  std::lock_guard lock(m_mutex);
  return m_values.color;
}

void VQTimedCaption::setColor(const QColor& color) {
  {
    std::lock_guard lock(m_mutex);
    m_values.color = color.toRgb();
  }
  VQEditChanges::noteChange();
}

qint64 VQTimedCaption::size() const {
  std::lock_guard lock(m_mutex);
  return m_values.size;
}

void VQTimedCaption::setSize(qint64 size) {
  {
    std::lock_guard lock(m_mutex);
    m_values.size = size;
  }
  VQEditChanges::noteChange();
}

bool VQTimedCaption::selected() const {
  std::lock_guard lock(m_mutex);
  return m_values.selected;
}

void VQTimedCaption::setSelected(bool selected) {
  std::lock_guard lock(m_mutex);
  m_values.selected = selected;
}

double VQTimedCaption::pointSizeFor(const Values& values) {
  const double points = values.videoDimensions.height() * captionSizeFactor(values.size);
  return std::isfinite(points) && points > 0.0 ? points : 0.0;
}

double VQTimedCaption::fontPointSize() const {
  const Values values = snapshot();
  return pointSizeFor(values);
}

QFont VQTimedCaption::fontFor(const Values& values) {
  std::optional<QFont> found = platform::fonts::fontNamed(values.fontName, 1.0);
  if (!found) found = platform::fonts::fontNamed(QString::fromLatin1(kDefaultFontName), 1.0);
  QFont font = found.value_or(QFont());
  const double points = pointSizeFor(values);
  if (points > 0.0) font.setPointSizeF(points);
  return font;
}

QFont VQTimedCaption::font() const { return fontFor(snapshot()); }

VQCaptionShadow VQTimedCaption::shadowForFontName(const QString& fontName) {
  if (fontName == QLatin1String(kDefaultFontName)) {
    return {QColor::fromRgbF(0, 0, 0, 0.3f), QPointF(4.0, 4.0), 0.0};
  }
  return {QColor::fromRgbF(0, 0, 0, 0.5f), QPointF(0.0, 0.0), 2.0};
}

VQCaptionTextAttributes VQTimedCaption::attributesFor(const Values& values) {
  VQCaptionTextAttributes attributes;
  attributes.text.font = fontFor(values);
  attributes.text.foregroundColor = values.color;
  attributes.text.strokeWidth = kStrokeWidth;
  attributes.text.strokeColor = Qt::black;
  attributes.shadow = shadowForFontName(values.fontName);
  return attributes;
}

VQCaptionTextAttributes VQTimedCaption::stringAttributes() const { return attributesFor(snapshot()); }

QSizeF VQTimedCaption::dimensions() const {
  const Values values = snapshot();
  if (values.text.isEmpty() || pointSizeFor(values) <= 0.0) return QSizeF(0, 0);
  return platform::layers::measureText(values.text, attributesFor(values).text);
}

bool VQTimedCaption::isEqualToCaption(const VQTimedCaption* other) const {
  if (!other) return false;
  if (other == this) return true;
  const Values a = snapshot();
  const Values b = other->snapshot();
  return exactlyEqual(a.videoDimensions, b.videoDimensions) && a.videoDuration == b.videoDuration &&
         a.text == b.text && a.animation->isEqualToAnimation(b.animation.get()) &&
         a.startTime == b.startTime && a.endTime == b.endTime && a.fontName == b.fontName &&
         a.color == b.color && a.size == b.size && exactlyEqual(a.centerPosition, b.centerPosition);
}

void VQTimedCaption::encodeWithCoder(platform::archive::ArchiveEncoder& coder) const {
  const Values v = snapshot();
  coder.encodeSize(QStringLiteral("videoDimensions"), v.videoDimensions);
  coder.encodeMediaTime(QStringLiteral("videoDuration"), toArchiveMediaTime(v.videoDuration));
  coder.encodeString(QStringLiteral("text"), v.text);
  // The encoder only reads the animation.
  coder.encodeObject(QStringLiteral("animation"),
                     ArchiveValue(std::const_pointer_cast<VQTimedCaptionAnimation>(v.animation)));
  coder.encodeMediaTime(QStringLiteral("startTime"), toArchiveMediaTime(v.startTime));
  coder.encodeMediaTime(QStringLiteral("endTime"), toArchiveMediaTime(v.endTime));
  coder.encodeString(QStringLiteral("fontName"), v.fontName);
  coder.encodeColor(QStringLiteral("color"),
                    ArchiveColor{v.color.redF(), v.color.greenF(), v.color.blueF(), v.color.alphaF()});
  coder.encodeInteger(QStringLiteral("size"), v.size);
  coder.encodePoint(QStringLiteral("centerPosition"), v.centerPosition);
}

std::shared_ptr<platform::archive::Archivable> VQTimedCaption::initWithCoder(
    platform::archive::ArchiveDecoder& coder) {
  auto caption = std::make_shared<VQTimedCaption>();
  Values& v = caption->m_values;  // not shared with anyone yet
  auto missing = [&coder](const char* key, const char* kind) {
    coder.failWithReason(
        QStringLiteral("caption record: \"%1\" is not %2").arg(QLatin1String(key), QLatin1String(kind)));
    return nullptr;
  };

  v.videoDimensions = coder.decodeSize(QStringLiteral("videoDimensions"));
  v.videoDuration = fromArchiveMediaTime(coder.decodeMediaTime(QStringLiteral("videoDuration")));
  // One cut text for all the captions that share a stored one.
  const ArchiveValue text = coder.decodeDerived(QStringLiteral("text"), [](const ArchiveValue& stored) {
    return stored.isString() ? ArchiveValue(limitedText(stored.toString())) : stored;
  });
  if (!text.isString()) return missing("text", "a string");
  v.text = text.toString();
  const auto animation =
      coder.decodeObject(QStringLiteral("animation")).toObjectOfClass<VQTimedCaptionAnimation>();
  if (!animation) return missing("animation", "a caption animation");
  v.animation = animation;
  // A caption without a place on the timeline cannot be shown or timed: read like a missing object.
  v.startTime = fromArchiveMediaTime(coder.decodeMediaTime(QStringLiteral("startTime")));
  if (!v.startTime.isNumeric()) return missing("startTime", "a time");
  v.endTime = fromArchiveMediaTime(coder.decodeMediaTime(QStringLiteral("endTime")));
  if (!v.endTime.isNumeric()) return missing("endTime", "a time");
  const ArchiveValue fontName = coder.decodeObject(QStringLiteral("fontName"));
  if (!fontName.isString()) return missing("fontName", "a string");
  v.fontName = fontName.toString();
  const ArchiveValue color = coder.decodeObject(QStringLiteral("color"));
  if (color.kind() != ArchiveValue::Kind::Color) return missing("color", "a colour");
  const ArchiveColor c = color.toColor();
  v.color = QColor::fromRgbF(static_cast<float>(c.red), static_cast<float>(c.green),
                             static_cast<float>(c.blue), static_cast<float>(c.alpha))
                .toRgb();
  // Only a damaged archive holds another size; it is read as the default class.
  const qint64 size = coder.decodeInteger(QStringLiteral("size"));
  v.size = isValidCaptionSize(size) ? size : CaptionSizeMD;
  v.centerPosition = coder.decodePoint(QStringLiteral("centerPosition"));
  if (coder.hasFailed()) return nullptr;
  return caption;
}

void VQTimedCaption::registerArchiveClasses() {
  static std::once_flag once;
  std::call_once(once, [] {
    VQTimedCaptionAnimation::registerArchiveClasses();
    platform::archive::ClassRegistry::shared().registerClass(QString::fromLatin1(kArchiveClassName),
                                                             &VQTimedCaption::initWithCoder);
  });
}
