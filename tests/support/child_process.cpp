// Forked test children, with or without a private mount namespace.
#include "support/child_process.h"

#include <fcntl.h>
#include <grp.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>

namespace {

// Exit status a child ends with to mean "skipped". run_in_child reads it back and pairs it with
// the text from the report pipe, so a body that exits with this status for any other reason is
// also reported as skipped.
constexpr int SKIP_EXIT = 77;

// Writes the whole text in a single write call. It returns false when the open fails or fewer
// bytes than the text were written. There is no O_CREAT, so the file must already exist, as the
// /proc files used below do.
bool write_file(const char* path, const std::string& text) {
  int fd = ::open(path, O_WRONLY | O_CLOEXEC);
  if (fd < 0) return false;
  bool ok = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  ::close(fd);
  return ok;
}

// Enters a mount namespace of the child's own; the reason when the machine refuses it.
std::string enter_mount_namespace() {
  if (::geteuid() == 0) {
    if (::unshare(CLONE_NEWNS) != 0) {
      return std::string("no private mount namespace here: unshare: ") + std::strerror(errno);
    }
  } else {
    // The ids are read before unshare. Once CLONE_NEWUSER takes effect, the process sees the
    // overflow ids until the maps are written, so reading them afterwards would map the wrong ids.
    uid_t uid = ::getuid();
    gid_t gid = ::getgid();
    if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) {
      return std::string("no user and mount namespace here: unshare: ") + std::strerror(errno);
    }
    // setgroups must say "deny" before an unprivileged process may write gid_map. Each map sends
    // id 0 inside to the caller's id outside, one id long: uid 1000 gives "0 1000 1", which makes
    // the child root within the namespace.
    if (!write_file("/proc/self/setgroups", "deny") ||
        !write_file("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1") ||
        !write_file("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1")) {
      return "the user namespace could not be mapped";
    }
  }
  // Making "/" recursively private keeps mounts made here from propagating to the parent's
  // namespace through shared mount propagation.
  if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
    return std::string("cannot make / private: ") + std::strerror(errno);
  }
  return {};
}

// The child's end of the report pipe.
int g_report_fd = -1;

// _exit skips atexit handlers and the static destructors copied from the parent, and it does not
// flush stdio, so the flushes come first. Only std::exception is caught. A failed ASSERT just
// returns from the body and leaves its failure recorded.
[[noreturn]] void child_main(ChildSetup setup, const std::function<void()>& body) {
  if (setup == ChildSetup::MountNamespace) {
    if (std::string refused = enter_mount_namespace(); !refused.empty()) skip_child(refused);
  }
  try {
    body();
  } catch (const std::exception& e) {
    ADD_FAILURE() << "the child threw: " << e.what();
  }
  std::fflush(stdout);
  std::fflush(stderr);
  ::_exit(::testing::Test::HasFailure() ? 1 : 0);
}

}  // namespace

void give_to_nobody(const std::filesystem::path& root) {
  ASSERT_EQ(::lchown(root.c_str(), NOBODY, NOBODY), 0);
  for (const auto& e : std::filesystem::recursive_directory_iterator(root)) {
    ASSERT_EQ(::lchown(e.path().c_str(), NOBODY, NOBODY), 0);
  }
}

void become_unprivileged() {
  if (::geteuid() != 0) return;
  if (::setgroups(0, nullptr) != 0 || ::setgid(NOBODY) != 0 || ::setuid(NOBODY) != 0) {
    skip_child(std::string("cannot drop to an unprivileged user: ") + std::strerror(errno));
  }
}

// Only valid in the child. g_report_fd is set after the fork, and in the parent it stays -1.
void skip_child(const std::string& reason) {
  std::fflush(stdout);
  std::fflush(stderr);
  // Failures recorded before the skip still fail the test.
  if (::testing::Test::HasFailure()) ::_exit(1);
  (void)!::write(g_report_fd, reason.data(), reason.size());
  ::_exit(SKIP_EXIT);
}

ChildRun run_in_child(ChildSetup setup, const std::function<void()>& body) {
  ChildRun out;
  int pipe_fds[2];
  if (::pipe2(pipe_fds, O_CLOEXEC) != 0) {
    out.reason = "pipe failed";
    return out;
  }
  // Flushing before fork keeps buffered output from being written twice, once by each process.
  std::fflush(stdout);
  std::fflush(stderr);
  pid_t pid = ::fork();
  if (pid < 0) {
    out.reason = "fork failed";
    ::close(pipe_fds[0]);
    ::close(pipe_fds[1]);
    return out;
  }
  if (pid == 0) {
    ::close(pipe_fds[0]);
    g_report_fd = pipe_fds[1];
    child_main(setup, body);
  }
  ::close(pipe_fds[1]);
  std::string report;
  char buf[512];
  // EINTR retries the read. Any other error stops reading and keeps the text gathered so far.
  for (ssize_t n; (n = ::read(pipe_fds[0], buf, sizeof buf)) != 0;) {
    if (n < 0) {
      if (errno == EINTR) continue;
      break;
    }
    report.append(buf, static_cast<size_t>(n));
  }
  ::close(pipe_fds[0]);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  // Order of the checks: a skip, then a pass, then recorded failures (whose messages the child
  // printed itself), then death by a signal.
  if (WIFEXITED(status) && WEXITSTATUS(status) == SKIP_EXIT) {
    out.skipped = true;
    out.reason = report;
  } else if (WIFEXITED(status) && WEXITSTATUS(status) == 0) {
    out.passed = true;
  } else if (WIFEXITED(status)) {
    out.reason = "the child recorded failures (printed above)";
  } else {
    out.reason = "the child ended by signal " + std::to_string(WTERMSIG(status));
  }
  return out;
}
