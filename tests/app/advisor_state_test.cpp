// The clean-up advisor's state driven through messages and Ticks.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "app/app_state.h"
#include "app/state_fixture.h"
#include "app/update.h"
#include "app/view/cleanup_content.h"
#include "stats/advisor_scan.h"
#include "support/app_fixture.h"
#include "settings/texts.h"
#include "support/temp_tree.h"
#include "utils/format.h"
#include "utils/text.h"

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>

#include "support/child_process.h"
#endif

namespace {

TEST(Advisor, CleanRemovesExactlyWhatItTookAndRescanWaits) {
  TempTree t;
  AppState s = make_state(t, t.root().string());
  for (int i = 0; i < 3; ++i) {
    CleanupItem item;
    item.path = t.file("c" + std::to_string(i), 10);
    item.name = "c" + std::to_string(i);
    item.size = 10;
    s.advisor_items.push_back(item);
  }
  s.advisor_selection = {0, 2};
  s.start_cleaning();
  ASSERT_TRUE(s.cleaning);
  s.advisor_selection = {1};  // changed while the run goes on
  update(s, Message::StartAdvisorScan{});
  EXPECT_FALSE(s.advisor_scanning);
  tick_until(s, [&] { return !s.cleaning; });
  ASSERT_EQ(s.advisor_items.size(), 1u);
  EXPECT_EQ(s.advisor_items[0].name, "c1");
  EXPECT_TRUE(s.advisor_selection.empty());
  ASSERT_TRUE(s.last_clean_result);
  EXPECT_EQ(s.last_clean_result->cleaned, 2u);
  EXPECT_FALSE(s.clean_progress);
  EXPECT_TRUE(std::filesystem::exists(t.root() / "c1"));
}

// A scan or clean worker that ends without its answer: the tab is idle again (its version
// moved, so it redraws), the list and selection are as they were, and the failure is said.
TEST(Advisor, AWorkerGoneWithoutAnAnswerEndsItsActivity) {
  TempTree t;
  AppState s = make_state(t, t.root().string());
  {
    auto [tx, rx] = make_channel<std::vector<CleanupItem>>();
    s.advisor_scanning = true;
    s.advisor_scan_rx = std::move(rx);
  }
  uint64_t version = s.advisor_version;
  update(s, Message::Tick{});
  EXPECT_FALSE(s.advisor_scanning);
  EXPECT_FALSE(s.advisor_scan_rx);
  EXPECT_GT(s.advisor_version, version);
  EXPECT_EQ(s.error_text, std::string(ui_texts(s.language).advisor_scan_lost));

  CleanupItem item;
  item.path = t.file("c", 10);
  item.name = "c";
  s.advisor_items = {item};
  s.advisor_selection = {0};
  {
    auto [ptx, prx] = make_channel<CleanProgress>();
    auto [rtx, rrx] = make_channel<CleanResult>();
    ptx.send(CleanProgress{1, 1});
    s.cleaning = true;
    s.clean_progress = std::pair<uint64_t, uint64_t>{0, 1};
    s.clean_progress_rx = std::move(prx);
    s.clean_result_rx = std::move(rrx);
  }
  version = s.advisor_version;
  update(s, Message::Tick{});
  EXPECT_FALSE(s.cleaning);
  EXPECT_FALSE(s.clean_progress);
  EXPECT_GT(s.advisor_version, version);
  EXPECT_EQ(s.advisor_items.size(), 1u);
  EXPECT_EQ(s.advisor_selection, CleanupSelection{0});
  EXPECT_FALSE(s.last_clean_result);
  EXPECT_EQ(s.error_text, std::string(ui_texts(s.language).clean_run_lost));
}

#ifndef _WIN32
// The real clean of a Trash that its user can empty only in part (a folder of root's was
// trashed into it): the entry that could not go keeps its record, "Freed" counts what went,
// the result says why in Linux words, and the Recycle Bin row shows what is left, measured
// again, instead of "none".
TEST(Advisor, AHalfEmptiedRecycleBinRowShowsWhatIsLeft) {
  if (::geteuid() != 0) GTEST_SKIP() << "only root can put a folder of root's in a user's Trash";
  namespace fs = std::filesystem;
  TempTree t;
  const fs::path trash = t.dir("home/.local/share/Trash");
  auto write = [](const fs::path& p, const std::string& text) { std::ofstream(p) << text; };
  write(t.dir("home/.local/share/Trash/files") / "doc.txt", std::string(1000, 'd'));
  write(t.dir("home/.local/share/Trash/info") / "doc.txt.trashinfo", "[Trash Info]\n");
  write(trash / "info" / "locked.trashinfo", "[Trash Info]\n");
  t.dir(".appdata");
  ASSERT_EQ(::chmod(t.root().c_str(), 0755), 0);
  give_to_nobody(t.root() / "home");
  give_to_nobody(t.root() / ".appdata");
  const fs::path locked = t.dir("home/.local/share/Trash/files/locked");
  write(locked / "kept", std::string(2222, 'k'));

  EXPECT_CHILD_PASSES(ChildSetup::Plain, [&] {
    become_unprivileged();
    AppState s = make_state(t, (t.root() / "home").string());
    CleanupItem bin{trash, std::string(RECYCLE_BIN_ITEM_NAME), folder_size_skipping_links(trash),
                    true, false, CleanupCategory::RecycleBin, std::nullopt};
    s.advisor_items = {bin};
    s.advisor_selection = {0};
    s.start_cleaning();
    tick_until(s, [&] { return !s.cleaning; });
    ASSERT_TRUE(s.last_clean_result);
    EXPECT_EQ(s.last_clean_result->failed, 1u);
    const uint64_t left = folder_size_skipping_links(trash);
    EXPECT_EQ(left, 2222u + 13u) << "the folder that stayed and its record";
    EXPECT_EQ(s.last_clean_result->freed_bytes, 1000u + 13u) << "doc.txt and its record went";
    EXPECT_EQ(s.last_clean_result->errors,
              std::vector<std::string>{isolate_name(RECYCLE_BIN_ITEM_NAME) +
                                       ": Emptying the Trash failed: Permission denied (os error 13); "
                                       "not completely removed: 1013 B freed, 2 KB left"});
    ASSERT_EQ(s.advisor_items.size(), 1u) << "the bin is still on offer";
    EXPECT_EQ(s.advisor_items[0].size, left);
    EXPECT_TRUE(s.advisor_selection.empty());
    auto totals = cleanup_category_totals(s.advisor_items, s.advisor_selection);
    EXPECT_EQ(category_size_line(Language::English, CleanupCategory::RecycleBin,
                                 totals[static_cast<size_t>(CleanupCategory::RecycleBin)], false),
              format_size(left));
  });
  EXPECT_TRUE(fs::exists(trash / "info" / "locked.trashinfo")) << "the entry that stayed is whole";
  EXPECT_TRUE(fs::exists(locked / "kept"));
  EXPECT_FALSE(fs::exists(trash / "files" / "doc.txt"));
  EXPECT_FALSE(fs::exists(trash / "info" / "doc.txt.trashinfo"));
}
#endif

}  // namespace
