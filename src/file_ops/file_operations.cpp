// The user's file operations and the worker bodies of the long ones.
#include "file_ops/file_operations.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <exception>
#include <optional>
#include <system_error>
#include <typeinfo>

#include "platform/child_path.h"
#include "settings/texts.h"
#include "utils/paths.h"
#include "utils/text.h"
#include "utils/thread.h"
#include "utils/utf8.h"
#include "utils/windows_paths.h"

namespace {

// The move of a drive root or another item without a final name.
constexpr std::string_view NO_FILE_NAME = "无法获取文件名";

// "{item}: {reason}", the item as shown with each of its names isolated.
std::string named_error(const std::filesystem::path& item, std::string_view reason) {
  return fmt::format("{}: {}", isolate_path_names(display_path(item)), reason);
}

// The error in the user's language where it is the program's own words (a link refused, the
// links a removal left), the system's words otherwise.
std::string item_error(const std::filesystem::path& item, const platform::FsError& error, Language language) {
  return named_error(item, error.message_in(ui_texts(language)));
}

// A failed move, copy or rename of `source` to `target`: a conflict names the existing item, a
// full disk, an exceeded quota or a read-only file system the folder that was to take the
// target, anything else the item it failed on (the source, or an item inside it). An item
// inside a folder is named by its path under the source, where the user can find it.
bool is_target_full_or_read_only(int code) {
#ifdef EDQUOT
  if (code == EDQUOT) return true;  // the C library of the Windows build has no quota error
#endif
  return code == ENOSPC || code == EROFS;
}

std::string transfer_error(const std::filesystem::path& source, const std::filesystem::path& target,
                           const platform::FsError& error, Language language) {
  if (error.code == EEXIST) {
    return item_error(error.item.empty() ? target : platform::child_path(target, error.item), error, language);
  }
  if (is_target_full_or_read_only(error.code)) {
    std::filesystem::path folder = target.parent_path();
    return item_error(folder.empty() ? std::filesystem::path(".") : folder, error, language);
  }
  return item_error(error.item.empty() ? source : platform::child_path(source, error.item), error, language);
}

// The item's own name, ignoring trailing separators; nothing for "/" and for "." or "..".
std::optional<std::filesystem::path> final_name(const std::filesystem::path& item) {
  std::filesystem::path p = item;
  while (!p.has_filename() && p.has_relative_path()) p = p.parent_path();
  if (!p.has_filename()) return std::nullopt;
  auto name = p.filename();
  if (name == "." || name == "..") return std::nullopt;
  return name;
}

// True when `dest` is the folder `source` or lies below it, however either is spelt: a paste
// there would never end. A destination that cannot be examined is left for the paste itself
// to report.
bool is_into_itself(const std::filesystem::path& source, const std::filesystem::path& dest) {
  auto within = platform::lies_within(dest, source);
  return within && *within;
}

// What a move to another file system left, or nothing when its source went completely. The copy
// is complete whatever this says: the text never reads as a failed move, since the target may
// hold the only complete copy.
std::optional<std::string> moved_leftovers(const std::filesystem::path& source, const std::filesystem::path& target,
                                           const platform::MoveOutcome& moved) {
  if (moved.copy_not_at_target) {
    return named_error(source, fmt::format("copied, but {} no longer holds the copy, so the source was left as it was",
                                           isolate_path_names(display_path(target))));
  }
  if (moved.complete()) return std::nullopt;
  std::string done = moved.removal_failed ? "copied completely to" : "moved to";
  return named_error(source, fmt::format("{} {}, but {}", done, isolate_path_names(display_path(target)), moved.note));
}

// Pastes one source; a failure text, or nothing when it is done.
std::optional<std::string> paste_one(const FileSystemOps& ops, const std::filesystem::path& source,
                                     const std::filesystem::path& dest, bool move, Language language,
                                     const std::filesystem::path& root) {
  auto name = final_name(source);
  if (!name) return std::string(NO_FILE_NAME);
  if (is_into_itself(source, dest)) return item_error(source, platform::FsError{EINVAL}, language);
  std::filesystem::path target = platform::child_path(dest, *name);
  auto failure = [&](const platform::FsError& error) { return transfer_error(source, target, error, language); };
  if (move) {
    auto renamed = ops.rename_no_replace(source, target, root);
    if (renamed) return std::nullopt;
    if (renamed.error().code != EXDEV) return failure(renamed.error());
    // Another file system: the source goes only after its copy is complete.
  }
  if (!move) {
    if (auto copied = ops.copy_tree(source, target, platform::TransferKind::Copy, root); !copied) {
      return failure(copied.error());
    }
    return std::nullopt;
  }
  auto moved = ops.move_tree(source, target, root);
  if (!moved) return failure(moved.error());
  return moved_leftovers(source, target, *moved);
}

bool starts_with_ascii_nocase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i) {
    char c = text[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != prefix[i]) return false;
  }
  return true;
}

