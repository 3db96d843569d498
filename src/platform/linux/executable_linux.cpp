// The running program's executable on Linux, from /proc.
#include <system_error>

#include "platform/platform.h"

namespace platform {

std::optional<std::filesystem::path> executable_path() {
  std::error_code ec;
  std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec || exe.empty()) return std::nullopt;
  return exe;
}

}  // namespace platform
