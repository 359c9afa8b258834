// Damaged and foreign input: every case yields an error or a listed problem, never a crash.
#include "tests/platform/archive/ArchiveTestClasses.h"
#include "tests/support/TestSupport.h"
#include "tests/support/archive/RawArchive.h"

#include "platform/archive/ArchiveReadLimits.h"
#include "platform/archive/BinaryPlistWriter.h"
#include "platform/archive/KeyedArchiver.h"
#include "platform/archive/KeyedUnarchiver.h"

#include <gtest/gtest.h>
#include <plist/plist.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <vector>

using namespace platform::archive;
using korva::test::Part;
using korva::test::Sample;

namespace {

// Every test here that does not need lowered bounds reads through this helper: the shared test
// registry and the reader's default limits.
ArchiveResult<DecodedArchive> read(const QByteArray& data) {
  return KeyedUnarchiver::unarchiveObjectWithData(data, korva::test::testRegistry());
}

// Unwraps the written bytes with value(), so it is only used on roots that the archiver is
// expected to write without error.
QByteArray archived(const ArchiveValue& root) { return KeyedArchiver::archivedData(root).value(); }

// Edits a written archive at the property-list level.
class Surgery {
 public:
  // The parsed top dictionary is handed to m_top, which frees it with plist_free when the Surgery
  // goes away. Nodes returned by the accessors below belong to that tree and stay valid only until
  // then.
  explicit Surgery(const QByteArray& data) {
    plist_t parsed = nullptr;
    plist_from_bin(data.constData(), uint32_t(data.size()), &parsed);
    m_top.reset(parsed);
  }
  plist_t top() { return m_top.get(); }
  // The object list is looked up again on each call, so items added through append are seen by
  // later object() and root() calls.
  plist_t objects() { return plist_dict_get_item(top(), "$objects"); }
  plist_t object(uint64_t index) { return plist_array_get_item(objects(), uint32_t(index)); }
  // Follows the UID stored under $top.root. The edit helpers use this index both to find the root
  // record and to write references back to it.
  uint64_t rootIndex() {
    uint64_t index = 0;
    plist_get_uid_val(plist_dict_get_item(plist_dict_get_item(top(), "$top"), "root"), &index);
    return index;
  }
  plist_t root() { return object(rootIndex()); }
  // Returns the new item's index (size minus one), ready to be wrapped in plist_new_uid. For
  // example, appending to a list of 5 objects returns 5.
  uint64_t append(plist_t node) {
    plist_array_append_item(objects(), node);
    return plist_array_get_size(objects()) - 1;
  }
  // Serialises the edited tree back into binary form. The library allocates the buffer, so it is
  // copied into the QByteArray and released with std::free.
  QByteArray bytes() {
    char* data = nullptr;
    uint32_t length = 0;
    plist_to_bin(top(), &data, &length);
    QByteArray result(data, qsizetype(length));
    std::free(data);
    return result;
  }

