// Reads written archives back with the property-list library itself and checks the exact frame,
// class records, keys and value codings.
#include "tests/platform/archive/ArchiveTestClasses.h"

#include "platform/archive/BinaryPlistWriter.h"
#include "platform/archive/KeyedArchiver.h"

#include <gtest/gtest.h>
#include <plist/plist.h>

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>

using namespace platform::archive;
using korva::test::Part;
using korva::test::Sample;

namespace {

// Lets unique_ptr release trees built by the library through plist_free.
struct PlistFree {
  void operator()(void* node) const { plist_free(static_cast<plist_t>(node)); }
};

// Writes a root with KeyedArchiver and parses the result back with the library, so every check
// sees the stored structure rather than the writer's own model.
class StoredArchive {
 public:
  explicit StoredArchive(const ArchiveValue& root) {
    auto data = KeyedArchiver::archivedData(root);
    // The checks use EXPECT, so a failed write is recorded and the constructor still continues.
    EXPECT_TRUE(data.ok());
    EXPECT_TRUE(data.value().startsWith("bplist00"));
    plist_t parsed = nullptr;
    plist_from_bin(data.value().constData(), uint32_t(data.value().size()), &parsed);
    m_top.reset(parsed);
  }

  plist_t top() const { return m_top.get(); }
  plist_t objects() const { return plist_dict_get_item(top(), "$objects"); }
  // Resolves a UID to its entry in $objects. The EXPECT records a value stored inline where a
  // reference was expected.
  plist_t object(plist_t uid) const {
    EXPECT_EQ(plist_get_node_type(uid), PLIST_UID);
    uint64_t index = 0;
    plist_get_uid_val(uid, &index);
    return plist_array_get_item(objects(), uint32_t(index));
  }
  // Follows $top.root to the root record.
  plist_t root() const { return object(plist_dict_get_item(plist_dict_get_item(top(), "$top"), "root")); }
  // The object a record's key refers to.
  plist_t member(plist_t record, const char* key) const { return object(plist_dict_get_item(record, key)); }

  // Follows the record's $class reference to its class record and reads $classname from it.
  QString className(plist_t record) const {
    return string(plist_dict_get_item(member(record, "$class"), "$classname"));
  }
  // Returns the $classes list in stored order, most specific class first.
  QStringList classChain(plist_t record) const {
    plist_t chain = plist_dict_get_item(member(record, "$class"), "$classes");
    QStringList names;
    for (uint32_t i = 0; i < plist_array_get_size(chain); ++i)
      names << string(plist_array_get_item(chain, i));
    return names;
  }

  static QString string(plist_t node) {
    // Returns a marker instead of reading the node, so a node of the wrong type shows up as an
    // unequal string in the expectation.
    if (plist_get_node_type(node) != PLIST_STRING) return QStringLiteral("<not a string>");
    char* text = nullptr;
    // The library hands back its own copy of the text, which is released with std::free once it
    // has been converted.
    plist_get_string_val(node, &text);
    const QString result = QString::fromUtf8(text);
    std::free(text);
    return result;
  }
  // The stored value is read as unsigned and cast back, so negative values return as negative: -5
  // stored as 0xFFFFFFFFFFFFFFFB reads as -5.
  static qint64 integer(plist_t node) {
    EXPECT_EQ(plist_get_node_type(node), PLIST_UINT);
    uint64_t value = 0;
    plist_get_uint_val(node, &value);
    return qint64(value);
  }
  static QByteArray data(plist_t node) {
    EXPECT_EQ(plist_get_node_type(node), PLIST_DATA);
    uint64_t length = 0;
    // The pointer borrows the node's bytes and is copied into the QByteArray before the tree can
    // be freed.
    const char* bytes = plist_get_data_ptr(node, &length);
    return QByteArray(bytes, qsizetype(length));
  }

