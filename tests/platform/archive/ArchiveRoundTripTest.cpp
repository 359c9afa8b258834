#include "tests/platform/archive/ArchiveTestClasses.h"

#include "platform/archive/KeyedArchiver.h"
#include "platform/archive/KeyedUnarchiver.h"

#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include <sys/stat.h>
#include <cmath>
#include <limits>

using namespace platform::archive;
using korva::test::Part;
using korva::test::Sample;
using korva::test::SpecialPart;

namespace {

DecodedArchive roundTrip(const ArchiveValue& root) {
  auto data = KeyedArchiver::archivedData(root);
  EXPECT_TRUE(data.ok());
  auto decoded = KeyedUnarchiver::unarchiveObjectWithData(data.value(), korva::test::testRegistry());
  EXPECT_TRUE(decoded.ok()) << decoded.error().message.toStdString();
  return decoded.ok() ? decoded.value() : DecodedArchive{};
}

std::shared_ptr<Sample> fullSample() {
  auto sample = std::make_shared<Sample>();
  sample->flag = true;
  sample->small = -2147483647 - 1;
  sample->large = -(qint64(1) << 62) - 7;
  sample->real = 0.1;
  sample->text = QStringLiteral("Grüße \"$null\" {1, 2}");
  sample->bytes = QByteArray("\0\1\2\xff", 4);
  sample->url = QUrl::fromLocalFile(QStringLiteral("/tmp/a folder/clip #1.mp4"));
  sample->color = {0.1, 2.0 / 3.0, 1.0, 0.25};
  sample->size = {1366.5, 768};
  sample->point = {-0.5, 1e-300};
  sample->rect = {1, -2, 3.25, 4e10};
  sample->time = {1001, 30000, ArchiveMediaTime::kFlagValid | ArchiveMediaTime::kFlagHasBeenRounded, -3};
  return sample;
}

}  // namespace

TEST(ArchiveRoundTrip, EveryCodingOfARecordReadsBackExactly) {
  auto sample = fullSample();
  auto child = std::make_shared<Sample>();
  child->text = QStringLiteral("child");
  child->real = std::numeric_limits<double>::quiet_NaN();
  child->time = {0, 0, ArchiveMediaTime::kFlagValid | ArchiveMediaTime::kFlagPositiveInfinity, 0};
  sample->child = child;
  sample->children = {fullSample(), child};

  const DecodedArchive decoded = roundTrip(sample);
  EXPECT_TRUE(decoded.problems.isEmpty()) << decoded.problems.join('\n').toStdString();
  auto back = decoded.root.toObjectOfClass<Sample>();
  ASSERT_TRUE(back);
  EXPECT_TRUE(back->sameValues(*sample));
  ASSERT_TRUE(back->child);
  EXPECT_TRUE(back->child->sameValues(*child));
  ASSERT_EQ(back->children.size(), 2u);
  EXPECT_TRUE(back->children[0]->sameValues(*sample->children[0]));
  // One object reached twice is stored once and comes back as one object.
  EXPECT_EQ(back->children[1], back->child);
}

TEST(ArchiveRoundTrip, MissingKeysReadAsEmptyValues) {
  // A record written with no keys at all reads every coding as its empty value, without problems.
  class Bare : public Archivable {
   public:
    QString archiveClassName() const override { return Sample::kClassName; }
    void encodeWithCoder(ArchiveEncoder&) const override {}
  };
  const DecodedArchive decoded = roundTrip(std::make_shared<Bare>());
  EXPECT_TRUE(decoded.problems.isEmpty());
  auto back = decoded.root.toObjectOfClass<Sample>();
  ASSERT_TRUE(back);
  EXPECT_TRUE(back->sameValues(Sample{}));
  EXPECT_EQ(back->time, ArchiveMediaTime{});  // all zero: an invalid time
  EXPECT_FALSE(back->child);
  EXPECT_TRUE(back->children.empty());
}