 private:
  // Lets unique_ptr release a library node through plist_free instead of delete.
  struct Free {
    void operator()(void* node) const { plist_free(static_cast<plist_t>(node)); }
  };
  std::unique_ptr<std::remove_pointer_t<plist_t>, Free> m_top;
};

// Builds a binary property list from raw object encodings (one-byte references, two-byte offsets).
QByteArray binaryPlist(const std::vector<QByteArray>& objects, quint64 top = 0, quint64 countOverride = 0) {
  // Writes the "bplist00" header and then each encoded object in order, recording where each one
  // starts. The offset table follows, then the 32-byte trailer. Example: a single array({}) is one
  // byte at offset 8, so the table at offset 9 holds 00 08, and the trailer gives count 1, top 0
  // and table offset 9.
  QByteArray out("bplist00");
  std::vector<quint16> offsets;
  for (const QByteArray& object : objects) {
    // Offsets are kept as two bytes to match the offset size written into the trailer, so the
    // objects must end within the first 65,535 bytes.
    offsets.push_back(quint16(out.size()));
    out += object;
  }
  const quint64 tableOffset = quint64(out.size());
  for (quint16 offset : offsets) {
    out += char(offset >> 8);
    out += char(offset & 0xFF);
  }
  // Bytes 6 and 7 hold the widths of offsets and references. Bytes 8, 16 and 24 begin the 8-byte
  // object count, top-object index and offset-table position.
  QByteArray trailer(32, '\0');
  trailer[6] = 2;  // offset size
  trailer[7] = 1;  // reference size
  // Writes a value big-endian, most significant byte first: byte at+0 receives bits 56 to 63.
  auto put = [&](int at, quint64 value) {
    for (int i = 0; i < 8; ++i) trailer[at + i] = char((value >> (56 - 8 * i)) & 0xFF);
  };
  // A zero override writes the true count. A nonzero one lets a case claim more objects than the
  // offset table lists.
  put(8, countOverride ? countOverride : objects.size());
  put(16, top);
  put(24, tableOffset);
  return out + trailer;
}

// The count sits in the low nibble of the 0xA0 array marker, and each reference is one byte,
// matching the one-byte reference size. This helper is meant for fewer than 15 references, since a
// nibble of 0xF announces a separate count.
QByteArray array(std::initializer_list<int> refs) {
  QByteArray object(1, char(0xA0 | int(refs.size())));
  for (int ref : refs) object += char(ref);
  return object;
}

}  // namespace

