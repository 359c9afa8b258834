// Caption lists inside the edit parameters, with the real caption model. Nothing here registers the
// caption classes: reading the library is enough to read the captions in it.

#include "app/library/VQEditParameters.h"
#include "captions/model/VQTimedCaption.h"
#include "platform/archive/KeyedArchiver.h"
#include "platform/archive/KeyedUnarchiver.h"

#include <gtest/gtest.h>

using platform::archive::ArchiveValue;
using platform::archive::KeyedArchiver;
using platform::archive::KeyedUnarchiver;
using platform::media::MediaTime;

namespace {

std::shared_ptr<VQEditParameters> withCaptions(std::initializer_list<const char*> texts) {
  auto p = std::make_shared<VQEditParameters>();
  VQCaptionList captions;
  for (const char* text : texts) {
    captions.push_back(std::make_shared<VQTimedCaption>(
        QSizeF(640, 360), MediaTime::fromSeconds(10, 600), QString::fromLatin1(text),
        MediaTime::fromSeconds(1, 600), MediaTime::fromSeconds(2, 600)));
  }
  p->setCaptions(captions);
  return p;
}

}  // namespace

TEST(EditParametersCaptions, RoundTripInOrderAndCompareByValueWithOnlyTheEditParametersRegistered) {
  VQEditParameters::registerArchiveClass();
  const auto p = withCaptions({"first", "second", "third"});
  auto data = KeyedArchiver::archivedData(ArchiveValue(p));
  ASSERT_TRUE(data.ok());
  auto decoded = KeyedUnarchiver::unarchiveObjectWithData(data.value());
  ASSERT_TRUE(decoded.ok());
  EXPECT_TRUE(decoded.value().problems.isEmpty()) << decoded.value().problems.join("; ").toStdString();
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