// Sends the worker's one result, turning anything thrown into an error result.
template <class Body>
void send_result(const Sender<FileOpResult>& tx, Body&& body) {
  FileOpResult result;
  try {
    result = body();
  } catch (const std::exception& e) {
    result = FileOpResult::error(lossy_utf8(e.what()));
  } catch (...) {
    result = FileOpResult::error(platform::FsError{EIO}.message());
  }
  (void)tx.send(std::move(result));
}

// Runs an open and sends one OpenFailure naming `target` when it fails or throws; nothing when
// it opened.
template <class Body>
void report_open_failure(const Sender<OpenFailure>& tx, const std::string& target, Body&& body) {
  std::optional<std::string> reason;
  try {
    std::expected<void, std::string> opened = body();
    if (!opened) reason = std::move(opened.error());
  } catch (const std::exception& e) {
    reason = lossy_utf8(e.what());
  } catch (...) {
    reason = platform::FsError{EIO}.message();
  }
  if (reason) (void)tx.send(OpenFailure{target, std::move(*reason)});
}

}  // namespace

bool recycle_bin_supported_by(std::string_view fs_type, bool read_only) {
  if (read_only) return false;
#ifdef _WIN32
  // Windows names a volume's file system itself ("NTFS", "FAT32", "exFAT", "UDF", ...), in
  // any case; only NTFS and ReFS volumes keep a recycle bin.
  std::string name(fs_type);
  std::transform(name.begin(), name.end(), name.begin(),
                 [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  return name == "NTFS" || name == "REFS";
#else
  static constexpr std::array<std::string_view, 5> WITHOUT_BIN = {"vfat", "msdos", "exfat",
                                                                 "iso9660", "udf"};
  return std::find(WITHOUT_BIN.begin(), WITHOUT_BIN.end(), fs_type) == WITHOUT_BIN.end();
#endif
}

bool supports_recycle_bin(const FileSystemOps& ops, const std::filesystem::path& item) {
  return RecycleBinCheck(ops).supports(item);
}

RecycleBinCheck::RecycleBinCheck(const FileSystemOps& ops) : m_ops(ops) {
  // The system's own `mount_of` is the platform's: it may be answered for the whole batch.
  if (typeid(ops) == typeid(FileSystemOps)) m_lookup = std::make_unique<platform::MountLookup>();
}

RecycleBinCheck::~RecycleBinCheck() = default;

std::optional<platform::MountInfo> RecycleBinCheck::mount_of(const std::filesystem::path& item) {
  return m_lookup ? m_lookup->mount_of(item) : m_ops.mount_of(item);
}

bool RecycleBinCheck::supports(const std::filesystem::path& item) {
#ifdef _WIN32
  // Only an item on a drive letter is examined: a share (or a path without a drive) is assumed
  // to have a bin, and the move itself refuses an item the shell could only destroy.
  std::string text = win::display_path(utf8_from_path(item));
  if (text.size() < 2 || text[1] != ':') return true;
#endif
  auto mount = mount_of(item);
  if (!mount) return true;
  return recycle_bin_supported_by(mount->fs_type, mount->read_only);
}

std::expected<void, std::string> check_item_name(std::string_view name) {
  // A separator would move the item into another folder ("\" as well as "/" on Windows).
  bool bad = name.empty() || name == "." || name == ".." ||
             std::any_of(name.begin(), name.end(), is_path_separator) || name.find('\0') != std::string_view::npos;
  if (bad) return std::unexpected(platform::FsError{EINVAL}.message());
  return {};
}

std::string_view name_fault_text(win::NameFault fault, Language language) {
  const UiTexts& texts = ui_texts(language);
  switch (fault) {
    case win::NameFault::ReservedCharacter: return texts.name_reserved_character;
    case win::NameFault::TrailingDotOrSpace: return texts.name_trailing_dot_or_space;
    case win::NameFault::DeviceName: return texts.name_device;
    case win::NameFault::TooLong: return texts.name_too_long;
  }
  return texts.name_reserved_character;
}

std::expected<RenameOutcome, std::string> rename_item(const FileSystemOps& ops,
                                                      const std::filesystem::path& target,
                                                      std::string_view new_name, Language language,
                                                      const std::filesystem::path& root) {
  auto name = final_name(target);
  if (!name) return std::unexpected(item_error(target, platform::FsError{EINVAL}, language));
  const std::filesystem::path wanted = path_from_utf8(new_name);
  // The item's own name, as stored: the no-replace rename would only meet the item itself.
  if (wanted.native() == name->native()) return RenameOutcome::Unchanged;
#ifdef _WIN32
  // Windows would drop a final dot, open a device or read a drive or a stream in such a name:
  // it is refused in words the user reads before the system sees it.
  if (auto fault = win::name_fault(new_name)) {
    return std::unexpected(named_error(target, name_fault_text(*fault, language)));
  }
#endif
  if (auto ok = check_item_name(new_name); !ok) return std::unexpected(named_error(target, ok.error()));
  std::filesystem::path folder = target;
  while (!folder.has_filename() && folder.has_relative_path()) folder = folder.parent_path();
  folder = folder.parent_path();
  const std::filesystem::path to = folder / wanted;
  // A name that carries a root or a drive of its own would replace the folder in the join.
  if (to.parent_path() != folder || to.filename().native() != wanted.native()) {
    return std::unexpected(item_error(target, platform::FsError{EINVAL}, language));
  }
  auto renamed = ops.rename_no_replace(target, to, root);
  if (!renamed) return std::unexpected(transfer_error(target, to, renamed.error(), language));
  return RenameOutcome::Renamed;
}

RecycleOutcome recycle_items(const FileSystemOps& ops, const std::vector<std::filesystem::path>& items,
                             Language language, const std::filesystem::path& root,
                             const std::function<void(size_t)>& handled) {
  const UiTexts& texts = ui_texts(language);
  RecycleOutcome out;
  RecycleBinCheck check(ops);
  size_t done = 0;
  for (const auto& item : items) {
    if (!check.supports(item)) {
      // A read-only mount is no FAT32 drive: the system's own words say why.
      auto mount = check.mount_of(item);
      if (mount && mount->read_only) out.failures.push_back(item_error(item, platform::FsError{EROFS}, language));
      else out.failures.push_back(named_error(item, texts.no_recycle_bin_warning));
    } else if (auto moved = ops.move_to_trash(item, root); !moved) {
      out.failures.push_back(item_error(item, moved.error(), language));
    } else {
      out.moved += 1;
    }
    if (handled) handled(++done);
  }
  return out;
}

FileOpResult recycle_result(const RecycleOutcome& outcome, Language language) {
  const UiTexts& texts = ui_texts(language);
  std::string moved = fmt::format("{} {} {}", texts.moved_to_recycle_bin, outcome.moved, texts.items_unit);
  if (outcome.failures.empty()) return FileOpResult::ok(std::move(moved));
  std::string failed = join(outcome.failures, "; ");
  if (outcome.moved == 0) return FileOpResult::error(std::move(failed));
  return FileOpResult::error(failed + "; " + moved);
}

FileOpResult delete_items(const FileSystemOps& ops, const std::vector<std::filesystem::path>& items,
                          Language language, const std::filesystem::path& root) {
  std::vector<std::string> failures;
  size_t deleted = 0;
  for (const auto& item : items) {
    if (auto removed = ops.remove_tree(item, root); !removed) {
      failures.push_back(item_error(item, removed.error(), language));
    } else {
      deleted += 1;
    }
  }
  if (!failures.empty()) return FileOpResult::error(join(failures, "; "));
  const UiTexts& texts = ui_texts(language);
  return FileOpResult::ok(fmt::format("{} {} {}", texts.permanently_deleted, deleted, texts.items_unit));
}

FileOpResult paste_items(const FileSystemOps& ops, const std::vector<std::filesystem::path>& sources,
                         const std::filesystem::path& dest, bool move, Language language,
                         const std::filesystem::path& root) {
  std::vector<std::string> failures;
  for (const auto& source : sources) {
    if (auto failed = paste_one(ops, source, dest, move, language, root)) failures.push_back(std::move(*failed));
  }
  if (!failures.empty()) return FileOpResult::error(join(failures, "; "));
  const UiTexts& texts = ui_texts(language);
  return FileOpResult::ok(fmt::format("{} {} {}", move ? texts.files_moved : texts.files_copied,
                                      sources.size(), texts.items_unit));
}

std::string file_url(const std::filesystem::path& path) {
  std::error_code ec;
  std::filesystem::path absolute = std::filesystem::absolute(path, ec);
#ifdef _WIN32
  return win::file_url(utf8_from_path(ec ? path : absolute));
#else
  return "file://" + percent_encode_path(ec ? path.native() : absolute.native());
#endif
}

bool is_openable_address(std::string_view text) {
  for (unsigned char c : text) {
    if (c <= 0x20 || c == 0x7f) return false;
  }
  if (starts_with_ascii_nocase(text, "mailto:")) return text.size() > 7;
  if (!starts_with_ascii_nocase(text, "https://")) return false;
  std::string_view rest = text.substr(8);
  std::string_view authority = rest.substr(0, rest.find_first_of("/?#"));
  if (auto at = authority.rfind('@'); at != std::string_view::npos) {
    authority = authority.substr(at + 1);
  }
  std::string_view host = authority;
  if (!host.empty() && host.front() == '[') {
    host = host.substr(0, host.find(']') == std::string_view::npos ? 0 : host.find(']') + 1);
  } else {
    host = host.substr(0, host.find(':'));
  }
  return !host.empty() && host != "[]";
}

std::expected<void, std::string> shell_open(const FileSystemOps& ops, const std::filesystem::path& item) {
  return ops.open_path(item);
}

void show_in_explorer(FileSystemOpsPtr ops, ItemPath item, Sender<OpenFailure> tx) {
  // Making the path object, resolving it and examining the item cost a step per level of the
  // path: off the window's thread, with the opening.
  bool started = spawn_detached([ops, item, tx]() mutable {
    std::filesystem::path path = item.path();
    std::error_code ec;
    std::filesystem::path shown = std::filesystem::canonical(path, ec);
    if (ec) shown = path;
    // Asked through the platform layer, which reaches a path of any length.
    auto status = platform::stat_path(shown, true);
    bool folder = status && status->kind == platform::FsKind::Folder;
    report_open_failure(tx, display_path(shown), [&]() -> std::expected<void, std::string> {
      if (folder) return ops->open_path(shown);
      if (ops->show_items({file_url(shown)})) return {};
      // No file manager answered: its folder, opened, shows the item too.
      return ops->open_path(shown.parent_path());
    });
  });
  if (!started) tx.send(OpenFailure{display_path(std::string_view(item.text())), "could not start a thread"});
}

void delete_worker(Sender<FileOpResult> tx, FileSystemOpsPtr ops,
                   std::vector<std::filesystem::path> items, Language language,
                   std::filesystem::path root) {
  send_result(tx, [&] { return delete_items(*ops, items, language, root); });
}

void recycle_worker(Sender<FileOpResult> tx, FileSystemOpsPtr ops, std::vector<std::filesystem::path> items,
                    Language language, std::filesystem::path root) {
  send_result(tx, [&] { return recycle_result(recycle_items(*ops, items, language, root), language); });
}

void paste_worker(Sender<FileOpResult> tx, FileSystemOpsPtr ops,
                  std::vector<std::filesystem::path> sources, std::filesystem::path dest, bool move,
                  Language language, std::filesystem::path root) {
  send_result(tx, [&] { return paste_items(*ops, sources, dest, move, language, root); });
}

void open_worker(Sender<OpenFailure> tx, FileSystemOpsPtr ops, std::filesystem::path item) {
  report_open_failure(tx, display_path(item), [&] { return shell_open(*ops, item); });
}

void shell_open_worker(Sender<OpenFailure> tx, FileSystemOpsPtr ops, std::string address) {
  if (!is_openable_address(address)) return;
  report_open_failure(tx, address, [&] { return ops->open_url(address); });
}
