#pragma once

#include <QByteArray>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <chrono>

namespace korva::test {

// A child process for tests, started with posix_spawn. Use it instead of QProcess in every test program
// that runs under ThreadSanitizer: QProcess starts its children with clone(CLONE_VM | CLONE_VFORK) and
// runs code of its own in the child, in the parent's memory and with the parent thread's thread-local
// state, before exec. What ThreadSanitizer's interceptors record for the child then lands in the parent's
// bookkeeping, and from the first child on the parent reports races that are not there. posix_spawn runs
// nothing but the C library between clone and exec.
class ChildProcess {
 public:
  // What becomes of the child's standard error.
  enum class StandardError { Forwarded, Merged };

  ChildProcess() = default;
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;
  // A child still running is killed and waited for.
  ~ChildProcess();

  // Starts `program` (looked up on PATH unless it holds a slash) with `arguments`. Its standard output
  // (and its standard error when merged) comes back through a pipe; its standard input is a pipe held
  // open until it has ended, as QProcess does. False when it could not be started.
  [[nodiscard]] bool start(const QString& program, const QStringList& arguments,
                           const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment(),
                           StandardError error = StandardError::Forwarded);

  qint64 processId() const { return m_pid; }
  // What the child has written since the last call, without waiting for more.
  QByteArray readOutput();
  // Waits until the child has ended, reading its output meanwhile; false when the time ran out.
  [[nodiscard]] bool waitForFinished(std::chrono::milliseconds timeout);
  void kill();
  // Closes the child's standard input, so that it reads the end of it.
  void closeInput();

  bool finished() const { return m_finished; }
  // Whether it returned from main or called exit (not killed by a signal), and its exit code then.
  bool exitedNormally() const { return m_exitedNormally; }
  int exitCode() const { return m_exitCode; }
  // The CPU seconds (user and system) the ended child used, with those of its children it waited for.
  double cpuSeconds() const { return m_cpuSeconds; }

 private:
  void readAvailable();
  void reap(bool block);

  int m_pid = -1;
  int m_pidFd = -1;
  int m_output = -1;
  int m_input = -1;
  QByteArray m_unread;
  bool m_finished = false;
  bool m_exitedNormally = false;
  int m_exitCode = -1;
  double m_cpuSeconds = 0;
};

// A program run to its end (or its time-out): whether it ended, how, and everything it wrote.
struct ChildRun {
  bool finished = false;
  bool exitedNormally = false;
  int exitCode = -1;
  qint64 processId = -1;
  double cpuSeconds = 0;
  QByteArray output;

  bool succeeded() const { return finished && exitedNormally && exitCode == 0; }
};

ChildRun runChild(const QString& program, const QStringList& arguments,
                  std::chrono::milliseconds timeout = std::chrono::minutes(2),
                  const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment(),
                  ChildProcess::StandardError error = ChildProcess::StandardError::Forwarded);

}  // namespace korva::test
