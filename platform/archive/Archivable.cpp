/*
 * Supplies the default class chain: the object's own name, then NSObject.
 */
#include "platform/archive/Archivable.h"

namespace platform::archive {

QStringList Archivable::archiveClassChain() const { return {archiveClassName(), QStringLiteral("NSObject")}; }

}  // namespace platform::archive
