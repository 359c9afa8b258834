#pragma once

#include "platform/core/Result.h"

#include <QString>

namespace platform::archive {

enum class ArchiveErrorCode {
  FileUnreadable,    // the file could not be opened or read
  FileUnwritable,    // the file (or its temporary sibling) could not be written or renamed
  TooLarge,          // the input is bigger or more deeply nested than an archive of ours can be
  NotAPropertyList,  // not a well-formed binary property list
  NotAKeyedArchive,  // a property list, but without the keyed-archive frame ($archiver, $top, $objects ...)
  BadRoot,           // the root object is missing or could not be decoded
  EncodeFailed,      // the property list could not be serialised
};

struct ArchiveError {
  ArchiveErrorCode code;
  QString message;
};

// A value or the reason there is none. Archive operations return this instead of throwing.
template <typename T>
using ArchiveResult = platform::Result<T, ArchiveError>;

}  // namespace platform::archive
