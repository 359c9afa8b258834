// Files made to cost a reading as much as they can: each is read, or refused, in time and memory in
// proportion to its bytes, with the outcome any reading of it has. Every shape here made a reading
// take minutes or gigabytes before: object numbers sharing one place read once for each number, a key
// looked up by going through a million others for each object, a stored name copied into every
// problem, a text of millions of numbers split before it was counted. How long and how much memory
// they now take is measured by bench_library_load.
#include "tests/platform/archive/ArchiveTestClasses.h"
#include "tests/support/TestSupport.h"
#include "tests/support/archive/RawArchive.h"

#include "platform/archive/ArchiveReadLimits.h"
#include "platform/archive/ArchiveReader.h"
#include "platform/archive/KeyedArchiver.h"
#include "platform/archive/KeyedUnarchiver.h"

#include <gtest/gtest.h>

#include <vector>

using namespace platform::archive;
using korva::test::RawArchive;
using korva::test::RawPlist;
using korva::test::Sample;

namespace archive_cost {

// Smaller under the sanitizers, where each object takes many times as long.
quint64 scaled(quint64 count) { return korva::test::kSanitizedBuild ? count / 10 : count; }

ArchiveResult<DecodedArchive> readSamples(const QByteArray& data) {
  return KeyedUnarchiver::unarchiveObjectWithData(data, korva::test::testRegistry());
}

QByteArray sampleClass() { return Sample::kClassName.toLatin1(); }

}  // namespace archive_cost

using archive_cost::readSamples;
using archive_cost::sampleClass;
using archive_cost::scaled;

