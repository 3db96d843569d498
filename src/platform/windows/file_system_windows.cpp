// Windows implementation of the link-safe file-system queries: listing with kinds, status and
// whole reads of regular files, none of which follows a link, junction or mounted volume
// unless asked to.
#include <windows.h>

#include <fmt/format.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/bounded_reader.h"
#include "platform/child_path.h"
#include "platform/file_system.h"
#include "platform/windows/made_removal.h"
#include "platform/windows/win32_files.h"
#include "platform/windows/win32_security.h"
#include "platform/windows/win32_text.h"
#include "utils/paths.h"
#include "utils/text.h"

namespace platform {
namespace {

using win32::last_error;

// The kind of an item with these attributes; `path` names it for telling a mounted volume from
// a junction.
FsKind kind_of(DWORD attributes, DWORD reparse_tag, const std::filesystem::path& path) {
  if (win32::is_link_like(attributes, reparse_tag)) {
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) && reparse_tag == IO_REPARSE_TAG_MOUNT_POINT &&
        win32::is_volume_mount_point(path)) {
      return FsKind::MountPoint;
    }
    return FsKind::Link;
  }
  if (attributes & FILE_ATTRIBUTE_DIRECTORY) return FsKind::Folder;
  if (attributes & FILE_ATTRIBUTE_DEVICE) return FsKind::Other;
  return FsKind::File;
}

uint64_t size_if_file(FsKind kind, uint64_t size) { return kind == FsKind::File ? size : 0; }

// An open handle, closed when it goes out of scope.
class Handle {
 public:
  explicit Handle(HANDLE h = nullptr) : m_h(h) {}
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  Handle(Handle&& other) noexcept : m_h(std::exchange(other.m_h, nullptr)) {}
  Handle& operator=(Handle&& other) noexcept {
    if (this != &other) {
      close();
      m_h = std::exchange(other.m_h, nullptr);
    }
    return *this;
  }
  ~Handle() { close(); }
  bool valid() const { return m_h != INVALID_HANDLE_VALUE && m_h != nullptr; }
  HANDLE get() const { return m_h; }
  void close() {
    if (valid()) ::CloseHandle(m_h);
    m_h = nullptr;
  }

 private:
  HANDLE m_h;
};

constexpr DWORD SHARE_ALL = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// Windows owners are security identifiers. The layer reports 0 (`current_user_id()`) for an
// item owned by the account this process runs as and OTHER_OWNER for anyone else, an
// administrators group included, or when the owner cannot be read.
constexpr uint32_t OWN_USER = 0;
constexpr uint32_t OTHER_OWNER = 1;

// The owner of the item open as `h`, as the layer reports it.
uint32_t owner_of(HANDLE h) {
  return win32::owned_by_process_user(h, SE_FILE_OBJECT) ? OWN_USER : OTHER_OWNER;
}

// The owner of `path` itself, a final link not followed.
uint32_t owner_of(const std::filesystem::path& path) {
  Handle h(::CreateFileW(win32::long_path(path).c_str(), READ_CONTROL, SHARE_ALL, nullptr,
                         OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT,
                         nullptr));
  return h.valid() ? owner_of(h.get()) : OTHER_OWNER;
}

FsError error_of(uint32_t win32_error) { return win32::fs_error(win32_error); }

// The first error of a removal; the walk goes on past every failure. The entries left because
// they are links no call removes as themselves here are named too, with what they lead to: the
// error alone would not tell the user what stayed.
struct Removal {
  static constexpr size_t SHOWN_LINKS = 3;

  std::optional<FsError> first;
  std::vector<LeftLink> links_shown;
  uint64_t links = 0;

  void note(FsError error) {
    if (!first) first = error;
  }
  void keep_link(const std::filesystem::path& path, LinkKind kind) {
    note(FsError{ELOOP});
    if (links_shown.size() < SHOWN_LINKS) links_shown.push_back({path, kind});
    ++links;
  }
  // The error to report, once the removal failed.
  FsError reported() const {
    FsError error = *first;
    error.links_left = links_shown;
    error.links_left_count = links;
    return error;
  }
};

// What a removal opens each item with: enough to list a folder, clear read-only and delete.
constexpr ACCESS_MASK REMOVE_ACCESS =
    DELETE | FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES | FILE_LIST_DIRECTORY;

