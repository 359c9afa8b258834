/*
 * Unit tests pin down how a timed caption behaves as a value and as an archived record: its
 * defaults, how the font point size follows the movie height and the size class, the text
 * attributes chosen by font name, equality, and how over-long text is cut. The archive tests write
 * objects with KeyedArchiver and read them back with KeyedUnarchiver after the helpers register
 * the caption and edit-parameter classes, so each round trip goes through encodeWithCoder and the
 * registered decoders. HandMadeRecord lets a test write any set of keys under any class name, and
 * that is how damaged and over-long records are made. The animation tests check the factory's
 * defaults for each kind and the layer animations each kind builds.
 */
#include "app/library/VQEditParameters.h"
#include "captions/model/VQTimedCaption.h"
#include "captions/model/VQTimedCaptionDropAnimation.h"
#include "captions/model/VQTimedCaptionFadeAnimation.h"
#include "captions/model/VQTimedCaptionMoveAnimation.h"
#include "captions/model/VQTimedCaptionNoAnimation.h"
#include "captions/model/VQTimedCaptionScaleAnimation.h"
#include "platform/archive/ArchiveEncoder.h"
#include "platform/archive/KeyedArchiver.h"
#include "platform/archive/KeyedUnarchiver.h"
#include "platform/layers/AnimationGroup.h"
#include "platform/layers/BasicAnimation.h"
#include "platform/layers/MediaTiming.h"
#include "platform/media/core/MediaTimeArchiving.h"

#include <gtest/gtest.h>

#include <functional>

using platform::archive::ArchiveArray;
using platform::archive::ArchiveValue;
using platform::archive::KeyedArchiver;
using platform::archive::KeyedUnarchiver;
using platform::layers::AnimationGroup;
using platform::layers::BasicAnimation;
using platform::layers::FillMode;
using platform::layers::kBeginTimeAtZero;
using platform::layers::TimingFunction;
using platform::media::MediaTime;

namespace {

// Builds every test time at a time scale of 600, the same scale the caption support helpers use.
MediaTime seconds(double s) { return MediaTime::fromSeconds(s, 600); }

// Fails the current test if encoding fails, and returns an empty array in that case, so the caller
// goes on and fails at decoding instead of reading a missing value.
QByteArray archived(const ArchiveValue& root) {
  auto data = KeyedArchiver::archivedData(root);
  EXPECT_TRUE(data.ok());
  return data ? data.value() : QByteArray();
}

// Registers the edit-parameter and caption classes before each decode, so no test depends on
// another test having done it first. A failed decode fails the test and returns a default
// DecodedArchive.
platform::archive::DecodedArchive unarchived(const QByteArray& data) {
  VQEditParameters::registerArchiveClass();
  VQTimedCaption::registerArchiveClasses();
  auto decoded = KeyedUnarchiver::unarchiveObjectWithData(data);
  EXPECT_TRUE(decoded.ok());
  return decoded ? decoded.value() : platform::archive::DecodedArchive{};
}

// Every stored field differs from the defaults checked in the first test: a move animation, the
// italic font, a half-transparent colour, the XS size and an off-centre position. Equality and
// round-trip tests therefore notice any field that is dropped.
std::shared_ptr<VQTimedCaption> fullCaption() {
  auto caption = std::make_shared<VQTimedCaption>(QSizeF(640, 360), seconds(10), QStringLiteral("Hi there"),
                                                  seconds(1), seconds(2.5));
  caption->setAnimation(std::make_shared<VQTimedCaptionMoveAnimation>());
  caption->setFontName(QStringLiteral("OpenSans-BoldItalic"));
  caption->setColor(QColor(200, 40, 10, 128));
  caption->setSize(CaptionSizeXS);
  caption->setCenterPosition(QPointF(320.5, 17.25));
  return caption;
}

// A record stored under the caption's class name with only the keys the test writes.
class HandMadeRecord : public platform::archive::Archivable {
 public:
  // The callback gets the encoder each time the record is encoded and alone decides which keys
  // exist, so any key it skips is absent from the archive.
  HandMadeRecord(QString name, std::function<void(platform::archive::ArchiveEncoder&)> write)
      : m_name(std::move(name)), m_write(std::move(write)) {}
  QString archiveClassName() const override { return m_name; }
  void encodeWithCoder(platform::archive::ArchiveEncoder& coder) const override { m_write(coder); }

