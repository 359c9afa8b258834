// Seeded damage to binary property-list archives, shared by the archive reader's and the library's
// fuzz tests. Each call applies one to four (bytes) or one to three (structure) mutations.
#pragma once

#include <QByteArray>

#include <random>
#include <vector>

namespace korva::test {

// Flips bits, writes boundary bytes, truncates, inserts copies of other bytes and removes runs. Half
// the positions fall in the last 64 bytes, the trailer and offset table, where one byte moves everything.
QByteArray mutateArchiveBytes(QByteArray data, std::mt19937& random);

// Parses the list and damages its values, so the damage reaches the keyed-archive layer: references
// to other objects (or themselves), numbers at their limits, strings replaced by one of `texts`, data
// blobs replaced, array items removed. An archive that does not parse is returned as it is.
QByteArray mutateArchiveStructure(const QByteArray& archive, const std::vector<const char*>& texts,
                                  std::mt19937& random);

}  // namespace korva::test
