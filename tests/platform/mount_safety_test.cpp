// Mount points are never entered nor touched: bind mounts in a private mount namespace, and a
// btrfs subvolume (its own device, but no mount) walked like any folder.
#include <fcntl.h>
#include <spawn.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <fstream>
#include <map>
#include <sstream>

#include "file_ops/file_operations.h"
#include "file_ops/file_system_ops.h"
#include "platform/file_system.h"
#include "platform/file_transfer.h"
#include "platform/linux/entry_status.h"
#include "platform/platform.h"
#include "platform/trash.h"
#include "stats/advisor_scan.h"
#include "stats/clean_run.h"
#include "support/child_process.h"
#include "support/temp_tree.h"
#include "utils/text.h"

namespace fs = std::filesystem;

// Declared here so run_quietly can pass the test's own environment to posix_spawnp, which takes it
// as an explicit argument.
extern char** environ;

namespace {

// Parent folders are made first, so nested paths such as sub/deep need no separate setup. An
// existing file is overwritten, not appended to.
void write_file(const fs::path& p, const std::string& text) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << text;
}

// A file that cannot be opened reads as an empty string, so an expected "keep" fails instead of
// crashing the test.
std::string read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// A bind mount has no file-system type, hence the null type and data. On failure errno stays set,
// and callers pass it to strerror in their skip text.
bool bind(const fs::path& from, const fs::path& to) {
  return ::mount(from.c_str(), to.c_str(), nullptr, MS_BIND, nullptr) == 0;
}

// The folder whose files lie outside every selection: it must come through every case whole.
struct Outside {
  fs::path dir;
  // One file at the top and one a level down, so expect_whole also notices a partial delete of a
  // subfolder.
  explicit Outside(const TempTree& t) : dir(t.dir("outside")) {
    write_file(dir / "precious", "keep");
    write_file(dir / "sub" / "deep", "keep too");
  }
  void expect_whole() const {
    EXPECT_EQ(read_file(dir / "precious"), "keep");
    EXPECT_EQ(read_file(dir / "sub" / "deep"), "keep too");
  }
};

// `name`/f and `name`/mnt with `outside` bound onto mnt; the child is skipped when the machine
// refuses the mount.
void selection_with_bind_mount(const TempTree& t, const std::string& name,
                               const Outside& outside) {
  // f is the selection's own content. mnt starts as an empty folder that only serves as the mount
  // target.
  write_file(t.root() / name / "f", "mine");
  fs::create_directories(t.root() / name / "mnt");
  if (!bind(outside.dir, t.root() / name / "mnt")) {
    skip_child(std::string("bind mounts are refused here: ") + std::strerror(errno));
  }
}

bool mentions_mount_point(const std::string& text) {
  // Only the start of the message is matched, so texts that put an item name or other words before
  // it still count.
  return text.find("A mount point is at or inside this item") != std::string::npos;
}

TEST(MountDecision, TheMountRootFlagWinsThenMountIdsThenTheDevice) {
  using platform::MountEvidence;
  struct Case {
    std::string_view name;
    MountEvidence evidence;
    bool mount;
  };
  // The evidence reads as {root flag, mount id, parent mount id, device, parent device}, traced
  // from the cases. Case 2 has devices 2 vs 1 but the flag is false, so it is not a mount: the
  // flag outranks the device. Case 4 has no flag and equal ids 7/7, so differing devices alone
  // still give false. Only when both flag and ids are absent (cases 5 and 6) does the device
  // decide.
  const Case cases[] = {
      {"bind mount: same device, flagged", {true, 7, 7, 1, 1}, true},
      {"btrfs subvolume: own device, not flagged", {false, 7, 7, 2, 1}, false},
      {"no flag, other mount id", {std::nullopt, 8, 7, 1, 1}, true},
      {"no flag, same mount id, own device (subvolume)", {std::nullopt, 7, 7, 2, 1}, false},
      {"nothing but devices: a different one is a mount", {std::nullopt, std::nullopt, std::nullopt, 2, 1}, true},
      {"nothing but devices: the same one", {std::nullopt, std::nullopt, std::nullopt, 1, 1}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name));
    EXPECT_EQ(platform::is_mount_root(c.evidence), c.mount);
  }
}