 private:
  QString m_name;
  std::function<void(platform::archive::ArchiveEncoder&)> m_write;
};

}  // namespace

// An empty caption is expected to hold a no-animation object rather than a null pointer, the
// NexaBlack name, white and the MD size. The five-field constructor sets the dimensions, text and
// times and leaves the styling at those same defaults.
TEST(VQTimedCaptionTest, DefaultsAndTheFiveFieldConstructor) {
  VQTimedCaption empty;
  EXPECT_EQ(empty.videoDimensions(), QSizeF(0, 0));
  EXPECT_EQ(empty.videoDuration(), MediaTime::zero());
  EXPECT_EQ(empty.text(), QString());
  EXPECT_NE(dynamic_cast<const VQTimedCaptionNoAnimation*>(empty.animation().get()), nullptr);
  EXPECT_EQ(empty.startTime(), MediaTime::zero());
  EXPECT_EQ(empty.endTime(), MediaTime::zero());
  EXPECT_EQ(empty.fontName(), "NexaBlack");
  EXPECT_EQ(empty.color(), QColor(Qt::white));
  EXPECT_EQ(empty.size(), CaptionSizeMD);
  EXPECT_EQ(empty.centerPosition(), QPointF(0, 0));
  EXPECT_FALSE(empty.selected());
  // With zero video dimensions, both the point size and the measured text box are zero.
  EXPECT_EQ(empty.fontPointSize(), 0.0);
  EXPECT_EQ(empty.dimensions(), QSizeF(0, 0));

  VQTimedCaption made(QSizeF(640, 360), seconds(10), QStringLiteral("Hi"), seconds(1), seconds(2));
  EXPECT_EQ(made.videoDimensions(), QSizeF(640, 360));
  EXPECT_EQ(made.text(), "Hi");
  EXPECT_EQ(made.endTime(), seconds(2));
  EXPECT_EQ(made.fontName(), "NexaBlack");
  EXPECT_EQ(made.color(), QColor(Qt::white));
  EXPECT_EQ(made.size(), CaptionSizeMD);
  EXPECT_EQ(made.centerPosition(), QPointF(0, 0));
}

// Against the 360-point height, the expected sizes are fixed fractions: 90 is 0.25, 72 is 0.2,
// 50.4 is 0.14, 36 is 0.1 and 25.2 is 0.07.
TEST(VQTimedCaptionTest, FontScalesWithTheMovieHeightBySizeClass) {
  VQTimedCaption caption(QSizeF(640, 360), seconds(10), QStringLiteral("Hi"), seconds(1), seconds(2));
  const struct {
    qint64 size;
    double points;
  } cases[] = {{CaptionSizeXL, 90.0},
               {CaptionSizeLG, 72.0},
               {CaptionSizeMD, 50.4},
               {CaptionSizeSM, 36.0},
               {CaptionSizeXS, 25.2},
               {7, 50.4},
               {-1, 50.4}};  // outside the classes: MD, never past the table
  for (const auto& c : cases) {
    SCOPED_TRACE(c.size);
    caption.setSize(c.size);
    // Both the stored point size and the QFont built from it must follow the class; the font is
    // checked with a looser tolerance.
    EXPECT_NEAR(caption.fontPointSize(), c.points, 1e-9);
    EXPECT_NEAR(caption.font().pointSizeF(), c.points, 1e-6);
  }
  // Twice the size class draws twice as large.
  caption.setSize(CaptionSizeXL);
  const QSizeF xl = caption.dimensions();
  // Doubling the height from 360 to 720 doubles the point size, so the measured box must double in
  // both width and height. This shows the font follows the height and not the size class alone.
  caption.setVideoDimensions(QSizeF(1280, 720));
  EXPECT_NEAR(caption.dimensions().width(), 2 * xl.width(), 1e-6);
  EXPECT_NEAR(caption.dimensions().height(), 2 * xl.height(), 1e-6);
}

