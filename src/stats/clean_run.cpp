// The clean run.
#include "stats/clean_run.h"

#include <cerrno>
#include <optional>

#include "platform/platform.h"
#include "settings/texts.h"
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

// Why the Recycle Bin's folder, as it is now, must not be emptied, in the UI language: it was
// replaced by a link or junction or by something that is no folder. Nothing when it is still
// a folder or cannot be looked at. A mount point says so in the platform's words.
std::optional<std::string> recycle_bin_refusal(const CleanupItem& bin, const CleanFileOps& ops,
                                               const UiTexts& texts) {
  auto status = ops.status(bin.path);
  if (!status) return std::nullopt;
  if (status->mount_point) return platform::mount_point_error().message();
  if (status->kind == FsKind::Link) return std::string(texts.recycle_bin_now_link);
  if (status->kind != FsKind::Folder) return std::string(texts.recycle_bin_not_folder);
  return std::nullopt;
}

std::expected<uint64_t, std::string> empty_bin(const CleanupItem& bin, const CleanFileOps& ops,
                                               const UiTexts& texts) {
  // A bin that cannot be looked at is left to the emptying, which says why it fails (the
  // Windows shell empties every drive's bin whatever this folder is).
  if (auto refused = recycle_bin_refusal(bin, ops, texts)) return std::unexpected(*refused);
  uint64_t size = ops.folder_size(bin.path);
  auto emptied = ops.empty_recycle_bin(bin.path);
  if (emptied) return size;
  const platform::FsError& error = emptied.error();
  if (error.mount_point) return std::unexpected(error.message());
  // The platform looks at the bin again as it acts and refuses a link (ELOOP) or what is no
  // folder (ENOTDIR) without emptying anything: that is no failed emptying, and says why.
  if (error.code == ELOOP || error.code == ENOTDIR) {
    if (auto refused = recycle_bin_refusal(bin, ops, texts)) return std::unexpected(*refused);
  }
  return std::unexpected(recycle_bin_failure(error));
}

// Removes one candidate. Returns the freed bytes, or the failure text.
std::expected<uint64_t, std::string> clean_one(const CleanupItem& item, const CleanFileOps& ops,
                                               const UiTexts& texts) {
  if (item.category == CleanupCategory::RecycleBin) return empty_bin(item, ops, texts);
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
                  std::vector<CleanupItem> items, const CleanFileOps& ops, Language language) {
  const UiTexts& texts = ui_texts(language);
  CleanResult out;
  const uint64_t total = items.size();
  uint64_t done = 0;
  for (const CleanupItem& item : items) {
    auto freed = clean_one(item, ops, texts);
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