TEST(ArchiveDamage, InputThatIsNoArchiveIsRefused) {
  // A valid three-item archive, which the truncation cases cut short.
  const QByteArray good = archived(ArchiveValue::array({1, 2, 3}, Mutability::Mutable));
  // Each edited case starts from a valid empty mutable-array archive and changes exactly one
  // thing, so the expected error comes from that edit alone.
  auto withTop = [](const std::function<void(Surgery&)>& edit) {
    Surgery surgery(archived(ArchiveValue::array({}, Mutability::Mutable)));
    edit(surgery);
    return surgery.bytes();
  };
  // A valid binary property list whose top object is an array rather than a dictionary.
  auto arrayPlist = [] {
    plist_t list = plist_new_array();
    char* data = nullptr;
    uint32_t length = 0;
    plist_to_bin(list, &data, &length);
    QByteArray bytes(data, qsizetype(length));
    std::free(data);
    plist_free(list);
    return bytes;
  };
  // Containers nested 100 deep, and 40 levels that each refer twice to the next (2^40 nodes once expanded).
  std::vector<QByteArray> deep, wide;
  // Object i refers to i+1 and the last one is empty, giving a chain 100 levels deep. The case
  // expects this depth to be reported as TooLarge, not as a malformed file.
  for (int i = 0; i < 100; ++i) deep.push_back(i == 99 ? array({}) : array({i + 1}));
  // Each of the first 39 arrays refers twice to the next one. The file therefore holds 40 objects,
  // while a reading that expands every reference would reach 2^40.
  for (int i = 0; i < 40; ++i) wide.push_back(i == 39 ? array({}) : array({i + 1, i + 1}));

  // Each case names its input, the bytes, and the error it must produce. NotAPropertyList marks
  // unreadable binary data, NotAKeyedArchive a wrong frame, BadRoot a frame whose root cannot be
  // decoded, and TooLarge a bound that was exceeded.
  const struct {
    const char* name;
    QByteArray data;
    ArchiveErrorCode code;
  } cases[] = {
      {"empty", QByteArray(), ArchiveErrorCode::NotAPropertyList},
      {"text", QByteArray("hello, world"), ArchiveErrorCode::NotAPropertyList},
      {"XML property list", QByteArray("<?xml version=\"1.0\"?><plist><dict/></plist>"),
       ArchiveErrorCode::NotAPropertyList},
      {"truncated to half", good.left(good.size() / 2), ArchiveErrorCode::NotAPropertyList},
      {"last byte missing", good.chopped(1), ArchiveErrorCode::NotAPropertyList},
      {"header only", QByteArray("bplist00"), ArchiveErrorCode::NotAPropertyList},
      {"container size beyond the file", binaryPlist({QByteArray("\xAF\x13\x10\0\0\0\0\0\0\0", 10)}),
       ArchiveErrorCode::NotAPropertyList},
      {"reference out of range", binaryPlist({array({5})}), ArchiveErrorCode::NotAPropertyList},
      {"container inside itself", binaryPlist({array({1}), array({0})}), ArchiveErrorCode::NotAPropertyList},
      {"top object out of range", binaryPlist({array({})}, 3), ArchiveErrorCode::NotAPropertyList},
      {"object count beyond the offset table", binaryPlist({array({})}, 0, quint64(1) << 40),
       ArchiveErrorCode::NotAPropertyList},
      {"nested too deeply", binaryPlist(deep), ArchiveErrorCode::TooLarge},
      // Read where it lies, a list whose levels each refer twice to the next is no larger than it is.
      {"shared containers (2^40 nodes once expanded)", binaryPlist(wide), ArchiveErrorCode::NotAKeyedArchive},
      {"larger than any archive", QByteArray(KeyedUnarchiver::kMaxArchiveBytes + 1, 'x'),
       ArchiveErrorCode::TooLarge},
      {"top level not a dictionary", arrayPlist(), ArchiveErrorCode::NotAKeyedArchive},
      {"other archiver",
       withTop([](Surgery& s) { plist_dict_set_item(s.top(), "$archiver", plist_new_string("Other")); }),
       ArchiveErrorCode::NotAKeyedArchive},
      {"other version",
       withTop([](Surgery& s) { plist_dict_set_item(s.top(), "$version", plist_new_uint(2)); }),
       ArchiveErrorCode::NotAKeyedArchive},
      {"no object list", withTop([](Surgery& s) { plist_dict_remove_item(s.top(), "$objects"); }),
       ArchiveErrorCode::NotAKeyedArchive},
      {"root not a reference", withTop([](Surgery& s) {
         // The root entry becomes a plain integer instead of a UID, so the check on the frame
         // refuses the file before any object is read.
         plist_dict_set_item(plist_dict_get_item(s.top(), "$top"), "root", plist_new_uint(1));
       }),
       ArchiveErrorCode::NotAKeyedArchive},
      {"root out of range", withTop([](Surgery& s) {
         // UID 99 lies far beyond the few entries of an empty-array archive. The frame itself is
         // intact, so the error is BadRoot.
         plist_dict_set_item(plist_dict_get_item(s.top(), "$top"), "root", plist_new_uid(99));
       }),
       ArchiveErrorCode::BadRoot},
      {"root class record out of range",
       withTop([](Surgery& s) { plist_dict_set_item(s.root(), "$class", plist_new_uid(1000)); }),
       ArchiveErrorCode::BadRoot},
      {"root array inside itself", withTop([](Surgery& s) {
         // The root array's only item refers back to the root record itself, a cycle the reader
         // has to detect.
         plist_t refs = plist_new_array();
         plist_array_append_item(refs, plist_new_uid(s.rootIndex()));
         plist_dict_set_item(s.root(), "NS.objects", refs);
       }),
       ArchiveErrorCode::BadRoot},
      {"root is a bare list", withTop([](Surgery& s) {
         // Appends a bare property-list array that has no $class and points the root at it.
         plist_dict_set_item(plist_dict_get_item(s.top(), "$top"), "root",
                             plist_new_uid(s.append(plist_new_array())));
       }),
       ArchiveErrorCode::BadRoot},
  };
  // ASSERT_FALSE ends the test at the first case that reads successfully, before error() is called
  // on a result that holds none. Every failure must also carry a non-empty message.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto result = read(c.data);
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error().code, c.code) << result.error().message.toStdString();
    EXPECT_FALSE(result.error().message.isEmpty());
  }
}

