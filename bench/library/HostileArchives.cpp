#include "bench/library/HostileArchives.h"

#include "app/library/VQEditParameters.h"
#include "platform/archive/ArchiveReadLimits.h"
#include "platform/archive/BinaryPlistWriter.h"

#include <functional>

using platform::archive::PlistTree;
using platform::archive::writeBinaryPlist;
using Node = PlistTree::Node;

namespace {

constexpr quint64 kFirstFree = 3;  // $objects: "$null", the root, its class record, then the rest

// A keyed archive whose root is an array; `fill` adds objects from $objects[3] on and the root's items.
QByteArray archive(const std::function<void(PlistTree&, Node objects, Node items)>& fill) {
  PlistTree tree;
  const Node top = tree.dictionary();
  tree.set(top, QStringLiteral("$archiver"), tree.string(QStringLiteral("NSKeyedArchiver")));
  tree.set(top, QStringLiteral("$version"), tree.integer(100000));
  const Node topEntry = tree.dictionary();
  tree.set(topEntry, QStringLiteral("root"), tree.uid(1));
  tree.set(top, QStringLiteral("$top"), topEntry);
  const Node objects = tree.array();
  tree.set(top, QStringLiteral("$objects"), objects);
  tree.append(objects, tree.string(QStringLiteral("$null")));
  const Node root = tree.dictionary();
  tree.set(root, QStringLiteral("$class"), tree.uid(2));
  const Node items = tree.array();
  tree.set(root, QStringLiteral("NS.objects"), items);
  tree.append(objects, root);
  const Node classRecord = tree.dictionary();
  tree.set(classRecord, QStringLiteral("$classname"), tree.string(QStringLiteral("NSMutableArray")));
  tree.append(objects, classRecord);
  fill(tree, objects, items);
  return writeBinaryPlist(tree, top);
}

// `count` records of `className` with nothing but their class: each is built on its own, with every
// value its class gives by default.
QByteArray bareRecords(const char* className, quint64 count) {
  return archive([=](PlistTree& tree, Node objects, Node items) {
    const Node classRecord = tree.dictionary();
    tree.set(classRecord, QStringLiteral("$classname"), tree.string(QString::fromLatin1(className)));
    tree.append(objects, classRecord);
    const Node classRef = tree.uid(kFirstFree);
    for (quint64 i = 0; i < count; ++i) {
      const Node record = tree.dictionary();
      tree.set(record, QStringLiteral("$class"), classRef);
      tree.append(objects, record);
    }
    for (quint64 i = 0; i < count; ++i) tree.append(items, tree.uid(kFirstFree + 1 + i));
  });
}

}  // namespace

std::vector<HostileArchive> makeHostileArchives() {
  const quint64 objects = platform::archive::ArchiveReadLimits().maxObjects - 10;
  const quint64 elements = platform::archive::ArchiveReadLimits().maxElements - 10;
  std::vector<HostileArchive> made;
  made.push_back({QStringLiteral("10,000,000 references to one text"),
                  archive([](PlistTree& tree, Node objects, Node items) {
                    tree.append(objects, tree.string(QStringLiteral("x")));
                    const Node ref = tree.uid(kFirstFree);
                    for (int i = 0; i < 10'000'000; ++i) tree.append(items, ref);
                  })});
  made.push_back({QStringLiteral("%1 references to one text").arg(elements),
                  archive([=](PlistTree& tree, Node objects, Node items) {
                    tree.append(objects, tree.string(QStringLiteral("x")));
                    const Node ref = tree.uid(kFirstFree);
                    for (quint64 i = 0; i < elements; ++i) tree.append(items, ref);
                  })});
  made.push_back({QStringLiteral("1,000,000 string records sharing one long text"),
                  archive([](PlistTree& tree, Node objects, Node items) {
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
                  })});
  made.push_back({QStringLiteral("%1 distinct one-character texts").arg(objects),
                  archive([=](PlistTree& tree, Node objects_, Node items) {
                    for (quint64 i = 0; i < objects; ++i) {
                      tree.append(objects_, tree.string(QString(QChar(char16_t(0x4E00 + i % 20000)))));
                      tree.append(items, tree.uid(kFirstFree + i));
                    }
                  })});
  made.push_back({QStringLiteral("%1 bare edit records").arg(objects),
                  bareRecords(VQEditParameters::kArchiveClassName, objects)});
  made.push_back({QStringLiteral("%1 bare caption animations").arg(objects),
                  bareRecords("_TtC13KORVA_CAPTURE27VQTimedCaptionFadeAnimation", objects)});
  return made;
}