 private:
  std::unique_ptr<std::remove_pointer_t<plist_t>, PlistFree> m_top;
};

// The same tree as the archive writer builds it.
PlistTree::Node copyOf(PlistTree& tree, plist_t node) {
  // Rebuilds a library node as a PlistTree node, recursing through containers. Array items and
  // dictionary keys keep the order the library gives them, so writeBinaryPlist receives the same
  // tree the library would serialise.
  switch (plist_get_node_type(node)) {
    case PLIST_BOOLEAN: {
      uint8_t value = 0;
      plist_get_bool_val(node, &value);
      return tree.boolean(value != 0);
    }
    case PLIST_UINT: {
      uint64_t value = 0;
      plist_get_uint_val(node, &value);
      // The cast maps values above INT64_MAX onto negative numbers: uint64_t(-1) becomes -1.
      return tree.integer(qint64(value));
    }
    case PLIST_REAL: {
      double value = 0;
      plist_get_real_val(node, &value);
      return tree.real(value);
    }
    case PLIST_STRING: {
      uint64_t length = 0;
      const char* text = plist_get_string_ptr(node, &length);
      return tree.string(QString::fromUtf8(text, qsizetype(length)));
    }
    case PLIST_DATA: {
      uint64_t length = 0;
      const char* bytes = plist_get_data_ptr(node, &length);
      return tree.data(QByteArray(bytes, qsizetype(length)));
    }
    case PLIST_UID: {
      uint64_t value = 0;
      plist_get_uid_val(node, &value);
      return tree.uid(value);
    }
    case PLIST_ARRAY: {
      const PlistTree::Node array = tree.array();
      for (uint32_t i = 0; i < plist_array_get_size(node); ++i)
        tree.append(array, copyOf(tree, plist_array_get_item(node, i)));
      return array;
    }
    // Any node kind not listed above is treated as a dictionary, and the EXPECT records a node of
    // another kind.
    default: {
      EXPECT_EQ(plist_get_node_type(node), PLIST_DICT);
      const PlistTree::Node dict = tree.dictionary();
      plist_dict_iter it = nullptr;
      plist_dict_new_iter(node, &it);
      // The iteration ends when no value is returned. The key is freed on both paths.
      for (;;) {
        char* key = nullptr;
        plist_t value = nullptr;
        plist_dict_next_item(node, it, &key, &value);
        if (!value) {
          std::free(key);
          break;
        }
        const PlistTree::Node copy = copyOf(tree, value);
        tree.set(dict, QString::fromUtf8(key), copy);
        std::free(key);
      }
      // The iterator is released with std::free.
      std::free(it);
      return dict;
    }
  }
}

}  // namespace

TEST(ArchiveFormat, FrameAndContainerClassRecordsAreThoseOfAKeyedArchive) {
  auto part = std::make_shared<Part>();
  part->name = QStringLiteral("wheel");
  part->count = -5;
  // The same part twice, which must produce a single record referred to twice.
  const StoredArchive stored(ArchiveValue::array({part, part}, Mutability::Mutable));
  ASSERT_TRUE(stored.top());

  // The four top-level keys are $archiver, $version, $top and $objects.
  EXPECT_EQ(plist_dict_get_size(stored.top()), 4u);
  EXPECT_EQ(StoredArchive::string(plist_dict_get_item(stored.top(), "$archiver")),
            QStringLiteral("NSKeyedArchiver"));
  EXPECT_EQ(StoredArchive::integer(plist_dict_get_item(stored.top(), "$version")), 100000);
  EXPECT_EQ(plist_dict_get_size(plist_dict_get_item(stored.top(), "$top")), 1u);
  // Index 0 of $objects always holds the "$null" string, which references use to stand for a
  // missing value.
  EXPECT_EQ(StoredArchive::string(plist_array_get_item(stored.objects(), 0)), QStringLiteral("$null"));

  plist_t root = stored.root();
  EXPECT_EQ(stored.className(root), QStringLiteral("NSMutableArray"));
  EXPECT_EQ(stored.classChain(root), (QStringList{"NSMutableArray", "NSArray", "NSObject"}));
  plist_t items = plist_dict_get_item(root, "NS.objects");
  ASSERT_EQ(plist_array_get_size(items), 2u);
  // The same object twice is one record referred to twice.
  EXPECT_EQ(stored.object(plist_array_get_item(items, 0)), stored.object(plist_array_get_item(items, 1)));

  plist_t record = stored.object(plist_array_get_item(items, 0));
  EXPECT_EQ(stored.className(record), QStringLiteral("Part"));
  EXPECT_EQ(stored.classChain(record), (QStringList{"Part", "NSObject"}));
  EXPECT_EQ(plist_dict_get_size(record), 3u);  // $class, name, count
  EXPECT_EQ(StoredArchive::string(stored.member(record, "name")), QStringLiteral("wheel"));
  EXPECT_EQ(StoredArchive::integer(plist_dict_get_item(record, "count")), -5);  // inline, signed
}