namespace {

// The bounds on what one archive makes: the program's own in the plain build; under the sanitizers, where
// a million objects take minutes, a hundredth of them, which the same code enforces.
const ArchiveReadLimits kLimits =
    korva::test::kSanitizedBuild ? ArchiveReadLimits{10'000, 10'000, 1 << 20} : ArchiveReadLimits{};

// Like read, but under kLimits, so the bound tests run at a hundredth of their size under the
// sanitizers.
ArchiveResult<DecodedArchive> readWithinLimits(const QByteArray& data) {
  return KeyedUnarchiver::unarchiveObjectWithData(data, korva::test::testRegistry(), kLimits);
}

// A keyed archive whose root is a mutable array record: $objects holds "$null", the root, its class
// record, then what `more` appends (each item's index is its place there). `items` fills the
// root's list of references.
QByteArray arrayArchive(const std::function<void(PlistTree&, PlistTree::Node objects)>& more,
                        const std::function<void(PlistTree&, PlistTree::Node items)>& items) {
  // The archive is built node by node rather than through KeyedArchiver, so the test decides every
  // reference and every shared node. Indices come from append order: $null is 0, the root 1 and
  // its class record 2. That is why uid(1) and uid(2) can be written before those objects exist.
  PlistTree tree;
  const PlistTree::Node top = tree.dictionary();
  tree.set(top, QStringLiteral("$archiver"), tree.string(QStringLiteral("NSKeyedArchiver")));
  tree.set(top, QStringLiteral("$version"), tree.integer(100000));
  const PlistTree::Node topEntry = tree.dictionary();
  tree.set(topEntry, QStringLiteral("root"), tree.uid(1));
  tree.set(top, QStringLiteral("$top"), topEntry);
  const PlistTree::Node objects = tree.array();
  tree.set(top, QStringLiteral("$objects"), objects);
  tree.append(objects, tree.string(QStringLiteral("$null")));
  const PlistTree::Node root = tree.dictionary();
  tree.set(root, QStringLiteral("$class"), tree.uid(2));
  const PlistTree::Node list = tree.array();
  // items only fills the reference list, so running it before the root is appended does not shift
  // any index.
  items(tree, list);
  tree.set(root, QStringLiteral("NS.objects"), list);
  tree.append(objects, root);
  const PlistTree::Node classRecord = tree.dictionary();
  tree.set(classRecord, QStringLiteral("$classname"), tree.string(QStringLiteral("NSMutableArray")));
  const PlistTree::Node chain = tree.array();
  tree.append(chain, tree.string(QStringLiteral("NSMutableArray")));
  tree.append(chain, tree.string(QStringLiteral("NSObject")));
  tree.set(classRecord, QStringLiteral("$classes"), chain);
  tree.append(objects, classRecord);
  // more runs after the three fixed entries, so the first object it appends lands at index 3.
  more(tree, objects);
  return writeBinaryPlist(tree, top);
}

}  // namespace