// Marks the open item for deletion when its last handle closes, read-only or not. Deleting
// through the handle removes exactly the item that was opened and checked.
std::optional<FsError> delete_open(HANDLE h, DWORD attributes) {
  if (attributes & FILE_ATTRIBUTE_READONLY) {
    FILE_BASIC_INFO basic{};
    DWORD rest = attributes & ~FILE_ATTRIBUTE_READONLY;
    basic.FileAttributes = rest == 0 ? FILE_ATTRIBUTE_NORMAL : rest;
    if (!::SetFileInformationByHandle(h, FileBasicInfo, &basic, sizeof basic)) {
      return error_of(::GetLastError());
    }
  }
  FILE_DISPOSITION_INFO disposition{TRUE};
  if (!::SetFileInformationByHandle(h, FileDispositionInfo, &disposition, sizeof disposition)) {
    return error_of(::GetLastError());
  }
  return std::nullopt;
}

bool is_mounted_volume(const FILE_ATTRIBUTE_TAG_INFO& tag, const std::filesystem::path& path) {
  return (tag.FileAttributes & FILE_ATTRIBUTE_DIRECTORY) &&
         win32::is_link_like(tag.FileAttributes, tag.ReparseTag) &&
         tag.ReparseTag == IO_REPARSE_TAG_MOUNT_POINT && win32::is_volume_mount_point(path);
}

// An entry of a folder being removed, as its listing gave it.
struct ListedName {
  std::wstring name;
  bool wine_link = false;  // marked as Wine marks a host link (`win32::is_wine_link_mark`)
  DWORD attributes = 0;    // as listed: a host link carries its target's folder attribute
};

// What the entry `listed` of the open folder `dir`, which Wine marks as a host link, leads to:
// its listing carries the target's folder attribute, and only an open tells a target gone.
LinkKind host_link_kind(HANDLE dir, const ListedName& listed) {
  auto child = win32::open_relative(dir, listed.name, FILE_READ_ATTRIBUTES, false);
  if (!child) return win32::is_not_found(child.error()) ? LinkKind::Dangling : win32::link_kind_of(listed.attributes);
  ::CloseHandle(*child);
  return win32::link_kind_of(listed.attributes);
}

// The names in the open folder `dir`, "." and ".." left out, read before anything goes so
// that no listing is open while items are removed.
std::vector<ListedName> names_in(HANDLE dir, Removal& removal) {
  std::vector<ListedName> names;
  uint32_t listed = win32::for_each_record(dir, [&](const FILE_FULL_DIR_INFO& info) {
    std::wstring_view name = win32::record_name(info);
    if (name == L"." || name == L"..") return;
    DWORD tag = (info.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) ? info.EaSize : 0;
    names.push_back({std::wstring(name), win32::is_wine_link_mark(info.FileAttributes, tag), info.FileAttributes});
  });
  if (listed != 0) removal.note(error_of(listed));
  return names;
}

// A folder of the removal being emptied. Only the deepest few keep their handle open; the
// others are opened again by their file id (never by name, so nothing can be swapped in
// meanwhile) when the walk comes back to them.
struct RemovalFrame {
  Handle handle;
  FILE_ID_INFO id{};
  std::filesystem::path path;
  std::wstring final_path;  // what the system calls the folder: its entries are checked against it
  DWORD attributes = 0;
  std::vector<ListedName> names;
  size_t next = 0;
  bool kept = false;  // something inside stays, so the folder stays too
};

// Folders held open at once, whatever the depth.
constexpr size_t OPEN_FOLDERS = 32;

// Opens the folder of `frame` again by its file id, on the volume of `volume_hint`.
bool reopen(RemovalFrame& frame, HANDLE volume_hint, Removal& removal) {
  if (frame.handle.valid()) return true;
  FILE_ID_DESCRIPTOR descriptor{};
  descriptor.dwSize = sizeof descriptor;
  descriptor.Type = ExtendedFileIdType;
  descriptor.ExtendedFileId = frame.id.FileId;
  frame.handle = Handle(::OpenFileById(volume_hint, &descriptor, REMOVE_ACCESS, SHARE_ALL, nullptr,
                                       FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT));
  if (frame.handle.valid()) return true;
  removal.note(error_of(::GetLastError()));
  return false;
}

// A removal limited to the items one copy made: any other item stays, with the folders that
// hold it, and `left` hears of it.
struct MadeOnly {
  const win32::MadeCheck& made;
  CopyLeftovers& left;
};

