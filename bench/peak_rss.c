/* The peak resident memory of one run of a program: its process's VmHWM,
   read as the process is about to exit. The figure the kernel reports to
   wait4 and /usr/bin/time will not do for a small program: it also counts
   the process as it was before its exec, a copy of whatever started it.

   usage: peak_rss PROG ARGS...

   Runs PROG with standard output on /dev/null and this environment, and
   prints its peak resident memory in KiB. */
#define _GNU_SOURCE
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ptrace.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

/* VmHWM of process `pid` in KiB, or -1. */
static long peak_kib(pid_t pid) {
  char path[64];
  snprintf(path, sizeof path, "/proc/%d/status", (int)pid);
  FILE* status = fopen(path, "r");
  if (!status) {
    return -1;
  }
  char line[256];
  long kib = -1;
  while (fgets(line, sizeof line, status)) {
    if (strncmp(line, "VmHWM:", 6) == 0) {
      kib = strtol(line + 6, NULL, 10);
    }
  }
  fclose(status);
  return kib;
}

int main(int argc, char** argv) {
  if (argc < 2) {
    fputs("usage: peak_rss PROG ARGS...\n", stderr);
    return 2;
  }
  pid_t pid = fork();
  if (pid < 0) {
    perror("peak_rss: fork");
    return 2;
  }
  if (pid == 0) {
    int null = open("/dev/null", O_WRONLY);
    if (null < 0 || dup2(null, 1) < 0) {
      _exit(127);
    }
    /* Stopped at the exec, before the program runs. */
    ptrace(PTRACE_TRACEME, 0, NULL, NULL);
    execve(argv[1], argv + 1, environ);
    _exit(127);
  }
  int status;
  if (waitpid(pid, &status, 0) < 0 || !WIFSTOPPED(status)) {
    fprintf(stderr, "peak_rss: cannot run %s\n", argv[1]);
    return 2;
  }
  ptrace(PTRACE_SETOPTIONS, pid, NULL,
         (void*)(long)(PTRACE_O_TRACEEXIT | PTRACE_O_EXITKILL));
  ptrace(PTRACE_CONT, pid, NULL, NULL);
  long kib = -1;
  while (waitpid(pid, &status, 0) == pid && WIFSTOPPED(status)) {
    int signal_number = 0;
    if (status >> 8 == (SIGTRAP | (PTRACE_EVENT_EXIT << 8))) {
      kib = peak_kib(pid);
    } else if (WSTOPSIG(status) != SIGTRAP) {
      signal_number = WSTOPSIG(status); /* handed on, as if not traced */
    }
    ptrace(PTRACE_CONT, pid, NULL, (void*)(long)signal_number);
  }
  if (kib < 0) {
    fprintf(stderr, "peak_rss: no figure for %s\n", argv[1]);
    return 2;
  }
  printf("%ld\n", kib);
  return 0;
}