// Both fonts keep the same black outline of width -3, and only the shadow depends on the font
// name. NexaBlack gets a hard shadow offset by 4 points at 30% black; any other name gets a
// centred shadow with a 2-point blur at 50%.
TEST(VQTimedCaptionTest, TextIsOutlinedInBlackWithTheShadowOfItsFont) {
  VQTimedCaption caption(QSizeF(640, 360), seconds(10), QStringLiteral("Hi"), seconds(1), seconds(2));
  caption.setColor(Qt::yellow);
  VQCaptionTextAttributes nexa = caption.stringAttributes();
  EXPECT_EQ(nexa.text.foregroundColor, QColor(Qt::yellow));
  EXPECT_EQ(nexa.text.strokeWidth, -3.0);
  EXPECT_EQ(nexa.text.strokeColor, QColor(Qt::black));
  EXPECT_EQ(nexa.shadow.offset, QPointF(4, 4));  // down and to the right
  EXPECT_EQ(nexa.shadow.blurRadius, 0.0);
  EXPECT_NEAR(nexa.shadow.color.alphaF(), 0.3, 1e-3);
  // Masking off the alpha leaves the RGB part, which must be zero, so the shadow colour is black.
  EXPECT_EQ(nexa.shadow.color.rgb() & 0xffffff, 0u);

  caption.setFontName(QStringLiteral("OpenSans-BoldItalic"));
  VQCaptionTextAttributes open = caption.stringAttributes();
  EXPECT_EQ(open.text.strokeWidth, -3.0);
  EXPECT_EQ(open.shadow.offset, QPointF(0, 0));
  EXPECT_EQ(open.shadow.blurRadius, 2.0);
  EXPECT_NEAR(open.shadow.color.alphaF(), 0.5, 1e-3);
  EXPECT_TRUE(open.text.font.italic());
  // The italic name must resolve to a different family than NexaBlack, so the two names are not
  // drawn in the same font.
  EXPECT_NE(open.text.font.family(), nexa.text.font.family());

  // The exact name only: any other spelling gets the soft shadow.
  caption.setFontName(QStringLiteral("nexablack"));
  EXPECT_EQ(caption.stringAttributes().shadow.blurRadius, 2.0);
}

// An unknown name stays stored for archiving, while drawing uses the family the default font
// resolved to, so the caption still measures a non-zero width.
TEST(VQTimedCaptionTest, AFontThatCannotBeMadeDrawsInTheDefaultCaptionFont) {
  VQTimedCaption caption(QSizeF(640, 360), seconds(10), QStringLiteral("Hi"), seconds(1), seconds(2));
  const QString nexaFamily = caption.font().family();
  caption.setFontName(QStringLiteral("No Such Font"));
  EXPECT_EQ(caption.font().family(), nexaFamily);
  EXPECT_GT(caption.dimensions().width(), 0);
  EXPECT_EQ(caption.fontName(), "No Such Font");  // kept as stored
}

// Selection is set on one side only and is left out of equality. Every other stored field counts,
// down to half a point of centre movement and a ten-thousandth of a point in height.
TEST(VQTimedCaptionTest, EqualityComparesEveryStoredFieldButNotSelection) {
  auto a = fullCaption();
  auto b = fullCaption();
  b->setSelected(true);
  EXPECT_TRUE(a->isEqualToCaption(b.get()));

  // The same instant in other time scales.
  a->setStartTime(MediaTime(1, 2));
  b->setStartTime(MediaTime(2, 4));
  EXPECT_TRUE(a->isEqualToCaption(b.get()));

  // Different classes with the same fields are equal animations.
  auto fadeLike = std::make_shared<VQTimedCaptionFadeAnimation>();
  EXPECT_TRUE(fadeLike->isEqualToAnimation(VQTimedCaptionAnimation::makeAnimationWithType(1).get()));

  // Each entry changes exactly one field of a full caption. Setting the font to NexaBlack counts
  // as a change because the full caption uses the italic font, and a colour one step off in blue
  // must already break equality.
  const std::vector<std::function<void(VQTimedCaption&)>> changes = {
      [](VQTimedCaption& c) { c.setCenterPosition(c.centerPosition() + QPointF(0.5, 0)); },
      [](VQTimedCaption& c) { c.setVideoDimensions(QSizeF(640, 360.0001)); },
      [](VQTimedCaption& c) { c.setVideoDuration(seconds(11)); },
      [](VQTimedCaption& c) { c.setText(QStringLiteral("Hi There")); },
      [](VQTimedCaption& c) { c.setAnimation(std::make_shared<VQTimedCaptionDropAnimation>()); },
      [](VQTimedCaption& c) { c.setEndTime(seconds(2.6)); },
      [](VQTimedCaption& c) { c.setFontName(QStringLiteral("NexaBlack")); },
      [](VQTimedCaption& c) { c.setColor(QColor(200, 40, 11, 128)); },
      [](VQTimedCaption& c) { c.setSize(CaptionSizeSM); },
  };
  // A new full caption is built for every pass and every comparison, so one change never carries
  // into the next case.
  for (std::size_t i = 0; i < changes.size(); ++i) {
    SCOPED_TRACE(i);
    auto changed = fullCaption();
    changes[i](*changed);
    EXPECT_FALSE(fullCaption()->isEqualToCaption(changed.get()));
  }
}

