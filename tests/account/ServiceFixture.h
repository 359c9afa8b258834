#pragma once

#include "tests/support/fakekorva/FakeKorvaServer.h"

#include <memory>

namespace korva::test {

// Points the program's service settings at a fresh fake service and starts the user settings over.
class ServiceFixture {
 public:
  explicit ServiceFixture(const QMap<QString, QString>& overrides = {});
  ~ServiceFixture();

  FakeKorvaServer& server() { return *m_server; }

 private:
  std::unique_ptr<FakeKorvaServer> m_server;
};

}  // namespace korva::test
