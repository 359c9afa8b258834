/*
 * Checks the edit parameters of a recording: their defaults, that they survive a keyed archive
 * round trip, how keys absent from an archive are read, and how two sets compare. Archived values
 * go through roundTrip, which registers the class, encodes the root with KeyedArchiver, decodes it
 * with KeyedUnarchiver and records a failure on any error or reported problem. PartialRecord
 * writes a record under the edit parameters' class name holding only the keys a test chooses, so
 * decoding of incomplete archives can be checked without a real object.
 */
#include "app/library/VQEditParameters.h"
#include "platform/archive/ArchiveEncoder.h"
#include "platform/archive/KeyedArchiver.h"
#include "platform/archive/KeyedUnarchiver.h"

#include <gtest/gtest.h>

#include <functional>

using platform::archive::ArchiveValue;
using platform::archive::KeyedArchiver;
using platform::archive::KeyedUnarchiver;
using platform::media::MediaTime;

namespace {

// Returns null when either step fails, after the EXPECTs have recorded why, so callers must check
// with ASSERT_NE before using the result.
std::shared_ptr<VQEditParameters> roundTrip(const ArchiveValue& root) {
  // Registration has to come before unarchiving so the decoder can map the stored class name back
  // to VQEditParameters; calling it on every round trip keeps each test independent of run order.
  VQEditParameters::registerArchiveClass();
  auto data = KeyedArchiver::archivedData(root);
  EXPECT_TRUE(data.ok());
  if (!data) return nullptr;
  auto decoded = KeyedUnarchiver::unarchiveObjectWithData(data.value());
  EXPECT_TRUE(decoded.ok());
  if (!decoded) return nullptr;
  // Problems are decoding complaints that still yield a root object, so they are checked on their
  // own and joined into the failure message.
  EXPECT_TRUE(decoded.value().problems.isEmpty()) << decoded.value().problems.join("; ").toStdString();
  return decoded.value().root.toObjectOfClass<VQEditParameters>();
}

// Writes a record under the edit parameters' class name with only some of its keys, as an older or
// partly written archive would hold it.
class PartialRecord : public platform::archive::Archivable {
 public:
  explicit PartialRecord(std::function<void(platform::archive::ArchiveEncoder&)> write)
      : m_write(std::move(write)) {}
  // Returning the real class name makes the unarchiver build a VQEditParameters from whatever keys
  // m_write encoded.
  QString archiveClassName() const override { return QStringLiteral("VQEditParameters"); }
  void encodeWithCoder(platform::archive::ArchiveEncoder& coder) const override { m_write(coder); }

 private:
  std::function<void(platform::archive::ArchiveEncoder&)> m_write;
};

}  // namespace

TEST(VQEditParameters, StartsAsAnUntrimmedEditWithStandardChoices) {
  VQEditParameters p;
  // A zero start is a valid time, unlike the invalid time that an archive without the key decodes
  // to.
  EXPECT_EQ(p.trimmedStartTime(), MediaTime::zero());
  EXPECT_TRUE(p.trimmedStartTime().isValid());
  EXPECT_EQ(p.trimmedEndTime(), MediaTime::zero());
  EXPECT_EQ(p.loopType(), VQLoopType::Normal);
  EXPECT_EQ(p.resizeValue(), VQResizePresetOriginal);
  EXPECT_EQ(p.frameRate(), VQFrameRatePresetStandard);
  EXPECT_TRUE(p.captions().empty());
  // The raw values are part of the archive format.
  EXPECT_EQ(static_cast<qint64>(VQLoopType::PingPong), 2);
  EXPECT_EQ(VQResizePreset320, 3);
  EXPECT_EQ(VQFrameRatePresetHigh, 1);
  EXPECT_EQ(VQFrameRatePresetLow, 2);
}

