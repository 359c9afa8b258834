#include "app/shell/VQSingleInstance.h"

#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QLocalSocket>

namespace {

using korva::test::waitUntil;

// A later copy on the running copy's socket: what it says, as it says it, and the line it gets back.
// Nothing here runs the event loop but answer(): the running copy, in this thread, acts only then.
class LaterCopy {
 public:
  explicit LaterCopy(const QString& folder) {
    m_socket.connectToServer(QDir(folder).filePath("korva-capture.socket"));
  }
  bool connected() { return m_socket.waitForConnected(60000); }
  void askToComeForward() {
    m_socket.write("activate\n");
    m_socket.flush();
  }
  QByteArray answer() {
    return waitUntil([&] { return m_socket.canReadLine(); }) ? m_socket.readLine() : QByteArray();
  }

 private:
  QLocalSocket m_socket;
};

// The running copy comes forward for a later one and says so. Once its quit goes ahead, its socket is
// gone, and a later copy that had connected already is told it is quitting and is not acted on:
// whether the running copy had taken its connection yet or not.
TEST(VQSingleInstance, ComesForwardWhileRunningAndSaysItIsQuittingOnceItQuits) {
  const QString folder = korva::test::scratchDir() + "/single-instance";
  int activations = 0;
  VQSingleInstance running(folder);
  ASSERT_EQ(running.start([&] { ++activations; }), VQSingleInstance::Start::Run);

  LaterCopy later(folder);
  ASSERT_TRUE(later.connected());
  later.askToComeForward();
  EXPECT_EQ(later.answer(), "activated\n");
  EXPECT_EQ(activations, 1);

  LaterCopy taken(folder);
  ASSERT_TRUE(taken.connected());
  korva::test::drainEvents();  // the running copy takes the connection
  taken.askToComeForward();
  LaterCopy waiting(folder);  // not taken yet
  ASSERT_TRUE(waiting.connected());
  waiting.askToComeForward();
  running.stopHandOvers();
  EXPECT_FALSE(QFile::exists(QDir(folder).filePath("korva-capture.socket")));
  EXPECT_EQ(taken.answer(), "quitting\n");
  EXPECT_EQ(waiting.answer(), "quitting\n");
  korva::test::drainEvents();
  EXPECT_EQ(activations, 1);
}

}  // namespace
