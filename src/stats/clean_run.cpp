// The clean run.
#include "stats/clean_run.h"

#include <cerrno>
#include <optional>

#include "platform/platform.h"
#include "stats/advisor_scan.h"
#include "utils/text.h"

namespace {

using platform::FsKind;

// "SHEmptyRecycleBinW failed: Err(Error { code: HRESULT(0x…), message: "…" })": the failed
// call rendered as its result value.
std::string recycle_bin_failure(const platform::FsError& error) {
  char code[16];
  std::snprintf(code, sizeof code, "0x%08X", error.hresult());
  return "SHEmptyRecycleBinW failed: Err(Error { code: HRESULT(" + std::string(code) +
         "), message: \"" + platform::os_error_text(error.os_code()) + "\" })";
}

// Why a candidate, as it is now, must be left alone; nothing when it is still what the scan
// offered: a real folder or a regular file, neither a link nor a mount point. Whatever
// replaced a candidate since the scan may lead outside what the user chose.
std::optional<std::string> refusal(const platform::FsStatus& now, bool offered_as_folder) {
  if (now.mount_point) return platform::mount_point_error().message();
  if (now.kind != (offered_as_folder ? FsKind::Folder : FsKind::File)) {
    return std::string(CHANGED_SINCE_SCAN_TEXT);
  }
  return std::nullopt;
}

// Removes one candidate. Returns the freed bytes, or the failure text.
std::expected<uint64_t, std::string> clean_one(const CleanupItem& item, const CleanFileOps& ops) {
  if (item.category == CleanupCategory::RecycleBin) {
    // A bin that cannot be looked at is left to the emptying, which says why it fails (the
    // Windows shell empties every drive's bin whatever this folder is).
    if (auto status = ops.status(item.path)) {
      if (auto refused = refusal(*status, true)) return std::unexpected(*refused);
    }
    uint64_t size = ops.folder_size(item.path);
    if (auto emptied = ops.empty_recycle_bin(item.path); !emptied) {
      if (emptied.error().mount_point) return std::unexpected(emptied.error().message());
      return std::unexpected(recycle_bin_failure(emptied.error()));
    }
    return size;
  }
  // The candidate is looked at as itself, never through a link.
  auto status = ops.status(item.path);
  if (!status) {
    int code = status.error().code;
    if (code == ENOENT || code == ENOTDIR) return 0;  // already gone
    return std::unexpected(status.error().message());
  }
  if (auto refused = refusal(*status, item.is_dir)) return std::unexpected(*refused);
  uint64_t size = 0;
  platform::RemoveMode mode = platform::RemoveMode::NonFolderOnly;
  if (item.is_dir) {
    size = ops.folder_size(item.path);
    mode = platform::RemoveMode::FolderOnly;
  } else {
    size = status->size;
  }
  if (auto removed = ops.remove(item.path, mode); !removed) {
    return std::unexpected(removed.error().message());
  }
  return size;
}

// The recycle bin as a failed emptying left it: still the folder it was, measured again; nothing
// when it holds nothing now, or is no longer a folder of its own (a link, a mount point).
std::optional<CleanupItem> left_in_bin(const CleanupItem& item, const CleanFileOps& ops) {
  if (item.category != CleanupCategory::RecycleBin) return std::nullopt;
  auto status = ops.status(item.path);
  if (!status || status->kind != FsKind::Folder || status->mount_point) return std::nullopt;
  CleanupItem left = item;
  left.size = ops.folder_size(item.path);
  if (left.size == 0) return std::nullopt;
  return left;
}

}  // namespace

CleanFileOps platform_clean_ops() {
  CleanFileOps ops;
  ops.status = [](const std::filesystem::path& p) { return platform::stat_path(p, false); };
  ops.folder_size = &folder_size_skipping_links;
  ops.remove = [](const std::filesystem::path& p, platform::RemoveMode mode) {
    return platform::remove_tree(p, mode);
  };
  ops.empty_recycle_bin = &platform::empty_recycle_bin;
  return ops;
}

void clean_worker(Sender<CleanProgress> progress, Sender<CleanResult> result,
                  std::vector<CleanupItem> items, const CleanFileOps& ops) {
  CleanResult out;
  const uint64_t total = items.size();
  uint64_t done = 0;
  for (const CleanupItem& item : items) {
    auto freed = clean_one(item, ops);
    if (freed) {
      out.cleaned += 1;
      out.freed_bytes += *freed;
    } else {
      out.failed += 1;
      out.errors.push_back(isolate_name(item.name) + ": " + freed.error());
      if (auto left = left_in_bin(item, ops)) out.remaining.push_back(std::move(*left));
    }
    progress.send(CleanProgress{++done, total});
  }
  result.send(std::move(out));
}
