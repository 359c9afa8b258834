#include "tests/support/ChildProcess.h"

#include <QDeadlineTimer>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <utility>
#include <vector>

namespace korva::test {

namespace {

void closeFd(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

// Owns what posix_spawn is given, so every return path frees it.
struct SpawnSetup {
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attributes;
  SpawnSetup() {
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attributes);
  }
  ~SpawnSetup() {
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
  }
};

}  // namespace

ChildProcess::~ChildProcess() {
  if (m_pid > 0 && !m_finished) {
    kill();
    reap(true);
  }
  closeFd(m_pidFd);
  closeFd(m_output);
  closeFd(m_input);
}

void ChildProcess::closeInput() { closeFd(m_input); }

bool ChildProcess::start(const QString& program, const QStringList& arguments,
                         const QProcessEnvironment& environment, StandardError error) {
  int output[2];
  int input[2];
  if (m_pid > 0 || ::pipe2(output, O_CLOEXEC) != 0) return false;
  if (::pipe2(input, O_CLOEXEC) != 0) {
    ::close(output[0]);
    ::close(output[1]);
    return false;
  }
  SpawnSetup setup;
  posix_spawn_file_actions_adddup2(&setup.actions, input[0], STDIN_FILENO);
  posix_spawn_file_actions_adddup2(&setup.actions, output[1], STDOUT_FILENO);
  if (error == StandardError::Merged) {
    posix_spawn_file_actions_adddup2(&setup.actions, output[1], STDERR_FILENO);
  }
  // The child starts with no signal blocked and a broken pipe ending it, whatever this thread set.
  sigset_t mask;
  sigemptyset(&mask);
  posix_spawnattr_setsigmask(&setup.attributes, &mask);
  sigaddset(&mask, SIGPIPE);
  posix_spawnattr_setsigdefault(&setup.attributes, &mask);
  posix_spawnattr_setflags(&setup.attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

  const QByteArray path = program.toLocal8Bit();
  std::vector<QByteArray> strings;
  for (const QString& argument : arguments) strings.push_back(argument.toLocal8Bit());
  const size_t argumentCount = strings.size();
  for (const QString& variable : environment.toStringList()) strings.push_back(variable.toLocal8Bit());
  std::vector<char*> argv{const_cast<char*>(path.constData())};
  std::vector<char*> envp;
  for (size_t i = 0; i < strings.size(); ++i) {
    (i < argumentCount ? argv : envp).push_back(strings[i].data());
  }
  argv.push_back(nullptr);
  envp.push_back(nullptr);

  pid_t pid = -1;
  const int failed =
      ::posix_spawnp(&pid, path.constData(), &setup.actions, &setup.attributes, argv.data(), envp.data());
  ::close(output[1]);
  ::close(input[0]);
  if (failed != 0) {
    ::close(output[0]);
    ::close(input[1]);
    return false;
  }
  m_pid = pid;
  m_output = output[0];
  m_input = input[1];
  ::fcntl(m_output, F_SETFL, ::fcntl(m_output, F_GETFL) | O_NONBLOCK);
  // Not yet waited for, so the id cannot have been given to another process.
  m_pidFd = int(::syscall(SYS_pidfd_open, pid, 0));  // <sys/pidfd.h> lacks C linkage in C++
  return true;
}

void ChildProcess::readAvailable() {
  char buffer[65536];
  while (m_output >= 0) {
    const ssize_t got = ::read(m_output, buffer, sizeof buffer);
    if (got > 0) {
      m_unread.append(buffer, got);
    } else if (got == 0) {
      closeFd(m_output);  // every writer has closed it
    } else if (errno != EINTR) {
      return;  // nothing more for now
    }
  }
}

void ChildProcess::reap(bool block) {
  if (m_pid <= 0 || m_finished) return;
  int status = 0;
  rusage usage{};
  pid_t got;
  do {
    got = ::wait4(m_pid, &status, block ? 0 : WNOHANG, &usage);
  } while (got < 0 && errno == EINTR);
  if (got != m_pid) return;
  m_finished = true;
  m_exitedNormally = WIFEXITED(status);
  m_exitCode = m_exitedNormally ? WEXITSTATUS(status) : -1;
  m_cpuSeconds = double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                 double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
  closeFd(m_input);
  closeFd(m_pidFd);
}

QByteArray ChildProcess::readOutput() {
  readAvailable();
  return std::exchange(m_unread, {});
}

bool ChildProcess::waitForFinished(std::chrono::milliseconds timeout) {
  if (m_pid <= 0) return false;
  QDeadlineTimer deadline(timeout);
  while (true) {
    reap(false);
    if (m_finished) break;
    if (deadline.hasExpired()) return false;
    pollfd watched[2] = {{m_pidFd, POLLIN, 0}, {m_output, POLLIN, 0}};
    // Without a pid descriptor (old kernels) the child's end is looked for every few milliseconds.
    const int wait = m_pidFd >= 0 ? int(std::min<qint64>(deadline.remainingTime(), 1000)) : 5;
    ::poll(watched, 2, wait);
    readAvailable();
  }
  // What the child wrote just before it ended is still in the pipe.
  readAvailable();
  return true;
}

void ChildProcess::kill() {
  if (m_pid > 0 && !m_finished) ::kill(m_pid, SIGKILL);
}

ChildRun runChild(const QString& program, const QStringList& arguments, std::chrono::milliseconds timeout,
                  const QProcessEnvironment& environment, ChildProcess::StandardError error) {
  ChildProcess child;
  ChildRun run;
  if (!child.start(program, arguments, environment, error)) return run;
  run.processId = child.processId();
  run.finished = child.waitForFinished(timeout);
  run.exitedNormally = child.exitedNormally();
  run.exitCode = child.exitCode();
  run.cpuSeconds = child.cpuSeconds();
  run.output = child.readOutput();
  return run;
}

}  // namespace korva::test