// Archives edit parameters holding a selected, fully styled caption and a default caption with the
// scale animation. It then checks that the archive bytes carry the expected class names and that
// the decoded object equals the original.
TEST(VQTimedCaptionArchiveTest, CaptionsRoundTripInsideEditParametersUnderTheirClassNames) {
  auto parameters = std::make_shared<VQEditParameters>();
  auto first = fullCaption();
  first->setSelected(true);
  auto second = std::make_shared<VQTimedCaption>();
  second->setAnimation(VQTimedCaptionAnimation::makeAnimationWithType(CaptionAnimationTypeScale));
  parameters->setCaptions({first, second});

  VQTimedCaption::registerArchiveClasses();
  const QByteArray data = archived(ArchiveValue(parameters));
  // Searching the raw bytes checks which class names were written, not only that decoding
  // succeeds. The base animation class name is expected alongside the two concrete ones.
  for (const char* name :
       {"_TtC13KORVA_CAPTURE14VQTimedCaption", "_TtC13KORVA_CAPTURE27VQTimedCaptionMoveAnimation",
        "_TtC13KORVA_CAPTURE28VQTimedCaptionScaleAnimation",
        "_TtC13KORVA_CAPTURE23VQTimedCaptionAnimation"}) {
    EXPECT_TRUE(data.contains(name)) << name;
  }

  const auto decoded = unarchived(data);
  EXPECT_TRUE(decoded.problems.isEmpty()) << decoded.problems.join("; ").toStdString();
  const auto back = decoded.root.toObjectOfClass<VQEditParameters>();
  ASSERT_NE(back, nullptr);
  EXPECT_TRUE(back->isEqualToEditParameters(parameters.get()));
  const VQCaptionList captions = back->captions();
  ASSERT_EQ(captions.size(), 2u);
  // Selection is expected to be false after decoding even though it was set before archiving,
  // while the colour comes back with its alpha.
  EXPECT_FALSE(captions[0]->selected());
  EXPECT_EQ(captions[0]->color(), QColor(200, 40, 10, 128));
  EXPECT_NE(dynamic_cast<const VQTimedCaptionMoveAnimation*>(captions[0]->animation().get()), nullptr);
  EXPECT_NE(dynamic_cast<const VQTimedCaptionScaleAnimation*>(captions[1]->animation().get()), nullptr);
}

// Types 0 to 4 are the five kinds the factory table below maps to their own classes. Each must
// come back as the same concrete class with equal fields.
TEST(VQTimedCaptionArchiveTest, AnimationsRoundTripExactlyAsTheirOwnClass) {
  VQTimedCaption::registerArchiveClasses();
  for (qint64 type = 0; type <= 4; ++type) {
    SCOPED_TRACE(type);
    const auto animation = VQTimedCaptionAnimation::makeAnimationWithType(type);
    const auto back =
        unarchived(archived(ArchiveValue(animation))).root.toObjectOfClass<VQTimedCaptionAnimation>();
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->archiveClassName(), animation->archiveClassName());
    EXPECT_TRUE(back->isEqualToAnimation(animation.get()));
    EXPECT_EQ(back->beginTime(), kBeginTimeAtZero);  // not read back as 0
    // Only the none kind defaults to the 0.0001 duration; the other four default to 0.1.
    EXPECT_EQ(back->duration(), type == 0 ? 0.0001 : 0.1);
  }
}

