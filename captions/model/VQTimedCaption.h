#pragma once

// One caption of a recording: a line of text shown over the picture from a start to an end time of the
// recording's movie, at a centre position in the movie's pixels, in a named font at one of five size
// classes, in one colour, with an entry and exit animation. It carries the movie's pixel size and
// duration, so it can be drawn without its recording.
//
// Shared, not copied: the editor changes a caption in place on the main thread while the library
// archive may be written from another thread, so the fields are guarded by the object's lock.

#include "captions/model/CaptionSize.h"
#include "captions/model/VQCaptionLayerOptions.h"
#include "captions/model/VQCaptionTextAttributes.h"
#include "captions/model/VQTimedCaptionAnimation.h"
#include "platform/archive/Archivable.h"
#include "platform/media/core/MediaTime.h"

#include <QColor>
#include <QFont>
#include <QPointF>
#include <QSizeF>
#include <QString>

#include <memory>
#include <mutex>

namespace platform::archive {
class ArchiveDecoder;
}
namespace platform::layers {
class Layer;
}

class VQTimedCaption : public platform::archive::Archivable {
 public:
  static constexpr const char* kArchiveClassName = "_TtC13KORVA_CAPTURE14VQTimedCaption";
  static constexpr const char* kDefaultFontName = "NexaBlack";
  // Stroke width in percent of the font size; negative: filled and outlined.
  static constexpr double kStrokeWidth = -3.0;
  // The longest text a caption keeps, in UTF-16 code units: far more than fits on a picture, and short
  // enough that laying it out (an outline per glyph) never holds up the editor or an export. Longer
  // text, typed, pasted or read from an archive, is cut.
  static constexpr qsizetype kMaximumTextLength = 1000;

  // `text` cut to `maximum` code units at the last boundary between characters (not between a letter
  // and its combining marks). Where the first character alone is longer than `maximum`, it is cut
  // between its code points instead, keeping what fits of it; a surrogate pair is never split.
  static QString limitedText(const QString& text, qsizetype maximum = kMaximumTextLength);

  // Zero size, duration, start and end; empty text; a None animation; "NexaBlack", white, MD, centre
  // (0, 0); not selected.
  VQTimedCaption();
  VQTimedCaption(const QSizeF& videoDimensions, const platform::media::MediaTime& videoDuration,
                 const QString& text, const platform::media::MediaTime& startTime,
                 const platform::media::MediaTime& endTime);

  QSizeF videoDimensions() const;
  void setVideoDimensions(const QSizeF& dimensions);
  platform::media::MediaTime videoDuration() const;
  void setVideoDuration(const platform::media::MediaTime& duration);
  QString text() const;
  void setText(const QString& text);
  std::shared_ptr<const VQTimedCaptionAnimation> animation() const;
  void setAnimation(std::shared_ptr<const VQTimedCaptionAnimation> animation);  // null: a None animation
  platform::media::MediaTime startTime() const;
  void setStartTime(const platform::media::MediaTime& time);
  platform::media::MediaTime endTime() const;
  void setEndTime(const platform::media::MediaTime& time);
  QString fontName() const;
  void setFontName(const QString& name);
  QColor color() const;
  void setColor(const QColor& color);
  qint64 size() const;
  void setSize(qint64 size);
  QPointF centerPosition() const;
  void setCenterPosition(const QPointF& center);
  bool selected() const;
  void setSelected(bool selected);

  // The movie's pixel height times the factor of the size class (0 without a movie size).
  double fontPointSize() const;
  // The font named fontName() at fontPointSize(), made anew on each call. A name no font exists for
  // (only a damaged archive holds one) draws in the default caption font, and failing that in the
  // system's font, so the caption stays drawable. At a point size of 0 the font keeps the size it was
  // found at; dimensions() and the layer then draw nothing.
  QFont font() const;
  // Font, colour, black outline (stroke width -3) and the shadow chosen by font: "NexaBlack" casts a
  // hard shadow down and to the right (blur 0, black at 0.3, offset (4, 4)), every other font a soft
  // centred one (blur 2, black at 0.5, no offset).
  VQCaptionTextAttributes stringAttributes() const;
  static VQCaptionShadow shadowForFontName(const QString& fontName);
  // The size of the text drawn with those attributes.
  QSizeF dimensions() const;

  // Equal movie sizes and durations, texts, animations, start and end times, font names, colours,
  // sizes and centres; `selected` is not compared.
  bool isEqualToCaption(const VQTimedCaption* other) const;

  // The caption's overlay layer: a text layer of the caption's size with its "inAnimation" and
  // "outAnimation" timed on the movie's timeline (a None animation that reaches past the trimmed
  // range's start or end does not cut there), inside a dashed selection box when the options ask for
  // it and the caption is selected. Placed at the origin; the captions layer moves it.
  std::shared_ptr<platform::layers::Layer> generateLayerWithOptions(
      const VQCaptionLayerOptions& options) const;

  QString archiveClassName() const override { return QString::fromLatin1(kArchiveClassName); }
  void encodeWithCoder(platform::archive::ArchiveEncoder& coder) const override;
  // A record without its text, font name, animation or colour, or with one of another type, or without a
  // start or end time, makes no caption (null): the list it is in keeps the others.
  static std::shared_ptr<platform::archive::Archivable> initWithCoder(
      platform::archive::ArchiveDecoder& coder);
  // Registers the caption and its animation classes with the archive (idempotent). The edit parameters
  // do it when they register, so the library reads its captions without a start-up step.
  static void registerArchiveClasses();

 private:
  struct Values {
    QSizeF videoDimensions{0.0, 0.0};
    platform::media::MediaTime videoDuration = platform::media::MediaTime::zero();
    QString text;
    std::shared_ptr<const VQTimedCaptionAnimation> animation;
    platform::media::MediaTime startTime = platform::media::MediaTime::zero();
    platform::media::MediaTime endTime = platform::media::MediaTime::zero();
    QString fontName = QString::fromLatin1(kDefaultFontName);
    QColor color = QColor(Qt::white);
    qint64 size = CaptionSizeMD;
    QPointF centerPosition{0.0, 0.0};
    bool selected = false;
  };
  Values snapshot() const;
  static double pointSizeFor(const Values& values);
  static QFont fontFor(const Values& values);
  static VQCaptionTextAttributes attributesFor(const Values& values);

  mutable std::mutex m_mutex;
  Values m_values;
};
