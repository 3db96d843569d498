// Moving and copying the user's files without ever replacing an item that already exists.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <string>

#include "platform/file_system.h"

namespace platform {

// Renames `from` to `to` and fails with EEXIST when `to` exists, whatever its kind, and with
// `mount_point_error()` when something is mounted at `from`. Where the file system refuses
// the no-replace rename, a file is linked to its new name and then unlinked, and a folder is
// renamed after checking that the name is free. EXDEV when the two lie on different file
// systems. On Windows the name is looked up first, here and in `copy_tree`: EEXIST only when
// an item is found there, any other failure of the lookup as the system gave it; a `to` that
// is `from` itself in other letter case (the same file and folder entry, by identity) gives
// the item that spelling. `from` is reached from `root` as platform/file_system.h says for a
// selected item; a `to` in the same folder is taken in the folder so reached. Any thread.
std::expected<void, FsError> rename_no_replace(const std::filesystem::path& from,
                                               const std::filesystem::path& to,
                                               const std::filesystem::path& root = {});

// Whose a copied item becomes. A copy belongs to the user who made it, as any new file does,
// and never carries the source's set-user-ID or set-group-ID bits (a folder keeps its
// set-group-ID bit where its group is the source's). The copy half of a move to another file
// system keeps the source's owner and group where the process may set them (root), and drops
// a set-ID bit whose owner or group it could not keep. Windows has neither owners of this kind
// nor set-ID bits: there both kinds copy alike.
enum class TransferKind : uint8_t { Copy, Move };

// Whether `dest` is the folder `folder` itself or lies anywhere below it, however either is
// spelt: the two are compared by identity (device and inode; on Windows volume serial and
// file index), `dest` and each folder above it with `folder`, so that letter case, links, bind
// mounts, junctions, short names and the "\\?\" form all count as the folder they lead to.
// `dest` is followed through links; `folder` itself is not (a link is no folder), and false
// is the answer when it is no folder. The error is the system's when `dest` cannot be
// examined. Any thread.
std::expected<bool, FsError> lies_within(const std::filesystem::path& dest,
                                         const std::filesystem::path& folder);

// A test's hold on a copy under way: called before each item below a copied folder is made,
// with the item's path relative to that folder. An error it returns fails the copy there, as
// the system's would. The program itself passes none.
using CopyStepHook = std::function<std::expected<void, FsError>(const std::filesystem::path& item)>;

// Copies `source` (a file, a link as a link, or a folder with everything below it) to the new
// name `target`, which must not exist (EEXIST otherwise). Links inside are copied as links,
// never followed; a mount point (another file system or a bind mount, `source` itself
// included) is not entered and fails the copy with `mount_point_error()`; fifos, sockets and
// devices fail it with ENOTSUP. A folder is never copied into itself: the copy fails with
// EINVAL before it makes anything when the folder that is to hold `target` lies within
// `source` (as `lies_within` tells), and, as it goes, when a folder it is about to enter is
// that folder, one above it, or one of the copies it is making. Each folder is listed before
// its copy is made. Owners and set-ID bits go as `kind` says; the other mode bits and the
// modification times are kept; a folder's mode that would keep its owner from writing into it
// is applied only once everything was copied. `source` is never changed; it is reached from
// `source_root` as platform/file_system.h says for a selected item.
//
// On any failure the copy removes what it made, and only that: it keeps the identity of every
// item it made (device and inode with the birth time and inode generation where the file
// system gives them; on Windows volume serial and file index with the creation time), so that
// an item that later got a freed number is no item of the copy's, and checks each one
// again just before removing it, relative to the open folder that holds it (on Windows through
// the item's own handle), at any depth and path length. When the item at `target` is no longer
// the copy's own folder or file (the half-made copy was moved away, another item put in its
// place), nothing is removed. Inside the half-made copy, an item someone else put there stays,
// and so do the folders that hold it. The first error of the copy is returned, with a note
// (`FsError::note`) saying what was left where and why: the half-made copy, or the items that
// were not made by the copy, or what the removal itself could not remove. Depth costs neither
// call stack nor descriptors beyond a fixed number, and the clean-up's record a few bytes per
// item made. A failure inside the folder copied names the item it failed on
// (`FsError::item`). Any thread.
std::expected<void, FsError> copy_tree(const std::filesystem::path& source,
                                       const std::filesystem::path& target,
                                       TransferKind kind = TransferKind::Copy,
                                       const CopyStepHook& before_step = {},
                                       const std::filesystem::path& source_root = {});

// A test's holds on a move under way: its copy's steps, and the moment between the complete copy
// and the removal of the source. The program itself passes none.
struct MoveHooks {
  CopyStepHook before_step;
  std::function<void()> before_removal;
};

// What a move to another file system did once its copy was complete.
struct MoveOutcome {
  // The target's path no longer held the copy when the source was to go: the source was left
  // as it was.
  bool copy_not_at_target = false;
  // The removal of the source met an error: the copy is complete, the source only partly gone.
  bool removal_failed = false;
  // What stays of the source and why (new or changed during the move, another item now at its
  // name, what could not be removed), in plain words; empty when the source went completely.
  std::string note;

  bool complete() const { return !copy_not_at_target && note.empty(); }
};

// Moves `source` to the new name `target` on another file system: copies it as `copy_tree` does
// (TransferKind::Move), recording what it read of every source item (identity with the birth
// time where given, size, modification and change times), then removes the source item by item
// from the descriptor of the folder it read, never by its path again, and only items that are
// still those items, unchanged. Anything else (an item new, written to or replaced during the
// move, a folder now standing where one was read) stays with the folders holding it, and the
// outcome says so. Before anything is removed, the item at `target`'s path must still be the
// copy's own top; if not, the source stays. A failed copy is returned as `copy_tree` returns it,
// and the source is then untouched. `source_root` as for `copy_tree`. Any thread.
std::expected<MoveOutcome, FsError> move_tree(const std::filesystem::path& source,
                                              const std::filesystem::path& target,
                                              const MoveHooks& hooks = {},
                                              const std::filesystem::path& source_root = {});

}  // namespace platform
