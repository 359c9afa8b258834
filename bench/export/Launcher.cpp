// Runs one program and writes what it cost to a file: "<cpu seconds> <peak resident kB> <exit code>".
//   bench_export_launcher <result file> <program> [arguments...]
// A process spawned by a large parent can report the parent's memory high-water mark as its own; this
// launcher is small, so the peak it reads back for its child is the child's.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s <result file> <program> [arguments...]\n", argv[0]);
    return 2;
  }
  const pid_t pid = fork();
  if (pid < 0) {
    return 2;
  }
  if (pid == 0) {
    execvp(argv[2], argv + 2);
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  if (wait4(pid, &status, 0, &usage) != pid) {
    return 2;
  }
  const double cpu = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                     static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
  const int code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  FILE* out = std::fopen(argv[1], "w");
  if (!out) {
    return 2;
  }
  std::fprintf(out, "%.4f %ld %d\n", cpu, usage.ru_maxrss, code);
  std::fclose(out);
  return code;
}
