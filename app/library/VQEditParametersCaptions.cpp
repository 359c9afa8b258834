// The caption list's archive coding and comparison, through the caption support the captions layer
// installs (see VQCaptionSupport).

#include "app/library/VQEditParameters.h"

#include "platform/archive/ArchiveDecoder.h"
#include "platform/archive/ArchiveEncoder.h"
#include "platform/archive/ArchiveValue.h"

#include <mutex>

using platform::archive::ArchiveArray;
using platform::archive::ArchiveValue;
using platform::archive::Mutability;

namespace {

std::mutex& supportMutex()
{
    static std::mutex mutex;
    return mutex;
}

std::shared_ptr<const VQCaptionSupport>& installedSupport()
{
    static std::shared_ptr<const VQCaptionSupport> support;
    return support;
}

std::shared_ptr<const VQCaptionSupport> currentSupport()
{
    std::lock_guard lock(supportMutex());
    return installedSupport();
}

}  // namespace

void VQEditParameters::installCaptionSupport(VQCaptionSupport support)
{
    auto installed = std::make_shared<const VQCaptionSupport>(std::move(support));
    std::lock_guard lock(supportMutex());
    installedSupport() = std::move(installed);
}

void VQEditParameters::encodeCaptions(platform::archive::ArchiveEncoder& coder, const VQCaptionList& captions)
{
    const auto support = currentSupport();
    ArchiveArray items;
    if (support && support->archiveValue) {
        for (const auto& caption : captions) {
            if (caption) items.push_back(support->archiveValue(caption));
        }
    }
    coder.encodeObject(QStringLiteral("captions"), ArchiveValue::array(std::move(items), Mutability::Mutable));
}

VQCaptionList VQEditParameters::decodeCaptions(platform::archive::ArchiveDecoder& coder)
{
    VQCaptionList captions;
    const ArchiveValue stored = coder.decodeObject(QStringLiteral("captions"));
    if (stored.isNull()) return captions;
    if (!stored.isArray()) {
        coder.failWithReason(QStringLiteral("\"captions\" is not an array"));
        return captions;
    }
    const auto support = currentSupport();
    for (const ArchiveValue& item : stored.toArray()) {
        if (item.isNull()) continue;  // a caption record that could not be read (listed in the problems)
        auto caption = support && support->caption ? support->caption(item) : nullptr;
        if (!caption) {
            coder.failWithReason(QStringLiteral("\"captions\" holds an element that is not a caption"));
            return {};
        }
        captions.push_back(std::move(caption));
    }
    return captions;
}

bool VQEditParameters::captionsAreEqual(const VQCaptionList& a, const VQCaptionList& b)
{
    // Same count and each caption equal to the one at the same index.
    if (a.size() != b.size()) return false;
    const auto support = currentSupport();
    for (size_t i = 0; i < a.size(); ++i) {
        if (a[i] == b[i]) continue;
        if (!a[i] || !b[i] || !support || !support->isEqual || !support->isEqual(*a[i], *b[i])) return false;
    }
    return true;
}
