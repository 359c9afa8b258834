/*
 * Tests the upload metadata value type and the link helpers in VQKORVAUtilities. The metadata
 * tests cover the default state, the mapping from numeric ratings to the lowercase strings sent to
 * the service, and equality. Equality compares each field exactly, except that canonically
 * equivalent Unicode forms of the third constructor argument count as equal. The link tests join a
 * base address, an id and a file name, and show that an id outside letters, digits, "-" and "_"
 * gives an empty address. The last test reads the base addresses from a settings file named by an
 * environment variable, so the shared settings must be reloaded after setting the variable and
 * again after clearing it.
 */
#include "upload/metadata/VQKORVAMetadata.h"
#include "upload/metadata/VQKORVAUtilities.h"

#include "platform/config/ServiceSettings.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QSettings>

TEST(VQKORVAMetadata, StartsEmptyUnratedAndPublic) {
  const VQKORVAMetadata metadata;
  EXPECT_TRUE(metadata.sourceURLString().isEmpty());
  EXPECT_TRUE(metadata.tags().isEmpty());
  EXPECT_TRUE(metadata.username().isEmpty());
  EXPECT_TRUE(metadata.channelID().isEmpty());
  EXPECT_EQ(metadata.rating(), RatingUnrated);
  EXPECT_FALSE(metadata.isHidden());
  EXPECT_TRUE(metadata.ratingString().isEmpty());
}

// Ratings outside the named ones, such as 5 and -1, give the empty string, the same as
// RatingUnrated.
TEST(VQKORVAMetadata, RatingStringsOnTheWire) {
  const QList<QPair<qint64, QString>> cases = {
      {RatingUnrated, ""}, {RatingG, "g"}, {RatingPG, "pg"}, {RatingPG13, "pg-13"},
      {RatingR, "r"},      {5, ""},        {-1, ""}};
  for (const auto& [rating, expected] : cases) {
    VQKORVAMetadata metadata;
    metadata.setRating(rating);
    EXPECT_EQ(metadata.ratingString(), expected) << rating;
  }
}

TEST(VQKORVAMetadata, EqualityIsFieldByFieldAndCanonical) {
  // One precomposed code point, against "e" followed by a combining acute accent.
  const QString composed = QString::fromUtf8("Jos\u00e9");
  const QString decomposed = QString::fromUtf8("Jose\u0301");
  // The two strings differ as QStrings, so the first check below passes only if equality treats
  // canonically equivalent text as the same.
  ASSERT_NE(composed, decomposed);
  const VQKORVAMetadata a("https://src", "cats", composed, "chan", RatingPG, false);
  EXPECT_TRUE(
      a.isEqualToMetadata(VQKORVAMetadata("https://src", "cats", decomposed, "chan", RatingPG, false)));
  EXPECT_FALSE(a.isEqualToMetadata(VQKORVAMetadata("https://src", "cats", composed, "chan", RatingPG, true)));
  // Only canonical Unicode equivalence is folded: a change of case or a trailing space in the
  // second field still makes the values unequal.
  EXPECT_FALSE(
      a.isEqualToMetadata(VQKORVAMetadata("https://src", "Cats", composed, "chan", RatingPG, false)));
  EXPECT_FALSE(
      a.isEqualToMetadata(VQKORVAMetadata("https://src", "cats ", composed, "chan", RatingPG, false)));
  EXPECT_FALSE(a.isEqualToMetadata(VQKORVAMetadata("https://src", "cats", composed, "chan", RatingR, false)));
}

TEST(VQKORVAUtilities, LinkFormsJoinAddressIdAndSuffix) {
  const QUrl site("https://site.example");
  const QUrl media("https://media.example");
  EXPECT_EQ(VQKORVAUtilities::gifDetailURL(site, "abc"), QUrl("https://site.example/gifs/abc"));
  EXPECT_EQ(VQKORVAUtilities::mediaURL(media, "abc", "korva.gif"),
            QUrl("https://media.example/media/abc/korva.gif"));
  EXPECT_EQ(VQKORVAUtilities::mediaURL(media, "abc", "korva-tumblr.gif"),
            QUrl("https://media.example/media/abc/korva-tumblr.gif"));
  // A space in the id gives an empty QUrl, not an escaped address.
  EXPECT_TRUE(VQKORVAUtilities::mediaURL(media, "a c", "korva.gif").isEmpty());
  EXPECT_TRUE(VQKORVAUtilities::gifDetailURL(site, "a c").isEmpty());
  // An empty base address also makes no link, even with a valid id.
  EXPECT_TRUE(VQKORVAUtilities::gifDetailURL(QUrl(), "abc").isEmpty());
}

// Ids outside the service's alphabet (letters, digits, "-", "_") make no link: their "&", "=", "?",
// "#" or "/" would change the addresses the links are put into.
TEST(VQKORVAUtilities, IdsOutsideTheServiceAlphabetMakeNoLink) {
  const QUrl site("https://site.example");
  const QUrl media("https://media.example");
  const struct {
    QString id;
    bool valid;
  } cases[] = {
      {"abc", true},        {"A-b_9", true},    {"a&u=https://evil.test", false},
      {"x=1", false},       {"a?b", false},     {"a#b", false},
      {"a/b", false},       {"a%26b", false},   {"..", false},
      {"caf\u00e9", false}, {QString(), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id.toStdString());
    EXPECT_EQ(VQKORVAUtilities::isValidGIFID(c.id), c.valid);
    // For each id, the validator and both link builders must agree.
    EXPECT_EQ(VQKORVAUtilities::gifDetailURL(site, c.id).isEmpty(), !c.valid);
    EXPECT_EQ(VQKORVAUtilities::mediaURL(media, c.id, "korva.gif").isEmpty(), !c.valid);
    if (c.valid) {
      // A valid id is appended exactly as given, with no percent-encoding.
      EXPECT_EQ(VQKORVAUtilities::gifDetailURL(site, c.id).toString(), "https://site.example/gifs/" + c.id);
    }
  }
}

TEST(VQKORVAUtilities, AddressesComeFromTheServiceSettings) {
  const QString path = korva::test::scratchDir() + "/links.conf";
  {
    QSettings file(path, QSettings::IniFormat);
    file.setValue("web/siteURL", "https://site.example");
    // The trailing slash here must not double up: the expected media addresses below have a single
    // "/" before "media".
    file.setValue("web/mediaURL", "https://media.example/");
  }
  // The variable points the shared settings at the scratch file, and reloadShared rereads them.
  qputenv("KORVA_CAPTURE_SERVICE_CONFIG", path.toUtf8());
  platform::config::ServiceSettings::reloadShared();
  EXPECT_EQ(VQKORVAUtilities::getGIFDetailURL("abc"), QUrl("https://site.example/gifs/abc"));
  EXPECT_EQ(VQKORVAUtilities::getMediaURL("abc"), QUrl("https://media.example/media/abc/korva.gif"));
  EXPECT_EQ(VQKORVAUtilities::getTumblrMediaURL("abc"),
            QUrl("https://media.example/media/abc/korva-tumblr.gif"));
  EXPECT_TRUE(VQKORVAUtilities::getMediaURL("a c").isEmpty());
  // Clearing the variable and reloading again keeps later tests in the same process from reading
  // this file's addresses.
  qunsetenv("KORVA_CAPTURE_SERVICE_CONFIG");
  platform::config::ServiceSettings::reloadShared();
}
