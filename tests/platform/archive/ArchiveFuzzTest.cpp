// Bounded, seeded random mutation of real archives: the reader must return an error or a value,
// never crash, hang or read out of bounds (run under the sanitizers in CI).
#include "tests/platform/archive/ArchiveTestClasses.h"
#include "tests/support/archive/ArchiveMutation.h"

#include "platform/archive/KeyedArchiver.h"
#include "platform/archive/KeyedUnarchiver.h"

#include <gtest/gtest.h>

#include <random>

using namespace platform::archive;
using korva::test::Part;
using korva::test::Sample;

namespace {

std::vector<QByteArray> corpus() {
  auto sample = [](int i) {
    auto s = std::make_shared<Sample>();
    s->text = QStringLiteral("clip %1").arg(i);
    s->url = QUrl::fromLocalFile(QStringLiteral("/home/u/.local/share/korva-capture/%1.mp4").arg(i));
    s->time = {qint64(600 * i), 600, 1, 0};
    s->size = {1920, 1080};
    s->point = {i * 10.5, 20};
    s->color = {1, 0.5, 0, 1};
    s->small = i;
    auto child = std::make_shared<Sample>();
    child->real = 0.1 * i;
    s->children = {child, child};
    s->child = child;
    return s;
  };
  auto part = std::make_shared<Part>();
  part->name = QStringLiteral("part");
  std::vector<QByteArray> archives;
  archives.push_back(KeyedArchiver::archivedData(
                         ArchiveValue::array({sample(1), sample(2), part, sample(3)}, Mutability::Mutable))
                         .value());
  archives.push_back(KeyedArchiver::archivedData(
                         ArchiveValue::array({QSizeF(640, 480), QSizeF(1280, 720), QSizeF(320, 240)}))
                         .value());
  archives.push_back(KeyedArchiver::archivedData(ArchiveValue::array({}, Mutability::Mutable)).value());
  archives.push_back(
      KeyedArchiver::archivedData(
          ArchiveValue::dictionary({{"a", QRectF(1, 2, 3, 4)}, {"b", QByteArray("xyz")}, {"c", 1.5}}))
          .value());
  return archives;
}

// Decodes; when that works, the result must archive and decode again.
void exercise(const QByteArray& data) {
  auto decoded = KeyedUnarchiver::unarchiveObjectWithData(data, korva::test::testRegistry());
  if (!decoded.ok()) {
    EXPECT_FALSE(decoded.error().message.isEmpty());
    return;
  }
  auto again = KeyedArchiver::archivedData(decoded.value().root);
  ASSERT_TRUE(again.ok());
  auto redecoded = KeyedUnarchiver::unarchiveObjectWithData(again.value(), korva::test::testRegistry());
  ASSERT_TRUE(redecoded.ok()) << redecoded.error().message.toStdString();
}

}  // namespace

TEST(ArchiveFuzz, MutatedBytesNeverBreakTheReader) {
  const std::vector<QByteArray> archives = corpus();
  std::mt19937 random(20261214);
  for (int iteration = 0; iteration < 20000; ++iteration) {
    SCOPED_TRACE(iteration);
    exercise(korva::test::mutateArchiveBytes(archives[random() % archives.size()], random));
    if (HasFatalFailure()) return;
  }
}

TEST(ArchiveFuzz, MutatedReferencesAndValuesNeverBreakTheReader) {
  // Changes the parsed list itself, so the damage reaches the keyed-archive layer.
  const std::vector<QByteArray> archives = corpus();
  const std::vector<const char*> texts{"",    "{1, 2}", "{{1, 2}, {3, 4}}", "NSArray", "NSURL", "NSValue",
                                       "nan", "$null"};
  std::mt19937 random(4101);
  for (int iteration = 0; iteration < 5000; ++iteration) {
    SCOPED_TRACE(iteration);
    exercise(korva::test::mutateArchiveStructure(archives[random() % archives.size()], texts, random));
    if (HasFatalFailure()) return;
  }
}