// A file of a few megabytes may refer to one value millions of times, or hold a million small
// objects; read as it stands, either would take gigabytes. Reading is bounded however the file
// shares its values, and the largest libraries the program writes stay far below the bounds (see
// the library's tests).
TEST(ArchiveDamage, NoArchiveBuildsMoreThanItsBoundsWhateverItsReferences) {
  // The single text lands at index 3, which refsToIndex targets.
  const auto oneText = [](PlistTree& tree, PlistTree::Node objects) {
    tree.append(objects, tree.string(QStringLiteral("text")));
  };
  // One UID node is appended count times, so the file stays small however many references the list
  // holds.
  const auto refsToIndex = [](quint64 count, quint64 index) {
    return [=](PlistTree& tree, PlistTree::Node items) {
      const PlistTree::Node ref = tree.uid(index);
      for (quint64 i = 0; i < count; ++i) tree.append(items, ref);
    };
  };
  // `arrays` array records at $objects 3..., all holding one shared list of `each` references to a text.
  const auto sharedLists = [](int arrays, quint64 each) {
    return arrayArchive(
        [=](PlistTree& tree, PlistTree::Node objects) {
          const PlistTree::Node shared = tree.array();
          const PlistTree::Node text = tree.uid(quint64(3 + arrays));
          for (quint64 i = 0; i < each; ++i) tree.append(shared, text);
          for (int a = 0; a < arrays; ++a) {
            const PlistTree::Node record = tree.dictionary();
            tree.set(record, QStringLiteral("$class"), tree.uid(2));
            tree.set(record, QStringLiteral("NS.objects"), shared);
            tree.append(objects, record);
          }
          tree.append(objects, tree.string(QStringLiteral("text")));
        },
        [=](PlistTree& tree, PlistTree::Node items) {
          for (int a = 0; a < arrays; ++a) tree.append(items, tree.uid(quint64(3 + a)));
        });
  };
  // kTextRecords is chosen to pass twice the byte bound. Example: with a maxCopiedBytes of
  // 1,000,000, 2,000,000/20,000 + 1 gives 101 records, copying 2,020,000 bytes.
  constexpr int kTextLength = 10'000;  // 20,000 bytes a copy
  static const quint64 kTextRecords = 2 * kLimits.maxCopiedBytes / 20'000 + 1;
  // passes says whether the read must succeed. Every case that must fail has to fail with
  // TooLarge.
  const struct {
    const char* name;
    QByteArray data;
    bool passes;
  } cases[] = {
      {"nearly as many references to one text as the bound allows",
       arrayArchive(oneText, refsToIndex(kLimits.maxElements - 10, 3)), true},
      {"more references than the bound", arrayArchive(oneText, refsToIndex(kLimits.maxElements + 1, 3)),
       false},
      {"ten lists sharing one list of a fifth of the bound", sharedLists(10, kLimits.maxElements / 5), false},
      {"string records sharing one text, copied twice as often as the bound allows",
       arrayArchive(
           [](PlistTree& tree, PlistTree::Node objects) {
             // The NSString class record takes index 3, so the string records begin at 4.
             const PlistTree::Node classRecord = tree.dictionary();
             tree.set(classRecord, QStringLiteral("$classname"), tree.string(QStringLiteral("NSString")));
             tree.append(objects, classRecord);
             // One string node is set into every record, so the file holds the text once while
             // each record copies it on reading.
             const PlistTree::Node text = tree.string(QString(kTextLength, QLatin1Char('x')));
             for (quint64 i = 0; i < kTextRecords; ++i) {
               const PlistTree::Node record = tree.dictionary();
               tree.set(record, QStringLiteral("$class"), tree.uid(3));
               tree.set(record, QStringLiteral("NS.string"), text);
               tree.append(objects, record);
             }
           },
           [](PlistTree& tree, PlistTree::Node items) {
             // The root list refers to indices 4 onward, one for each string record.
             for (quint64 i = 0; i < kTextRecords; ++i) tree.append(items, tree.uid(4 + i));
           }),
       false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto result = readWithinLimits(c.data);
    // The error message is printed only when the read failed, because error() is read only then.
    ASSERT_EQ(result.ok(), c.passes) << (result.ok() ? std::string() : result.error().message.toStdString());
    if (!c.passes) {
      EXPECT_EQ(result.error().code, ArchiveErrorCode::TooLarge);
    }
  }
}

// More distinct objects than the bound, each built on its own. Each record is reached from the root's
// list and builds one object more, its text, through a key: the lists hold half as many references as
// there are objects, so that the bound on objects is met before the one on references.
TEST(ArchiveDamage, MoreDistinctObjectsThanTheBoundAreRefused) {
  // Reading builds 1 + 2 × records objects. Example: with maxObjects = 10,000, 4,990 records make
  // 9,981 objects and pass, while 5,001 records make 10,003 and are refused.
  for (const quint64 records : {kLimits.maxObjects / 2 - 10, kLimits.maxObjects / 2 + 1}) {
    SCOPED_TRACE(records);
    korva::test::RawArchive archive;
    std::vector<quint64> items;
    for (quint64 i = 0; i < records; ++i) {
      // Each record gets its own text, so no value is shared and every object is built separately.
      const quint64 text = archive.text(QByteArray::number(i));
      items.push_back(archive.object(
          archive.record(korva::test::Part::kClassName.toLatin1(), {{"name", archive.ref(text)}})));
    }
    auto result = readWithinLimits(archive.finish(archive.array(items)));
    // The root list, then a record and its text for each.
    if (1 + 2 * records <= kLimits.maxObjects) {
      ASSERT_TRUE(result.ok()) << result.error().message.toStdString();
      // Checking the name of the last element shows that every record up to the end was built.
      const auto last = result.value().root.toArray().back().toObjectOfClass<korva::test::Part>();
      ASSERT_NE(last, nullptr);
      EXPECT_EQ(last->name, QString::number(records - 1));
    } else {
      ASSERT_FALSE(result.ok());
      EXPECT_EQ(result.error().code, ArchiveErrorCode::TooLarge);
    }
  }
}

TEST(ArchiveDamage, ARootOfAnUnknownClassIsRefused) {
  // Neither the stored name nor its chain is known to a reader without Part.
  const ClassRegistry empty;
  auto result =
      KeyedUnarchiver::unarchiveObjectWithData(archived(std::make_shared<korva::test::SpecialPart>()), empty);
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error().code, ArchiveErrorCode::BadRoot);
  // The message has to name the class that could not be found.
  EXPECT_TRUE(result.error().message.contains(QStringLiteral("SpecialPart")));
}

