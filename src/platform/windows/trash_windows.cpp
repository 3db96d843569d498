// Windows implementation of the recycle bin: the shell's IFileOperation, with SHFileOperationW
// where that interface is not implemented, and SHEmptyRecycleBinW. An item the shell cannot
// recycle is refused, never deleted in its place.
#include <windows.h>
#include <objbase.h>
#include <shellapi.h>
#include <shlobj.h>
#include <shobjidl.h>
#include <wrl/client.h>

#include <fmt/format.h>

#include <algorithm>
#include <cerrno>
#include <optional>
#include <set>
#include <string>
#include <system_error>
#include <vector>

#include "platform/file_system.h"
#include "platform/platform.h"
#include "platform/trash.h"
#include "platform/windows/com_scope.h"
#include "platform/windows/win32_files.h"
#include "platform/windows/win32_text.h"
#include "utils/path_text.h"
#include "utils/paths.h"
#include "utils/text.h"

namespace platform {
namespace {

std::unexpected<FsError> os_error(int code) { return std::unexpected(FsError{code}); }

// A refusal of the recycle in the program's own words: `code` for the system's part, `reason`
// saying why the bin is not given the item.
std::unexpected<FsError> recycle_refusal(int code, std::string reason) {
  FsError error{code};
  error.note = "Not moved to the Recycle Bin: " + std::move(reason);
  return std::unexpected(std::move(error));
}

// What the shell reports when it deleted an item it was asked to recycle.
std::unexpected<FsError> deleted_instead() {
  FsError error{EIO};
  error.deleted_permanently = true;
  return std::unexpected(error);
}

// The first few of `found` as the user reads them, "and N more" for the rest.
std::string listed_paths(const std::vector<std::filesystem::path>& shown, uint64_t count) {
  std::vector<std::string> items;
  for (const auto& item : shown) items.push_back(isolate_path_names(display_path(item)));
  std::string listed = join(items, ", ");
  if (count > shown.size()) listed += fmt::format(" and {} more", count - shown.size());
  return listed;
}

// Watches the one delete of an operation. The shell announces whether it will recycle the
// item; when it would destroy it instead (a volume without a recycle bin, an item too large
// for it), the delete is refused before it happens.
class RecycleOnlySink final : public IFileOperationProgressSink {
 public:
  bool refused = false;
  HRESULT result = S_OK;
  bool reported = false;
  bool recycled = false;  // the bin holds the item now

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
    if (iid == IID_IUnknown || iid == __uuidof(IFileOperationProgressSink)) {
      *out = static_cast<IFileOperationProgressSink*>(this);
      AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  // Lives on the caller's stack for the whole operation: the counts are not needed.
  ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
  ULONG STDMETHODCALLTYPE Release() override { return 1; }

  HRESULT STDMETHODCALLTYPE PreDeleteItem(DWORD flags, IShellItem*) override {
    if (flags & TSF_DELETE_RECYCLE_IF_POSSIBLE) return S_OK;
    refused = true;
    return E_ABORT;
  }
  // The shell names the item as the bin now holds it; nothing when it deleted the item instead.
  HRESULT STDMETHODCALLTYPE PostDeleteItem(DWORD, IShellItem*, HRESULT done,
                                           IShellItem* in_bin) override {
    reported = true;
    result = done;
    recycled = in_bin != nullptr;
    return S_OK;
  }

  HRESULT STDMETHODCALLTYPE StartOperations() override { return S_OK; }
  HRESULT STDMETHODCALLTYPE FinishOperations(HRESULT) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE PreRenameItem(DWORD, IShellItem*, LPCWSTR) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE PostRenameItem(DWORD, IShellItem*, LPCWSTR, HRESULT,
                                           IShellItem*) override {
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE PreMoveItem(DWORD, IShellItem*, IShellItem*, LPCWSTR) override {
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE PostMoveItem(DWORD, IShellItem*, IShellItem*, LPCWSTR, HRESULT,
                                         IShellItem*) override {
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE PreCopyItem(DWORD, IShellItem*, IShellItem*, LPCWSTR) override {
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE PostCopyItem(DWORD, IShellItem*, IShellItem*, LPCWSTR, HRESULT,
                                         IShellItem*) override {
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE PreNewItem(DWORD, IShellItem*, LPCWSTR) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE PostNewItem(DWORD, IShellItem*, LPCWSTR, LPCWSTR, DWORD, HRESULT,
                                        IShellItem*) override {
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE UpdateProgress(UINT, UINT) override { return S_OK; }
  HRESULT STDMETHODCALLTYPE ResetTimer() override { return S_OK; }
  HRESULT STDMETHODCALLTYPE PauseTimer() override { return S_OK; }
  HRESULT STDMETHODCALLTYPE ResumeTimer() override { return S_OK; }
};

// Silent, no questions, to the recycle bin. FOF_WANTNUKEWARNING makes the shell ask before
// destroying an item it cannot recycle, should the sink's refusal not reach it.
constexpr DWORD RECYCLE_FLAGS = FOF_SILENT | FOF_NOCONFIRMATION | FOF_ALLOWUNDO |
                                FOF_NOERRORUI | FOFX_RECYCLEONDELETE | FOF_WANTNUKEWARNING;

// The interface is there but does nothing (Wine): nothing has been done, the older call may
// try instead.
bool not_implemented(HRESULT hr) {
  return hr == E_NOTIMPL || hr == REGDB_E_CLASSNOTREG || hr == E_NOINTERFACE;
}

// The failure as the layer's error, keeping the call's own code: a Win32 error where the
// HRESULT wraps one, else the HRESULT itself.
FsError error_of_hresult(HRESULT hr) {
  auto code = static_cast<uint32_t>(hr);
  if (HRESULT_FACILITY(hr) == FACILITY_WIN32) return win32::fs_error(static_cast<uint32_t>(HRESULT_CODE(hr)));
  return FsError{hr == E_ABORT ? ECANCELED : EIO, false, code};
}

// Nothing when IFileOperation is not implemented; otherwise the outcome.
std::optional<std::expected<void, FsError>> recycle_with_file_operation(const std::wstring& path) {
  win32::ComScope com(COINIT_APARTMENTTHREADED);
  // Declared first, so that it outlives the operation that holds it.
  RecycleOnlySink sink;
  Microsoft::WRL::ComPtr<IShellItem> item;
  HRESULT hr = ::SHCreateItemFromParsingName(path.c_str(), nullptr,
                                             IID_PPV_ARGS(item.ReleaseAndGetAddressOf()));
  if (FAILED(hr) && path.size() >= MAX_PATH) {
    // A long path may parse in the extended-length form only; where neither parses, the shell
    // cannot take the item, and saying "not found" would be wrong.
    hr = ::SHCreateItemFromParsingName(win32::long_path(path).c_str(), nullptr,
                                       IID_PPV_ARGS(item.ReleaseAndGetAddressOf()));
    if (FAILED(hr)) return std::unexpected(win32::fs_error(ERROR_FILENAME_EXCED_RANGE));
  }
  if (FAILED(hr)) return std::unexpected(error_of_hresult(hr));
  Microsoft::WRL::ComPtr<IFileOperation> operation;
  hr = ::CoCreateInstance(CLSID_FileOperation, nullptr, CLSCTX_ALL,
                          IID_PPV_ARGS(operation.ReleaseAndGetAddressOf()));
  if (not_implemented(hr)) return std::nullopt;
  if (FAILED(hr)) return std::unexpected(error_of_hresult(hr));
  // Each step only after the one before succeeded: no delete is queued without the flags.
  DWORD cookie = 0;
  hr = operation->SetOperationFlags(RECYCLE_FLAGS);
  if (SUCCEEDED(hr)) hr = operation->SetOwnerWindow(nullptr);
  if (SUCCEEDED(hr)) hr = operation->Advise(&sink, &cookie);
  if (SUCCEEDED(hr)) hr = operation->DeleteItem(item.Get(), nullptr);
  if (not_implemented(hr)) return std::nullopt;
  if (FAILED(hr)) return std::unexpected(error_of_hresult(hr));
  hr = operation->PerformOperations();
  operation->Unadvise(cookie);
  if (sink.refused) return os_error(EPERM);
  if (not_implemented(hr) && !sink.reported) return std::nullopt;
  if (FAILED(hr)) return std::unexpected(error_of_hresult(hr));
  if (FAILED(sink.result)) return std::unexpected(error_of_hresult(sink.result));
  BOOL aborted = FALSE;
  if (SUCCEEDED(operation->GetAnyOperationsAborted(&aborted)) && aborted) return os_error(ECANCELED);
  if (sink.reported && !sink.recycled) return deleted_instead();
  return std::expected<void, FsError>{};
}

// The refusal of the item `path` when, opened as itself, it is somewhere else than its entry:
// under Wine a host link to a file or a folder (see `win32::final_path_in_place`); on Windows
// never. An item that cannot be opened is left to the shell, which says why it cannot take it.
std::optional<FsError> leads_elsewhere(const std::filesystem::path& path) {
  HANDLE h = ::CreateFileW(win32::long_path(path).c_str(), FILE_READ_ATTRIBUTES,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                           FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (h == INVALID_HANDLE_VALUE) return std::nullopt;
  std::optional<FsError> refused;
  FILE_ATTRIBUTE_TAG_INFO reached{};
  if (!win32::final_path_in_place(h, path)) {
    (void)::GetFileInformationByHandleEx(h, FileAttributeTagInfo, &reached, sizeof reached);
    refused = win32::link_error(reached.FileAttributes);
  }
  ::CloseHandle(h);
  return refused;
}

// The names in the bin's folder `trash` of recycled items (its "files" folder); nothing when
// the bin is not known. A bin not made yet holds none.
std::optional<std::set<std::wstring>> names_in_bin(const std::optional<std::filesystem::path>& trash) {
  if (!trash) return std::nullopt;
  std::set<std::wstring> names;
  WIN32_FIND_DATAW data;
  HANDLE find = ::FindFirstFileExW(win32::long_path(*trash / L"files" / L"*").c_str(), FindExInfoBasic, &data,
                                   FindExSearchNameMatch, nullptr, FIND_FIRST_EX_LARGE_FETCH);
  if (find == INVALID_HANDLE_VALUE) {
    DWORD err = ::GetLastError();
    if (err == ERROR_FILE_NOT_FOUND || err == ERROR_PATH_NOT_FOUND) return names;
    return std::nullopt;
  }
  do {
    names.insert(data.cFileName);
  } while (::FindNextFileW(find, &data));
  ::FindClose(find);
  return names;
}

// The older call. Without FOF_WANTNUKEWARNING, FOF_NOCONFIRMATION would delete an item that
// cannot be recycled for good; with it the user is asked first. It takes no path of MAX_PATH
// characters or more, in whatever form: such an item is refused with the system's "too long".
// Its result does not tell a recycle from a delete after the user's yes: under Wine the bin
// (`trash`) is looked at, and an item gone without a new item in the bin was deleted.
std::expected<void, FsError> recycle_with_shfileoperation(const std::wstring& path,
                                                          const std::optional<std::filesystem::path>& trash) {
  if (path.size() >= MAX_PATH) return std::unexpected(win32::fs_error(ERROR_FILENAME_EXCED_RANGE));
  const auto before = names_in_bin(trash);
  std::wstring from = path;
  from.push_back(L'\0');  // the list ends in two NULs
  SHFILEOPSTRUCTW op{};
  op.wFunc = FO_DELETE;
  op.pFrom = from.c_str();
  op.fFlags = FOF_ALLOWUNDO | FOF_NOCONFIRMATION | FOF_WANTNUKEWARNING | FOF_SILENT | FOF_NOERRORUI;
  int rc = ::SHFileOperationW(&op);
  if (op.fAnyOperationsAborted) return os_error(ECANCELED);
  if (rc != 0) return std::unexpected(win32::shell_operation_error(static_cast<uint32_t>(rc)));
  bool gone = ::GetFileAttributesW(win32::long_path(path).c_str()) == INVALID_FILE_ATTRIBUTES;
  if (auto after = names_in_bin(trash); gone && before && after) {
    bool added = std::any_of(after->begin(), after->end(), [&](const std::wstring& name) {
      return !before->contains(name);
    });
    if (!added) return deleted_instead();
  }
  return {};
}

// Under Wine the shell's recycle bin is the host user's freedesktop Trash, which Wine's shell
// finds in $XDG_DATA_HOME, else in .local/share of the home folder named in WINEHOMEDIR (an NT
// path); the folder as Windows calls reach it. Nothing on Windows, whose kernel32 has no
// wine_get_dos_file_name, or where Wine names no such folder.
std::optional<std::filesystem::path> wine_trash_folder() {
  using ToDos = WCHAR*(CDECL*)(LPCSTR);
  auto to_dos = reinterpret_cast<ToDos>(reinterpret_cast<void*>(
      ::GetProcAddress(::GetModuleHandleW(L"kernel32.dll"), "wine_get_dos_file_name")));
  if (to_dos == nullptr) return std::nullopt;
  if (auto data_home = get_env("XDG_DATA_HOME"); data_home && !data_home->empty()) {
    WCHAR* dos = to_dos((*data_home + "/Trash").c_str());
    if (dos == nullptr) return std::nullopt;
    std::filesystem::path trash(dos);
    ::HeapFree(::GetProcessHeap(), 0, dos);
    return trash;
  }
  auto home = get_env("WINEHOMEDIR");
  if (!home || !home->starts_with("\\??\\")) return std::nullopt;
  return path_from_utf8("\\\\?\\" + home->substr(4)) / L".local" / L"share" / L"Trash";
}

// Under Wine the shell empties its bin with calls that follow the host's links: a binned link
// to a file takes the file it leads to with it, wherever that is, and a binned folder's removal
// would go through the links inside it. The refusal of the emptying while the bin's items or
// their records hold such a link, naming the first few; nothing when none does, and on Windows,
// where every call takes a link as itself.
std::optional<FsError> links_in_bin_refusal() {
  auto trash = wine_trash_folder();
  if (!trash) return std::nullopt;
  constexpr size_t SHOWN = 3;
  std::vector<std::filesystem::path> shown;
  uint64_t count = 0;
  for (const wchar_t* part : {L"files", L"info"}) {
    win32::ItemsLeadingElsewhere found = win32::items_leading_elsewhere(*trash / part, SHOWN);
    for (auto& item : found.shown) {
      if (shown.size() < SHOWN) shown.push_back(std::move(item));
    }
    count += found.count;
  }
  if (count == 0) return std::nullopt;
  std::string listed = listed_paths(shown, count);
  FsError error{ELOOP};
  error.note = fmt::format("Not emptied: the Recycle Bin holds links to items outside it, and emptying it would "
                           "delete those items: {}",
                           listed);
  return error;
}

// The size of the file system that holds the folder `folder` or, while it is not made yet, the
// nearest folder above it; nothing when none can be asked.
std::optional<uint64_t> file_system_bytes(std::filesystem::path folder) {
  for (int up = 0; up < 4 && !folder.empty(); ++up) {
    std::wstring dir = win32::long_path(folder);
    if (dir.back() != L'\\') dir.push_back(L'\\');
    ULARGE_INTEGER available, total, free;
    if (::GetDiskFreeSpaceExW(dir.c_str(), &available, &total, &free)) return total.QuadPart;
    if (folder == folder.parent_path()) break;
    folder = folder.parent_path();
  }
  return std::nullopt;
}

// Under Wine, whether the item `item` (a folder when `folder`) lies on another file system than
// the bin's folder `trash`: Wine's shell cannot move it into the bin and deletes it instead
// once the user says yes, through the host's links. The sizes of the two file systems tell
// (Wine asks the host's statvfs): one file system always has one size. Two of the same size
// pass here, and the check after the shell's call tells what it did.
bool on_another_file_system(const std::filesystem::path& item, bool folder, const std::filesystem::path& trash) {
  auto item_bytes = file_system_bytes(folder ? item : item.parent_path());
  auto bin_bytes = file_system_bytes(trash);
  return item_bytes && bin_bytes && *item_bytes != *bin_bytes;
}

}  // namespace

// The shell keeps one recycle bin per volume; no folder of the caller's is involved.
std::filesystem::path default_trash_data_home() { return {}; }

std::expected<void, FsError> move_to_trash(const std::filesystem::path& item,
                                           const std::filesystem::path&,
                                           const std::filesystem::path& root) {
  // The folders on the way stay held, each checked, until the shell has taken the item.
  auto way = win32::hold_item_way(item, root);
  if (!way) return std::unexpected(way.error());
  // "." and ".." are refused as written: making the path absolute would resolve them to a
  // real folder (the current one or its parent).
  std::filesystem::path given = item.has_filename() ? item : item.parent_path();
  if (given.filename() == L"." || given.filename() == L"..") return os_error(EINVAL);
  std::error_code ec;
  std::filesystem::path absolute = std::filesystem::absolute(given, ec);
  if (ec) return os_error(EINVAL);
  if (!absolute.has_filename()) absolute = absolute.parent_path();
  if (absolute.filename().empty() || absolute == absolute.root_path()) return os_error(EINVAL);
  std::wstring path = absolute.make_preferred().native();
  auto found = win32::item_attributes(absolute);
  if (!found) return std::unexpected(win32::open_error(absolute, found.error().os_code()));
  bool folder_link = (found->attributes & FILE_ATTRIBUTE_DIRECTORY) &&
                     win32::is_link_like(found->attributes, found->reparse_tag);
  if (folder_link && found->reparse_tag == IO_REPARSE_TAG_MOUNT_POINT &&
      win32::is_volume_mount_point(absolute)) {
    return std::unexpected(mount_point_error());
  }
  // Wine's shell recycles a host link (no reparse point to the system) by moving what it leads
  // to, wherever that is, into the bin.
  if (auto refused = leads_elsewhere(absolute)) {
    refused->note = "Not moved to the Recycle Bin, which would take what it leads to instead";
    return std::unexpected(*refused);
  }
  const bool folder = (found->attributes & FILE_ATTRIBUTE_DIRECTORY) && !folder_link;
  // Where Wine's shell deletes instead (after the user's yes), it deletes through the host's
  // links inside, wherever they lead: nothing is handed to it that holds one. Windows' shell
  // takes every link as itself, and never deletes here (see RecycleOnlySink).
  if (folder && win32::under_wine()) {
    constexpr size_t SHOWN = 3;
    win32::ItemsLeadingElsewhere links = win32::items_leading_elsewhere(absolute, SHOWN);
    if (links.count > 0) {
      return recycle_refusal(ELOOP, "it holds links to items outside it, which would be deleted through them: " +
                                        listed_paths(links.shown, links.count));
    }
  }
  const auto trash = wine_trash_folder();
  if (trash && on_another_file_system(absolute, folder, *trash)) {
    return recycle_refusal(EXDEV, "it is on another file system than the Recycle Bin, which could take it "
                                  "only by deleting it for good");
  }
  if (auto done = recycle_with_file_operation(path)) return *done;
  // The older call may delete a folder link's target where it cannot recycle the link.
  if (folder_link) return std::unexpected(win32::link_error(found->attributes));
  return recycle_with_shfileoperation(path, trash);
}

std::expected<void, FsError> empty_recycle_bin(const std::filesystem::path& bin) {
  // The shell finds every drive's bin itself; the folder offered for it must still be a real
  // folder, not a link, a junction or a mounted volume put in its place since it was listed.
  if (!bin.empty()) {
    if (auto found = win32::item_attributes(bin)) {
      bool folder = (found->attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
      if (win32::is_link_like(found->attributes, found->reparse_tag)) {
        if (folder && found->reparse_tag == IO_REPARSE_TAG_MOUNT_POINT &&
            win32::is_volume_mount_point(bin)) {
          return std::unexpected(mount_point_error());
        }
        return os_error(ELOOP);
      }
      if (!folder) return os_error(ENOTDIR);
    }
  }
  if (auto refused = links_in_bin_refusal()) return std::unexpected(*refused);
  HRESULT hr = ::SHEmptyRecycleBinW(nullptr, nullptr, SHERB_NOCONFIRMATION | SHERB_NOPROGRESSUI);
  if (FAILED(hr)) return std::unexpected(error_of_hresult(hr));
  return {};
}

}  // namespace platform
