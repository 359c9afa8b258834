#pragma once

#include <plist/plist.h>

#include <QByteArray>

#include <vector>

namespace platform::archive {

// Serialises a property-list tree in binary form ("bplist00") in the layout of the property-list
// library's own serialiser, byte for byte where the tree holds no equal data values: objects numbered
// depth-first from the top (a dictionary's key before its value), equal values stored once, every
// container stored where it stands. It takes time in proportion to the tree, where the library's own
// looks values up in a table of fixed size and grows with the square of the nodes (28 s for the 1.4
// million nodes of 1,000 clips with 14 captions each). Empty for a node it cannot store.
QByteArray writeBinaryPlist(plist_t top);
// The same, with the (empty) array `spliced` of the tree written as if it held `items`, in order.
QByteArray writeBinaryPlist(plist_t top, plist_t spliced, const std::vector<plist_t>& items);

}  // namespace platform::archive
