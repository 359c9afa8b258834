/*
 * Builds the named makers of keyed archives meant to cost a start of the store as much as they
 * can, each making its bytes only when called. Archives in the writer's own shape go through
 * archive(), which lays down a fixed NSKeyedArchiver skeleton in a PlistTree, lets a callback add
 * objects and root items, and serializes it with writeBinaryPlist. The rest are built with
 * RawArchive and end with finish(). Sizes come from ArchiveReadLimits, from large fixed counts or
 * from loop values, and the makers that name a movie point into the documents folder passed in.
 */
#include "bench/library/HostileArchives.h"

#include "app/library/VQEditParameters.h"
#include "platform/archive/ArchiveReadLimits.h"
#include "platform/archive/BinaryPlistWriter.h"
#include "tests/support/archive/RawArchive.h"

#include <QFile>

#include <functional>

using platform::archive::PlistTree;
using platform::archive::writeBinaryPlist;
using Node = PlistTree::Node;
using korva::test::RawArchive;
using korva::test::RawPlist;

namespace {

// Callbacks that first append a class record place it here, so their records start at kFirstFree +
// 1.
constexpr quint64 kFirstFree = 3;  // $objects: "$null", the root, its class record, then the rest

// A keyed archive whose root is an array; `fill` adds objects from $objects[3] on and the root's items.
QByteArray archive(const std::function<void(PlistTree&, Node objects, Node items)>& fill) {
  PlistTree tree;
  const Node top = tree.dictionary();
  tree.set(top, QStringLiteral("$archiver"), tree.string(QStringLiteral("NSKeyedArchiver")));
  tree.set(top, QStringLiteral("$version"), tree.integer(100000));
  const Node topEntry = tree.dictionary();
  // The root is uid 1 because the root dictionary is the second object appended below, after
  // "$null" at index 0.
  tree.set(topEntry, QStringLiteral("root"), tree.uid(1));
  tree.set(top, QStringLiteral("$top"), topEntry);
  const Node objects = tree.array();
  tree.set(top, QStringLiteral("$objects"), objects);
  tree.append(objects, tree.string(QStringLiteral("$null")));
  const Node root = tree.dictionary();
  // uid 2 must be the NSMutableArray class record, which is the third object appended; reordering
  // these appends breaks both numbers.
  tree.set(root, QStringLiteral("$class"), tree.uid(2));
  const Node items = tree.array();
  tree.set(root, QStringLiteral("NS.objects"), items);
  tree.append(objects, root);
  const Node classRecord = tree.dictionary();
  tree.set(classRecord, QStringLiteral("$classname"), tree.string(QStringLiteral("NSMutableArray")));
  tree.append(objects, classRecord);
  // fill runs only after the three fixed objects exist, so whatever it appends first lands at
  // index kFirstFree.
  fill(tree, objects, items);
  return writeBinaryPlist(tree, top);
}

// `count` records of `className` with nothing but their class: each is built on its own, with every
// value its class gives by default.
QByteArray bareRecords(const char* className, quint64 count) {
  // The class record sits at index 3 and the records at 4 to 3 + count; with count 2, the items
  // are uid(4) and uid(5).
  return archive([=](PlistTree& tree, Node objects, Node items) {
    const Node classRecord = tree.dictionary();
    tree.set(classRecord, QStringLiteral("$classname"), tree.string(QString::fromLatin1(className)));
    tree.append(objects, classRecord);
    // One uid node serves as every record's $class.
    const Node classRef = tree.uid(kFirstFree);
    for (quint64 i = 0; i < count; ++i) {
      const Node record = tree.dictionary();
      tree.set(record, QStringLiteral("$class"), classRef);
      tree.append(objects, record);
    }
    // The second loop's numbers follow the first loop's append order one to one.
    for (quint64 i = 0; i < count; ++i) tree.append(items, tree.uid(kFirstFree + 1 + i));
  });
}

QByteArray movieAddress(const QByteArray& folder) { return "file://" + folder + "/" + kHostileMovieName; }

// A library of one clip-less edit whose captions are `captions` (the captions are read in full, and the
// start keeps no clip).
QByteArray editOf(RawArchive& archive, const std::vector<quint64>& captions) {
  // The captions array goes into one edit-parameters object, which is the only item of the root
  // array.
  return archive.finish(archive.array({archive.editParameters(archive.array(captions))}));
}

}  // namespace

