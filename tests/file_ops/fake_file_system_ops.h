// File operations that run for real on temporary files but fail, cross devices or record where
// a test says so: the failures root never gets from the system.
#pragma once

#include <cerrno>
#include <chrono>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <ostream>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "file_ops/file_op_result.h"
#include "file_ops/file_system_ops.h"
#include "utils/paths.h"

class FakeFileSystemOps : public FileSystemOps {
 public:
  using FileSystemOps::FileSystemOps;

  std::set<std::filesystem::path> failing_removals;  // remove_tree fails with EACCES
  std::map<std::filesystem::path, platform::FsError> removal_errors;  // remove_tree fails so
  std::map<std::filesystem::path, platform::FsError> rename_errors;   // rename_no_replace fails so
  std::set<std::filesystem::path> failing_copies;    // copy_tree fails with EIO, copying nothing
  std::set<std::filesystem::path> fat_items;         // mount_of answers vfat
  std::set<std::filesystem::path> read_only_items;   // mount_of answers a read-only ext4
  bool renames_cross_devices = false;                // rename_no_replace fails with EXDEV
  platform::CopyStepHook copy_step;                  // handed to every copy_tree and move_tree
  std::function<void()> before_source_removal;       // a move's hold between copy and removal
  bool removal_throws = false;
  bool file_manager_answers = true;                  // show_items' answer
  std::optional<std::string> open_fails_with;        // open_url's and open_path's error, after
                                                     // recording the URL or the path

  std::expected<void, platform::FsError> rename_no_replace(
      const std::filesystem::path& from, const std::filesystem::path& to,
      const std::filesystem::path& root = {}) const override {
    if (renames_cross_devices) return std::unexpected(platform::FsError{EXDEV});
    if (auto it = rename_errors.find(from); it != rename_errors.end()) return std::unexpected(it->second);
    return FileSystemOps::rename_no_replace(from, to, root);
  }
  std::expected<void, platform::FsError> copy_tree(const std::filesystem::path& from,
                                                   const std::filesystem::path& to,
                                                   platform::TransferKind kind,
                                                   const std::filesystem::path& root = {}) const override {
    if (failing_copies.contains(from)) return std::unexpected(platform::FsError{EIO});
    if (copy_step) return platform::copy_tree(from, to, kind, copy_step, root);
    return FileSystemOps::copy_tree(from, to, kind, root);
  }
  std::expected<platform::MoveOutcome, platform::FsError> move_tree(
      const std::filesystem::path& from, const std::filesystem::path& to,
      const std::filesystem::path& root = {}) const override {
    if (failing_copies.contains(from)) return std::unexpected(platform::FsError{EIO});
    return platform::move_tree(from, to, {copy_step, before_source_removal}, root);
  }
  std::expected<void, platform::FsError> remove_tree(
      const std::filesystem::path& item, const std::filesystem::path& root = {}) const override {
    if (removal_throws) throw std::runtime_error("removal blew up");
    if (failing_removals.contains(item)) return std::unexpected(platform::FsError{EACCES});
    if (auto it = removal_errors.find(item); it != removal_errors.end()) return std::unexpected(it->second);
    return FileSystemOps::remove_tree(item, root);
  }
  std::optional<platform::MountInfo> mount_of(const std::filesystem::path& item) const override {
    if (fat_items.contains(item)) return platform::MountInfo{"/media/stick", "vfat", false};
    if (read_only_items.contains(item)) return platform::MountInfo{"/media/disc", "ext4", true};
    return FileSystemOps::mount_of(item);
  }
  std::expected<void, std::string> open_url(const std::string& url) const override {
    std::lock_guard lock(m_mutex);
    m_opened.push_back(url);
    if (open_fails_with) return std::unexpected(*open_fails_with);
    return {};
  }
  // Records the path as shown (display form), so that tests compare it on either system.
  std::expected<void, std::string> open_path(const std::filesystem::path& path) const override {
    return open_url(display_path(path));
  }
  bool show_items(const std::vector<std::string>& uris) const override {
    std::lock_guard lock(m_mutex);
    m_shown.insert(m_shown.end(), uris.begin(), uris.end());
    return file_manager_answers;
  }

  std::vector<std::string> opened() const {
    std::lock_guard lock(m_mutex);
    return m_opened;
  }
  std::vector<std::string> shown() const {
    std::lock_guard lock(m_mutex);
    return m_shown;
  }
  // Waits (bounded) until `count` URLs were opened or items shown; the workers run detached.
  bool wait_for_calls(size_t count) const {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline) {
      {
        std::lock_guard lock(m_mutex);
        if (m_opened.size() + m_shown.size() >= count) return true;
      }
      std::this_thread::yield();
    }
    return false;
  }

 private:
  mutable std::mutex m_mutex;
  mutable std::vector<std::string> m_opened;
  mutable std::vector<std::string> m_shown;
};

inline void write_text(const std::filesystem::path& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary);
  out << text;
}

inline std::string read_text(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// A result as gtest shows it when a comparison fails: its kind and its text.
inline void PrintTo(const FileOpResult& r, std::ostream* os) {
  *os << (r.success ? "ok: " : "error: ") << r.text;
}