TEST(ArchiveDamage, ValuesOfTheWrongTypeMakeTheirRecordUnreadable) {
  // Each case replaces one key of a Sample record.
  using Edit = std::function<void(Surgery&, plist_t record)>;
  // inlineValue stores the value directly under the key, while objectValue appends it to $objects
  // and stores a UID to it. These are the two ways a record can hold a value.
  auto inlineValue = [](const char* key, std::function<plist_t()> make) -> Edit {
    return [=](Surgery&, plist_t record) { plist_dict_set_item(record, key, make()); };
  };
  auto objectValue = [](const char* key, std::function<plist_t()> make) -> Edit {
    return [=](Surgery& s, plist_t record) {
      plist_dict_set_item(record, key, plist_new_uid(s.append(make())));
    };
  };
  // Appends a class record without a $classes chain, then the name text, then the Part record
  // itself, and returns the Part's index.
  auto partRecord = [](Surgery& s) {
    // A Part record, with its class record, appended to the list.
    plist_t classRecord = plist_new_dict();
    plist_dict_set_item(classRecord, "$classname", plist_new_string("Part"));
    const uint64_t classIndex = s.append(classRecord);
    plist_t part = plist_new_dict();
    plist_dict_set_item(part, "$class", plist_new_uid(classIndex));
    plist_dict_set_item(part, "name", plist_new_uid(s.append(plist_new_string("p"))));
    return s.append(part);
  };
  const struct {
    const char* name;
    Edit edit;
  } cases[] = {
      {"bool as text", objectValue("flag", [] { return plist_new_string("yes"); })},
      {"int32 beyond its range", inlineValue("small", [] { return plist_new_uint(quint64(1) << 40); })},
      {"int64 as real", inlineValue("large", [] { return plist_new_real(1.5); })},
      {"double as data", inlineValue("real", [] { return plist_new_data("x", 1); })},
      {"string as number", objectValue("text", [] { return plist_new_uint(7); })},
      {"string inline", inlineValue("text", [] { return plist_new_string("inline"); })},
      {"data as string", objectValue("bytes", [] { return plist_new_string("x"); })},
      {"URL as string", objectValue("url", [] { return plist_new_string("file:///x"); })},
      {"colour as string", objectValue("color", [] { return plist_new_string("red"); })},
      {"size unparsable", objectValue("size", [] { return plist_new_string("{a, b}"); })},
      {"point as rect text", objectValue("point", [] { return plist_new_string("{{1, 2}, {3, 4}}"); })},
      {"rect as size text", objectValue("rect", [] { return plist_new_string("{1, 2}"); })},
      {"time as number", objectValue("time", [] { return plist_new_uint(5); })},
      {"child of another class",
       [=](Surgery& s, plist_t record) {
         // Puts a Part where the child key is expected to hold another class, so the type check on
         // the child must refuse it.
         plist_dict_set_item(record, "child", plist_new_uid(partRecord(s)));
       }},
      {"children not an array", objectValue("children", [] { return plist_new_string("x"); })},
      {"reference out of range", inlineValue("child", [] { return plist_new_uid(100000); })},
      {"record refers to itself",
       [](Surgery& s, plist_t record) {
         // The child refers to the root record itself, forming a cycle.
         plist_dict_set_item(record, "child", plist_new_uid(s.rootIndex()));
       }},
  };
  // Every case edits a freshly written Sample, so the edits never pile up. Any single bad key must
  // make the whole root fail with BadRoot and a message that names Sample's class.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Surgery surgery(archived(std::make_shared<Sample>()));
    c.edit(surgery, surgery.root());
    auto result = read(surgery.bytes());
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error().code, ArchiveErrorCode::BadRoot);
    EXPECT_TRUE(result.error().message.contains(Sample::kClassName)) << result.error().message.toStdString();
  }
}

