// Linux layer: stamps that tell an item from a later one with its freed inode number.
#include "platform/linux/item_stamp.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>

#include <cerrno>

#include "platform/linux/fd.h"

namespace platform {

// Two stamps differ on a different id, and also on a birth time or generation that both carry and
// that disagree; a part missing from either side is not compared, so a stamp without birth and
// generation matches on id alone.
bool ItemStamp::same_item(const ItemStamp& now) const {
  if (id != now.id) return false;
  if (birth && now.birth && (birth->tv_sec != now.birth->tv_sec || birth->tv_nsec != now.birth->tv_nsec)) {
    return false;
  }
  return !(generation && now.generation && *generation != *now.generation);
}

// The generation stays empty here because reading it needs an open descriptor; stamp_of_open and
// generation_at supply it.
ItemStamp stamp_of(const EntryStatus& status) { return ItemStamp{file_id_of(status.st), status.birth, std::nullopt}; }

std::optional<uint32_t> generation_of(int fd) {
  // The kernel writes an int, whatever the request's declared type says.
  unsigned int generation = 0;
  if (::ioctl(fd, FS_IOC_GETVERSION, &generation) != 0) return std::nullopt;
  return generation;
}

std::expected<ItemStamp, int> stamp_of_open(int fd) {
  auto status = status_of_fd(fd);
  if (!status) return std::unexpected(status.error());
  ItemStamp stamp = stamp_of(*status);
  // A failed ioctl leaves the generation empty but still yields the stamp, which then compares on
  // id and birth time.
  stamp.generation = generation_of(fd);
  return stamp;
}

std::optional<uint32_t> generation_at(int dir_fd, const std::string& name, const EntryStatus& status) {
  // Only regular files and folders are opened, so a fifo or device entry is never opened just to
  // read a generation.
  if (!S_ISREG(status.st.st_mode) && !S_ISDIR(status.st.st_mode)) return std::nullopt;
  Fd item(::openat(dir_fd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  struct stat st;
  if (!item.valid() || ::fstat(item.get(), &st) != 0) return std::nullopt;
  // The opened item must carry the same id as the status it was asked for; an entry replaced
  // between status and open gives no generation.
  if (file_id_of(st) != file_id_of(status.st)) return std::nullopt;
  return generation_of(item.get());
}

}  // namespace platform