std::vector<HostileArchive> makeHostileArchives(const QString& documents) {
  // Both counts are ten below the read limits' maxObjects and maxElements.
  const quint64 objects = platform::archive::ArchiveReadLimits().maxObjects - 10;
  const quint64 elements = platform::archive::ArchiveReadLimits().maxElements - 10;
  // The folder is put in its 8-bit local form to be joined into file addresses.
  const QByteArray folder = QFile::encodeName(documents);
  std::vector<HostileArchive> made;
  // This count is fixed, unlike the next archive, whose count follows maxElements.
  made.push_back({QStringLiteral("10,000,000 references to one text"), [] {
                    return archive([](PlistTree& tree, Node objects, Node items) {
                      tree.append(objects, tree.string(QStringLiteral("x")));
                      const Node ref = tree.uid(kFirstFree);
                      for (int i = 0; i < 10'000'000; ++i) tree.append(items, ref);
                    });
                  }});
  // The makers run after this function returns, so counts and the folder are captured by value; a
  // captured reference would dangle.
  made.push_back({QStringLiteral("%1 references to one text").arg(elements), [=] {
                    return archive([=](PlistTree& tree, Node objects, Node items) {
                      tree.append(objects, tree.string(QStringLiteral("x")));
                      const Node ref = tree.uid(kFirstFree);
                      for (quint64 i = 0; i < elements; ++i) tree.append(items, ref);
                    });
                  }});
  // Every record gets the same 60,000-character text node, and each item refers to the record just
  // appended: records and items run from uid(4) to uid(1,000,003).
  made.push_back({QStringLiteral("1,000,000 string records sharing one long text"), [] {
                    return archive([](PlistTree& tree, Node objects, Node items) {
                      const Node classRecord = tree.dictionary();
                      tree.set(classRecord, QStringLiteral("$classname"),
                               tree.string(QStringLiteral("NSString")));
                      tree.append(objects, classRecord);
                      const Node text = tree.string(QString(60'000, QLatin1Char('x')));
                      const Node classRef = tree.uid(kFirstFree);
                      for (quint64 i = 0; i < 1'000'000; ++i) {
                        const Node record = tree.dictionary();
                        tree.set(record, QStringLiteral("$class"), classRef);
                        tree.set(record, QStringLiteral("NS.string"), text);
                        tree.append(objects, record);
                        tree.append(items, tree.uid(kFirstFree + 1 + i));
                      }
                    });
                  }});
  // The parameter is named objects_ because `objects` is the captured count; with no class record
  // appended, string i sits at index kFirstFree + i.
  made.push_back({QStringLiteral("%1 distinct one-character texts").arg(objects), [=] {
                    return archive([=](PlistTree& tree, Node objects_, Node items) {
                      for (quint64 i = 0; i < objects; ++i) {
                        // Characters cycle through 20,000 code points from 0x4E00, so i = 20,000
                        // gives 0x4E00 again.
                        tree.append(objects_, tree.string(QString(QChar(char16_t(0x4E00 + i % 20000)))));
                        tree.append(items, tree.uid(kFirstFree + i));
                      }
                    });
                  }});
  // Records carry only the class name VQEditParameters archives under.
  made.push_back({QStringLiteral("%1 bare edit records").arg(objects),
                  [=] { return bareRecords(VQEditParameters::kArchiveClassName, objects); }});
  // The same shape, with a caption animation's archived class name.
  made.push_back({QStringLiteral("%1 bare caption animations").arg(objects),
                  [=] { return bareRecords("_TtC13KORVA_CAPTURE27VQTimedCaptionFadeAnimation", objects); }});

  // Records of one unknown class with a long name: each problem names the class.
  for (const int length : {1'000'000, 10'000'000}) {
    // Each record is made with an empty key set; the numbers object() returns become the root
    // array's items.
    made.push_back({QStringLiteral("1,000 records of a class named by %1 characters").arg(length), [=] {
                      RawArchive archive;
                      const QByteArray name(length, 'C');
                      std::vector<quint64> items;
                      for (int i = 0; i < 1000; ++i)
                        items.push_back(archive.object(archive.record(name, {})));
                      return archive.finish(archive.array(items));
                    }});
  }
  // 30,000,000 pairs "1 " plus the final NUL make exactly the 60,000,001 bytes reserved, so the
  // appends never reallocate.
  made.push_back({QStringLiteral("a colour of 30,000,000 components"), [] {
                    RawArchive archive;
                    QByteArray components;
                    components.reserve(60'000'001);
                    for (int i = 0; i < 30'000'000; ++i) components += "1 ";
                    components += '\0';
                    return archive.finish(archive.array({archive.color(components)}));
                  }});
  // Object numbers that all lead to one array of 100,000 references.
  for (const int numbers : {100'000, 200'000}) {
    // Each of the object numbers is an alias of the one array; a reader expanding each separately
    // would meet numbers × 100,000 references, 2×10^10 for 200,000. The root array lists none of
    // them.
    made.push_back({QStringLiteral("%1 object numbers at one array of 100,000").arg(numbers), [=] {
                      RawArchive archive;
                      const RawPlist::Number shared = archive.plist.array(
                          std::vector<RawPlist::Number>(100'000, archive.plist.ascii("x")));
                      for (int i = 0; i < numbers; ++i) archive.object(archive.plist.alias(shared));
                      return archive.finish(archive.array({}));
                    }});
  }
  // The three times of 1,000 captions name one time record with many keys besides its own.
  for (const int keys : {100'000, 1'000'000}) {
    // The chained assignment gives duration, start and end one media time record, so 1,000
    // captions make 3,000 references to the record carrying `keys` junk keys.
    made.push_back({QStringLiteral("1,000 captions' times at one record of %1 keys").arg(keys), [=] {
                      RawArchive archive;
                      RawArchive::CaptionParts parts = archive.captionParts();
                      parts.duration = parts.start = parts.end =
                          archive.mediaTime(1, 10, archive.junkKeys(keys));
                      std::vector<quint64> captions;
                      for (int i = 0; i < 1000; ++i)
                        captions.push_back(archive.object(archive.caption(parts)));
                      return editOf(archive, captions);
                    }});
  }
  // One caption with 100,000 junk keys is aliased 300,000 times, all listed in one edit.
  made.push_back({QStringLiteral("300,000 object numbers at one caption of 100,000 keys"), [] {
                    RawArchive archive;
                    const RawPlist::Number caption =
                        archive.caption(archive.captionParts(), archive.junkKeys(100'000));
                    std::vector<quint64> captions;
                    for (int i = 0; i < 300'000; ++i)
                      captions.push_back(archive.object(archive.plist.alias(caption)));
                    return editOf(archive, captions);
                  }});
  // All 100,000 edits get the same captions array number, whose 100,000 entries name one caption
  // object.
  made.push_back({QStringLiteral("100,000 edits sharing one list of 100,000 captions"), [] {
                    RawArchive archive;
                    const quint64 caption = archive.object(archive.caption(archive.captionParts()));
                    const quint64 captions = archive.array(std::vector<quint64>(100'000, caption));
                    std::vector<quint64> edits;
                    for (int i = 0; i < 100'000; ++i) edits.push_back(archive.editParameters(captions));
                    return archive.finish(archive.array(edits));
                  }});
  // The place text is "{" followed by 1,000,000 digits, shared by every caption's position.
  made.push_back({QStringLiteral("100,000 captions sharing a 1,000,000-character place"), [] {
                    RawArchive archive;
                    RawArchive::CaptionParts parts = archive.captionParts();
                    parts.position = archive.text("{" + QByteArray(1'000'000, '1'));
                    std::vector<quint64> captions;
                    for (int i = 0; i < 100'000; ++i)
                      captions.push_back(archive.object(archive.caption(parts)));
                    return editOf(archive, captions);
                  }});
  // The captions share one text of 1,000,000 characters.
  made.push_back({QStringLiteral("100,000 captions sharing a 1,000,000-character text"), [] {
                    RawArchive archive;
                    RawArchive::CaptionParts parts = archive.captionParts();
                    parts.text = archive.text(QByteArray(1'000'000, 'w'));
                    std::vector<quint64> captions;
                    for (int i = 0; i < 100'000; ++i)
                      captions.push_back(archive.object(archive.caption(parts)));
                    return editOf(archive, captions);
                  }});
  // One address and one empty edit serve all 100,000 recordings; the bench copies a movie of
  // kHostileMovieName into the folder, so the address names a real file.
  made.push_back({QStringLiteral("100,000 clips naming one movie"), [=] {
                    RawArchive archive;
                    const quint64 movie = archive.url(movieAddress(folder));
                    const quint64 edit = archive.editParameters(archive.array({}));
                    std::vector<quint64> clips;
                    for (int i = 0; i < 100'000; ++i)
                      clips.push_back(archive.object(archive.recording(movie, edit)));
                    return archive.finish(archive.array(clips));
                  }});
  // The 1,000,000-character segment is an extra folder level in the path, so the address names a
  // file beneath the documents folder, not in it.
  made.push_back({QStringLiteral("100,000 clips sharing a 1,000,000-character address"), [=] {
                    RawArchive archive;
                    const quint64 movie =
                        archive.url(movieAddress(folder + "/" + QByteArray(1'000'000, 'd')));
                    const quint64 edit = archive.editParameters(archive.array({}));
                    std::vector<quint64> clips;
                    for (int i = 0; i < 100'000; ++i)
                      clips.push_back(archive.object(archive.recording(movie, edit)));
                    return archive.finish(archive.array(clips));
                  }});
  return made;
}
