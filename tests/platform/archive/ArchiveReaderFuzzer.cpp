// libFuzzer entry for the archive reader (built only with clang: -DKORVA_FUZZ=ON).
#include "tests/platform/archive/ArchiveTestClasses.h"

#include "platform/archive/KeyedArchiver.h"
#include "platform/archive/KeyedUnarchiver.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace platform::archive;
  const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
  auto decoded = KeyedUnarchiver::unarchiveObjectWithData(bytes, korva::test::testRegistry());
  if (decoded.ok()) {
    auto again = KeyedArchiver::archivedData(decoded.value().root);
    if (!again.ok() ||
        !KeyedUnarchiver::unarchiveObjectWithData(again.value(), korva::test::testRegistry()).ok())
      __builtin_trap();
  }
  return 0;
}
