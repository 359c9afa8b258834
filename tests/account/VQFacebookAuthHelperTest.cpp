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