// However many object numbers the offset table gives one place, what lies there is checked once and
// built once.
TEST(ArchiveCost, EachPlaceInTheFileIsReadOnce) {
  {
    SCOPED_TRACE("object numbers at one array of many references");
    RawArchive archive;
    const RawPlist::Number shared =
        archive.plist.array(std::vector<RawPlist::Number>(scaled(100'000), archive.plist.ascii("x")));
    for (quint64 i = 0; i < scaled(1'000'000); ++i) archive.object(archive.plist.alias(shared));
    auto result = readSamples(archive.finish(archive.array({})));
    ASSERT_TRUE(result.ok()) << result.error().message.toStdString();
    EXPECT_TRUE(result.value().root.toArray().empty());
  }
  {
    SCOPED_TRACE("object numbers at one record of many keys");
    RawArchive archive;
    const RawPlist::Number record = archive.record(sampleClass(), {{"small", archive.plist.integer(7)}},
                                                   archive.junkKeys(scaled(100'000)));
    std::vector<quint64> items;
    for (quint64 i = 0; i < scaled(100'000); ++i)
      items.push_back(archive.object(archive.plist.alias(record)));
    auto result = readSamples(archive.finish(archive.array(items)));
    ASSERT_TRUE(result.ok()) << result.error().message.toStdString();
    const ArchiveArray& samples = result.value().root.toArray();
    ASSERT_EQ(samples.size(), items.size());
    const auto first = samples.front().toObjectOfClass<Sample>();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->small, 7);
    EXPECT_EQ(samples.back().toObjectOfClass<Sample>(), first) << "one object, shared";
  }
}

// A media time that many records name is worked out once, and a record's keys are looked up without
// going through the others: here the time record has a great many keys before its own.
TEST(ArchiveCost, ATimeNamedByManyRecordsIsReadOnce) {
  RawArchive archive;
  const quint64 time = archive.mediaTime(3, 10, archive.junkKeys(scaled(300'000)));
  std::vector<quint64> items;
  for (quint64 i = 0; i < scaled(30'000); ++i)
    items.push_back(archive.object(archive.record(sampleClass(), {{"time", archive.ref(time)}})));
  auto result = readSamples(archive.finish(archive.array(items)));
  ASSERT_TRUE(result.ok()) << result.error().message.toStdString();
  const ArchiveArray& samples = result.value().root.toArray();
  ASSERT_EQ(samples.size(), items.size());
  for (const ArchiveValue& sample : {samples.front(), samples.back()}) {
    ASSERT_NE(sample.toObjectOfClass<Sample>(), nullptr);
    EXPECT_EQ(sample.toObjectOfClass<Sample>()->time, (ArchiveMediaTime{3, 10, 1, 0}));
  }
}

// A problem quotes a stored name by its beginning and its length: a thousand records of a class named
// by megabytes of text once made as many copies of it.
TEST(ArchiveCost, ProblemsQuoteStoredNamesShort) {
  RawArchive archive;
  const QByteArray name = "Unknown" + QByteArray(100'000, 'x');
  std::vector<quint64> items;
  for (int i = 0; i < 200; ++i) items.push_back(archive.object(archive.record(name, {})));
  auto result = readSamples(archive.finish(archive.array(items)));
  ASSERT_TRUE(result.ok()) << result.error().message.toStdString();
  const QStringList problems = result.value().problems;
  ASSERT_EQ(problems.size(), 200);
  for (const QString& problem : problems) {
    EXPECT_LE(problem.size(), ArchiveReader::kMaxProblemLength);
    EXPECT_TRUE(problem.startsWith(QStringLiteral("Unknownxxx"))) << problem.left(100).toStdString();
    EXPECT_TRUE(problem.contains(QStringLiteral("(100007 characters)"))) << problem.left(400).toStdString();
  }
}

// A colour's component text is counted as it is read, and read whatever spaces part its numbers.
TEST(ArchiveCost, ColourComponentsAreCountedAsTheyAreRead) {
  QByteArray millions;
  for (quint64 i = 0; i < scaled(3'000'000); ++i) millions += "1 ";
  const struct {
    const char* name;
    QByteArray components;
    bool reads;
    ArchiveColor color;
  } cases[] = {
      {"red, green, blue and alpha",
       QByteArray("0.5 0.25 0.125 0.75") + '\0',
       true,
       {0.5, 0.25, 0.125, 0.75}},
      {"red, green and blue, no alpha", "1 0 0", true, {1, 0, 0, 1}},
      {"tabs, line feeds and spaces around",
       QByteArray(" 0.5\t0.25\n 0.125  ") + '\0',
       true,
       {0.5, 0.25, 0.125, 1}},
      {"what follows the NUL is not read", QByteArray("0 1 0") + '\0' + "9 9 9 9 9", true, {0, 1, 0, 1}},
      {"two components", "0.5 0.5", false, {}},
      {"five components", "0.1 0.2 0.3 0.4 0.5", false, {}},
      {"millions of components", millions + '\0', false, {}},
      {"a component that is no number", "0.5 green 0.5", false, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RawArchive archive;
    const quint64 color = archive.color(c.components);
    auto result = readSamples(archive.finish(
        archive.array({archive.object(archive.record(sampleClass(), {{"color", archive.ref(color)}}))})));
    ASSERT_TRUE(result.ok()) << result.error().message.toStdString();
    // A colour that cannot be read is left out: its record keeps the default colour.
    const auto sample = result.value().root.toArray().front().toObjectOfClass<Sample>();
    ASSERT_NE(sample, nullptr);
    EXPECT_EQ(sample->color, c.color);
    EXPECT_EQ(result.value().problems.isEmpty(), c.reads) << result.value().problems.join("; ").toStdString();
  }
}

// The bound on copied text is as large as the largest file, counted as the text lies there: a file of
// ASCII text just under the bound reads (a copy of it takes twice as much memory).
TEST(ArchiveCost, TextAsLargeAsTheFileBoundReads) {
  const ArchiveReadLimits limits =
      korva::test::kSanitizedBuild ? ArchiveReadLimits{10'000, 10'000, 1 << 20} : ArchiveReadLimits{};
  constexpr int kLength = 1000;
  ArchiveArray texts;
  const quint64 count = limits.maxCopiedBytes * 9 / 10 / kLength;
  for (quint64 i = 0; i < count; ++i) {
    QString text = QString::number(i).leftJustified(kLength, QLatin1Char('a'));
    texts.emplace_back(text);
  }
  const QByteArray data = KeyedArchiver::archivedData(ArchiveValue::array(std::move(texts))).value();
  auto result = KeyedUnarchiver::unarchiveObjectWithData(data, korva::test::testRegistry(), limits);
  ASSERT_TRUE(result.ok()) << result.error().message.toStdString();
  ASSERT_EQ(result.value().root.toArray().size(), count);
  EXPECT_EQ(result.value().root.toArray().back().toString().size(), kLength);
}
