#include "tests/account/ServiceFixture.h"

#include "app/core/VQUserSettings.h"
#include "platform/config/ServiceSettings.h"

namespace korva::test {

ServiceFixture::ServiceFixture(const QMap<QString, QString>& overrides)
    : m_server(std::make_unique<FakeKorvaServer>()) {
  qputenv("KORVA_CAPTURE_SERVICE_CONFIG", m_server->writeServiceConfig(overrides).toUtf8());
  platform::config::ServiceSettings::reloadShared();
  VQUserSettings::resetCurrentInstance();
}

ServiceFixture::~ServiceFixture() {
  VQUserSettings::resetCurrentInstance();
  qunsetenv("KORVA_CAPTURE_SERVICE_CONFIG");
  platform::config::ServiceSettings::reloadShared();
}

}  // namespace korva::test
