// The caption list seam: the captions layer plugs its caption class into the edit parameters at
// start-up. A minimal caption class stands in for it here.

#include "app/library/VQEditParameters.h"
#include "platform/archive/ArchiveDecoder.h"
#include "platform/archive/ArchiveEncoder.h"
#include "platform/archive/ClassRegistry.h"
#include "platform/archive/KeyedArchiver.h"
#include "platform/archive/KeyedUnarchiver.h"

#include <gtest/gtest.h>

using platform::archive::ArchiveValue;
using platform::archive::KeyedArchiver;
using platform::archive::KeyedUnarchiver;

class VQTimedCaption : public platform::archive::Archivable {
public:
    explicit VQTimedCaption(QString text) : m_text(std::move(text)) {}
    QString archiveClassName() const override { return QStringLiteral("StandInCaption"); }
    void encodeWithCoder(platform::archive::ArchiveEncoder& coder) const override
    {
        coder.encodeString(QStringLiteral("text"), m_text);
    }
    static std::shared_ptr<platform::archive::Archivable> initWithCoder(platform::archive::ArchiveDecoder& coder)
    {
        return std::make_shared<VQTimedCaption>(coder.decodeString(QStringLiteral("text")));
    }
    bool isEqualToCaption(const VQTimedCaption* other) const { return other && other->m_text == m_text; }
    const QString& text() const { return m_text; }

private:
    QString m_text;
};

namespace {

void installStandIn()
{
    platform::archive::ClassRegistry::shared().registerClass(QStringLiteral("StandInCaption"), &VQTimedCaption::initWithCoder);
    VQEditParameters::installCaptionSupport({
        [](const std::shared_ptr<VQTimedCaption>& c) { return ArchiveValue(c); },
        [](const ArchiveValue& v) { return v.toObjectOfClass<VQTimedCaption>(); },
        [](const VQTimedCaption& a, const VQTimedCaption& b) { return a.isEqualToCaption(&b); }});
}

std::shared_ptr<VQEditParameters> withCaptions(std::initializer_list<const char*> texts)
{
    auto p = std::make_shared<VQEditParameters>();
    VQCaptionList captions;
    for (const char* text : texts) captions.push_back(std::make_shared<VQTimedCaption>(text));
    p->setCaptions(captions);
    return p;
}

}  // namespace

TEST(CaptionSeam, CaptionsRoundTripInOrderAndCompareByValue)
{
    VQEditParameters::registerArchiveClass();
    installStandIn();
    const auto p = withCaptions({"first", "second", "third"});
    auto data = KeyedArchiver::archivedData(ArchiveValue(p));
    ASSERT_TRUE(data.ok());
    auto decoded = KeyedUnarchiver::unarchiveObjectWithData(data.value());
    ASSERT_TRUE(decoded.ok());
    const auto back = decoded.value().root.toObjectOfClass<VQEditParameters>();
    ASSERT_NE(back, nullptr);
    ASSERT_EQ(back->captions().size(), 3u);
    EXPECT_EQ(back->captions()[1]->text(), "second");
    EXPECT_TRUE(back->isEqualToEditParameters(p.get()));

    EXPECT_TRUE(withCaptions({})->isEqualToEditParameters(withCaptions({}).get()));
    EXPECT_FALSE(withCaptions({"a"})->isEqualToEditParameters(withCaptions({}).get()));
    EXPECT_FALSE(withCaptions({"a", "b"})->isEqualToEditParameters(withCaptions({"b", "a"}).get()));
    EXPECT_TRUE(withCaptions({"a", "b"})->isEqualToEditParameters(withCaptions({"a", "b"}).get()));
}

TEST(CaptionSeam, CaptionsAreNotDroppedSilentlyWithoutTheCaptionModel)
{
    VQEditParameters::registerArchiveClass();
    installStandIn();
    auto data = KeyedArchiver::archivedData(ArchiveValue::array({ArchiveValue(withCaptions({"kept"}))}));
    ASSERT_TRUE(data.ok());

    VQEditParameters::installCaptionSupport({});
    auto decoded = KeyedUnarchiver::unarchiveObjectWithData(data.value());
    installStandIn();
    ASSERT_TRUE(decoded.ok());
    ASSERT_EQ(decoded.value().root.toArray().size(), 1);
    EXPECT_TRUE(decoded.value().root.toArray().front().isNull());  // not an edit without its captions
    EXPECT_FALSE(decoded.value().problems.isEmpty());
}
