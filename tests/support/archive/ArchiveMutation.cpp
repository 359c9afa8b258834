#include "tests/support/archive/ArchiveMutation.h"

#include <plist/plist.h>

#include <algorithm>
#include <cstdlib>

namespace korva::test {
namespace {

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

QByteArray mutateArchiveBytes(QByteArray data, std::mt19937& random) {
  static const unsigned char interesting[] = {0x00, 0x01, 0x0F, 0x10, 0x13, 0x7F,
                                              0x80, 0x8F, 0xAF, 0xDF, 0xFF};
  const int mutations = 1 + int(random() % 4);
  for (int m = 0; m < mutations && !data.isEmpty(); ++m) {
    const qsizetype size = data.size();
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
  return data;
}

QByteArray mutateArchiveStructure(const QByteArray& archive, const std::vector<const char*>& texts,
                                  std::mt19937& random) {
  plist_t top = nullptr;
  plist_from_bin(archive.constData(), uint32_t(archive.size()), &top);
  if (!top) return archive;
  std::vector<plist_t> nodes;
  collect(top, nodes);
  const plist_t objects = plist_dict_get_item(top, "$objects");
  const uint64_t objectCount = objects ? plist_array_get_size(objects) : 0;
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
      case PLIST_STRING:
        if (!texts.empty()) plist_set_string_val(node, texts[random() % texts.size()]);
        break;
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
  return data;
}

}  // namespace korva::test