TEST(ArchiveRoundTrip, ValueObjectsReadBackAsTheyWereWritten) {
  const double inf = std::numeric_limits<double>::infinity();
  const std::vector<std::pair<const char*, ArchiveValue>> cases = {
      {"null", ArchiveValue()},
      {"true", ArchiveValue(true)},
      {"false", ArchiveValue(false)},
      {"zero", ArchiveValue(0)},
      {"negative", ArchiveValue(qint64(-5))},
      {"int64 min", ArchiveValue(std::numeric_limits<qint64>::min())},
      {"int64 max", ArchiveValue(std::numeric_limits<qint64>::max())},
      {"real", ArchiveValue(0.1)},
      {"negative zero", ArchiveValue(-0.0)},
      {"infinity", ArchiveValue(-inf)},
      {"empty string", ArchiveValue(QString(""))},
      {"the null marker as text", ArchiveValue(QStringLiteral("$null"))},
      {"unicode", ArchiveValue(QStringLiteral("日本語 🎞"))},
      {"data", ArchiveValue(QByteArray("\0x\0", 3))},
      {"file URL", ArchiveValue(QUrl::fromLocalFile(QStringLiteral("/home/u/Documents/ABC.mp4")))},
      {"web URL", ArchiveValue(QUrl(QStringLiteral("https://example.com/a?b=c%20d#e")))},
      {"size", ArchiveValue(QSizeF(640, 360))},
      {"point", ArchiveValue(QPointF(0.5, -4))},
      {"rect", ArchiveValue(QRectF(1, 2, 3, 4))},
      {"colour", ArchiveValue(ArchiveColor{1, 1, 1, 1})},
      {"empty array", ArchiveValue::array({})},
      {"mutable array", ArchiveValue::array({1, "two", QSizeF(3, 4)}, Mutability::Mutable)},
      {"nested arrays", ArchiveValue::array({ArchiveValue::array({ArchiveValue::array({})})})},
      {"array with null", ArchiveValue::array({ArchiveValue(), 1})},
      {"dictionary", ArchiveValue::dictionary({{"a", 1}, {"b", ArchiveValue::array({"x"})}})},
      {"mutable dictionary", ArchiveValue::dictionary({{"$key", 2.5}}, Mutability::Mutable)},
  };
  for (const auto& [name, value] : cases) {
    SCOPED_TRACE(name);
    const DecodedArchive decoded = roundTrip(value);
    EXPECT_TRUE(decoded.problems.isEmpty());
    EXPECT_TRUE(decoded.root == value);
  }
}

TEST(ArchiveRoundTrip, AnUnknownClassIsReadThroughItsClassChain) {
  auto special = std::make_shared<SpecialPart>();
  special->name = QStringLiteral("wheel");
  special->count = 4;
  const DecodedArchive decoded = roundTrip(special);
  auto back = decoded.root.toObjectOfClass<Part>();
  ASSERT_TRUE(back);
  EXPECT_EQ(back->name, QStringLiteral("wheel"));
  EXPECT_EQ(back->count, 4);
}

TEST(ArchiveRoundTrip, ArchiveFileIsReplacedWholeAndPrivate) {
  const QString path = QDir(korva::test::scratchDir()).filePath(QStringLiteral("library.txt"));
  auto first = std::make_shared<Part>();
  first->name = QStringLiteral("first");
  ASSERT_TRUE(
      KeyedArchiver::archiveRootObjectToFile(ArchiveValue::array({first}, Mutability::Mutable), path).ok());
  auto second = std::make_shared<Part>();
  second->name = QStringLiteral("second");
  ASSERT_TRUE(
      KeyedArchiver::archiveRootObjectToFile(ArchiveValue::array({second, first}, Mutability::Mutable), path)
          .ok());

  auto decoded = KeyedUnarchiver::unarchiveObjectWithFile(path, korva::test::testRegistry());
  ASSERT_TRUE(decoded.ok());
  const ArchiveArray& parts = decoded.value().root.toArray();
  ASSERT_EQ(parts.size(), 2u);
  EXPECT_EQ(parts[0].toObjectOfClass<Part>()->name, QStringLiteral("second"));
  EXPECT_EQ(parts[1].toObjectOfClass<Part>()->name, QStringLiteral("first"));
  struct stat info {};
  ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  // No temporary sibling is left behind.
  EXPECT_EQ(QDir(korva::test::scratchDir()).entryList(QDir::Files | QDir::Hidden),
            QStringList{QStringLiteral("library.txt")});
}

