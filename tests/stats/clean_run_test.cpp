// Tests of the clean run on fixture trees, with the platform's removal and with a fake of it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <functional>
#include <optional>
#include <vector>

#include "settings/texts.h"
#include "stats/clean_run.h"
#include "support/os_error_text.h"
#include "support/temp_tree.h"
#include "support/wine.h"
#include "utils/path_text.h"
#include "utils/text.h"

namespace fs = std::filesystem;

namespace {

CleanupItem item(const fs::path& path, bool is_dir, uint64_t size = 1,
                 CleanupCategory category = CleanupCategory::SystemTemp) {
  return {path, utf8_from_path(path.filename()), size, is_dir, true, category, std::nullopt};
}

struct CleanRun {
  std::vector<CleanProgress> progress;
  CleanResult result;
};

CleanRun run(std::vector<CleanupItem> items, const CleanFileOps& ops = platform_clean_ops(),
             Language language = Language::English) {
  auto [ptx, prx] = make_channel<CleanProgress>();
  auto [rtx, rrx] = make_channel<CleanResult>();
  clean_worker(std::move(ptx), std::move(rtx), std::move(items), ops, language);
  CleanRun out;
  while (auto p = prx.try_recv().value) out.progress.push_back(*p);
  auto r = rrx.try_recv();
  EXPECT_TRUE(r.has_value());
  if (r.value) out.result = *r.value;
  EXPECT_TRUE(rrx.try_recv().disconnected());
  return out;
}

const std::string CHANGED(CHANGED_SINCE_SCAN_TEXT);

bool exists_no_follow(const fs::path& p) {
  std::error_code ec;
  return fs::symlink_status(p, ec).type() != fs::file_type::not_found;
}

TEST(CleanWorker, RemovesExactlyTheCandidatesAndNeverFollowsLinks) {
  SKIP_UNDER_WINE(WINE_MAKES_NO_LINKS);
  TempTree t;
  auto file = t.file("tmp/a.tmp", 1000);
  auto folder = t.dir("tmp/tree");
  t.file("tmp/tree/x", 300);
  t.file("tmp/tree/deep/y", 200);
  auto keep = t.file("precious/keep.txt", 4000);
  t.symlink("tmp/tree/to_precious", t.root() / "precious");
  t.symlink("tmp/tree/to_keep", keep);
  auto dangling = t.symlink("tmp/dangling", t.root() / "nowhere");  // a file at scan time
  auto gone = t.root() / "tmp/gone.txt";
  auto swapped = t.symlink("tmp/swapped", t.root() / "precious");  // was a folder at scan time
  auto neighbour = t.file("tmp/neighbour.txt", 5);

  CleanRun r = run({item(file, false, 999), item(folder, true), item(dangling, false),
               item(gone, false), item(swapped, true)});

  EXPECT_FALSE(exists_no_follow(file));
  EXPECT_FALSE(exists_no_follow(folder));
  EXPECT_TRUE(exists_no_follow(dangling));
  EXPECT_TRUE(exists_no_follow(swapped));
  EXPECT_TRUE(fs::exists(keep));
  EXPECT_EQ(fs::file_size(keep), 4000u);
  EXPECT_TRUE(exists_no_follow(neighbour));

  EXPECT_EQ(r.result.cleaned, 3u);
  EXPECT_EQ(r.result.failed, 2u);
  // Current sizes, measured before removal, never through a link: 1000 + 300 + 200.
  EXPECT_EQ(r.result.freed_bytes, 1500u);
  EXPECT_EQ(r.result.errors, (std::vector<std::string>{isolate_name("dangling") + ": " + CHANGED,
                                                       isolate_name("swapped") + ": " + CHANGED}));
  std::vector<CleanProgress> want;
  for (uint64_t i = 1; i <= 5; ++i) want.push_back({i, 5});
  EXPECT_EQ(r.progress, want);
}

TEST(CleanWorker, AFailedRemovalIsReportedAndTheRunGoesOn) {
  TempTree t;
  auto locked = t.file("locked.txt", 10);
  auto after = t.file("after.txt", 20);
  CleanFileOps ops = platform_clean_ops();
  auto real_remove = ops.remove;
  ops.remove = [&](const fs::path& p, platform::RemoveMode mode, const fs::path& root)
      -> std::expected<void, platform::FsError> {
    if (p == locked) return std::unexpected(platform::FsError{EACCES});
    return real_remove(p, mode, root);
  };
  CleanRun r = run({item(locked, false), item(after, false)}, ops);
  EXPECT_EQ(r.result.cleaned, 1u);
  EXPECT_EQ(r.result.failed, 1u);
  EXPECT_EQ(r.result.freed_bytes, 20u);
  EXPECT_EQ(r.result.errors,
            std::vector<std::string>{isolate_name("locked.txt") + ": " + os_error_shown(EACCES, "Permission denied (os error 13)")});
  EXPECT_TRUE(fs::exists(locked));
  EXPECT_FALSE(fs::exists(after));
  EXPECT_EQ(r.progress.size(), 2u);
}

// What a candidate offered by the scan was replaced with before the clean reached it: each
// is left as it is, counts as failed, and nothing it leads to is touched.
TEST(CleanWorker, ACandidateChangedSinceTheScanIsRefused) {
  struct Case {
    std::string_view name;
    bool offered_as_folder;
    bool link;  // Wine makes no links
    std::function<void(const TempTree&)> replace;  // makes tmp/cand what it is now
  };
  const Case cases[] = {
      {"folder now a link to an outside folder", true, true,
       [](const TempTree& t) { t.symlink("tmp/cand", t.root() / "outside"); }},
      {"file now a link to an outside file", false, true,
       [](const TempTree& t) { t.symlink("tmp/cand", t.root() / "outside" / "keep"); }},
      {"file now a folder", false, false,
       [](const TempTree& t) { t.file("tmp/cand/inner", 30); }},
      {"folder now a file", true, false,
       [](const TempTree& t) { t.file("tmp/cand", 30); }},
  };
  bool skipped_links = false;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name));
    if (c.link && running_under_wine()) {
      skipped_links = true;
      continue;
    }
    TempTree t;
    t.file("outside/keep", 7);
    t.file("outside/sub/deep", 9);
    t.dir("tmp");
    c.replace(t);
    const fs::path cand = t.root() / "tmp" / "cand";
    CleanRun r = run({item(cand, c.offered_as_folder, 40)});
    EXPECT_EQ(r.result.cleaned, 0u);
    EXPECT_EQ(r.result.failed, 1u);
    EXPECT_EQ(r.result.freed_bytes, 0u);
    EXPECT_EQ(r.result.errors, std::vector<std::string>{isolate_name("cand") + ": " + CHANGED});
    EXPECT_EQ(r.progress, (std::vector<CleanProgress>{{1, 1}}));
    EXPECT_TRUE(exists_no_follow(cand));
    EXPECT_EQ(fs::file_size(t.root() / "outside" / "keep"), 7u);
    EXPECT_EQ(fs::file_size(t.root() / "outside" / "sub" / "deep"), 9u);
    if (!c.link) {
      EXPECT_EQ(fs::file_size(c.offered_as_folder ? cand : cand / "inner"), 30u);
    }
  }
  if (skipped_links) GTEST_SKIP() << "the cases without links ran; Wine: " << WINE_MAKES_NO_LINKS;
}

