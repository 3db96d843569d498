// The real file operations: straight calls into the platform layer.
#include "file_ops/file_system_ops.h"

#include "platform/file_transfer.h"
#include "platform/shell.h"
#include "platform/trash.h"

// The three paths go to platform::rename_no_replace unchanged, so its outcome and error come back
// unaltered.
std::expected<void, platform::FsError> FileSystemOps::rename_no_replace(
    const std::filesystem::path& from, const std::filesystem::path& to,
    const std::filesystem::path& root) const {
  return platform::rename_no_replace(from, to, root);
}

std::expected<void, platform::FsError> FileSystemOps::copy_tree(
    const std::filesystem::path& from, const std::filesystem::path& to,
    platform::TransferKind kind, const std::filesystem::path& root) const {
  // The braces give platform::copy_tree a default-constructed value for its fourth parameter,
  // which this interface cannot set.
  return platform::copy_tree(from, to, kind, {}, root);
}

std::expected<platform::MoveOutcome, platform::FsError> FileSystemOps::move_tree(
    const std::filesystem::path& from, const std::filesystem::path& to,
    const std::filesystem::path& root) const {
  // As in copy_tree, the braces fill platform::move_tree's third parameter with a
  // default-constructed value.
  return platform::move_tree(from, to, {}, root);
}

std::expected<void, platform::FsError> FileSystemOps::remove_tree(
    const std::filesystem::path& item, const std::filesystem::path& root) const {
  // Every removal passes RemoveMode::Any; callers cannot choose a narrower mode here.
  return platform::remove_tree(item, platform::RemoveMode::Any, root);
}

std::expected<void, platform::FsError> FileSystemOps::move_to_trash(
    const std::filesystem::path& item, const std::filesystem::path& root) const {
  // The Trash home given at construction wins; without one, default_trash_data_home() is asked
  // again on each call rather than kept.
  return platform::move_to_trash(item, m_trash_data_home ? *m_trash_data_home
                                                         : platform::default_trash_data_home(),
                                 root);
}

std::optional<platform::MountInfo> FileSystemOps::mount_of(
    const std::filesystem::path& item) const {
  return platform::mount_of(item);
}

std::expected<void, std::string> FileSystemOps::open_url(const std::string& url) const {
  return platform::open_url(url);
}

std::expected<void, std::string> FileSystemOps::open_path(const std::filesystem::path& path) const {
  return platform::open_path(path);
}

bool FileSystemOps::show_items(const std::vector<std::string>& uris) const {
  return platform::show_items_in_file_manager(uris);
}

FileSystemOpsPtr system_file_ops() {
  // A function-local static is built once, on the first call, with thread-safe initialization;
  // every caller then shares this one instance, which has the default Trash home.
  static const FileSystemOpsPtr ops = std::make_shared<const FileSystemOps>();
  return ops;
}
