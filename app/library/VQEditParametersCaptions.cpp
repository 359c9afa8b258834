// The caption list's archive coding and comparison: the only code of the edit parameters that needs
// the caption class itself. Until the captions layer provides VQTimedCaption no caption can exist, so
// the list is always empty here; when it arrives, include its header, link its model library and
// replace the three bodies below with the commented forms.

#include "app/library/VQEditParameters.h"

#include "platform/archive/ArchiveDecoder.h"
#include "platform/archive/ArchiveEncoder.h"
#include "platform/archive/ArchiveValue.h"

using platform::archive::ArchiveArray;
using platform::archive::ArchiveValue;
using platform::archive::Mutability;

void VQEditParameters::encodeCaptions(platform::archive::ArchiveEncoder& coder, const VQCaptionList& captions)
{
    ArchiveArray items;
    // for (const auto& caption : captions) items.push_back(ArchiveValue(caption));
    Q_UNUSED(captions);
    coder.encodeObject(QStringLiteral("captions"), ArchiveValue::array(std::move(items), Mutability::Mutable));
}

VQCaptionList VQEditParameters::decodeCaptions(platform::archive::ArchiveDecoder& coder)
{
    // return coder.decodeArrayOfObjects<VQTimedCaption>(QStringLiteral("captions"));
    const ArchiveValue stored = coder.decodeObject(QStringLiteral("captions"));
    if (!stored.isNull() && !stored.isArray()) coder.failWithReason(QStringLiteral("\"captions\" is not an array"));
    return {};
}

bool VQEditParameters::captionsAreEqual(const VQCaptionList& a, const VQCaptionList& b)
{
    // Same count and each caption equal to the one at the same index (isEqualToCaption).
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (a[i] != b[i]) return false;  // with the caption class: !a[i]->isEqualToCaption(b[i].get())
    }
    return true;
}