TEST(BindMounts, ScansAndListingsSkipThem) {
  TempTree t;
  Outside outside(t);
  EXPECT_CHILD_PASSES(ChildSetup::MountNamespace, [&] {
    selection_with_bind_mount(t, "sel", outside);
    std::map<std::string, platform::EntryKind> scanned;
    // The scanner's view (EntryKind) and the listing's view (FsKind) are separate enums. Each must
    // classify mnt on its own, as Skipped and MountPoint respectively, while f stays an ordinary
    // File.
    EXPECT_EQ(platform::list_directory(t.root() / "sel", [&](const platform::DirEntry& e) {
      scanned[std::string(e.name)] = e.kind;
    }), 0u);
    EXPECT_EQ(scanned["mnt"], platform::EntryKind::Skipped);
    EXPECT_EQ(scanned["f"], platform::EntryKind::File);
    std::map<std::string, platform::FsKind> listed;
    EXPECT_TRUE(platform::list_entries(t.root() / "sel", [&](const platform::FsEntry& e) {
      listed[std::string(e.name)] = e.kind;
    }));
    EXPECT_EQ(listed["mnt"], platform::FsKind::MountPoint);
    EXPECT_EQ(listed["f"], platform::FsKind::File);
  });
}

TEST(BindMounts, ASelectedMountPointIsRefusedByEveryOperation) {
  TempTree t;
  Outside outside(t);
  auto data_home = t.dir("data");
  EXPECT_CHILD_PASSES(ChildSetup::MountNamespace, [&] {
    selection_with_bind_mount(t, "sel", outside);
    const fs::path mnt = t.root() / "sel" / "mnt";
    struct Case {
      std::string_view name;
      std::function<std::expected<void, platform::FsError>()> run;
    };
    // Each operation is aimed directly at the mount point. It must fail with the mount_point flag
    // and the fixed message ending in os error 16, whatever the operation would otherwise do.
    const Case cases[] = {
        {"remove", [&] { return platform::remove_tree(mnt); }},
        {"remove as folder", [&] { return platform::remove_tree(mnt, platform::RemoveMode::FolderOnly); }},
        {"copy", [&] { return platform::copy_tree(mnt, t.root() / "copy"); }},
        {"rename", [&] { return platform::rename_no_replace(mnt, t.root() / "renamed"); }},
        {"trash", [&] { return platform::move_to_trash(mnt, data_home); }},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name));
      auto r = c.run();
      ASSERT_FALSE(r);
      EXPECT_TRUE(r.error().mount_point);
      EXPECT_EQ(r.error().message(),
                "A mount point is at or inside this item; mounted folders are never entered, "
                "deleted, copied or moved (os error 16)");
      outside.expect_whole();
      // This is checked after every case, so a copy that began before being refused would be
      // caught.
      EXPECT_FALSE(fs::exists(t.root() / "copy"));
    }
    FileSystemOps ops(data_home);
    // The same refusal has to survive the user-facing path, where FileSystemOps and delete_items
    // turn it into result text.
    FileOpResult deleted = delete_items(ops, {mnt}, Language::English);
    EXPECT_FALSE(deleted.success);
    EXPECT_TRUE(mentions_mount_point(deleted.text)) << deleted.text;
    outside.expect_whole();
    // Reading precious through mnt shows the bind mount is still attached after all the refused
    // attempts.
    EXPECT_EQ(read_file(mnt / "precious"), "keep") << "still mounted";
  });
}

TEST(BindMounts, DeleteCleanCopyAndMoveLeaveTheMountedFolderWhole) {
  TempTree t;
  Outside outside(t);
  auto data_home = t.dir("data");
  auto dest = t.dir("dest");
  EXPECT_CHILD_PASSES(ChildSetup::MountNamespace, [&] {
    for (const char* name : {"deleted", "cleaned", "copied", "moved"}) {
      // Each operation gets its own selection with its own bind of the same outside folder, so one
      // case's partial work cannot mask another's.
      selection_with_bind_mount(t, name, outside);
    }
    // A real second file system for the move, so that it copies and then deletes.
    if (::mount("tmpfs", dest.c_str(), "tmpfs", 0, "size=16m") != 0) {
      skip_child(std::string("tmpfs mounts are refused here: ") + std::strerror(errno));
    }
    FileSystemOps ops(data_home);

    FileOpResult deleted = delete_items(ops, {t.root() / "deleted"}, Language::English);
    EXPECT_FALSE(deleted.success);
    EXPECT_TRUE(mentions_mount_point(deleted.text)) << deleted.text;
    // The delete is partial: f is removed, mnt is refused, and the overall result still reports
    // failure.
    EXPECT_FALSE(fs::exists(t.root() / "deleted" / "f")) << "the rest of the selection goes";
    outside.expect_whole();

    auto [ptx, prx] = make_channel<CleanProgress>();
    auto [rtx, rrx] = make_channel<CleanResult>();
    // try_recv straight after the call relies on clean_worker having sent its result before it
    // returns.
    clean_worker(std::move(ptx), std::move(rtx),
                 {{t.root() / "cleaned", "cleaned", 4, true, true, CleanupCategory::SystemTemp, {}}});
    auto cleaned = rrx.try_recv();
    EXPECT_TRUE(cleaned.has_value() && cleaned.value->failed == 1);
    if (cleaned.has_value() && !cleaned.value->errors.empty()) {
      EXPECT_TRUE(mentions_mount_point(cleaned.value->errors[0])) << cleaned.value->errors[0];
    }
    outside.expect_whole();

    auto copied = platform::copy_tree(t.root() / "copied", t.root() / "copy");
    ASSERT_FALSE(copied);
    EXPECT_TRUE(copied.error().mount_point);
    EXPECT_FALSE(fs::exists(t.root() / "copy"));

    // A move with a mount inside must refuse before removing anything. Both the source's own file
    // and the mounted content stay.
    FileOpResult moved = paste_items(ops, {t.root() / "moved"}, dest, true, Language::English);
    EXPECT_FALSE(moved.success);
    EXPECT_TRUE(mentions_mount_point(moved.text)) << moved.text;
    EXPECT_EQ(read_file(t.root() / "moved" / "f"), "mine") << "the source stays whole";
    EXPECT_FALSE(fs::exists(dest / "moved"));
    outside.expect_whole();
    EXPECT_EQ(read_file(t.root() / "moved" / "mnt" / "precious"), "keep") << "still mounted";
  });
}

