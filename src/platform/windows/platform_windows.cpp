// Windows implementation of the platform layer: listing, open folders, volumes, threads,
// environment, the program's own file and Unicode case.
#include <windows.h>
#include <shlobj.h>
#include <shobjidl.h>

#include <malloc.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <vector>

#include "platform/platform.h"
#include "platform/windows/win32_files.h"
#include "platform/windows/win32_text.h"
#include "utils/path_text.h"

namespace platform {
namespace {

using win32::hresult_from_win32;
using win32::utf8_from_wide;
using win32::wide_from_utf8;

using win32::ticks_of;

// A time before 1970 counts as 0.
std::optional<int64_t> unix_seconds(int64_t ticks) {
  int64_t secs = win32::unix_seconds_of_ticks(ticks);
  return secs < 0 ? 0 : secs;
}

bool is_dot_or_dotdot(std::wstring_view name) { return name == L"." || name == L".."; }

// A junction, a volume mounted on a folder or a folder link is skipped like a Linux mount
// point or link to a folder, so a scan stays on its disk and counts nothing twice.
void describe(DWORD attributes, DWORD reparse_tag, int64_t size, int64_t write_ticks,
              DirEntry& out) {
  out.modified = unix_seconds(write_ticks);
  if (attributes & FILE_ATTRIBUTE_DIRECTORY) {
    out.kind = win32::is_link_like(attributes, reparse_tag) ? EntryKind::Skipped : EntryKind::Folder;
    out.size = 0;
    return;
  }
  out.kind = EntryKind::File;
  out.size = size < 0 ? 0 : static_cast<uint64_t>(size);
}

// Visits one listed entry with its name as UTF-8.
void visit_entry(std::wstring_view name, DWORD attributes, DWORD reparse_tag, int64_t size,
                 int64_t write_ticks, std::string& utf8, DirEntry& entry, const DirVisitor& visit) {
  if (is_dot_or_dotdot(name)) return;
  describe(attributes, reparse_tag, size, write_ticks, entry);
  utf8 = utf8_from_wide(name);
  entry.name = utf8;
  visit(entry);
}

// What a walk's DirHandle holds: the open folder and the path the system gives it, which the
// folders opened inside it are checked against.
struct OpenFolder {
  HANDLE handle;
  std::wstring final_path;
};

const OpenFolder& folder_of(const DirHandle& dir) {
  return *reinterpret_cast<const OpenFolder*>(dir.native());
}

// Takes `handle` over, closing it should the record not be made.
DirHandle dir_handle(HANDLE handle, std::wstring final_path) {
  std::unique_ptr<OpenFolder> folder;
  try {
    folder = std::make_unique<OpenFolder>(OpenFolder{handle, std::move(final_path)});
  } catch (...) {
    ::CloseHandle(handle);
    throw;
  }
  return DirHandle(reinterpret_cast<intptr_t>(folder.release()));
}

// A folder that is not a link, junction or mounted volume.
bool is_plain_folder(HANDLE handle) {
  FILE_ATTRIBUTE_TAG_INFO info;
  if (!::GetFileInformationByHandleEx(handle, FileAttributeTagInfo, &info, sizeof info)) return false;
  return (info.FileAttributes & FILE_ATTRIBUTE_DIRECTORY) &&
         !win32::is_link_like(info.FileAttributes, info.ReparseTag);
}

// Opens the single component `name` inside the open folder `parent` as a real folder that is
// really there: never through a reparse point, nor where the open led elsewhere.
std::expected<DirHandle, uint32_t> open_child(const OpenFolder& parent, std::wstring_view name) {
  auto out = win32::open_relative(parent.handle, name, FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES, true);
  if (!out) return std::unexpected(hresult_from_win32(out.error()));
  std::optional<std::wstring> final_path;
  if (is_plain_folder(*out)) final_path = win32::final_path_in_place(*out, parent.final_path, name, parent.handle);
  if (!final_path) {
    ::CloseHandle(*out);
    return std::unexpected(HR_FOLDER_LINK);
  }
  return dir_handle(*out, std::move(*final_path));
}

// Opens `names` one below the other from the open folder `base`, each a real folder and never
// through a reparse point. A folder that leads elsewhere on the way (a host link under Wine
// shows as a plain folder) changes the final path of every folder below it, so when the last
// one's is the base's followed by the names, one call has checked the whole way down. Only
// when it is not are the names opened again one at a time, each checked on its own: under Wine
// a drive's root on the way renames what lies below it without being a link.
std::expected<DirHandle, uint32_t> open_below(const OpenFolder& base, const std::vector<std::wstring_view>& names) {
  if (names.size() > 1 && !base.final_path.empty()) {
    HANDLE at = base.handle;
    auto close_held = [&] {
      if (at != base.handle) ::CloseHandle(at);
      at = base.handle;
    };
    // The final path the folder above the last name must have.
    std::wstring above = base.final_path;
    bool plain = true;
    for (size_t i = 0; i < names.size(); ++i) {
      auto out = win32::open_relative(at, names[i], FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES, true);
      close_held();
      if (!out) return std::unexpected(hresult_from_win32(out.error()));
      at = *out;
      if (!is_plain_folder(at)) {
        plain = false;
        break;
      }
      if (i + 1 < names.size()) {
        if (above.back() != L'\\') above.push_back(L'\\');
        above.append(names[i]);
      }
    }
    std::optional<std::wstring> own;
    if (plain) own = win32::final_path_in_place(at, above, names.back());
    if (own && !own->empty()) return dir_handle(at, std::move(*own));
    close_held();
  }
  DirHandle current;
  const OpenFolder* at = &base;
  for (std::wstring_view name : names) {
    auto next = open_child(*at, name);
    if (!next) return std::unexpected(next.error());
    current = std::move(*next);
    at = &folder_of(current);
  }
  return current;
}

}  // namespace

void DirHandle::close() {
  if (m_native != -1) {
    std::unique_ptr<OpenFolder> folder(reinterpret_cast<OpenFolder*>(m_native));
    ::CloseHandle(folder->handle);
  }
  m_native = -1;
}

std::expected<DirHandle, uint32_t> open_directory(const DirHandle* base, std::string_view relative) {
  std::wstring wide = wide_from_utf8(relative);
  if (base == nullptr) {
    HANDLE h = ::CreateFileW(win32::long_path(wide).c_str(), FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES,
                             FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                             OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) return std::unexpected(hresult_from_win32(::GetLastError()));
    BY_HANDLE_FILE_INFORMATION info;
    if (!::GetFileInformationByHandle(h, &info) ||
        !(info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
      ::CloseHandle(h);
      return std::unexpected(hresult_from_win32(ERROR_DIRECTORY));
    }
    return dir_handle(h, win32::final_path_of(h));
  }
  // One component at a time, each checked to be a real folder, so no link is ever followed.
  std::vector<std::wstring_view> names;
  size_t start = 0;
  while (start <= wide.size()) {
    size_t sep = wide.find_first_of(L"/\\", start);
    if (sep == std::wstring::npos) sep = wide.size();
    std::wstring_view part(wide.data() + start, sep - start);
    start = sep + 1;
    if (part.empty() || part == L".") continue;
    names.push_back(part);
  }
  if (names.empty()) return std::unexpected(hresult_from_win32(ERROR_INVALID_NAME));
  return open_below(folder_of(*base), names);
}

namespace {

// Under Wine, whether the file entry `name` of the open folder `folder` is a host link: the
// listing shows such a link as the file it leads to, and only its open tells. On Windows a
// listed file is the entry itself.
bool is_wine_file_link(const OpenFolder& folder, std::wstring_view name) {
  if (!win32::under_wine() || is_dot_or_dotdot(name)) return false;
  auto child = win32::open_relative(folder.handle, name, FILE_READ_ATTRIBUTES, false);
  if (!child) return false;
  bool elsewhere = !win32::final_path_in_place(*child, folder.final_path, name, folder.handle);
  ::CloseHandle(*child);
  return elsewhere;
}

}  // namespace

uint32_t list_directory(const DirHandle& dir, const DirVisitor& visit) {
  DirEntry entry;
  std::string name;
  const OpenFolder& folder = folder_of(dir);
  uint32_t err = win32::for_each_record(folder.handle, [&](const FILE_FULL_DIR_INFO& info) {
    std::wstring_view wname = win32::record_name(info);
    DWORD tag = (info.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) ? info.EaSize : 0;
    if (!(info.FileAttributes & FILE_ATTRIBUTE_DIRECTORY) &&
        (win32::is_wine_link_mark(info.FileAttributes, tag) || is_wine_file_link(folder, wname))) {
      // A link to a file counts as a link does: none of its target's bytes, nor its time, which
      // the record shows instead of the link's own.
      if (is_dot_or_dotdot(wname)) return;
      entry.kind = EntryKind::File;
      entry.size = 0;
      entry.modified.reset();
      name = utf8_from_wide(wname);
      entry.name = name;
      visit(entry);
      return;
    }
    visit_entry(wname, info.FileAttributes, info.EaSize, info.EndOfFile.QuadPart, info.LastWriteTime.QuadPart,
                name, entry, visit);
  });
  return err == 0 ? 0 : hresult_from_win32(err);
}

uint32_t list_directory(const std::filesystem::path& dir, const DirVisitor& visit) {
  std::wstring pattern = win32::long_path(dir / L"*");
  WIN32_FIND_DATAW data;
  HANDLE find = ::FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &data, FindExSearchNameMatch,
                                   nullptr, FIND_FIRST_EX_LARGE_FETCH);
  if (find == INVALID_HANDLE_VALUE) {
    DWORD err = ::GetLastError();
    // An empty folder (only possible for a drive's root) is no failure.
    return err == ERROR_FILE_NOT_FOUND ? 0 : hresult_from_win32(err);
  }
  DirEntry entry;
  std::string name;
  do {
    int64_t size = static_cast<int64_t>((static_cast<uint64_t>(data.nFileSizeHigh) << 32) |
                                        data.nFileSizeLow);
    // dwReserved0 carries the reparse tag of a reparse point.
    visit_entry(data.cFileName, data.dwFileAttributes, data.dwReserved0, size,
                ticks_of(data.ftLastWriteTime), name, entry, visit);
  } while (::FindNextFileW(find, &data));
  // A listing that broke off is no complete one.
  DWORD err = ::GetLastError();
  ::FindClose(find);
  return err == ERROR_NO_MORE_FILES ? 0 : hresult_from_win32(err);
}

// Windows sets no per-process limit on open handles that a walk could reach.
size_t raise_open_file_limit(size_t wanted) { return wanted; }
void raise_open_file_limit() {}

// The process heap grows in large steps already.
void use_large_heap_steps() {}

// Large pages need a privilege ordinary users lack: plain aligned heap memory.
void* allocate_aligned_block(size_t bytes) { return ::_aligned_malloc(bytes, bytes); }

void free_aligned_block(void* block, size_t /*bytes*/) { ::_aligned_free(block); }

void* grow_page_block(void* block, size_t used, size_t /*old_bytes*/, size_t new_bytes) {
  // Windows cannot move pages to a larger place: the kept bytes are copied.
  void* grown = ::VirtualAlloc(nullptr, new_bytes, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
  if (grown == nullptr) return nullptr;
  if (block != nullptr) {
    std::memcpy(grown, block, used);
    ::VirtualFree(block, 0, MEM_RELEASE);
  }
  return grown;
}

void free_page_block(void* block, size_t /*bytes*/) {
  if (block != nullptr) ::VirtualFree(block, 0, MEM_RELEASE);
}

namespace {

DWORD WINAPI run_thread_body(LPVOID arg) {
  std::unique_ptr<std::move_only_function<void()>> body(static_cast<std::move_only_function<void()>*>(arg));
  (*body)();
  return 0;
}

}  // namespace

bool start_detached_thread(std::move_only_function<void()> body, size_t stack_bytes) {
  auto owned = std::make_unique<std::move_only_function<void()>>(std::move(body));
  HANDLE thread = ::CreateThread(nullptr, stack_bytes, &run_thread_body, owned.get(),
                                 STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
  if (thread == nullptr) return false;
  owned.release();
  ::CloseHandle(thread);
  return true;
}

namespace {

struct SlotValue {
  void* value;
  void (*destroy)(void*);
};

void WINAPI release_slot_value(void* data) {
  std::unique_ptr<SlotValue> owned(static_cast<SlotValue*>(data));
  owned->destroy(owned->value);
}

}  // namespace

ThreadSlot make_thread_slot() {
  DWORD index = ::FlsAlloc(&release_slot_value);
  // Without a slot nothing per-thread can be kept: as for any exhausted system resource.
  if (index == FLS_OUT_OF_INDEXES) throw std::bad_alloc();
  return ThreadSlot{index};
}

void* thread_slot_value(ThreadSlot slot) {
  auto* held = static_cast<SlotValue*>(::FlsGetValue(slot.index));
  return held == nullptr ? nullptr : held->value;
}

void set_thread_slot_value(ThreadSlot slot, void* value, void (*destroy)(void*)) {
  auto held = std::make_unique<SlotValue>(SlotValue{value, destroy});
  if (!::FlsSetValue(slot.index, held.get())) throw std::bad_alloc();
  held.release();
}

std::optional<std::string> get_env(const char* name) {
  std::wstring wname = wide_from_utf8(name);
  DWORD n = ::GetEnvironmentVariableW(wname.c_str(), nullptr, 0);
  if (n == 0) {
    if (::GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
    return std::string();
  }
  std::wstring value(n, L'\0');
  n = ::GetEnvironmentVariableW(wname.c_str(), value.data(), n);
  value.resize(n);
  return utf8_from_wide(value);
}

std::filesystem::path home_dir() {
  if (auto home = get_env("USERPROFILE"); home && !home->empty()) {
    return path_from_utf8(*home);
  }
  PWSTR profile = nullptr;
  std::filesystem::path out;
  if (SUCCEEDED(::SHGetKnownFolderPath(FOLDERID_Profile, 0, nullptr, &profile))) {
    out = std::filesystem::path(profile);
  }
  ::CoTaskMemFree(profile);
  return out;
}

std::optional<std::filesystem::path> executable_path() {
  std::wstring buffer(MAX_PATH, L'\0');
  for (;;) {
    DWORD n = ::GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (n == 0) return std::nullopt;
    if (n < buffer.size()) {
      buffer.resize(n);
      return std::filesystem::path(buffer);
    }
    if (buffer.size() >= 32768) return std::nullopt;
    buffer.resize(buffer.size() * 2);
  }
}

namespace {

// The invariant locale's simple mapping of one code point; the code point itself when the
// mapping is not a single code point.
uint32_t map_code_point(uint32_t cp, DWORD flags) {
  wchar_t in[2];
  int in_len = 1;
  if (cp < 0x10000) {
    in[0] = static_cast<wchar_t>(cp);
  } else if (cp <= 0x10FFFF) {
    uint32_t v = cp - 0x10000;
    in[0] = static_cast<wchar_t>(0xD800 + (v >> 10));
    in[1] = static_cast<wchar_t>(0xDC00 + (v & 0x3FF));
    in_len = 2;
  } else {
    return cp;
  }
  wchar_t out[4];
  int n = ::LCMapStringEx(LOCALE_NAME_INVARIANT, flags, in, in_len, out, 4, nullptr, nullptr, 0);
  if (n == 1 && !(out[0] >= 0xD800 && out[0] <= 0xDFFF)) return out[0];
  if (n == 2 && out[0] >= 0xD800 && out[0] <= 0xDBFF && out[1] >= 0xDC00 && out[1] <= 0xDFFF) {
    return 0x10000 + ((static_cast<uint32_t>(out[0]) - 0xD800) << 10) +
           (static_cast<uint32_t>(out[1]) - 0xDC00);
  }
  return cp;
}

}  // namespace

uint32_t lower_code_point(uint32_t cp) {
  if (cp < 0x80) return (cp >= 'A' && cp <= 'Z') ? cp + 32 : cp;
  return map_code_point(cp, LCMAP_LOWERCASE);
}

uint32_t upper_code_point(uint32_t cp) {
  if (cp < 0x80) return (cp >= 'a' && cp <= 'z') ? cp - 32 : cp;
  return map_code_point(cp, LCMAP_UPPERCASE);
}

void advise_large_pages(void*, size_t) {
  // Large pages need a privilege that users do not hold; small pages it is.
}

void prefault_pages(void*, size_t) {
  // Left to the system: the pages are faulted in as they are first written.
}

void set_app_identity() {
  (void)::SetCurrentProcessExplicitAppUserModelID(win32::wide_from_utf8(APP_USER_MODEL_ID).c_str());
}

std::optional<std::string> app_identity() {
  PWSTR id = nullptr;
  if (FAILED(::GetCurrentProcessExplicitAppUserModelID(&id)) || id == nullptr) return std::nullopt;
  std::string text = win32::utf8_from_wide(id);
  ::CoTaskMemFree(id);
  return text;
}

}  // namespace platform