// Removes the open item `h`: a link or junction as itself, a folder after everything in it, a
// mounted volume never; with `only`, just the items the copy made below it. A loop over an
// explicit stack, so that depth costs neither call stack nor more than about OPEN_FOLDERS
// handles.
void remove_open(Handle h, const FILE_ATTRIBUTE_TAG_INFO& tag, const std::filesystem::path& path,
                 std::wstring final_path, Removal& removal, const MadeOnly* only = nullptr) {
  auto is_folder = [](const FILE_ATTRIBUTE_TAG_INFO& t) {
    return (t.FileAttributes & FILE_ATTRIBUTE_DIRECTORY) &&
           !win32::is_link_like(t.FileAttributes, t.ReparseTag);
  };
  if (is_mounted_volume(tag, path)) {
    removal.note(mount_point_error());
    return;
  }
  if (!is_folder(tag)) {
    if (auto err = delete_open(h.get(), tag.FileAttributes)) removal.note(*err);
    return;
  }
  std::vector<RemovalFrame> stack;
  stack.push_back(RemovalFrame{std::move(h), {}, path, std::move(final_path), tag.FileAttributes,
                               {}, 0, false});
  stack.back().names = names_in(stack.back().handle.get(), removal);
  // The first folder's handle stays open all along: it names the volume for the reopens.
  HANDLE volume_hint = stack.front().handle.get();
  while (!stack.empty()) {
    RemovalFrame& top = stack.back();
    if (!reopen(top, volume_hint, removal)) {
      stack.pop_back();
      if (!stack.empty()) stack.back().kept = true;
      continue;
    }
    if (top.next == top.names.size()) {
      // Emptied: the folder goes, unless something in it stayed.
      bool kept = top.kept;
      if (!kept) {
        if (auto err = delete_open(top.handle.get(), top.attributes)) {
          removal.note(*err);
          kept = true;
        }
      }
      stack.pop_back();
      if (!stack.empty() && kept) stack.back().kept = true;
      continue;
    }
    const ListedName& listed = top.names[top.next++];
    const std::wstring& name = listed.name;
    // Under Wine a host link: every call reaches what it leads to, none removes the link itself.
    if (listed.wine_link) {
      removal.keep_link(child_path(top.path, name), host_link_kind(top.handle.get(), listed));
      top.kept = true;
      continue;
    }
    auto opened = win32::open_relative(top.handle.get(), name, REMOVE_ACCESS, false);
    if (!opened) {
      // Nothing there, yet listed still: a link whose target is gone (under Wine a host link,
      // which every open follows). It stays, and so does its folder.
      FsError error = win32::open_error(child_path(top.path, name), opened.error());
      if (error.link == LinkKind::Dangling) {
        removal.keep_link(child_path(top.path, name), LinkKind::Dangling);
        top.kept = true;
      } else if (opened.error() != ERROR_FILE_NOT_FOUND) {
        removal.note(error);
        top.kept = true;
      }
      // Otherwise gone meanwhile: nothing to remove.
      continue;
    }
    Handle child(*opened);
    FILE_ATTRIBUTE_TAG_INFO child_tag{};
    if (!::GetFileInformationByHandleEx(child.get(), FileAttributeTagInfo, &child_tag,
                                        sizeof child_tag)) {
      removal.note(error_of(::GetLastError()));
      top.kept = true;
      continue;
    }
    // An entry whose open led elsewhere (under Wine a Unix link, which every call follows):
    // deleting through this handle would delete its target, and no call removes the link
    // itself, so it stays, and so does its folder.
    auto child_final = win32::final_path_in_place(child.get(), top.final_path, name, top.handle.get());
    std::filesystem::path item_path = child_path(top.path, name);
    if (!child_final) {
      removal.keep_link(item_path, win32::link_kind_of(child_tag.FileAttributes));
      top.kept = true;
      continue;
    }
    if (only && (is_mounted_volume(child_tag, item_path) || !only->made(child.get(), false))) {
      only->left.keep([&] { return item_path; });
      top.kept = true;
      continue;
    }
    if (is_mounted_volume(child_tag, item_path)) {
      removal.note(mount_point_error());
      top.kept = true;
      continue;
    }
    if (!is_folder(child_tag)) {
      if (auto err = delete_open(child.get(), child_tag.FileAttributes)) {
        removal.note(*err);
        top.kept = true;
      }
      continue;
    }
    RemovalFrame frame{std::move(child), {}, std::move(item_path), std::move(*child_final),
                       child_tag.FileAttributes, {}, 0, false};
    if (!::GetFileInformationByHandleEx(frame.handle.get(), FileIdInfo, &frame.id,
                                        sizeof frame.id)) {
      removal.note(error_of(::GetLastError()));
      top.kept = true;
      continue;
    }
    frame.names = names_in(frame.handle.get(), removal);
    stack.push_back(std::move(frame));
    if (stack.size() > OPEN_FOLDERS + 1) stack[stack.size() - 1 - OPEN_FOLDERS].handle.close();
  }
}

}  // namespace