TEST(ArchiveDamage, ADamagedElementIsLeftOutAndItsNeighboursSurvive) {
  // Named Parts placed around the two damaged elements, so the test can show that they survive.
  auto part = [](const char* name) {
    auto p = std::make_shared<Part>();
    p->name = QString::fromLatin1(name);
    return p;
  };
  auto nameless = std::make_shared<Part>();  // refused by its factory once its name is removed below
  nameless->name = QStringLiteral("nameless");
  Surgery surgery(archived(ArchiveValue::array(
      {part("first"), nameless, std::make_shared<korva::test::SpecialPart>(), part("last")},
      Mutability::Mutable)));
  // record(i) follows the i-th UID in the root's list to its record in $objects.
  plist_t items = plist_dict_get_item(surgery.root(), "NS.objects");
  auto record = [&](uint32_t i) {
    uint64_t index = 0;
    plist_get_uid_val(plist_array_get_item(items, i), &index);
    return surgery.object(index);
  };
  // Removes the name from the second element, which its factory then refuses.
  plist_dict_remove_item(record(1), "name");
  // An unknown class whose chain names no known class either.
  plist_t unknownClass = plist_new_dict();
  plist_dict_set_item(unknownClass, "$classname", plist_new_string("Gone"));
  // Points the third element at a new class record named "Gone" that has no $classes chain.
  plist_dict_set_item(record(2), "$class", plist_new_uid(surgery.append(unknownClass)));

  auto result = read(surgery.bytes());
  // The read as a whole succeeds. Damaged elements become nulls in place, so the list keeps all
  // four positions.
  ASSERT_TRUE(result.ok()) << result.error().message.toStdString();
  const ArchiveArray& list = result.value().root.toArray();
  ASSERT_EQ(list.size(), 4u);
  EXPECT_EQ(list[0].toObjectOfClass<Part>()->name, QStringLiteral("first"));
  EXPECT_TRUE(list[1].isNull());
  EXPECT_TRUE(list[2].isNull());
  EXPECT_EQ(list[3].toObjectOfClass<Part>()->name, QStringLiteral("last"));
  // Each dropped element adds one problem, and one of the messages names the unknown class.
  EXPECT_EQ(result.value().problems.size(), 2);
  EXPECT_TRUE(result.value().problems.join(' ').contains(QStringLiteral("Gone")));
}