TEST(ArchiveRoundTrip, FileErrorsAreReportedAndTouchNothing) {
  const QString missingFolder =
      QDir(korva::test::scratchDir()).filePath(QStringLiteral("no/such/folder/a.txt"));
  auto written = KeyedArchiver::archiveRootObjectToFile(ArchiveValue::array({}), missingFolder);
  ASSERT_FALSE(written.ok());
  EXPECT_EQ(written.error().code, ArchiveErrorCode::FileUnwritable);
  EXPECT_FALSE(QFile::exists(missingFolder));

  auto read = KeyedUnarchiver::unarchiveObjectWithFile(missingFolder);
  ASSERT_FALSE(read.ok());
  EXPECT_EQ(read.error().code, ArchiveErrorCode::FileUnreadable);
}

TEST(ArchiveRoundTrip, AnArchiveTooLargeToReadBackIsNotWrittenAndTheFileKeepsItsContents) {
  const QString path = QDir(korva::test::scratchDir()).filePath(QStringLiteral("too-large.archive"));
  ASSERT_TRUE(KeyedArchiver::archiveRootObjectToFile(ArchiveValue::array({1, 2}), path).ok());
  QFile before(path);
  ASSERT_TRUE(before.open(QIODevice::ReadOnly));
  const QByteArray kept = before.readAll();
  before.close();

  const ArchiveValue huge(QByteArray(KeyedUnarchiver::kMaxArchiveBytes, 'x'));
  auto written = KeyedArchiver::archiveRootObjectToFile(huge, path);
  ASSERT_FALSE(written.ok());
  EXPECT_EQ(written.error().code, ArchiveErrorCode::TooLarge);
  QFile after(path);
  ASSERT_TRUE(after.open(QIODevice::ReadOnly));
  EXPECT_EQ(after.readAll(), kept);
  EXPECT_TRUE(KeyedUnarchiver::unarchiveObjectWithFile(path, korva::test::testRegistry()).ok());
}

TEST(ArchiveRoundTrip, SharedValuesAreStoredOnceSoASavedArchiveKeepsItsSize) {
  // Each level refers twice to the level below: 2^24 leaves once expanded, a few records when
  // every shared value is written once. A decoded archive shares its values the same way, so
  // saving what was read must not grow either.
  ArchiveValue level = ArchiveValue::array({QByteArray(4096, 'x'), QStringLiteral("leaf")});
  for (int depth = 0; depth < 24; ++depth) {
    level = depth % 2 ? ArchiveValue::array({level, level}, Mutability::Mutable)
                      : ArchiveValue::dictionary({{"a", level}, {"b", level}});
  }
  const auto first = KeyedArchiver::archivedData(level);
  ASSERT_TRUE(first.ok());
  EXPECT_LT(first.value().size(), 8192);

  auto decoded = KeyedUnarchiver::unarchiveObjectWithData(first.value(), korva::test::testRegistry());
  ASSERT_TRUE(decoded.ok()) << decoded.error().message.toStdString();
  EXPECT_TRUE(decoded.value().problems.isEmpty());
  const auto again = KeyedArchiver::archivedData(decoded.value().root);
  ASSERT_TRUE(again.ok());
  EXPECT_EQ(again.value().size(), first.value().size());

  // The innermost level still holds its values.
  ArchiveValue inner = decoded.value().root;
  for (int depth = 23; depth >= 0; --depth) {
    inner = depth % 2 ? inner.toArray().at(1) : inner.valueForKey(QStringLiteral("b"));
  }
  ASSERT_EQ(inner.toArray().size(), 2u);
  EXPECT_EQ(inner.toArray().at(0).toData(), QByteArray(4096, 'x'));
  EXPECT_EQ(inner.toArray().at(1).toString(), QStringLiteral("leaf"));
}