TEST(CleanWorker, EmptiesOnlyTheListedTrash) {
  TempTree t;
  auto trash = t.dir("Trash");
  auto bin = item(trash, true, 81, CleanupCategory::RecycleBin);
  bin.name = std::string(RECYCLE_BIN_ITEM_NAME);
#ifndef _WIN32
  // The Linux layer empties the freedesktop Trash it is given; the Windows one empties the
  // system's bin, which a test must not touch.
  t.file("Trash/files/doc.txt", 50);
  t.file("Trash/files/folder/inner", 25);
  t.file("Trash/info/doc.txt.trashinfo", 3);
  t.file("Trash/expunged/old", 2);
  t.file("Trash/directorysizes", 1);
  auto keep = t.file("precious/keep", 7);
  t.symlink("Trash/files/link", t.root() / "precious");
  CleanRun r = run({bin});
  EXPECT_EQ(r.result.cleaned, 1u);
  EXPECT_EQ(r.result.freed_bytes, 81u);
  for (const char* sub : {"files", "info", "expunged"}) {
    EXPECT_TRUE(fs::is_directory(trash / sub));
    EXPECT_TRUE(fs::is_empty(trash / sub));
  }
  EXPECT_FALSE(fs::exists(trash / "directorysizes"));
  EXPECT_TRUE(fs::exists(keep));
#endif

  // A failed emptying says what failed as the system that failed says it: on Windows the
  // call's own code and the system's words for it, on Linux the Trash and the system's reason.
  struct Case {
    std::string_view name;
    platform::FsError error;
    std::string shown;  // what follows the name
  };
#ifdef _WIN32
  const std::string call = "SHEmptyRecycleBinW failed: Err(Error { code: ";
  const Case cases[] = {
      {"a Win32 error, as an HRESULT", platform::FsError{EBUSY, false, 32},
       call + "HRESULT(0x80070020), message: \"" + platform::os_error_text(32) + "\" })"},
      {"an HRESULT of no Win32 error", platform::FsError{EIO, false, 0x8000FFFF},
       call + "HRESULT(0x8000FFFF), message: \"" + platform::os_error_text(0x8000FFFF) + "\" })"},
  };
#else
  const Case cases[] = {
      {"errno", platform::FsError{EACCES}, "Emptying the Trash failed: Permission denied (os error 13)"},
  };
#endif
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CleanFileOps failing = platform_clean_ops();
    failing.empty_recycle_bin = [&c](const fs::path&) -> std::expected<void, platform::FsError> {
      return std::unexpected(c.error);
    };
    CleanRun f = run({bin}, failing);
    EXPECT_EQ(f.result.failed, 1u);
    ASSERT_EQ(f.result.errors.size(), 1u);
    EXPECT_EQ(f.result.errors[0], isolate_name("回收站 / Recycle Bin") + ": " + c.shown);
  }
}

