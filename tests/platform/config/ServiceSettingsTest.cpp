#include "platform/config/ServiceSettings.h"

#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

using platform::config::ServiceSettings;

namespace {

QString writeFile(const QString& path, const QByteArray& text) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile file(path);
  EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
  file.write(text);
  return path;
}

QString userFile() { return qEnvironmentVariable("XDG_CONFIG_HOME") + "/korva-capture/service.conf"; }

class ServiceSettingsTest : public ::testing::Test {
 protected:
  void TearDown() override {
    QFile::remove(userFile());
    qunsetenv("KORVA_CAPTURE_SERVICE_CONFIG");
  }
};

// The shipped defaults hold every key the service client reads, all valid https addresses, no secret.
TEST_F(ServiceSettingsTest, ShippedDefaultsAreCompleteAndHttps) {
  const ServiceSettings settings = ServiceSettings::load();
  EXPECT_TRUE(settings.errors().isEmpty()) << settings.errors().join("; ").toStdString();
  for (const char* key : {"api/userEndpoint", "api/uploadEndpoint", "facebook/authorizeURL",
                          "facebook/graphURL", "facebook/redirectURL", "web/siteURL", "web/mediaURL"}) {
    EXPECT_EQ(settings.url(key).scheme(), "https") << key;
  }
  for (const char* key : {"api/appKey", "facebook/clientId"}) {
    EXPECT_TRUE(settings.contains(key)) << key;
    EXPECT_TRUE(settings.string(key).isEmpty()) << key;
  }
  EXPECT_TRUE(settings.extraCaCertificates().isEmpty());
}

// Defaults < user file < file named by the environment, key by key.
TEST_F(ServiceSettingsTest, OverridesApplyKeyByKeyInOrder) {
  writeFile(userFile(), "[api]\nappKey=user-key\nuserEndpoint=https://user.example/\n");
  const QString named = writeFile(korva::test::scratchDir() + "/named.conf", "[api]\nappKey=named-key\n");
  {
    const ServiceSettings settings = ServiceSettings::load();
    EXPECT_EQ(settings.string("api/appKey"), "user-key");
    EXPECT_EQ(settings.url("api/userEndpoint"), QUrl("https://user.example/"));
    EXPECT_EQ(settings.url("web/siteURL").scheme(), "https");  // from the defaults
  }
  qputenv("KORVA_CAPTURE_SERVICE_CONFIG", named.toUtf8());
  const ServiceSettings settings = ServiceSettings::load();
  EXPECT_EQ(settings.string("api/appKey"), "named-key");
  EXPECT_EQ(settings.url("api/userEndpoint"), QUrl("https://user.example/"));
}

TEST_F(ServiceSettingsTest, AddressesThatAreNotHttpsAreRefused) {
  struct Case {
    const char* value;
    bool accepted;
  } cases[] = {
      {"https://api.example/v1/", true},
      {"https://127.0.0.1:8443/", true},
      {"http://api.example/", false},
      {"ftp://api.example/", false},
      {"https://", false},
      {"api.example/v1", false},
      {"file:///etc/passwd", false},
  };
  for (const Case& c : cases) {
    const QString file = writeFile(korva::test::scratchDir() + "/case.conf",
                                   QByteArray("[api]\nuserEndpoint=") + c.value + "\n");
    const ServiceSettings settings = ServiceSettings::loadFrom({file});
    EXPECT_EQ(!settings.url("api/userEndpoint").isEmpty(), c.accepted) << c.value;
    EXPECT_EQ(settings.errors().isEmpty(), c.accepted) << c.value;
  }
}

TEST_F(ServiceSettingsTest, ExtraCertificatesLoadRelativeToTheirFile) {
  const QString folder = korva::test::scratchDir() + "/certs";
  QDir().mkpath(folder);
  QFile::remove(folder + "/ca.pem");
  ASSERT_TRUE(QFile::copy(QStringLiteral(KORVA_CONFIG_FIXTURES "/test-ca.pem"), folder + "/ca.pem"));
  const QString file = writeFile(folder + "/service.conf", "[tls]\nextraCaCertificates=ca.pem\n");
  const ServiceSettings settings = ServiceSettings::loadFrom({file});
  ASSERT_EQ(settings.extraCaCertificates().size(), 1);
  EXPECT_EQ(settings.extraCaCertificates().first().subjectInfo(QSslCertificate::CommonName).value(0),
            "Korva Test CA");
  EXPECT_TRUE(settings.errors().isEmpty());

  const QString broken =
      writeFile(folder + "/broken.conf", "[tls]\nextraCaCertificates=missing.pem, service.conf\n");
  const ServiceSettings bad = ServiceSettings::loadFrom({broken});
  EXPECT_TRUE(bad.extraCaCertificates().isEmpty());
  EXPECT_EQ(bad.errors().size(), 2);
}

}  // namespace