TEST(VQEditParameters, ArchiveRoundTripKeepsEveryField) {
  auto p = std::make_shared<VQEditParameters>();
  // 1001/30000 s has no exact decimal value in seconds, so reading timescale 30000 back shows the
  // time is archived as its value and timescale.
  p->setTrimmedStartTime(MediaTime(1001, 30000));
  p->setTrimmedEndTime(MediaTime(2010, 600));
  p->setLoopType(VQLoopType::PingPong);
  p->setResizeValue(VQResizePreset480);
  p->setFrameRate(VQFrameRatePresetHD);
  auto decoded = roundTrip(ArchiveValue(p));
  ASSERT_NE(decoded, nullptr);
  EXPECT_TRUE(decoded->isEqualToEditParameters(p.get()));
  EXPECT_EQ(decoded->trimmedStartTime().timescale(), 30000);  // stored exactly, not as seconds
  EXPECT_EQ(decoded->trimmedEndTime().value(), 2010);
  EXPECT_EQ(static_cast<qint64>(decoded->loopType()), 2);
  EXPECT_TRUE(decoded->captions().empty());
}

// Only loopType and resizeValue are written: 2 reads as PingPong and 1 as the 640 preset, while
// the absent frameRate reads as 0, the Standard preset, and the absent times read as invalid.
TEST(VQEditParameters, MissingKeysReadAsZero) {
  auto partial = std::make_shared<PartialRecord>([](platform::archive::ArchiveEncoder& coder) {
    coder.encodeInt32(QStringLiteral("loopType"), 2);
    coder.encodeInt32(QStringLiteral("resizeValue"), 1);
  });
  auto decoded = roundTrip(ArchiveValue(partial));
  ASSERT_NE(decoded, nullptr);
  EXPECT_EQ(decoded->loopType(), VQLoopType::PingPong);
  EXPECT_EQ(decoded->resizeValue(), VQResizePreset640);
  EXPECT_EQ(decoded->frameRate(), VQFrameRatePresetStandard);
  EXPECT_FALSE(decoded->trimmedStartTime().isValid());  // a missing time is an invalid time
  EXPECT_TRUE(decoded->captions().empty());
}

TEST(VQEditParameters, EqualityComparesEachFieldAndInstantsAcrossTimescales) {
  auto base = [] {
    auto p = std::make_shared<VQEditParameters>();
    p->setTrimmedStartTime(MediaTime(1, 600));
    p->setTrimmedEndTime(MediaTime(5, 1));
    p->setLoopType(VQLoopType::Reverse);
    p->setResizeValue(VQResizePreset320);
    p->setFrameRate(VQFrameRatePresetLow);
    return p;
  };
  // Every case starts from the same base and changes one thing, and equality is checked in both
  // directions so the comparison must also be symmetric.
  struct Case {
    const char* name;
    std::function<void(VQEditParameters&)> change;
    bool equal;
  };
  // 1/600 s equals 30/18000 s and 5 s equals 3000/600 s, so those cases must compare equal
  // although value and timescale differ.
  const Case cases[] = {
      {"same values", [](VQEditParameters&) {}, true},
      {"same start instant, other timescale",
       [](VQEditParameters& p) { p.setTrimmedStartTime(MediaTime(30, 18000)); }, true},
      {"same end instant, other timescale",
       [](VQEditParameters& p) { p.setTrimmedEndTime(MediaTime(3000, 600)); }, true},
      {"start", [](VQEditParameters& p) { p.setTrimmedStartTime(MediaTime(2, 600)); }, false},
      {"end", [](VQEditParameters& p) { p.setTrimmedEndTime(MediaTime::invalid()); }, false},
      {"loop type", [](VQEditParameters& p) { p.setLoopType(VQLoopType::Normal); }, false},
      {"resize", [](VQEditParameters& p) { p.setResizeValue(VQResizePreset640); }, false},
      {"frame rate only", [](VQEditParameters& p) { p.setFrameRate(VQFrameRatePresetHigh); }, false},
  };
  const auto reference = base();
  for (const Case& c : cases) {
    auto other = base();
    c.change(*other);
    EXPECT_EQ(reference->isEqualToEditParameters(other.get()), c.equal) << c.name;
    EXPECT_EQ(other->isEqualToEditParameters(reference.get()), c.equal) << c.name;
  }
  // Null compares unequal, and an object is equal to itself.
  EXPECT_FALSE(reference->isEqualToEditParameters(nullptr));
  EXPECT_TRUE(reference->isEqualToEditParameters(reference.get()));
}