// Builds an archive by hand with thirteen caption records, eight of them damaged. The decoder is
// expected to report one problem for each damaged record, drop it, and still return the edit
// parameters with the five usable captions in their original order.
TEST(VQTimedCaptionArchiveTest, DamagedRecordsNeverStopTheRestOfTheLibrary) {
  VQTimedCaption::registerArchiveClasses();
  // Writes an animation record under any class name with its own duration and type, so the class
  // and the stored type can disagree.
  auto animation = [](const char* className, double duration, qint64 type) {
    return ArchiveValue(std::make_shared<HandMadeRecord>(QString::fromLatin1(className), [=](auto& coder) {
      coder.encodeDouble(QStringLiteral("duration"), duration);
      coder.encodeDouble(QStringLiteral("beginTime"), kBeginTimeAtZero);
      coder.encodeInteger(QStringLiteral("type"), type);
    }));
  };
  // A caption record with the given object values (null: key left out), size and times (left out when
  // not wanted).
  enum Times { BothTimes, NoStart, NoEnd, NoTimes };
  auto caption = [](ArchiveValue text, ArchiveValue animationValue, ArchiveValue fontName, ArchiveValue color,
                    qint64 size, Times times = BothTimes) {
    return ArchiveValue(std::make_shared<HandMadeRecord>(
        QStringLiteral("_TtC13KORVA_CAPTURE14VQTimedCaption"), [=](auto& coder) {
          // The video dimensions and the size are always written; only the object keys given as
          // null and the omitted times are missing.
          coder.encodeSize(QStringLiteral("videoDimensions"), QSizeF(640, 360));
          if (!text.isNull()) coder.encodeObject(QStringLiteral("text"), text);
          if (!animationValue.isNull()) coder.encodeObject(QStringLiteral("animation"), animationValue);
          // NoEnd writes only the start time, NoStart only the end time, and NoTimes neither.
          if (times == BothTimes || times == NoEnd) {
            coder.encodeMediaTime(QStringLiteral("startTime"),
                                  platform::media::toArchiveMediaTime(MediaTime::fromSeconds(1.0, 600)));
          }
          if (times == BothTimes || times == NoStart) {
            coder.encodeMediaTime(QStringLiteral("endTime"),
                                  platform::media::toArchiveMediaTime(MediaTime::fromSeconds(2.0, 600)));
          }
          if (!fontName.isNull()) coder.encodeObject(QStringLiteral("fontName"), fontName);
          if (!color.isNull()) coder.encodeObject(QStringLiteral("color"), color);
          coder.encodeInteger(QStringLiteral("size"), size);
        }));
  };
  // The colour is written in the archive's own colour type; the damaged cases put a plain string
  // there instead.
  const ArchiveValue white(platform::archive::ArchiveColor{1, 1, 1, 1});
  const ArchiveValue fade = animation("_TtC13KORVA_CAPTURE27VQTimedCaptionFadeAnimation", 0.1, 1);
  // The records kept, in order, are good, big, move-said-none, odd-type and base. The other eight
  // are the skipped ones and match the eight problems expected below.
  const ArchiveArray items = {
      caption("good", fade, "NexaBlack", white, 0),
      caption(ArchiveValue(), fade, "NexaBlack", white, 0),       // no text: skipped
      caption("x", fade, ArchiveValue(7), white, 0),              // font name of another type: skipped
      caption("x", ArchiveValue(), "NexaBlack", white, 0),        // no animation: skipped
      caption("x", fade, "NexaBlack", ArchiveValue("white"), 0),  // colour of another type: skipped
      caption("x", ArchiveValue("fade"), "NexaBlack", white, 0),  // animation of another type: skipped
      caption("big", fade, "NexaBlack", white, 99),               // size outside the classes: MD
      caption("move-said-none", animation("_TtC13KORVA_CAPTURE27VQTimedCaptionMoveAnimation", 0.1, 0),
              "Missing Font", white, 4),  // the class decides the kind
      caption("odd-type", animation("_TtC13KORVA_CAPTURE25VQTimedCaptionNoAnimation", 0.0001, 9), "NexaBlack",
              white, 1),  // unknown kind is kept
      caption("base", animation("_TtC13KORVA_CAPTURE23VQTimedCaptionAnimation", 0.2, 1), "NexaBlack", white,
              1),
      caption("x", fade, "NexaBlack", white, 0, NoStart),  // no start time: skipped
      caption("x", fade, "NexaBlack", white, 0, NoEnd),    // no end time: skipped
      caption("x", fade, "NexaBlack", white, 0, NoTimes),  // neither: skipped
  };
  // The captions array is written as mutable. The parameters record is wrapped in a one-element
  // array, so the root read back is an array and not the parameters object.
  auto parameters = std::make_shared<HandMadeRecord>(QStringLiteral("VQEditParameters"), [=](auto& coder) {
    coder.encodeObject(QStringLiteral("captions"),
                       ArchiveValue::array(items, platform::archive::Mutability::Mutable));
  });
  const auto decoded = unarchived(archived(ArchiveValue::array({ArchiveValue(parameters)})));
  EXPECT_EQ(decoded.problems.size(), 8) << decoded.problems.join("\n").toStdString();
  ASSERT_EQ(decoded.root.toArray().size(), 1u);
  const auto back = decoded.root.toArray().front().toObjectOfClass<VQEditParameters>();
  ASSERT_NE(back, nullptr);
  const VQCaptionList captions = back->captions();
  ASSERT_EQ(captions.size(), 5u);
  EXPECT_EQ(captions[0]->text(), "good");
  for (const auto& kept : captions) {
    EXPECT_EQ(kept->startTime().seconds(), 1.0);
    EXPECT_EQ(kept->endTime().seconds(), 2.0);
  }
  // captions[1] is the record with size 99, which is read as MD.
  EXPECT_EQ(captions[1]->size(), CaptionSizeMD);
  // The record under the move class with stored type 0 decodes as a move animation whose type is
  // move. Its missing font still measures a drawable width.
  EXPECT_NE(dynamic_cast<const VQTimedCaptionMoveAnimation*>(captions[2]->animation().get()), nullptr);
  EXPECT_EQ(captions[2]->animation()->type(), CaptionAnimationTypeMove);
  EXPECT_GT(captions[2]->dimensions().width(), 0);  // drawable in the default caption font
  // The no-animation record keeps its stored type 9 rather than being reset to 0.
  EXPECT_EQ(captions[3]->animation()->type(), 9);
  // The record under the base animation class with type 1 decodes as a fade that keeps its stored
  // 0.2 duration instead of the fade default of 0.1.
  EXPECT_NE(dynamic_cast<const VQTimedCaptionFadeAnimation*>(captions[4]->animation().get()), nullptr);
  EXPECT_EQ(captions[4]->animation()->duration(), 0.2);
}

