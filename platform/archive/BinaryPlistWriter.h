#pragma once

#include "platform/archive/PlistTree.h"

#include <QByteArray>

namespace platform::archive {

// Serialises a property-list tree in binary form ("bplist00") in the layout of the property-list
// library's own serialiser, byte for byte where the tree holds no equal data values: objects numbered
// depth-first from the top (a dictionary's key before its value), equal values stored once, every
// container stored where it stands. Text whose UTF-16 units are all below 0x80 is stored as ASCII,
// any other as its UTF-16 units as they are. It takes time in proportion to the tree, where the
// library's own looks values up in a table of fixed size and grows with the square of the nodes.
QByteArray writeBinaryPlist(const PlistTree& tree, PlistTree::Node top);

}  // namespace platform::archive
