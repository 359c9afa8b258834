#include "account/VQFacebookAuthHelper.h"

#include "tests/account/ServiceFixture.h"

#include <gtest/gtest.h>

using korva::test::ServiceFixture;

TEST(VQFacebookAuthHelper, LoginURLCarriesTheSettingsAsTheyStand) {
  ServiceFixture fixture;
  const QString base = fixture.server().baseURL().toString();
  EXPECT_EQ(VQFacebookAuthHelper::getFacebookLoginURL().toString(QUrl::FullyEncoded),
            base + "/oauth/authorize?client_id=555000111&scope=email&redirect_uri=" + base +
                "/connect/login_success.html&type=user_agent&display=popup");
}

TEST(VQFacebookAuthHelper, TokenComesFromTheFragmentOnly) {
  const QList<QPair<QString, QString>> cases = {
      {"https://h/connect/login_success.html#access_token=EAAB12&expires_in=5183999", "EAAB12"},
      {"https://h/connect/login_success.html#expires_in=1&access_token=x%2By", "x%2By"},
      {"https://h/connect/login_success.html?access_token=query#expires_in=1", ""},
      {"https://h/connect/login_success.html#error=access_denied", ""},
      {"https://h/connect/login_success.html", ""},
  };
  for (const auto& [url, token] : cases) {
    EXPECT_EQ(VQFacebookAuthHelper::parseFacebookAccessTokenFromURL(QUrl(url)), token) << url.toStdString();
  }
}

// The redirect page is told by scheme, host, port and path; a configured address without a path is
// the site's root, which the browser reports with a "/".
TEST(VQFacebookAuthHelper, RedirectPageMatchesSchemeHostPortAndPath) {
  struct Case {
    const char* configured;
    const char* reported;
    bool matches;
  };
  const Case cases[] = {
      {"https://korva.example", "https://korva.example/#access_token=t&expires_in=60", true},
      {"https://korva.example", "https://korva.example#access_token=t", true},
      {"https://korva.example", "https://KORVA.example:443/?x=1#access_token=t", true},
      {"https://korva.example/", "https://korva.example#access_token=t", true},
      {"https://korva.example/", "https://korva.example/#access_token=t", true},
      {"https://korva.example", "http://korva.example/#access_token=t", false},
      {"https://korva.example", "https://other.example/#access_token=t", false},
      {"https://korva.example", "https://korva.example.other.example/#access_token=t", false},
      {"https://korva.example", "https://korva.example:8443/#access_token=t", false},
      {"https://korva.example", "https://korva.example/connect/login_success.html#access_token=t", false},
      {"https://korva.example", "https://korva.example//#access_token=t", false},
      {"https://korva.example:8443", "https://korva.example:8443/#access_token=t", true},
      {"https://korva.example:8443", "https://korva.example/#access_token=t", false},
      {"https://h/connect/login_success.html", "https://h/connect/login_success.html#access_token=t", true},
      {"https://h/connect/login_success.html", "https://h/connect/login_success.html/#access_token=t", false},
      {"https://h/connect/login_success.html", "https://h/#access_token=t", false},
      {"https://h/connect/login_success.html", "https://h#access_token=t", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.configured) + " <- " + c.reported);
    ServiceFixture fixture({{"facebook/redirectURL", c.configured}});
    EXPECT_EQ(VQFacebookAuthHelper::isRedirectURL(QUrl(c.reported)), c.matches);
  }
}