// Each case goes through three paths: the constructor, setText, and decoding a record whose text
// key holds the whole uncut string. All three are expected to apply the same cut.
TEST(VQTimedCaptionTest, TextIsCutToTheLongestACaptionKeepsOnACharacterBoundary) {
  VQTimedCaption::registerArchiveClasses();
  // As a surrogate pair, 600 faces make 1200 code units, so the limit can fall between the two
  // halves of a pair.
  const QString face = QString::fromUtf8("\xF0\x9F\x98\x80");  // one character, two code units
  const QString accented = QString::fromUtf8("e\xCC\x81");     // e and a combining acute accent
  const qsizetype limit = VQTimedCaption::kMaximumTextLength;
  struct Case {
    const char* name;
    QString text;
    QString kept;
  };
  // Each accented e is one character in two code units, so 501 of them after the x make 1003
  // units, and the cut keeps 499 whole ones rather than leave a bare e. With 'a' in front of the
  // faces, the pair that would reach the limit is dropped whole, leaving limit/2 - 1 faces. Faces
  // joined by zero-width joiners form one character, so that case is cut between code points and
  // keeps the trailing joiner without half of the next face. In the last case the accented cluster
  // is not the first character, so it is dropped whole and only "ab" stays.
  const Case cases[] = {
      {"short", "Hi there", "Hi there"},
      {"exactly the limit", QString(limit, 'a'), QString(limit, 'a')},
      {"a pasted 100,000 characters", QString(100000, 'b'), QString(limit, 'b')},
      {"ten megabytes", QString(10'000'000, 'c'), QString(limit, 'c')},
      {"pairs ending on the limit", face.repeated(600), face.repeated(limit / 2)},
      {"a pair across the limit", "a" + face.repeated(600), "a" + face.repeated(limit / 2 - 1)},
      {"an accent across the limit", "x" + accented.repeated(501), "x" + accented.repeated(499)},
      // One character longer than the limit is cut between its code points, not to nothing.
      {"a letter under 1,500 accents", "e" + QString(1500, QChar(0x0301)),
       "e" + QString(limit - 1, QChar(0x0301))},
      {"a joined emoji sequence whose pair straddles the limit", face + (QChar(0x200D) + face).repeated(400),
       face + (QChar(0x200D) + face).repeated(332) + QChar(0x200D)},
      {"after a first character that fits", "ab" + accented + QString(1500, QChar(0x0301)), "ab"},
  };
  // Compared as a whole and by length, so a failure prints the lengths rather than the texts.
  const auto same = [](const QString& text, const QString& expected) {
    EXPECT_EQ(text.size(), expected.size());
    EXPECT_TRUE(text == expected);
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    VQTimedCaption made(QSizeF(640, 360), seconds(10), c.text, seconds(1), seconds(2));
    same(made.text(), c.kept);
    VQTimedCaption typed;
    typed.setText(c.text);
    same(typed.text(), c.kept);

    // Read from an archive that holds the whole text.
    auto record = std::make_shared<HandMadeRecord>(QString::fromLatin1(VQTimedCaption::kArchiveClassName),
                                                   [&](platform::archive::ArchiveEncoder& coder) {
                                                     fullCaption()->encodeWithCoder(coder);
                                                     coder.encodeString(QStringLiteral("text"), c.text);
                                                   });
    const auto decoded = unarchived(archived(ArchiveValue(record)));
    const auto read = decoded.root.toObjectOfClass<VQTimedCaption>();
    ASSERT_NE(read, nullptr);
    same(read->text(), c.kept);
  }
}

