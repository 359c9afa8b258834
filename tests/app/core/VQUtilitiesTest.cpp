#include "app/core/StringRegexMatching.h"
#include "app/core/VQShellScript.h"
#include "app/core/VQUtilities.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSet>

namespace {

TEST(VQUtilities, GuidsAreUpperCaseUuidTextAndUnique) {
  const QRegularExpression form("^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$");
  QSet<QString> seen;
  for (int i = 0; i < 100; ++i) {
    const QString guid = VQUtilities::makeGUID();
    EXPECT_TRUE(form.match(guid).hasMatch()) << guid.toStdString();
    seen.insert(guid);
  }
  EXPECT_EQ(seen.size(), 100);
}

TEST(VQUtilities, CompareFloatIncludesTheEpsilon) {
  EXPECT_TRUE(VQUtilities::compareFloat(1.0, 1.0, 0.0));
  EXPECT_TRUE(VQUtilities::compareFloat(1.0, 1.005, 0.01));
  EXPECT_TRUE(VQUtilities::compareFloat(1.005, 1.0, 0.01));
  EXPECT_TRUE(VQUtilities::compareFloat(0.5, 0.75, 0.25));
  EXPECT_FALSE(VQUtilities::compareFloat(1.0, 1.02, 0.01));
  EXPECT_FALSE(VQUtilities::compareFloat(-1.0, 1.0, 0.01));
}

TEST(VQUtilities, FragmentsParseIntoPairsAsWritten) {
  struct Case {
    const char* url;
    QMap<QString, QString> expected;
  } cases[] = {
      {"https://example.org/cb#access_token=EAAB%2Fx.y&expires_in=5183",
       {{"access_token", "EAAB%2Fx.y"}, {"expires_in", "5183"}}},
      {"https://example.org/cb", {}},
      {"https://example.org/cb#", {}},
      {"https://example.org/cb#a=1&a=2", {{"a", "2"}}},
      {"https://example.org/cb#a=1=2=3&b=", {{"a", "1"}, {"b", ""}}},
      {"https://example.org/cb#flag&c=3", {{"c", "3"}}},
      {"https://example.org/cb?q=1#x=y", {{"x", "y"}}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(VQUtilities::parseFragmentsFromURL(QUrl(c.url)), c.expected) << c.url;
  }
}

TEST(VQUtilities, AspectFitScalesAndCentres) {
  struct Case {
    QRectF a, b;
    double scale;
    QRectF fitted;
  } cases[] = {
      {{0, 0, 200, 100}, {0, 0, 100, 100}, 0.5, {0, 25, 100, 50}},
      {{0, 0, 100, 200}, {0, 0, 100, 100}, 0.5, {25, 0, 50, 100}},
      {{0, 0, 50, 50}, {10, 20, 100, 100}, 2.0, {10, 20, 100, 100}},
      {{5, 5, 100, 100}, {0, 0, 300, 100}, 1.0, {100, 0, 100, 100}},
  };
  for (const Case& c : cases) {
    EXPECT_DOUBLE_EQ(VQUtilities::scaleToAspectFitRect(c.a, c.b), c.scale);
    EXPECT_EQ(VQUtilities::aspectFitRect(c.a, c.b), c.fitted);
  }
  // Covering: 200x100 around 100x100 needs the height ratio, 1.0, and overhangs left and right.
  EXPECT_DOUBLE_EQ(VQUtilities::scaleToAspectFitRectAround(QRectF(0, 0, 200, 100), QRectF(0, 0, 100, 100)),
                   1.0);
  EXPECT_EQ(VQUtilities::aspectFitRectAround(QRectF(0, 0, 200, 100), QRectF(0, 0, 100, 100)),
            QRectF(-50, 0, 200, 100));
  EXPECT_EQ(VQUtilities::aspectFitRectAround(QRectF(0, 0, 10, 10), QRectF(0, 0, 100, 50)),
            QRectF(0, -25, 100, 100));
}

TEST(StringRegexMatching, MatchesOnlyAtTheStartWithEveryGroup) {
  struct Case {
    const char* text;
    const char* pattern;
    QStringList expected;
  } cases[] = {
      {"1280x720 rest", "(\\d+)x(\\d+)", {"1280x720", "1280", "720"}},
      {"size 1280x720", "(\\d+)x(\\d+)", {}},
      {"abc", "a(x)?b", {"ab", ""}},
      {"abc", "", {""}},
      {"", "a", {}},
      {"abc", "(", {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(regexMatch(c.text, QRegularExpression(c.pattern)), c.expected) << c.text << " ~ " << c.pattern;
  }
}

TEST(VQShellScript, RunsTheArgumentsAndReportsSuccessWhateverTheStatus) {
  const QString marker = QDir::tempPath() + "/shell-ran";
  QFile::remove(marker);
  EXPECT_TRUE(VQShellScript::execute({"-c", "echo noise; echo more >&2; : > \"$0\"; exit 3", marker}));
  EXPECT_TRUE(QFile::exists(marker));
  EXPECT_TRUE(VQShellScript::execute({"/nonexistent/script.sh"}));
}

}  // namespace
