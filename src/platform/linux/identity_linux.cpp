// Linux sources of the machine identity: /etc/machine-id, the root file system's UUID or
// file-system id, the host name and the password database's user name.
#include <limits.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <string_view>
#include <system_error>

#include "platform/identity.h"

namespace platform {
namespace {

// The registry buffer on Windows holds 256 bytes; a longer value counts as unreadable there,
// and the same bound keeps a strange file from being read whole here.
constexpr std::size_t GUID_MAX_BYTES = 256;

// The first eight hexadecimal digits of a file-system UUID ("ABCD-1234" of a FAT volume is
// its serial number as such).
std::optional<uint32_t> serial_from_uuid(std::string_view uuid) {
  uint32_t value = 0;
  int digits = 0;
  for (char c : uuid) {
    if (c == '-') continue;
    if (!std::isxdigit(static_cast<unsigned char>(c))) return std::nullopt;
    int d = std::isdigit(static_cast<unsigned char>(c))
                ? c - '0'
                : std::tolower(static_cast<unsigned char>(c)) - 'a' + 10;
    value = (value << 4) | static_cast<uint32_t>(d);
    if (++digits == 8) return value;
  }
  return std::nullopt;
}

// The UUID under /dev/disk/by-uuid whose block device holds the root file system.
std::optional<uint32_t> root_uuid_serial() {
  struct stat root {};
  if (::stat("/", &root) != 0) return std::nullopt;
  std::error_code ec;
  for (std::filesystem::directory_iterator it("/dev/disk/by-uuid", ec), end; !ec && it != end;
       it.increment(ec)) {
    struct stat dev {};
    if (::stat(it->path().c_str(), &dev) != 0 || !S_ISBLK(dev.st_mode)) continue;
    if (dev.st_rdev == root.st_dev) return serial_from_uuid(it->path().filename().native());
  }
  return std::nullopt;
}

}  // namespace

std::string machine_guid() {
  std::ifstream in("/etc/machine-id", std::ios::binary);
  if (!in) return {};
  std::string text(GUID_MAX_BYTES + 1, '\0');
  in.read(text.data(), static_cast<std::streamsize>(text.size()));
  text.resize(static_cast<std::size_t>(in.gcount()));
  if (text.size() > GUID_MAX_BYTES) return {};
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) {
    text.pop_back();
  }
  return text;
}

std::optional<uint32_t> system_volume_serial() {
  if (auto serial = root_uuid_serial()) return serial;
  struct statvfs fs {};
  if (::statvfs("/", &fs) != 0) return std::nullopt;
  return static_cast<uint32_t>(fs.f_fsid);
}

std::optional<std::string> computer_name() {
  char buf[HOST_NAME_MAX + 1] = {};
  if (::gethostname(buf, sizeof buf - 1) != 0) return std::nullopt;
  return std::string(buf);
}

std::optional<std::string> user_name() {
  struct passwd pw {};
  struct passwd* result = nullptr;
  char buf[4096];
  if (::getpwuid_r(::getuid(), &pw, buf, sizeof buf, &result) != 0 || result == nullptr ||
      result->pw_name == nullptr) {
    return std::nullopt;
  }
  return std::string(result->pw_name);
}

}  // namespace platform
