// The caption list's archive coding and comparison.

#include "app/library/VQEditParameters.h"

#include "captions/model/VQTimedCaption.h"

#include "platform/archive/ArchiveDecoder.h"
#include "platform/archive/ArchiveEncoder.h"
#include "platform/archive/ArchiveValue.h"

using platform::archive::ArchiveArray;
using platform::archive::ArchiveValue;
using platform::archive::Mutability;

void VQEditParameters::encodeCaptions(platform::archive::ArchiveEncoder& coder,
                                      const VQCaptionList& captions) {
  ArchiveArray items;
  for (const auto& caption : captions) {
    if (caption) items.push_back(ArchiveValue(caption));
  }
  coder.encodeObject(QStringLiteral("captions"), ArchiveValue::array(std::move(items), Mutability::Mutable));
}

VQCaptionList VQEditParameters::decodeCaptions(platform::archive::ArchiveDecoder& coder) {
  VQCaptionList captions;
  const ArchiveValue stored = coder.decodeArray(QStringLiteral("captions"));
  if (!stored.isArray()) return captions;
  for (const ArchiveValue& item : stored.toArray()) {
    if (item.isNull()) continue;  // a caption record that could not be read (listed in the problems)
    auto caption = item.toObjectOfClass<VQTimedCaption>();
    if (!caption) {
      coder.failWithReason(QStringLiteral("\"captions\" holds an element that is not a caption"));
      return {};
    }
    captions.push_back(std::move(caption));
  }
  return captions;
}

bool VQEditParameters::captionsAreEqual(const VQCaptionList& a, const VQCaptionList& b) {
  // Same count and each caption equal to the one at the same index.
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (a[i] == b[i]) continue;
    if (!a[i] || !b[i] || !a[i]->isEqualToCaption(b[i].get())) return false;
  }
  return true;
}
