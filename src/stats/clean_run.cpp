// The clean run.
#include "stats/clean_run.h"

#include <cerrno>
#include <optional>

#include <fmt/format.h>

#include "platform/child_path.h"
#include "platform/platform.h"
#include "settings/texts.h"
#include "stats/advisor_scan.h"
#include "utils/format.h"
#include "utils/path_text.h"
#include "utils/text.h"

namespace {

using platform::FsKind;

// Why emptying the recycle bin failed, as the system that failed says it. Windows: the failed
// call rendered as its result value, "SHEmptyRecycleBinW failed: Err(Error { code:
// HRESULT(0x…), message: "…" })". Linux: the Trash's own words and the system's reason.
std::string recycle_bin_failure(const platform::FsError& error, const UiTexts& texts) {
#ifdef _WIN32
  (void)texts;
  // The layer refused before calling the shell, and says why in its note.
  if (!error.note.empty()) return error.message();
  char code[16];
  std::snprintf(code, sizeof code, "0x%08X", error.hresult());
  return "SHEmptyRecycleBinW failed: Err(Error { code: HRESULT(" + std::string(code) +
         "), message: \"" + platform::os_error_text(error.os_code()) + "\" })";
#else
  return fmt::format(fmt::runtime(texts.trash_empty_failed), error.message());
#endif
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

// What one candidate's step did: the bytes measured just before it and just after it, and why
// it failed, if it did.
struct Step {
  uint64_t before = 0;
  uint64_t after = 0;
  std::optional<std::string> failure;
  bool emptied_bin = false;  // a recycle bin whose emptying was attempted
  uint64_t kept = 0;         // of `after`, what an emptied bin keeps by design

  // Whether the bin still holds something its emptying should have taken.
  bool bin_left() const { return emptied_bin && after > kept; }
};

// The bytes a recycle bin holds; nothing when it is no longer a folder of its own.
uint64_t bin_size(const std::filesystem::path& bin, const CleanFileOps& ops) {
  auto status = ops.status(bin);
  if (!status || status->kind != FsKind::Folder || status->mount_point) return 0;
  return ops.folder_size(bin);
}

// What an emptied bin keeps by design. Windows keeps each user's folder with its desktop.ini
// (the shell's look of that folder); a Trash keeps only its empty folders.
uint64_t bin_kept_bytes([[maybe_unused]] const std::filesystem::path& bin) {
  uint64_t kept = 0;
#ifdef _WIN32
  (void)platform::list_entries(bin, [&](const platform::FsEntry& user) {
    if (user.kind != FsKind::Folder) return;
    auto ini = platform::stat_path(platform::child_path(bin, user.name) / "desktop.ini", false);
    if (ini && ini->kind == FsKind::File) kept += ini->size;
  });
#endif
  return kept;
}

Step empty_bin(const CleanupItem& bin, const CleanFileOps& ops, const UiTexts& texts) {
  // A bin that cannot be looked at is left to the emptying, which says why it fails (the
  // Windows shell empties every drive's bin whatever this folder is).
  if (auto refused = recycle_bin_refusal(bin, ops, texts)) return Step{0, 0, *refused};
  Step step;
  step.emptied_bin = true;
  step.before = bin_size(bin.path, ops);
  auto emptied = ops.empty_recycle_bin(bin.path);
  step.after = bin_size(bin.path, ops);
  if (step.after != 0) step.kept = bin_kept_bytes(bin.path);
  if (emptied) return step;
  const platform::FsError& error = emptied.error();
  if (error.mount_point) {
    step.failure = error.message();
    return step;
  }
  // The platform looks at the bin again as it acts and refuses a link (ELOOP) or what is no
  // folder (ENOTDIR) without emptying anything: that is no failed emptying, and says why.
  if (error.code == ELOOP || error.code == ENOTDIR) {
    if (auto refused = recycle_bin_refusal(bin, ops, texts)) {
      step.failure = *refused;
      return step;
    }
  }
  step.failure = recycle_bin_failure(error, texts);
  return step;
}

// The bytes at a candidate's place after its removal: a folder's tree, a file's size, nothing
// when it is gone. When it cannot be looked at, `unknown`.
uint64_t left_after_removal(const CleanupItem& item, const CleanFileOps& ops, uint64_t unknown) {
  auto status = ops.status(item.path);
  if (!status) {
    int code = status.error().code;
    return code == ENOENT || code == ENOTDIR ? 0 : unknown;
  }
  if (status->mount_point) return unknown;
  if (status->kind == FsKind::Folder) return ops.folder_size(item.path);
  if (status->kind == FsKind::File) return status->size;
  return 0;
}

// Removes or empties one candidate.
Step clean_one(const CleanupItem& item, const CleanFileOps& ops, const UiTexts& texts) {
  if (item.category == CleanupCategory::RecycleBin) return empty_bin(item, ops, texts);
  // The candidate is looked at as itself, never through a link.
  auto status = ops.status(item.path);
  if (!status) {
    int code = status.error().code;
    if (code == ENOENT || code == ENOTDIR) return {};  // already gone
    return Step{0, 0, status.error().message_in(texts)};
  }
  if (auto refused = refusal(*status, item.is_dir)) return Step{0, 0, *refused};
  Step step;
  platform::RemoveMode mode = platform::RemoveMode::NonFolderOnly;
  if (item.is_dir) {
    step.before = ops.folder_size(item.path);
    mode = platform::RemoveMode::FolderOnly;
  } else {
    step.before = status->size;
  }
  auto removed = ops.remove(item.path, mode, item.root);
  if (!removed) step.failure = removed.error().message_in(texts);
  // A removal that failed may have taken part of a tree; one that succeeded took it all, even
  // where something new appeared in its place since.
  step.after = removed ? 0 : left_after_removal(item, ops, step.before);
  return step;
}

}  // namespace

CleanFileOps platform_clean_ops() {
  CleanFileOps ops;
  ops.status = [](const std::filesystem::path& p) { return platform::stat_path(p, false); };
  ops.folder_size = &folder_size_skipping_links;
  ops.remove = [](const std::filesystem::path& p, platform::RemoveMode mode, const std::filesystem::path& root) {
    return platform::remove_tree(p, mode, root);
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
    Step step = clean_one(item, ops, texts);
    // What went, whether the step succeeded or not: a failed one may have taken part.
    uint64_t freed = step.before > step.after ? step.before - step.after : 0;
    out.freed_bytes += freed;
    // A recycle bin is emptied only when nothing is left in it, whatever the emptying said.
    bool cleaned = !step.failure && !step.bin_left();
    if (cleaned) {
      out.cleaned += 1;
    } else {
      out.failed += 1;
      std::string why = step.failure.value_or("");
      if (freed != 0 || !step.failure) {
        if (!why.empty()) why += "; ";
        why += fmt::format(fmt::runtime(texts.clean_partly_removed), format_size(freed), format_size(step.after));
      }
      out.errors.push_back(isolate_name(item.name) + ": " + why);
    }
    // A bin with anything left stays on offer, with what is left.
    if (step.bin_left()) {
      CleanupItem left = item;
      left.size = step.after;
      out.remaining.push_back(std::move(left));
    }
    progress.send(CleanProgress{++done, total});
  }
  result.send(std::move(out));
}