// "Freed" is what an emptying took, measured before less what is left after it, however it
// ended; a bin with anything left counts as failed, says so, and stays on offer with it.
TEST(CleanWorker, AnEmptyingFreesWhatWentAndABinWithAnythingLeftStaysOnOffer) {
  TempTree t;
  auto bin = item(t.dir("Trash"), true, 5000, CleanupCategory::RecycleBin);
  bin.name = std::string(RECYCLE_BIN_ITEM_NAME);
  const std::string name = isolate_name(RECYCLE_BIN_ITEM_NAME) + ": ";
#ifdef _WIN32
  const std::string refused = "SHEmptyRecycleBinW failed: Err(Error { code: HRESULT(0x80070005), message: \"" +
                              platform::os_error_text(5) + "\" })";
#else
  const std::string refused = "Emptying the Trash failed: Permission denied (os error 13)";
#endif
  struct Case {
    std::string_view name;
    bool emptied;   // what the emptying answers
    uint64_t left;  // what the bin holds after it
    uint64_t freed;
    std::string error;  // what follows the name; empty: cleaned
  };
  const Case cases[] = {
      {"failed half-way", false, 2222, 2778, "; not completely removed: 3 KB freed, 2 KB left"},
      {"failed with nothing left", false, 0, 5000, "; not completely removed: 5 KB freed, 0 B left"},
      {"failed having taken nothing", false, 5000, 0, ""},
      {"emptied", true, 0, 5000, ""},
      {"said emptied, everything still there", true, 5000, 0, "not completely removed: 0 B freed, 5 KB left"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name));
    bool emptying_done = false;
    CleanFileOps ops = platform_clean_ops();
    ops.folder_size = [&](const fs::path&) -> uint64_t { return emptying_done ? c.left : 5000; };
    ops.empty_recycle_bin = [&](const fs::path&) -> std::expected<void, platform::FsError> {
      emptying_done = true;
      if (c.emptied) return {};
      return std::unexpected(platform::FsError{EACCES});
    };
    CleanRun r = run({bin}, ops);
    EXPECT_EQ(r.result.freed_bytes, c.freed);
    bool cleaned = c.emptied && c.left == 0;
    EXPECT_EQ(r.result.cleaned, cleaned ? 1u : 0u);
    EXPECT_EQ(r.result.failed, cleaned ? 0u : 1u);
    if (cleaned) {
      EXPECT_TRUE(r.result.errors.empty());
    } else {
      EXPECT_EQ(r.result.errors, std::vector<std::string>{name + (c.emptied ? "" : refused) + c.error});
    }
    std::vector<uint64_t> offered_again;
    for (const CleanupItem& left : r.result.remaining) {
      EXPECT_EQ(left.path, bin.path);
      EXPECT_EQ(left.category, CleanupCategory::RecycleBin);
      offered_again.push_back(left.size);
    }
    EXPECT_EQ(offered_again, c.left != 0 ? std::vector<uint64_t>{c.left} : std::vector<uint64_t>{});
  }
}