// Between the scan and the clean, something is mounted where a candidate was: the Trash the
// scan offered, a cache folder, a log file. The clean refuses each with the mount text, counts
// it as failed, and the mounted files stay whole.
TEST(BindMounts, ACleanRefusesWhatWasMountedInACandidatesPlaceSinceTheScan) {
  // The scan runs here, before any mount exists, so it sees the real Trash and offers it. The
  // mounts inside the child then stand for changes made between scan and clean.
  TempTree t;
  const fs::path home = t.dir("home");
  const fs::path trash = home / ".local/share/Trash";
  write_file(trash / "files" / "old.txt", "trashed");
  write_file(trash / "info" / "old.txt.trashinfo", "[Trash Info]");
  // An outside folder shaped like a Trash, another folder and a file, all to be kept.
  const fs::path elsewhere = t.dir("elsewhere");
  write_file(elsewhere / "files" / "doc.txt", "keep");
  write_file(elsewhere / "info" / "doc.txt.trashinfo", "keep info");
  Outside outside(t);
  const fs::path outside_file = t.root() / "outside-file.log";
  write_file(outside_file, "keep log");
  const fs::path cache = t.root() / "cache" / "browser";
  write_file(cache / "data", "cached");
  const fs::path log = t.root() / "state" / "app.log";
  write_file(log, "log");

  AdvisorLayout layout;
  layout.kind = AdvisorLayout::Kind::Linux;
  layout.root = t.dir("sys");
  layout.user_id = static_cast<uint32_t>(::geteuid());
  // Only HOME resolves, so the scan looks for the Trash under the temporary home and nowhere real.
  layout.env = [home](const char* name) -> std::optional<std::string> {
    if (std::string_view(name) == "HOME") return home.native();
    return std::nullopt;
  };
  std::vector<CleanupItem> offered;
  for (const CleanupItem& i : advisor_scan(0, layout)) {
    if (i.category == CleanupCategory::RecycleBin) offered.push_back(i);
  }
  ASSERT_EQ(offered.size(), 1u) << "the scan offers the Trash";
  ASSERT_EQ(offered[0].path, trash);
  // The cache folder and the log file are added by hand alongside the scanned Trash, giving three
  // candidates of different shapes.
  offered.push_back({cache, "browser", 6, true, true, CleanupCategory::InternetCache, {}});
  offered.push_back({log, "app.log", 3, false, false, CleanupCategory::AppLogs, {}});

  EXPECT_CHILD_PASSES(ChildSetup::MountNamespace, [&] {
    // A folder goes onto the Trash, a folder onto the cache, and a file onto the log file. The ||
    // chain stops at the first failed bind, so errno in the skip text belongs to that one.
    if (!bind(elsewhere, trash) || !bind(outside.dir, cache) || !bind(outside_file, log)) {
      skip_child(std::string("bind mounts are refused here: ") + std::strerror(errno));
    }
    auto [ptx, prx] = make_channel<CleanProgress>();
    auto [rtx, rrx] = make_channel<CleanResult>();
    clean_worker(std::move(ptx), std::move(rtx), offered);
    auto result = rrx.try_recv();
    ASSERT_TRUE(result.has_value() && result.value);
    EXPECT_EQ(result.value->cleaned, 0u);
    // All three are counted as failed and nothing is freed. A single refused item inside a
    // candidate is enough to fail it.
    EXPECT_EQ(result.value->failed, 3u);
    EXPECT_EQ(result.value->freed_bytes, 0u);
    const std::string mount_text =
        "A mount point is at or inside this item; mounted folders are never entered, deleted, "
        "copied or moved (os error 16)";
    // Errors come in the order of the offered items. The Trash is named by RECYCLE_BIN_ITEM_NAME,
    // not by its folder name.
    EXPECT_EQ(result.value->errors,
              (std::vector<std::string>{isolate_name(RECYCLE_BIN_ITEM_NAME) + ": " + mount_text,
                                        isolate_name("browser") + ": " + mount_text,
                                        isolate_name("app.log") + ": " + mount_text}));
    EXPECT_EQ(read_file(elsewhere / "files" / "doc.txt"), "keep");
    EXPECT_EQ(read_file(elsewhere / "info" / "doc.txt.trashinfo"), "keep info");
    outside.expect_whole();
    EXPECT_EQ(read_file(outside_file), "keep log");
    // doc.txt read back through the Trash path shows the bind survived the clean.
    EXPECT_EQ(read_file(trash / "files" / "doc.txt"), "keep") << "still mounted";
  });
}