TEST(ArchiveFormat, ValuesUseTheirStoredForms) {
  auto sample = std::make_shared<Sample>();
  sample->flag = true;
  sample->small = 2;
  sample->real = 0.1;
  sample->size = {1366.5, 768};
  sample->point = {-0.5, 0};
  sample->rect = {1, -2, 3.25, 4e10};
  sample->time = {1001, 30000, 1, 0};
  sample->color = {0.1, 2.0 / 3.0, 1, 0.25};
  sample->url = QUrl::fromLocalFile(QStringLiteral("/home/u/My Clip.mp4"));
  const StoredArchive stored(sample);
  plist_t record = stored.root();
  EXPECT_EQ(stored.className(record), QStringLiteral("_TtC6Sample6Sample"));

  EXPECT_EQ(plist_get_node_type(plist_dict_get_item(record, "flag")), PLIST_BOOLEAN);
  EXPECT_EQ(StoredArchive::integer(plist_dict_get_item(record, "small")), 2);
  EXPECT_EQ(plist_get_node_type(plist_dict_get_item(record, "real")), PLIST_REAL);
  // Sizes, points and rectangles are stored as text objects reached by reference, not inline.
  EXPECT_EQ(StoredArchive::string(stored.member(record, "size")), QStringLiteral("{1366.5, 768}"));
  EXPECT_EQ(StoredArchive::string(stored.member(record, "point")), QStringLiteral("{-0.5, 0}"));
  EXPECT_EQ(StoredArchive::string(stored.member(record, "rect")), QStringLiteral("{{1, -2}, {3.25, 4e+10}}"));

  // The time is stored as an NSDictionary with parallel NS.keys and NS.objects lists, where the
  // i-th key pairs with the i-th value.
  plist_t time = stored.member(record, "time");
  EXPECT_EQ(stored.className(time), QStringLiteral("NSDictionary"));
  plist_t keys = plist_dict_get_item(time, "NS.keys");
  plist_t values = plist_dict_get_item(time, "NS.objects");
  QStringList keyNames;
  QList<qint64> numbers;
  for (uint32_t i = 0; i < plist_array_get_size(keys); ++i) {
    keyNames << StoredArchive::string(stored.object(plist_array_get_item(keys, i)));
    numbers << StoredArchive::integer(stored.object(plist_array_get_item(values, i)));
  }
  EXPECT_EQ(keyNames, (QStringList{"value", "timescale", "flags", "epoch"}));
  EXPECT_EQ(numbers, (QList<qint64>{1001, 30000, 1, 0}));

  plist_t color = stored.member(record, "color");
  EXPECT_EQ(stored.className(color), QStringLiteral("NSColor"));
  EXPECT_EQ(StoredArchive::integer(plist_dict_get_item(color, "NSColorSpace")), 1);
  // The components are written as space-separated text with a trailing NUL, 30 bytes in all, and
  // 2/3 is printed to 16 digits.
  EXPECT_EQ(StoredArchive::data(plist_dict_get_item(color, "NSRGB")),
            QByteArray("0.1 0.6666666666666666 1 0.25\0", 30));

  plist_t url = stored.member(record, "url");
  EXPECT_EQ(stored.className(url), QStringLiteral("NSURL"));
  // A URL without a base refers to the "$null" entry.
  EXPECT_EQ(StoredArchive::string(stored.member(url, "NS.base")), QStringLiteral("$null"));
  EXPECT_EQ(StoredArchive::string(stored.member(url, "NS.relative")),
            QStringLiteral("file:///home/u/My%20Clip.mp4"));
}

