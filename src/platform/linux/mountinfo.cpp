// Parsing of /proc/self/mountinfo.
#include "platform/linux/mountinfo.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <map>

namespace platform {
namespace {

// Decodes a backslash followed by three octal digits, the first 0 to 3 so the value fits a byte:
// "\040" gives 0*64 + 4*8 + 0 = 32, a space. Any other backslash is copied unchanged.
std::string unescape_octal(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '\\' && i + 3 < s.size() && s[i + 1] >= '0' && s[i + 1] <= '3' && s[i + 2] >= '0' &&
        s[i + 2] <= '7' && s[i + 3] >= '0' && s[i + 3] <= '7') {
      out.push_back(static_cast<char>((s[i + 1] - '0') * 64 + (s[i + 2] - '0') * 8 + (s[i + 3] - '0')));
      i += 3;
    } else {
      out.push_back(s[i]);
    }
  }
  return out;
}

// Runs of spaces count as one separator and leading or trailing spaces yield no field, so no field
// is ever empty.
std::vector<std::string_view> split_fields(std::string_view line) {
  std::vector<std::string_view> fields;
  size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && line[i] == ' ') ++i;
    size_t start = i;
    while (i < line.size() && line[i] != ' ') ++i;
    if (i > start) fields.push_back(line.substr(start, i - start));
  }
  return fields;
}

}  // namespace

std::vector<MountEntry> parse_mountinfo(std::string_view text) {
  std::vector<MountEntry> out;
  while (!text.empty()) {
    size_t eol = text.find('\n');
    std::string_view line = text.substr(0, eol);
    text = eol == std::string_view::npos ? std::string_view{} : text.substr(eol + 1);
    auto fields = split_fields(line);
    // id parent major:minor root mount-point options [optional…] - fstype source super-options
    auto dash = std::find(fields.begin(), fields.end(), std::string_view("-"));
    // The filesystem type is read from the field after the lone "-" because the optional fields
    // before it vary in number; a line with fewer than five fields, no "-", or nothing after it is
    // skipped.
    if (fields.size() < 5 || dash == fields.end() || dash + 1 == fields.end()) continue;
    uint64_t id = 0;
    // If the id does not parse, from_chars leaves it at 0.
    std::from_chars(fields[0].data(), fields[0].data() + fields[0].size(), id);
    // Fields 2, 4 and 3 are the device, the mount point and the root, and the last two are
    // unescaped.
    out.push_back({std::string(fields[2]), unescape_octal(fields[4]), std::string(*(dash + 1)), id,
                   unescape_octal(fields[3])});
  }
  return out;
}

bool is_local_disk_fs(std::string_view fs_type) {
  static constexpr std::array<std::string_view, 40> EXCLUDED = {
      "proc",        "sysfs",      "devtmpfs",   "devpts",    "cgroup",     "cgroup2",
      "overlay",     "squashfs",   "autofs",     "tmpfs",     "ramfs",      "securityfs",
      "debugfs",     "tracefs",    "pstore",     "bpf",       "mqueue",     "hugetlbfs",
      "configfs",    "fusectl",    "binfmt_misc", "efivarfs", "nsfs",       "rpc_pipefs",
      "selinuxfs",   "devfs",      "nfs",        "nfs4",      "cifs",       "smb3",
      "smbfs",       "9p",         "ceph",       "glusterfs", "afs",        "davfs",
      "fuse.sshfs",  "fuse.rclone", "fuse.gvfsd-fuse", "fuse.portal"};
  // An exact name on the list is refused before the FUSE check, so "fuse.sshfs" is rejected here
  // already.
  if (std::find(EXCLUDED.begin(), EXCLUDED.end(), fs_type) != EXCLUDED.end()) return false;
  // Other FUSE file systems may be network-backed; only the common local ones are shown.
  if (fs_type.starts_with("fuse")) {
    // A FUSE type is accepted only when it is one of these three names.
    return fs_type == "fuseblk" || fs_type == "fuse.ntfs-3g" || fs_type == "fuse.exfat";
  }
  // Any type that is neither listed nor FUSE counts as a local disk, including names not seen
  // before.
  return true;
}

std::vector<MountEntry> local_disk_mounts(std::string_view mountinfo_text) {
  std::map<std::string, MountEntry> by_device;
  for (auto& m : parse_mountinfo(mountinfo_text)) {
    if (!is_local_disk_fs(m.fs_type)) continue;
    auto it = by_device.find(m.device);
    if (it == by_device.end()) {
      by_device.emplace(m.device, std::move(m));
    } else if (m.mount_point.size() < it->second.mount_point.size()) {
      it->second = std::move(m);
    }
  }
  std::vector<MountEntry> out;
  for (auto& [dev, m] : by_device) out.push_back(std::move(m));
  // The map iterates by device string, so this sort puts the result in mount point order.
  std::sort(out.begin(), out.end(),
            [](const MountEntry& a, const MountEntry& b) { return a.mount_point < b.mount_point; });
  return out;
}

}  // namespace platform