// A folder whose removal stops part-way frees what went and says what is left; a file that
// cannot go frees nothing.
TEST(CleanWorker, APartlyRemovedFolderFreesWhatWent) {
  TempTree t;
  auto tree = t.dir("tmp/tree");
  t.file("tmp/tree/gone", 3000);
  auto stays = t.file("tmp/tree/stays", 1024);
  CleanFileOps ops = platform_clean_ops();
  ops.remove = [&](const fs::path&, platform::RemoveMode, const fs::path&) -> std::expected<void, platform::FsError> {
    fs::remove(tree / "gone");
    return std::unexpected(platform::FsError{EACCES});
  };
  CleanRun r = run({item(tree, true)}, ops);
  EXPECT_EQ(r.result.failed, 1u);
  EXPECT_EQ(r.result.freed_bytes, 3000u);
  EXPECT_EQ(r.result.errors,
            std::vector<std::string>{isolate_name("tree") + ": " + os_error_shown(EACCES, "Permission denied (os error 13)") +
                                     "; not completely removed: 3 KB freed, 1 KB left"});
  EXPECT_TRUE(r.result.remaining.empty()) << "only a recycle bin stays on offer";
  EXPECT_TRUE(fs::exists(stays));
}

// A Recycle Bin whose folder was replaced since the scan (a link, a junction, no folder at all)
// is not emptied, and the list says why in the UI language: no emptying call failed, none
// was made. Both looks count: the run's own before it acts and the platform's as it acts.
TEST(CleanWorker, ARecycleBinReplacedBeforeEmptyingSaysWhyInTheUiLanguage) {
  TempTree t;
  using platform::FsKind;
  using platform::FsStatus;
  struct Case {
    std::string_view name;
    fs::path bin;
    std::vector<FsKind> looks;   // what each status query finds; none: the real file system
    std::optional<int> refused;  // the platform's refusal as it acts (errno); none: it empties
    Language language;
    std::string error;  // what follows the name; empty: the bin is emptied
  };
  const UiTexts& ja = ui_texts(Language::Japanese);
  const UiTexts& ko = ui_texts(Language::Korean);
  const Case cases[] = {
      {"a file in its place", t.file("bin-file", 5), {}, std::nullopt, Language::Japanese,
       std::string(ja.recycle_bin_not_folder)},
      {"a link by the time the platform acts", t.root(), {FsKind::Folder, FsKind::Link}, ELOOP,
       Language::Korean, std::string(ko.recycle_bin_now_link)},
      {"no folder by the time the platform acts", t.root(), {FsKind::Folder, FsKind::File}, ENOTDIR,
       Language::Japanese, std::string(ja.recycle_bin_not_folder)},
#ifdef _WIN32
      {"a folder still, the emptying failed", t.root(), {FsKind::Folder, FsKind::Folder}, ELOOP,
       Language::Korean, "SHEmptyRecycleBinW failed: Err(Error { code: HRESULT("},
#else
      {"a folder still, the emptying failed", t.root(), {FsKind::Folder, FsKind::Folder}, ELOOP,
       Language::Korean, "휴지통을 비우지 못했습니다: "},
#endif
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CleanupItem bin = item(c.bin, true, 81, CleanupCategory::RecycleBin);
    bin.name = std::string(RECYCLE_BIN_ITEM_NAME);
    CleanFileOps ops = platform_clean_ops();
    size_t looked = 0;
    if (!c.looks.empty()) {
      ops.status = [&](const fs::path&) -> std::expected<FsStatus, platform::FsError> {
        FsStatus found;
        found.kind = c.looks.at(std::min(looked++, c.looks.size() - 1));
        return found;
      };
    }
    bool emptied = false;
    ops.empty_recycle_bin = [&](const fs::path&) -> std::expected<void, platform::FsError> {
      emptied = true;
      if (c.refused) return std::unexpected(platform::FsError{*c.refused});
      return {};
    };
    CleanRun r = run({bin}, ops, c.language);
    EXPECT_EQ(r.result.failed, 1u);
    ASSERT_EQ(r.result.errors.size(), 1u);
    const std::string prefix = isolate_name(RECYCLE_BIN_ITEM_NAME) + ": ";
    EXPECT_TRUE(r.result.errors[0].starts_with(prefix + c.error)) << r.result.errors[0];
    EXPECT_EQ(emptied, !c.looks.empty()) << "a bin refused by the run's own look is not handed on";
  }
#ifndef _WIN32
  // A real link in the bin's place, refused before the platform is asked.
  CleanupItem linked = item(t.symlink("bin-link", t.dir("elsewhere")), true, 1, CleanupCategory::RecycleBin);
  CleanRun r = run({linked}, platform_clean_ops(), Language::SimplifiedChinese);
  ASSERT_EQ(r.result.errors.size(), 1u);
  EXPECT_EQ(r.result.errors[0],
            isolate_name("bin-link") + ": " + std::string(ui_texts(Language::SimplifiedChinese).recycle_bin_now_link));
#endif
}

TEST(CleanWorker, NoCandidatesSendOnlyAnEmptyResult) {
  CleanRun r = run({});
  EXPECT_TRUE(r.progress.empty());
  EXPECT_EQ(r.result, CleanResult{});
}

TEST(SelectedCleanup, SizeAndItems) {
  std::vector<CleanupItem> items = {item("/a", false, 10), item("/b", false, 20),
                                    item("/c", false, UINT64_MAX)};
  EXPECT_EQ(selected_cleanup_size({}, {0, 1}), 0u);
  EXPECT_EQ(selected_cleanup_size(items, {}), 0u);
  EXPECT_EQ(selected_cleanup_size(items, {0, 1, 7}), 30u);
  EXPECT_EQ(selected_cleanup_size(items, {0, 2}), 9u);  // wraps at 2^64
  auto chosen = selected_cleanup_items(items, {2, 0, 9});
  ASSERT_EQ(chosen.size(), 2u);
  EXPECT_EQ(chosen[0].path, "/a");
  EXPECT_EQ(chosen[1].path, "/c");
}

}  // namespace
