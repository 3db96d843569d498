// Linux implementation of starting programs for the desktop: posix_spawn, never a shell.
#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include <fmt/format.h>

#include "platform/file_system.h"
#include "platform/shell.h"
#include "utils/text.h"

// The parent's environment, handed unchanged to the child by posix_spawnp.
extern char** environ;

namespace platform {

// Returns the child's exit status, or 128 plus the signal number when a signal ended it (SIGTERM,
// 15, gives 143); the error side holds the spawn or waitpid error number.
std::expected<int, int> run_program(const std::string& program,
                                    const std::vector<std::string>& args) {
  // argv[0] is the program, then the arguments, then the null terminator, hence the two extra
  // slots; the pointers borrow the strings, which outlive the spawn.
  std::vector<char*> argv;
  argv.reserve(args.size() + 2);
  argv.push_back(const_cast<char*>(program.c_str()));
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);

  // The child starts with the default signal mask and dispositions, not ours.
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t none;
  sigemptyset(&none);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK);
  pid_t pid = 0;
  // The p variant searches PATH, so a bare name such as "xdg-open" is found; rc is an error
  // number, not errno.
  int rc = ::posix_spawnp(&pid, program.c_str(), nullptr, &attr, argv.data(), environ);
  posix_spawnattr_destroy(&attr);
  if (rc != 0) return std::unexpected(rc);
  int status = 0;
  // A signal interrupting the wait is retried rather than losing the child's status.
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) return std::unexpected(errno);
  }
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  return 128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
}

std::expected<void, std::string> open_url(const std::string& url) {
  auto status = run_program("xdg-open", {url});
  if (!status) return std::unexpected("xdg-open could not be started: " + FsError{status.error()}.message());
  if (*status == 0) return {};
  // xdg-open's documented exit codes.
  std::string_view why;
  switch (*status) {
    case 1: why = "the desktop's opener refused the request"; break;
    case 2: why = "the item does not exist"; break;
    case 3: why = "no program is set up to open it"; break;
    case 4: why = "the program that opens it failed"; break;
    // Any other status, including 128 plus a signal from run_program, gets the generic reason.
    default: why = "the desktop's opener failed"; break;
  }
  return std::unexpected(fmt::format("{} (xdg-open exit status {})", why, *status));
}

std::expected<void, std::string> open_path(const std::filesystem::path& path) {
  std::error_code ec;
  std::filesystem::path absolute = std::filesystem::absolute(path, ec);
  // When absolute fails, the path as given is encoded instead.
  return open_url("file://" + percent_encode_path(ec ? path.native() : absolute.native()));
}

}  // namespace platform