// Runs a program with its output discarded; its exit status, or -1 when it did not start.
int run_quietly(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  // argv points into the strings in args, so args must outlive the spawn.
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The child's stdout and stderr are reopened on /dev/null, so tool chatter stays out of the test
  // log.
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid;
  // posix_spawnp searches PATH for argv[0]. A tool that cannot be found makes rc nonzero, and the
  // function returns -1.
  int rc = ::posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return -1;
  int status = 0;
  // waitpid is retried when a signal interrupts it. A child killed by a signal also gives -1.
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(BtrfsSubvolume, IsWalkedCopiedAndRemovedLikeAnyFolder) {
  TempTree t;
  auto image = t.root() / "btrfs.img";
  auto disk = t.dir("disk");
  EXPECT_CHILD_PASSES(ChildSetup::MountNamespace, [&] {
    // Loop-mounting an image needs root and a writable /dev/loop-control. Without either the child
    // is skipped, not failed.
    if (::geteuid() != 0 || ::access("/dev/loop-control", W_OK) != 0) {
      skip_child("a btrfs loop mount needs root and loop devices");
    }
    {
      std::ofstream(image).close();
      // 128 << 20 is 134217728 bytes, a 128 MiB image file.
      fs::resize_file(image, 128 << 20);
    }
    if (run_quietly({"mkfs.btrfs", "-q", image.native()}) != 0) skip_child("mkfs.btrfs is missing");
    if (run_quietly({"mount", "-o", "loop", image.native(), disk.native()}) != 0) {
      skip_child("the btrfs image could not be mounted");
    }
    fs::create_directories(disk / "holder");
    if (run_quietly({"btrfs", "subvolume", "create", (disk / "holder" / "sub").native()}) != 0) {
      skip_child("no btrfs subvolume could be made");
    }
    // 5000 bytes, so the copy check below can compare sizes and not only existence.
    write_file(disk / "holder" / "sub" / "f", std::string(5000, 'x'));
    struct stat holder_st, sub_st;
    EXPECT_EQ(::stat((disk / "holder").c_str(), &holder_st), 0);
    EXPECT_EQ(::stat((disk / "holder" / "sub").c_str(), &sub_st), 0);
    // This is the real form of the subvolume cases in MountDecision. The device differs while no
    // mount exists, so a device check alone would wrongly treat sub as a mount.
    EXPECT_NE(holder_st.st_dev, sub_st.st_dev) << "a subvolume has a device of its own";

    std::map<std::string, platform::EntryKind> scanned;
    platform::list_directory(disk / "holder", [&](const platform::DirEntry& e) {
      scanned[std::string(e.name)] = e.kind;
    });
    EXPECT_EQ(scanned["sub"], platform::EntryKind::Folder);
    std::map<std::string, platform::FsKind> listed;
    (void)platform::list_entries(disk / "holder", [&](const platform::FsEntry& e) {
      listed[std::string(e.name)] = e.kind;
    });
    EXPECT_EQ(listed["sub"], platform::FsKind::Folder);

    // The copy and removal must cross into the subvolume like any folder. Removing holder must
    // also take sub and its file.
    EXPECT_TRUE(platform::copy_tree(disk / "holder", disk / "copy"));
    EXPECT_EQ(read_file(disk / "copy" / "sub" / "f").size(), 5000u);
    auto removed = platform::remove_tree(disk / "holder");
    EXPECT_TRUE(removed) << removed.error().message();
    EXPECT_FALSE(fs::exists(disk / "holder"));
  });
}

}  // namespace