// Types outside 1 to 4, including 5 and -1, are expected to fall back to the none class with type
// 0 and the 0.0001 duration. Every kind begins at kBeginTimeAtZero.
TEST(VQTimedCaptionAnimationTest, MakeAnimationWithTypeGivesTheKindsDefaults) {
  const struct {
    qint64 type;
    const char* className;
    double duration;
    qint64 storedType;
  } cases[] = {
      {0, VQTimedCaptionNoAnimation::kArchiveClassName, 0.0001, 0},
      {5, VQTimedCaptionNoAnimation::kArchiveClassName, 0.0001, 0},
      {-1, VQTimedCaptionNoAnimation::kArchiveClassName, 0.0001, 0},
      {1, "_TtC13KORVA_CAPTURE27VQTimedCaptionFadeAnimation", 0.1, 1},
      {2, "_TtC13KORVA_CAPTURE28VQTimedCaptionScaleAnimation", 0.1, 2},
      {3, "_TtC13KORVA_CAPTURE27VQTimedCaptionMoveAnimation", 0.1, 3},
      {4, "_TtC13KORVA_CAPTURE27VQTimedCaptionDropAnimation", 0.1, 4},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.type);
    const auto animation = VQTimedCaptionAnimation::makeAnimationWithType(c.type);
    EXPECT_EQ(animation->archiveClassName(), c.className);
    EXPECT_EQ(animation->duration(), c.duration);
    EXPECT_EQ(animation->type(), c.storedType);
    EXPECT_EQ(animation->beginTime(), kBeginTimeAtZero);
  }
  // Checks the none class's name constant against its literal spelling.
  EXPECT_EQ(VQTimedCaptionNoAnimation().archiveClassName(), "_TtC13KORVA_CAPTURE25VQTimedCaptionNoAnimation");
}