std::string os_error_text(uint32_t os_code) {
  return win32::system_message(os_code);
}

uint32_t FsError::os_code() const {
  if (system_code != 0) return system_code;
  return win32::win32_from_errno(code);
}

uint32_t FsError::hresult() const {
  if (shell_result) return static_cast<uint32_t>(E_FAIL);  // the shell's own results are no Win32 errors
  uint32_t number = os_code();
  return number >= 0x80000000u ? number : win32::hresult_from_win32(number);
}

namespace {

// What a listing opens a folder with.
constexpr ACCESS_MASK LIST_ACCESS = FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES;

// A folder of a walk opened to be listed, with the path the system gives it.
struct ListedFolder {
  Handle handle;
  std::wstring final_path;
};

// Checks the folder open as `h` (a final link not followed) for a listing: a real folder, not a
// link, junction or mounted volume (ELOOP), nor where an open led elsewhere: `final_path` is
// the system's path of it when it is in place, as `win32::final_path_in_place` tells.
std::expected<ListedFolder, FsError> folder_to_list(Handle h, std::optional<std::wstring> final_path) {
  FILE_ATTRIBUTE_TAG_INFO tag{};
  if (!::GetFileInformationByHandleEx(h.get(), FileAttributeTagInfo, &tag, sizeof tag)) return last_error();
  if (win32::is_link_like(tag.FileAttributes, tag.ReparseTag) || !final_path) {
    return std::unexpected(win32::link_error(tag.FileAttributes));
  }
  if (!(tag.FileAttributes & FILE_ATTRIBUTE_DIRECTORY)) return std::unexpected(FsError{ENOTDIR});
  return ListedFolder{std::move(h), std::move(*final_path)};
}

// Opens the folder `path` the user chose, to be listed, as the user named it: a link or
// junction that the system knows as one is refused as `folder_to_list` says, but a Wine host
// link (a profile's Documents), which every call takes for the folder it leads to, is that
// folder. The check of what lies below starts from there.
std::expected<ListedFolder, FsError> open_folder_to_list(const std::filesystem::path& path) {
  Handle h(::CreateFileW(win32::long_path(path).c_str(), LIST_ACCESS, SHARE_ALL, nullptr, OPEN_EXISTING,
                         FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
  if (!h.valid()) return last_error();
  std::wstring final_path = win32::final_path_of(h.get());
  return folder_to_list(std::move(h), std::move(final_path));
}

// The entry of a listed record of the folder `dir`, its name left empty.
FsEntry entry_of(const FILE_FULL_DIR_INFO& info, const std::filesystem::path& dir) {
  FsEntry entry;
  // A reparse point's record carries its tag in EaSize.
  DWORD tag = (info.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) ? info.EaSize : 0;
  entry.kind = kind_of(info.FileAttributes, tag, child_path(dir, win32::record_name(info)));
  entry.size = size_if_file(entry.kind, static_cast<uint64_t>(info.EndOfFile.QuadPart));
  entry.modified = win32::unix_seconds_of_ticks(info.LastWriteTime.QuadPart);
  return entry;
}

// Whether the entry `name` of the listed folder `dir` leads elsewhere when opened.
// One that cannot be opened keeps what its record says.
bool leads_elsewhere(const ListedFolder& dir, std::wstring_view name) {
  auto child = win32::open_relative(dir.handle.get(), name, FILE_READ_ATTRIBUTES, false);
  if (!child) return false;
  Handle h(*child);
  return !win32::final_path_in_place(h.get(), dir.final_path, name, dir.handle.get());
}

// The entry of the record `info` of the listed folder `dir` (at `dir_path`) as it really is:
// a folder whose open leads elsewhere is the link it is (asked only with `check_folders`: a
// walk that checks each folder as it opens it need not open it twice), and under Wine, whose
// listing shows a host link to a file as that file, so is a file whose open leads elsewhere.
// Wine's record of a host link carries its target's time, not the link's own: such a link has
// none.
FsEntry checked_entry(const ListedFolder& dir, const std::filesystem::path& dir_path, const FILE_FULL_DIR_INFO& info,
                      bool check_folders) {
  FsEntry entry = entry_of(info, dir_path);
  DWORD tag = (info.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) ? info.EaSize : 0;
  bool host_link = win32::is_wine_link_mark(info.FileAttributes, tag);
  bool checked = (entry.kind == FsKind::Folder && check_folders) || (entry.kind == FsKind::File && win32::under_wine());
  if (!host_link && checked && leads_elsewhere(dir, win32::record_name(info))) {
    // Whoever enters, counts or removes what this lists must not go through it.
    host_link = true;
    entry.kind = FsKind::Link;
    entry.size = 0;
  }
  if (host_link) entry.modified.reset();
  return entry;
}

}  // namespace

std::expected<void, FsError> list_entries(const std::filesystem::path& dir,
                                          const FsVisitor& visit, ListOwners owners) {
  // The folder itself may be reached through a host link; a real link or junction is refused.
  auto folder = open_folder_to_list(dir);
  if (!folder) return std::unexpected(folder.error());
  std::string name;
  uint32_t listed = win32::for_each_record(folder->handle.get(), [&](const FILE_FULL_DIR_INFO& info) {
    std::wstring_view wname = win32::record_name(info);
    if (wname == L"." || wname == L"..") return;
    FsEntry entry = checked_entry(*folder, dir, info, true);
    if (owners == ListOwners::Read) entry.owner = owner_of(child_path(dir, wname));
    name = win32::utf8_from_wide(wname);
    entry.name = name;
    visit(entry);
  });
  if (listed != 0 && listed != ERROR_FILE_NOT_FOUND) return std::unexpected(error_of(listed));
  return {};
}

TreeMeasure measure_tree(const std::filesystem::path& dir) {
  // A list of folders still to list instead of a call per level: a tree can be deeper than
  // any thread's stack. Each waits with the system's path of the folder holding it, which it
  // must prove to be in when it is opened.
  struct Pending {
    std::filesystem::path path;
    std::wstring parent_final;
    std::wstring name;  // as the folder holding it lists it
  };
  TreeMeasure measure;
  auto root = open_folder_to_list(dir);
  if (!root) return measure;
  std::vector<Pending> pending;
  std::optional<ListedFolder> next = std::move(*root);
  std::filesystem::path next_path = dir;
  for (;;) {
    if (next) {
      (void)win32::for_each_record(next->handle.get(), [&](const FILE_FULL_DIR_INFO& info) {
        std::wstring_view wname = win32::record_name(info);
        if (wname == L"." || wname == L"..") return;
        FsEntry e = checked_entry(*next, next_path, info, false);
        if (e.modified) measure.newest = std::max(measure.newest.value_or(*e.modified), *e.modified);
        if (e.kind == FsKind::Folder) {
          pending.push_back({child_path(next_path, wname), next->final_path, std::wstring(wname)});
        } else {
          measure.size += e.size;
        }
      });
    }
    if (pending.empty()) break;
    Pending folder = std::move(pending.back());
    pending.pop_back();
    next.reset();
    next_path = std::move(folder.path);
    Handle h(::CreateFileW(win32::long_path(next_path).c_str(), LIST_ACCESS, SHARE_ALL, nullptr,
                           OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT,
                           nullptr));
    // A folder that cannot be opened counts nothing; one that leads elsewhere counts as the
    // link it is: nothing.
    if (!h.valid()) continue;
    auto in_place = win32::final_path_in_place(h.get(), folder.parent_final, folder.name);
    // The folder holding it is no longer open: where the paths disagree, it is looked at again.
    if (!in_place) in_place = win32::final_path_in_place(h.get(), next_path);
    if (auto listed = folder_to_list(std::move(h), std::move(in_place))) next = std::move(*listed);
  }
  return measure;
}

win32::ItemsLeadingElsewhere win32::items_leading_elsewhere(const std::filesystem::path& dir, size_t shown) {
  // Walked like `measure_tree`: a list of folders still to list, each with the system's path of
  // the folder holding it.
  struct Pending {
    std::filesystem::path path;
    std::wstring parent_final;
    std::wstring name;
  };
  ItemsLeadingElsewhere found;
  auto note = [&](std::filesystem::path path) {
    if (found.shown.size() < shown) found.shown.push_back(std::move(path));
    found.count += 1;
  };
  Handle root(::CreateFileW(win32::long_path(dir).c_str(), LIST_ACCESS, SHARE_ALL, nullptr, OPEN_EXISTING,
                            FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!root.valid()) return found;
  std::wstring root_final = win32::final_path_of(root.get());
  std::optional<ListedFolder> next = ListedFolder{std::move(root), std::move(root_final)};
  std::filesystem::path next_path = dir;
  std::vector<Pending> pending;
  for (;;) {
    if (next) {
      (void)win32::for_each_record(next->handle.get(), [&](const FILE_FULL_DIR_INFO& info) {
        std::wstring_view name = win32::record_name(info);
        if (name == L"." || name == L"..") return;
        DWORD tag = (info.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) ? info.EaSize : 0;
        if (win32::is_wine_link_mark(info.FileAttributes, tag)) {
          note(child_path(next_path, name));
          return;
        }
        if (win32::is_link_like(info.FileAttributes, tag)) return;
        if (leads_elsewhere(*next, name)) {
          note(child_path(next_path, name));
        } else if (info.FileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
          pending.push_back({child_path(next_path, name), next->final_path, std::wstring(name)});
        }
      });
    }
    if (pending.empty()) break;
    Pending folder = std::move(pending.back());
    pending.pop_back();
    next.reset();
    next_path = std::move(folder.path);
    Handle h(::CreateFileW(win32::long_path(next_path).c_str(), LIST_ACCESS, SHARE_ALL, nullptr, OPEN_EXISTING,
                           FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (!h.valid()) continue;
    auto in_place = win32::final_path_in_place(h.get(), folder.parent_final, folder.name);
    if (!in_place) in_place = win32::final_path_in_place(h.get(), next_path);
    // A folder that was listed in place and leads elsewhere now was replaced by a link since.
    if (!in_place) {
      note(next_path);
      continue;
    }
    if (auto listed = folder_to_list(std::move(h), std::move(in_place))) next = std::move(*listed);
  }
  return found;
}

std::expected<FsStatus, FsError> stat_path(const std::filesystem::path& path, bool follow_links) {
  DWORD flags = FILE_FLAG_BACKUP_SEMANTICS | (follow_links ? 0 : FILE_FLAG_OPEN_REPARSE_POINT);
  Handle h(::CreateFileW(win32::long_path(path).c_str(), FILE_READ_ATTRIBUTES | READ_CONTROL,
                         SHARE_ALL, nullptr, OPEN_EXISTING, flags, nullptr));
  if (!h.valid()) return last_error();
  BY_HANDLE_FILE_INFORMATION info;
  FILE_ATTRIBUTE_TAG_INFO tag{};
  if (!::GetFileInformationByHandle(h.get(), &info)) return last_error();
  if ((info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) &&
      !::GetFileInformationByHandleEx(h.get(), FileAttributeTagInfo, &tag, sizeof tag)) {
    return last_error();
  }
  FsKind kind = kind_of(info.dwFileAttributes, tag.ReparseTag, path);
  // A volume mounted on a folder reports as the folder itself: only a link is a link.
  bool mounted = kind == FsKind::MountPoint;
  if (mounted) kind = FsKind::Folder;
  uint64_t size = (static_cast<uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
  return FsStatus{kind, size_if_file(kind, size),
                  win32::unix_seconds_of_ticks(win32::ticks_of(info.ftLastWriteTime)),
                  owner_of(h.get()), info.dwVolumeSerialNumber, mounted};
}

namespace {

// `max_bytes` at most; a larger file is refused unless only its head is wanted.
// The regular file at `path`, opened for reading, and the size it had; a file larger than
// `max_bytes` is refused (EFBIG) unless `cap` is set, which then cuts the size there.
struct OpenRegular {
  Handle handle;
  uint64_t size = 0;
};

std::expected<OpenRegular, FsError> open_regular(const std::filesystem::path& path, uint64_t max_bytes, bool cap) {
  // The final component is opened as itself: a link named like our file may point anywhere.
  OpenRegular file{Handle(::CreateFileW(win32::long_path(path).c_str(), GENERIC_READ, SHARE_ALL, nullptr,
                                        OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_BACKUP_SEMANTICS,
                                        nullptr)),
                   0};
  if (!file.handle.valid()) return last_error();
  FILE_ATTRIBUTE_TAG_INFO tag{};
  if (!::GetFileInformationByHandleEx(file.handle.get(), FileAttributeTagInfo, &tag, sizeof tag)) {
    return last_error();
  }
  if (win32::is_link_like(tag.FileAttributes, tag.ReparseTag)) return std::unexpected(win32::link_error(tag.FileAttributes));
  if ((tag.FileAttributes & FILE_ATTRIBUTE_DIRECTORY) || ::GetFileType(file.handle.get()) != FILE_TYPE_DISK) {
    return std::unexpected(FsError{EINVAL});
  }
  LARGE_INTEGER size;
  if (!::GetFileSizeEx(file.handle.get(), &size)) return last_error();
  file.size = static_cast<uint64_t>(size.QuadPart);
  if (file.size > max_bytes) {
    if (!cap) return std::unexpected(FsError{EFBIG});
    file.size = max_bytes;
  }
  return file;
}

// Fills `into` from the file, stopping early only at its end.
std::expected<size_t, FsError> read_fully(HANDLE h, std::span<uint8_t> into) {
  size_t done = 0;
  while (done < into.size()) {
    DWORD want = static_cast<DWORD>(std::min<size_t>(into.size() - done, 1u << 30));
    DWORD got = 0;
    if (!::ReadFile(h, into.data() + done, want, &got, nullptr)) return last_error();
    if (got == 0) break;
    done += got;
  }
  return done;
}

std::expected<std::vector<uint8_t>, FsError> read_regular(const std::filesystem::path& path, uint64_t max_bytes,
                                                          bool head_only) {
  auto file = open_regular(path, max_bytes, head_only);
  if (!file) return std::unexpected(file.error());
  std::vector<uint8_t> bytes(static_cast<size_t>(file->size));
  // No more than the size read above: a file that grows meanwhile is cut there, one that
  // shrinks ends early.
  auto done = read_fully(file->handle.get(), bytes);
  if (!done) return std::unexpected(done.error());
  bytes.resize(*done);
  return bytes;
}

}  // namespace

std::expected<std::vector<uint8_t>, FsError> read_regular_file(const std::filesystem::path& path,
                                                                uint64_t max_bytes) {
  return read_regular(path, max_bytes, false);
}

std::expected<std::vector<uint8_t>, FsError> read_regular_file_head(const std::filesystem::path& path,
                                                                     uint64_t max_bytes) {
  return read_regular(path, max_bytes, true);
}

std::expected<void, FsError> read_regular_file_with(const std::filesystem::path& path, uint64_t max_bytes,
                                                    const std::function<void(uint64_t size, const ReadNext& next)>& use) {
  auto file = open_regular(path, max_bytes, false);
  if (!file) return std::unexpected(file.error());
  uint64_t left = file->size;
  use(file->size, bounded_reader(left, [&](std::span<uint8_t> into) { return read_fully(file->handle.get(), into); }));
  return {};
}

namespace {

// An item opened for its removal: its handle, its attributes and the path it was opened at.
struct ItemToRemove {
  Handle handle;
  FILE_ATTRIBUTE_TAG_INFO tag{};
  std::filesystem::path path;
  std::wstring final_path;  // the system's own path of the open item
};

// Opens `path` itself for its removal, relative to its folder: `way`'s folder when it holds
// one, else the folder opened by its path with links above it resolved as usual; the item
// itself is never followed. EINVAL for a path without a final name.
std::expected<ItemToRemove, FsError> open_to_remove(const std::filesystem::path& path,
                                                    const win32::HeldWay& way = {}) {
  ItemToRemove item;
  item.path = path.has_filename() ? path : path.parent_path();
  std::filesystem::path name = item.path.filename();
  if (name.empty() || name == L"." || name == L"..") return std::unexpected(FsError{EINVAL});
  std::filesystem::path parent = item.path.parent_path();
  if (parent.empty()) parent = L".";
  Handle opened_dir;
  if (way.folder() == nullptr) {
    opened_dir = Handle(::CreateFileW(win32::long_path(parent).c_str(), FILE_LIST_DIRECTORY | FILE_TRAVERSE,
                                      SHARE_ALL, nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!opened_dir.valid()) return last_error();
  }
  const HANDLE dir = way.folder() != nullptr ? way.folder() : opened_dir.get();
  // The name as its folder stores it, which the user may have given in another letter case;
  // an item the listing marks as a Wine host link is one whatever its open shows.
  std::wstring stored = name.native();
  bool host_link = false;
  if (auto listed = win32::listed_item(dir, name.native())) {
    host_link = win32::is_wine_link_mark(listed->attributes, listed->reparse_tag);
    stored = std::move(listed->name);
  }
  auto opened = win32::open_relative(dir, name.native(), REMOVE_ACCESS, false);
  if (!opened) return std::unexpected(win32::open_error(item.path, opened.error()));
  item.handle = Handle(*opened);
  if (!::GetFileInformationByHandleEx(item.handle.get(), FileAttributeTagInfo, &item.tag, sizeof item.tag)) {
    return last_error();
  }
  // Opened only to tell what it leads to.
  if (host_link) return std::unexpected(win32::link_error(item.tag.FileAttributes));
  // An item whose open led elsewhere is a link no call removes as itself (see remove_open).
  auto final_path = win32::final_path_in_place(
      item.handle.get(), way.folder() != nullptr ? way.folder_final_path() : win32::final_path_of(dir), stored, dir);
  if (!final_path) return std::unexpected(win32::link_error(item.tag.FileAttributes));
  item.final_path = std::move(*final_path);
  return item;
}

}  // namespace

void win32::remove_made_items(const std::filesystem::path& target, const MadeCheck& made, CopyLeftovers& left) {
  auto item = open_to_remove(target);
  if (!item) {
    left.target_unreachable(item.error());
    return;
  }
  if (is_mounted_volume(item->tag, item->path) || !made(item->handle.get(), true)) {
    left.target_not_the_copy();
    return;
  }
  Removal removal;
  MadeOnly only{made, left};
  remove_open(std::move(item->handle), item->tag, item->path, std::move(item->final_path), removal, &only);
  if (removal.first) left.removal_failed(removal.reported());
}

std::expected<void, FsError> remove_tree(const std::filesystem::path& path, RemoveMode mode,
                                         const std::filesystem::path& root) {
  auto way = win32::hold_item_way(path, root);
  if (!way) return std::unexpected(way.error());
  auto opened = open_to_remove(path, *way);
  if (!opened) return std::unexpected(opened.error());
  Handle h = std::move(opened->handle);
  const FILE_ATTRIBUTE_TAG_INFO tag = opened->tag;
  const std::filesystem::path& item = opened->path;
  if (is_mounted_volume(tag, item)) return std::unexpected(mount_point_error());
  bool link = win32::is_link_like(tag.FileAttributes, tag.ReparseTag);
  bool folder = (tag.FileAttributes & FILE_ATTRIBUTE_DIRECTORY) && !link;
  if (mode == RemoveMode::FolderOnly && !folder) {
    return std::unexpected(link ? win32::link_error(tag.FileAttributes) : FsError{ENOTDIR});
  }
  if (mode == RemoveMode::NonFolderOnly && folder) return std::unexpected(FsError{EISDIR});
  Removal removal;
  remove_open(std::move(h), tag, item, std::move(opened->final_path), removal);
  if (removal.first) return std::unexpected(removal.reported());
  return {};
}

std::expected<void, FsError> create_folders(const std::filesystem::path& path) {
  // The missing folders from the top down, each made in the form that reaches any length.
  std::vector<std::filesystem::path> missing;
  for (std::filesystem::path p = path; !p.empty(); p = p.parent_path()) {
    DWORD attributes = ::GetFileAttributesW(win32::long_path(p).c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES) {
      if (!(attributes & FILE_ATTRIBUTE_DIRECTORY)) return std::unexpected(FsError{EEXIST});
      break;
    }
    missing.push_back(p);
    if (p == p.parent_path() || !p.has_relative_path()) break;
  }
  for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
    if (::CreateDirectoryW(win32::long_path(*it).c_str(), nullptr)) continue;
    DWORD error = ::GetLastError();
    // Made meanwhile by someone else: as good.
    DWORD attributes = ::GetFileAttributesW(win32::long_path(*it).c_str());
    if (error == ERROR_ALREADY_EXISTS && attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
      continue;
    }
    return std::unexpected(error_of(error));
  }
  return {};
}

uint32_t current_user_id() { return OWN_USER; }

}  // namespace platform
