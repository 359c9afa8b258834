// Bounded, seeded random mutation of real archives: the reader must return an error or a value,
// never crash, hang or read out of bounds (run under the sanitizers in CI).
#include "tests/platform/archive/ArchiveTestClasses.h"

#include "platform/archive/KeyedArchiver.h"
#include "platform/archive/KeyedUnarchiver.h"

#include <gtest/gtest.h>
#include <plist/plist.h>

#include <cstdlib>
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

void collect(plist_t node, std::vector<plist_t>& out) {
  out.push_back(node);
  if (plist_get_node_type(node) == PLIST_ARRAY) {
    for (uint32_t i = 0; i < plist_array_get_size(node); ++i) collect(plist_array_get_item(node, i), out);
  } else if (plist_get_node_type(node) == PLIST_DICT) {
    plist_dict_iter it = nullptr;
    plist_dict_new_iter(node, &it);
    char* key = nullptr;
    plist_t value = nullptr;
    for (plist_dict_next_item(node, it, &key, &value); value; plist_dict_next_item(node, it, &key, &value)) {
      std::free(key);
      collect(value, out);
    }
    std::free(it);
  }
}

}  // namespace

TEST(ArchiveFuzz, MutatedBytesNeverBreakTheReader) {
  const std::vector<QByteArray> archives = corpus();
  std::mt19937 random(20261214);
  const unsigned char interesting[] = {0x00, 0x01, 0x0F, 0x10, 0x13, 0x7F, 0x80, 0x8F, 0xAF, 0xDF, 0xFF};
  for (int iteration = 0; iteration < 20000; ++iteration) {
    QByteArray data = archives[random() % archives.size()];
    const int mutations = 1 + int(random() % 4);
    for (int m = 0; m < mutations && !data.isEmpty(); ++m) {
      const qsizetype size = data.size();
      // Half the mutations aim at the trailer and offset table, where one byte moves everything.
      const qsizetype at = (random() % 2) ? qsizetype(random() % size)
                                          : size - 1 - qsizetype(random() % std::min<qsizetype>(size, 64));
      switch (random() % 5) {
        case 0:
          data[at] = char(data[at] ^ (1 << (random() % 8)));
          break;
        case 1:
          data[at] = char(interesting[random() % sizeof interesting]);
          break;
        case 2:
          data.truncate(at);
          break;
        case 3:
          data.insert(at, data.mid(qsizetype(random() % size), qsizetype(random() % 16)));
          break;
        default:
          data.remove(at, qsizetype(random() % 8) + 1);
          break;
      }
    }
    SCOPED_TRACE(iteration);
    exercise(data);
    if (HasFatalFailure()) return;
  }
}

TEST(ArchiveFuzz, MutatedReferencesAndValuesNeverBreakTheReader) {
  // Changes the parsed list itself, so the damage reaches the keyed-archive layer: references to
  // other objects (or themselves), numbers at their limits, values of other types.
  const std::vector<QByteArray> archives = corpus();
  std::mt19937 random(4101);
  for (int iteration = 0; iteration < 5000; ++iteration) {
    const QByteArray& base = archives[random() % archives.size()];
    plist_t top = nullptr;
    plist_from_bin(base.constData(), uint32_t(base.size()), &top);
    ASSERT_TRUE(top);
    std::vector<plist_t> nodes;
    collect(top, nodes);
    const uint64_t objectCount = plist_array_get_size(plist_dict_get_item(top, "$objects"));
    const int mutations = 1 + int(random() % 3);
    for (int m = 0; m < mutations; ++m) {
      plist_t node = nodes[random() % nodes.size()];
      switch (plist_get_node_type(node)) {
        case PLIST_UID:
          plist_set_uid_val(node, random() % (objectCount + 2));
          break;
        case PLIST_UINT: {
          const uint64_t limits[] = {0, 1, 2, 3, 0x7FFFFFFF, 0x80000000, ~uint64_t(0), uint64_t(1) << 63};
          plist_set_uint_val(node, limits[random() % 8]);
          break;
        }
        case PLIST_STRING: {
          const char* texts[] = {"",    "{1, 2}", "{{1, 2}, {3, 4}}", "NSArray", "NSURL", "NSValue",
                                 "nan", "$null"};
          plist_set_string_val(node, texts[random() % 8]);
          break;
        }
        case PLIST_DATA:
          plist_set_data_val(node, "1 2", 3);
          break;
        case PLIST_ARRAY:
          if (plist_array_get_size(node) > 0) {
            plist_array_remove_item(node, uint32_t(random() % plist_array_get_size(node)));
            m = mutations;  // the removed nodes are gone from `nodes` too
          }
          break;
        default:
          break;
      }
    }
    char* bytes = nullptr;
    uint32_t length = 0;
    plist_to_bin(top, &bytes, &length);
    const QByteArray data(bytes, qsizetype(length));
    std::free(bytes);
    plist_free(top);
    SCOPED_TRACE(iteration);
    exercise(data);
    if (HasFatalFailure()) return;
  }
}
