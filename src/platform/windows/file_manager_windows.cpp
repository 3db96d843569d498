// "Show in folder" on Windows: the shell opens each item's folder with the items selected.
// SHOpenFolderAndSelectItems only selects; it never opens or runs the item itself.
#include <windows.h>
#include <objbase.h>
#include <shlobj.h>

#include <algorithm>
#include <vector>

#include "platform/shell.h"
#include "platform/windows/com_scope.h"
#include "platform/windows/win32_text.h"
#include "utils/windows_paths.h"

namespace platform {
namespace {

// An item list of the shell namespace, freed when it goes out of scope.
struct Pidl {
  PIDLIST_ABSOLUTE p = nullptr;
  Pidl() = default;
  explicit Pidl(PIDLIST_ABSOLUTE raw) : p(raw) {}
  Pidl(Pidl&& other) noexcept : p(other.p) { other.p = nullptr; }
  Pidl& operator=(Pidl&&) = delete;
  ~Pidl() { ::CoTaskMemFree(p); }
};

// The items of one folder, shown in one window.
struct FolderGroup {
  Pidl folder;
  std::vector<Pidl> items;
};

}  // namespace

bool show_items_in_file_manager(const std::vector<std::string>& uris) {
  win32::ComScope com(COINIT_APARTMENTTHREADED);
  bool shown = !uris.empty();
  {
    std::vector<FolderGroup> groups;
    for (const auto& uri : uris) {
      std::filesystem::path path = win32::path_from_file_uri(uri);
      PIDLIST_ABSOLUTE raw = nullptr;
      // The shell parses no extended-length form: a longer path is not shown (the caller opens
      // its folder instead, or says why it cannot).
      if (path.empty() || win::shell_length_refusal(path.native().size()) || FAILED(::SHParseDisplayName(path.c_str(), nullptr, &raw, 0, nullptr))) {
        shown = false;
        continue;
      }
      Pidl item(raw);
      Pidl folder(ILClone(item.p));
      if (!folder.p || !ILRemoveLastID(folder.p)) {
        shown = false;
        continue;
      }
      auto group = std::find_if(groups.begin(), groups.end(), [&](const FolderGroup& g) {
        return ILIsEqual(g.folder.p, folder.p);
      });
      if (group == groups.end()) {
        groups.push_back(FolderGroup{std::move(folder), {}});
        group = groups.end() - 1;
      }
      group->items.push_back(std::move(item));
    }
    for (const auto& group : groups) {
      std::vector<PCUITEMID_CHILD> children;
      for (const auto& item : group.items) children.push_back(ILFindLastID(item.p));
      if (FAILED(::SHOpenFolderAndSelectItems(group.folder.p, static_cast<UINT>(children.size()),
                                              children.data(), 0))) {
        shown = false;
      }
    }
  }
  return shown;
}

}  // namespace platform