TEST(ArchiveFormat, BoxedSizesAndEscapedKeys) {
  // Sizes, points and rectangles placed inside an array are boxed as NSValue records. Each record
  // carries an NS.special number and its text under a key of its own kind.
  const StoredArchive stored(ArchiveValue::array({QSizeF(640, 360), QPointF(1, 2), QRectF(0, 0, 5, 6)}));
  plist_t root = stored.root();
  EXPECT_EQ(stored.classChain(root), (QStringList{"NSArray", "NSObject"}));
  plist_t items = plist_dict_get_item(root, "NS.objects");
  const struct {
    const char* key;
    qint64 special;
    const char* text;
  } expected[] = {
      {"NS.sizeval", 2, "{640, 360}"}, {"NS.pointval", 1, "{1, 2}"}, {"NS.rectval", 3, "{{0, 0}, {5, 6}}"}};
  for (uint32_t i = 0; i < 3; ++i) {
    plist_t boxed = stored.object(plist_array_get_item(items, i));
    EXPECT_EQ(stored.classChain(boxed), (QStringList{"NSValue", "NSObject"}));
    EXPECT_EQ(StoredArchive::integer(plist_dict_get_item(boxed, "NS.special")), expected[i].special);
    EXPECT_EQ(StoredArchive::string(stored.member(boxed, expected[i].key)),
              QString::fromLatin1(expected[i].text));
  }

  // Encodes a key named "$class", which would clash with the record's own class reference.
  class Dollar : public Archivable {
   public:
    QString archiveClassName() const override { return QStringLiteral("Dollar"); }
    void encodeWithCoder(ArchiveEncoder& coder) const override {
      coder.encodeInt32(QStringLiteral("$class"), 7);
    }
  };
  const StoredArchive escaped(std::make_shared<Dollar>());
  // The writer escapes the encoded key to "$$class", while the real $class entry still leads to
  // the class record.
  EXPECT_EQ(StoredArchive::integer(plist_dict_get_item(escaped.root(), "$$class")), 7);
  EXPECT_EQ(escaped.className(escaped.root()), QStringLiteral("Dollar"));
}