// None and fade build the same opacity animation and differ only in duration. The in animation
// fills backwards and the out animation fills forwards, and neither is removed on completion.
TEST(VQTimedCaptionAnimationTest, BuildersMakeTheLayerAnimationsOfEachKind) {
  auto basic = [](const std::shared_ptr<platform::layers::Animation>& a) {
    return std::dynamic_pointer_cast<BasicAnimation>(a);
  };
  for (qint64 type : {0, 1}) {  // None and Fade: opacity cut or fade
    SCOPED_TRACE(type);
    const auto animation = VQTimedCaptionAnimation::makeAnimationWithType(type);
    auto in = basic(animation->getInAnimation());
    auto out = basic(animation->getOutAnimation());
    ASSERT_TRUE(in && out);
    EXPECT_EQ(in->keyPath(), "opacity");
    EXPECT_EQ(in->fromValue(), 0.0);
    EXPECT_EQ(in->toValue(), 1.0);
    EXPECT_EQ(in->fillMode(), FillMode::Backwards);
    EXPECT_EQ(in->duration(), animation->duration());
    EXPECT_FALSE(in->timingFunction());
    EXPECT_EQ(out->fromValue(), 1.0);
    EXPECT_EQ(out->toValue(), 0.0);
    EXPECT_EQ(out->fillMode(), FillMode::Forwards);
    EXPECT_FALSE(in->isRemovedOnCompletion());
    EXPECT_FALSE(out->isRemovedOnCompletion());
  }

  const auto scale = VQTimedCaptionAnimation::makeAnimationWithType(CaptionAnimationTypeScale);
  auto scaleIn = basic(scale->getInAnimation());
  auto scaleOut = basic(scale->getOutAnimation());
  ASSERT_TRUE(scaleIn && scaleOut);
  EXPECT_EQ(scaleIn->keyPath(), "transform.scale");
  ASSERT_TRUE(scaleIn->timingFunction());
  // Only the first control point is compared with the ease-in curve. The scale out animation
  // shrinks to 0 and has no timing function.
  EXPECT_EQ(scaleIn->timingFunction()->c1x(), TimingFunction(TimingFunction::Name::EaseIn).c1x());
  EXPECT_EQ(scaleOut->toValue(), 0.0);
  EXPECT_FALSE(scaleOut->timingFunction());

  // Move slides along x from +35 to -35 and drop slides along y from -35 to +35. Each slide lasts
  // 0.2 s, while the group and its fade last 0.1 s.
  const struct {
    qint64 type;
    const char* keyPath;
    double from, to;
  } slides[] = {{CaptionAnimationTypeMove, "transform.translation.x", 35, -35},
                {CaptionAnimationTypeDrop, "transform.translation.y", -35, 35}};  // y points down here
  for (const auto& s : slides) {
    SCOPED_TRACE(s.keyPath);
    const auto animation = VQTimedCaptionAnimation::makeAnimationWithType(s.type);
    auto group = std::dynamic_pointer_cast<AnimationGroup>(animation->getInAnimation());
    ASSERT_TRUE(group);
    EXPECT_EQ(group->duration(), 0.1);
    EXPECT_EQ(group->fillMode(), FillMode::Backwards);
    ASSERT_EQ(group->animations().size(), 2u);
    auto fade = basic(group->animations()[0]);
    auto slide = basic(group->animations()[1]);
    ASSERT_TRUE(fade && slide);
    EXPECT_EQ(fade->keyPath(), "opacity");
    EXPECT_EQ(fade->duration(), 0.1);
    EXPECT_EQ(slide->keyPath(), s.keyPath);
    EXPECT_EQ(slide->duration(), 0.2);
    EXPECT_EQ(slide->fromValue(), s.from);
    EXPECT_EQ(slide->toValue(), s.to);
    EXPECT_EQ(basic(animation->getOutAnimation())->keyPath(), "opacity");  // out is a plain fade
  }
}
