// The operating-system side of the file operations behind one interface, so that a test can
// make a single step fail the way it never fails for root.
#pragma once

#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/file_system.h"
#include "platform/file_transfer.h"
#include "platform/mounts.h"

// The real operations. Every method is const and safe on any thread, so one instance is
// shared by the UI thread and the workers it starts.
class FileSystemOps {
 public:
  // `trash_data_home`: the folder whose Trash takes recycled items; the user's own when not
  // given (tests pass a temporary one).
  explicit FileSystemOps(std::optional<std::filesystem::path> trash_data_home = std::nullopt)
      : m_trash_data_home(std::move(trash_data_home)) {}
  virtual ~FileSystemOps() = default;
  FileSystemOps(const FileSystemOps&) = delete;
  FileSystemOps& operator=(const FileSystemOps&) = delete;

  // Each `root` is the folder the user chose that holds the item acted on: the item is reached
  // from it without following a link (see platform/file_system.h); empty for an item the user
  // named whole.
  // See platform/file_transfer.h: never replaces an existing item.
  virtual std::expected<void, platform::FsError> rename_no_replace(
      const std::filesystem::path& from, const std::filesystem::path& to,
      const std::filesystem::path& root = {}) const;
  virtual std::expected<void, platform::FsError> copy_tree(const std::filesystem::path& from,
                                                           const std::filesystem::path& to,
                                                           platform::TransferKind kind,
                                                           const std::filesystem::path& root = {}) const;
  // See platform/file_transfer.h: a move to another file system that removes from the source
  // only what it copied, unchanged.
  virtual std::expected<platform::MoveOutcome, platform::FsError> move_tree(
      const std::filesystem::path& from, const std::filesystem::path& to,
      const std::filesystem::path& root = {}) const;
  // Permanent removal that never follows a link nor leaves the item's file system.
  virtual std::expected<void, platform::FsError> remove_tree(
      const std::filesystem::path& item, const std::filesystem::path& root = {}) const;
  virtual std::expected<void, platform::FsError> move_to_trash(
      const std::filesystem::path& item, const std::filesystem::path& root = {}) const;
  virtual std::optional<platform::MountInfo> mount_of(const std::filesystem::path& item) const;
  // Opens a URL with the desktop's default program; the error says why nothing opened.
  // Blocks while the opener runs: workers only.
  virtual std::expected<void, std::string> open_url(const std::string& url) const;
  // Opens a file or folder with its default program (see platform::open_path); the error says
  // why nothing opened. Blocks while the opener runs: workers only.
  virtual std::expected<void, std::string> open_path(const std::filesystem::path& path) const;
  // Asks the file manager to show the items selected; false when none answered. Blocks.
  virtual bool show_items(const std::vector<std::string>& uris) const;

 private:
  std::optional<std::filesystem::path> m_trash_data_home;
};

using FileSystemOpsPtr = std::shared_ptr<const FileSystemOps>;

// The operations on the user's real files and Trash.
FileSystemOpsPtr system_file_ops();