// The serialiser writes byte for byte what the property-list library's own writes, for every kind of
// node and around each width of numbers, counts, references and offsets, so archives keep the layout
// they always had. (Equal data values are left out: the library's serialiser stores them once or twice
// by chance.)
TEST(ArchiveFormat, TheSerialiserWritesWhatThePropertyListLibraryWrites) {
  // One dictionary holds every node kind, with integers at the width boundaries 255/256,
  // 65535/65536, 2^24 and 2^32. Repeated values such as 1, "ascii", 0.5 and UID 255 check how
  // equal values are shared.
  const auto scalars = [] {
    plist_t dict = plist_new_dict();
    plist_t numbers = plist_new_array();
    for (uint64_t value : {uint64_t(0), uint64_t(1), uint64_t(255), uint64_t(256), uint64_t(65535),
                           uint64_t(65536), uint64_t(1) << 24, uint64_t(1) << 32, uint64_t(INT64_MAX),
                           uint64_t(-1), uint64_t(-100), uint64_t(1)})
      plist_array_append_item(numbers, plist_new_uint(value));
    plist_dict_set_item(dict, "numbers", numbers);
    plist_t reals = plist_new_array();
    for (double value : {0.5, 0.1, -0.0, 1e300, -2.25, 0.5})
      plist_array_append_item(reals, plist_new_real(value));
    plist_dict_set_item(dict, "reals", reals);
    plist_t texts = plist_new_array();
    for (const char* text : {"", "ascii", "h\xC3\xA9llo \xE2\x9C\x93", "numbers", "fifteen chars..",
                             "a text of twenty....", "ascii", "\xF0\x9F\x98\x80 outside the plane"})
      plist_array_append_item(texts, plist_new_string(text));
    plist_dict_set_item(dict, "texts", texts);
    plist_t data = plist_new_array();
    for (int length : {0, 3, 14, 15, 300}) {
      // Each data value is filled with a byte equal to its own length, so no two data values are
      // equal.
      const QByteArray bytes(length, char(length));
      plist_array_append_item(data, plist_new_data(bytes.constData(), uint64_t(bytes.size())));
    }
    plist_dict_set_item(dict, "data", data);
    plist_t uids = plist_new_array();
    for (uint64_t value : {0, 255, 256, 70000, 255}) plist_array_append_item(uids, plist_new_uid(value));
    plist_dict_set_item(dict, "uids", uids);
    plist_dict_set_item(dict, "yes", plist_new_bool(1));
    plist_dict_set_item(dict, "no", plist_new_bool(0));
    plist_dict_set_item(dict, "empty", plist_new_dict());
    return dict;
  };
  // Containers of 14 to 16 entries, and lists of as many distinct objects as make references and
  // offsets two and three bytes wide.
  const auto counts = [] {
    plist_t top = plist_new_array();
    for (int size : {14, 15, 16}) {
      plist_t list = plist_new_array();
      plist_t dict = plist_new_dict();
      for (int i = 0; i < size; ++i) {
        plist_array_append_item(list, plist_new_uint(uint64_t(i)));
        plist_dict_set_item(dict, QByteArray::number(i).constData(), plist_new_uint(uint64_t(i)));
      }
      plist_array_append_item(top, list);
      plist_array_append_item(top, dict);
    }
    return top;
  };
  // 300 entries are too many for one-byte references or offsets, and 70,000 entries pass 65,536.
  const auto many = [](int count) {
    return [count] {
      plist_t top = plist_new_array();
      for (int i = 0; i < count; ++i)
        plist_array_append_item(top, plist_new_string(QByteArray::number(i).constData()));
      return top;
    };
  };
  const struct {
    const char* name;
    std::function<plist_t()> make;
  } cases[] = {
      {"every kind of value", scalars},
      {"counts around fifteen", counts},
      {"300 objects", many(300)},
      {"70,000 objects", many(70000)},
      {"a lone value", [] { return plist_new_string("alone"); }},
  };
  // Each tree is serialised both by the library and by writeBinaryPlist through copyOf. The sizes
  // are compared first, which gives a readable failure before the byte comparison.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<std::remove_pointer_t<plist_t>, PlistFree> tree(c.make());
    char* bytes = nullptr;
    uint32_t length = 0;
    plist_to_bin(tree.get(), &bytes, &length);
    const QByteArray theirs(bytes, qsizetype(length));
    std::free(bytes);
    PlistTree copy;
    const PlistTree::Node top = copyOf(copy, tree.get());
    const QByteArray ours = writeBinaryPlist(copy, top);
    ASSERT_FALSE(ours.isEmpty());
    EXPECT_EQ(ours.size(), theirs.size());
    EXPECT_TRUE(ours == theirs);
  }
  // A keyed archive too (a sample holds no data).
  auto sample = std::make_shared<Sample>();
  // The archive is parsed and serialised again by the library. Byte equality shows that the
  // archiver's output matches the library's layout for that tree, including the Sample record
  // referred to twice.
  const auto archived =
      KeyedArchiver::archivedData(ArchiveValue::array({sample, sample, QStringLiteral("text")}));
  ASSERT_TRUE(archived.ok());
  plist_t parsed = nullptr;
  plist_from_bin(archived.value().constData(), uint32_t(archived.value().size()), &parsed);
  std::unique_ptr<std::remove_pointer_t<plist_t>, PlistFree> tree(parsed);
  char* bytes = nullptr;
  uint32_t length = 0;
  plist_to_bin(tree.get(), &bytes, &length);
  EXPECT_TRUE(archived.value() == QByteArray(bytes, qsizetype(length)));
  std::free(bytes);
}
