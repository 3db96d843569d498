// The C: Clean tab's choices (status, progress, tones, share bars, visible rows, category
// totals, texts) and the advisor's messages: selection, the clean confirmation and the
// candidate the details pane follows.
#include <gtest/gtest.h>

#include <map>

#include "app/view/cleanup_content.h"
#include "app/update.h"
#include "support/app_fixture.h"
#include "support/temp_tree.h"

namespace {

// One mebibyte, so that size cases can sit exactly on the tone thresholds of 50, 100, 500 and 1024
// MiB or one byte to either side.
constexpr uint64_t MIB = 1'048'576;
using C = CleanupCategory;

// The shown name is read from the path before the path is moved into the item; reversed, it would
// read a moved-from path. The modified time keeps its default, which candidate_modified_text shows
// as "-".
CleanupItem item(std::filesystem::path path, C category, uint64_t size, bool preselected = false) {
  CleanupItem c;
  c.name = path.filename().string();
  c.path = std::move(path);
  c.category = category;
  c.size = size;
  c.preselected = preselected;
  return c;
}

TEST(CleanupContent, StatusTakesTheFirstCaseThatApplies) {
  struct Case {
    std::string_view name;
    bool scanning, cleaning, result, empty;
    CleanupStatus out;
  };
  // Each row clears the flag that won in the row above it, so each priority step is pinned by one
  // row; the first sets all four flags and still expects Scanning.
  const Case cases[] = {
      {"scan wins over everything", true, true, true, true, CleanupStatus::Scanning},
      {"clean over a result", false, true, true, false, CleanupStatus::Cleaning},
      {"result over an empty list", false, false, true, true, CleanupStatus::Result},
      {"empty list", false, false, false, true, CleanupStatus::Analysing},
      {"selection", false, false, false, false, CleanupStatus::Selection},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(cleanup_status(c.scanning, c.cleaning, c.result, c.empty), c.out);
  }
}

TEST(CleanupContent, ProgressLineAndBar) {
  struct Case {
    std::string_view name;
    std::optional<std::pair<uint64_t, uint64_t>> progress;
    uint64_t done, total;
    uint32_t percent;
    float filled, rest;
    std::string line;
  };
  // An absent progress counts as 0 of 1. A known total of 0 stays 0 in the text but is divided as
  // 1. Done above the total caps at 100% and a full bar.
  const Case cases[] = {
      {"not yet known", std::nullopt, 0, 1, 0, 0, 300, "Cleaning… 0/1 (0%)"},
      {"started", std::pair<uint64_t, uint64_t>{0, 4}, 0, 4, 0, 0, 300, "Cleaning… 0/4 (0%)"},
      {"one of four", std::pair<uint64_t, uint64_t>{1, 4}, 1, 4, 25, 75, 225, "Cleaning… 1/4 (25%)"},
      {"one of three cuts", std::pair<uint64_t, uint64_t>{1, 3}, 1, 3, 33, 100, 200, "Cleaning… 1/3 (33%)"},
      {"all done", std::pair<uint64_t, uint64_t>{4, 4}, 4, 4, 100, 300, 0, "Cleaning… 4/4 (100%)"},
      {"total 0 counts as 1", std::pair<uint64_t, uint64_t>{0, 0}, 0, 0, 0, 0, 300, "Cleaning… 0/0 (0%)"},
      {"done past total is full", std::pair<uint64_t, uint64_t>{9, 3}, 9, 3, 100, 300, 0, "Cleaning… 9/3 (100%)"},
  };
  // The bar is 300 px wide. For 1 of 3, filled is exactly 100 and rest 200, while the percent is
  // 33, cut down from 33.3 rather than rounded.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    CleanProgressView v = clean_progress_view(c.progress);
    EXPECT_EQ(v.done, c.done);
    EXPECT_EQ(v.total, c.total);
    EXPECT_EQ(v.percent, c.percent);
    EXPECT_NEAR(v.filled, c.filled, 0.01);
    EXPECT_NEAR(v.rest, c.rest, 0.01);
    EXPECT_EQ(clean_progress_line(Language::English, v), c.line);
  }
  // The same view feeds the Korean progress line and the shorter middle lines, so every language
  // reads one done/total pair.
  CleanProgressView v = clean_progress_view(std::pair<uint64_t, uint64_t>{1, 4});
  EXPECT_EQ(clean_progress_line(Language::Korean, v), "정리 중… 1/4 (25%)");
  EXPECT_EQ(cleaning_middle_line(Language::English, v), "Cleaning 1/4…");
  EXPECT_EQ(cleaning_middle_line(Language::TraditionalChinese, v), "正在清理 1/4，请稍候…");
}

TEST(CleanupContent, SizeTonesOfTheHeaderAndTheRows) {
  struct Case {
    std::string_view name;
    uint64_t bytes;
    SizeTone total, row;
  };
  // The header total turns Large only above 50 MiB and Huge above 500 MiB. A row turns Large from
  // exactly 100 MiB and Huge from exactly 1 GiB. So 50 MiB + 1 is Large in the header but Plain in
  // a row.
  const Case cases[] = {
      {"small", 10, SizeTone::Plain, SizeTone::Plain},
      {"exactly 50 MiB", 50 * MIB, SizeTone::Plain, SizeTone::Plain},
      {"just above 50 MiB", 50 * MIB + 1, SizeTone::Large, SizeTone::Plain},
      {"exactly 100 MiB", 100 * MIB, SizeTone::Large, SizeTone::Large},
      {"exactly 500 MiB", 500 * MIB, SizeTone::Large, SizeTone::Large},
      {"just above 500 MiB", 500 * MIB + 1, SizeTone::Huge, SizeTone::Large},
      {"just below 1 GiB", 1024 * MIB - 1, SizeTone::Huge, SizeTone::Large},
      {"exactly 1 GiB", 1024 * MIB, SizeTone::Huge, SizeTone::Huge},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(total_size_tone(c.bytes), c.total);
    EXPECT_EQ(item_size_tone(c.bytes), c.row);
  }
}

// The details pane gives way first, down to 150, then the category list, down to 240, so that the
// candidate list keeps 360 px; the stored pane width is what a wide window shows.
TEST(CleanupContent, PaneWidthsLeaveTheCandidateListItsLeastWidth) {
  struct Case {
    float window;
    float stored;
    CleanupPaneWidths expected;
  };
  // Expectations read as {category list, pane}. For 1280 and a stored 800, the pane gets 1280 - 3
  // - 360 - 320 = 597. For 800 and 420, the pane stops at 150 and the list takes 800 - 3 - 360 -
  // 150 = 287. For 600, that remainder of 87 is under 240, so both sit at their least.
  const Case cases[] = {
      {1600, 420, {320, 420}},  // room for all: as stored
      {1280, 420, {320, 420}},
      {1280, 800, {320, 597}},  // 1280 - 3 - 360 - 320
      {1000, 420, {320, 317}},
      {800, 420, {287, 150}},   // the pane at its least, the list gives the rest
      {800, 150, {287, 150}},
      {800, 100, {320, 100}},   // a pane stored narrower than the least is kept
      {600, 420, {240, 150}},   // narrower than the window's minimum: both at their least
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.window << " " << c.stored);
    EXPECT_EQ(cleanup_pane_widths(c.window, c.stored), c.expected);
  }
}

TEST(CleanupContent, ShareBars) {
  struct Case {
    std::string_view name;
    uint64_t size, total;
    float filled, rest;
    BarTone tone;
  };
  // Filled and rest are percents of the bar. Exactly a quarter is Medium and one percent less is
  // Low. A zero total is divided as 1, and a size above the total clamps to a full bar.
  const Case cases[] = {
      {"half is high", 50, 100, 50, 50, BarTone::High},
      {"all is high and full", 100, 100, 100, 0, BarTone::High},
      {"exactly a quarter is medium", 25, 100, 25, 75, BarTone::Medium},
      {"just below a quarter is low", 24, 100, 24, 76, BarTone::Low},
      {"empty total counts as 1", 0, 0, 0, 100, BarTone::Low},
      {"more than the total is clamped", 300, 100, 100, 0, BarTone::High},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ShareBar bar = cleanup_share_bar(c.size, c.total);
    EXPECT_NEAR(bar.filled, c.filled, 0.01);
    EXPECT_NEAR(bar.rest, c.rest, 0.01);
    EXPECT_EQ(bar.tone, c.tone);
  }
}

TEST(CleanupContent, VisibleCandidatesAndCategoryTotals) {
  // The zero-size /t/c is still listed and counted. In the all-categories total of 600,000 + 100 +
  // 50 + 0 + 3 MiB + 2 MiB, it adds nothing.
  std::vector<CleanupItem> items = {
      item("/l/app.log", C::AppLogs, 600'000),  item("/t/a", C::SystemTemp, 100),
      item("/t/b", C::SystemTemp, 50),          item("/t/c", C::SystemTemp, 0),
      item("/big/film.mkv", C::LargeFiles, 3 * MIB), item("/big/disk.img", C::LargeFiles, 2 * MIB),
  };
  struct Case {
    std::string_view name;
    uint8_t category;
    std::vector<size_t> visible;
    uint64_t total;
  };
  // The category is a byte: 0 is system temp and 7 is large files. A byte past the last category,
  // such as 9, matches no candidate rather than failing.
  const Case cases[] = {
      {"all categories", ALL_CLEANUP_CATEGORIES, {0, 1, 2, 3, 4, 5}, 600'150 + 5 * MIB},
      {"system temp only", 0, {1, 2, 3}, 150},
      {"large files only", 7, {4, 5}, 5 * MIB},
      {"a category without candidates", 2, {}, 0},
      {"a byte past the categories shows nothing", 9, {}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<size_t> visible = visible_cleanup_indices(items, c.category);
    EXPECT_EQ(visible, c.visible);
    EXPECT_EQ(cleanup_size_of(items, visible), c.total);
  }

  // Totals are indexed by category byte and read as {size, count, selected}. Index 99 lies past
  // the list and is ignored. So system temp counts three candidates with one selected, and large
  // files counts two with both selected.
  auto totals = cleanup_category_totals(items, {1, 4, 5, 99});
  EXPECT_EQ(totals[0], (CategoryTotal{150, 3, 1}));
  EXPECT_EQ(totals[5], (CategoryTotal{600'000, 1, 0}));
  EXPECT_EQ(totals[7], (CategoryTotal{5 * MIB, 2, 2}));
  EXPECT_EQ(totals[2], (CategoryTotal{}));
  // A category without candidates is zero of zero selected, yet it never counts as fully selected.
  EXPECT_TRUE(category_partly_selected(totals[0]));
  EXPECT_FALSE(category_fully_selected(totals[0]));
  EXPECT_TRUE(category_fully_selected(totals[7]));
  EXPECT_FALSE(category_fully_selected(totals[2])) << "no candidates: never ticked";

  struct Line {
    std::string_view name;
    Language language;
    C category;
    CategoryTotal total;
    bool scanning;
    std::string text;
  };
  // Only the large-files line adds a file count. An empty category shows "…" while a scan runs and
  // the language's word for none after it.
  const Line lines[] = {
      {"size", Language::English, C::SystemTemp, totals[0], false, "150 B"},
      {"large files count", Language::English, C::LargeFiles, totals[7], false, "5.0 MB (2 files)"},
      {"large files in Korean", Language::Korean, C::LargeFiles, totals[7], false, "5.0 MB (파일 2 개)"},
      {"empty while scanning", Language::English, C::UserTemp, {}, true, "…"},
      {"empty after a scan", Language::Japanese, C::UserTemp, {}, false, "なし"},
      {"empty large files", Language::SimplifiedChinese, C::LargeFiles, {}, false, "无"},
  };
  for (const Line& l : lines) {
    SCOPED_TRACE(l.name);
    EXPECT_EQ(category_size_line(l.language, l.category, l.total, l.scanning), l.text);
  }
}

TEST(CleanupContent, ResultSelectionAndRowTexts) {
  EXPECT_EQ(clean_done_line(Language::English, 3), "Done 3 items cleaned");
  EXPECT_EQ(clean_failure_line(Language::English, 2),
            "⚠  2 items could not be cleaned (files may be in use or lack permissions)");
  EXPECT_EQ(clean_failure_line(Language::TraditionalChinese, 2), "⚠  2 项无法清理（可能被占用或权限不足）");
  EXPECT_EQ(clean_failure_line(Language::Japanese, 1), "⚠  1 件のクリーンアップに失敗（ファイルが使用中か権限不足）");
  EXPECT_EQ(selection_summary_line(Language::English, 2), "2 items selected · freeable: ");
  EXPECT_EQ(selection_summary_line(Language::SimplifiedChinese, 2), "已选 2 项 · 可释放 ");
  EXPECT_EQ(cleanup_category_name(Language::TraditionalChinese, C::RecycleBin), "回收站");
  EXPECT_EQ(cleanup_category_name(Language::Korean, C::LargeFiles), "대용량 파일");

#ifdef _WIN32
  // A large file is located by the folder that holds it. Other candidates are located by their own
  // path.
  CleanupItem large = item("C:\\data\\films\\film.mkv", C::LargeFiles, 1);
  CleanupItem temp = item("C:\\tmp\\cache\\x", C::UserTemp, 1);
  EXPECT_EQ(candidate_location(large), "C:\\data\\films");
  EXPECT_EQ(candidate_location(temp), "C:\\tmp\\cache\\x");
#else
  CleanupItem large = item("/data/films/film.mkv", C::LargeFiles, 1);
  CleanupItem temp = item("/tmp/cache/x", C::UserTemp, 1);
  EXPECT_EQ(candidate_location(large), "/data/films");
  EXPECT_EQ(candidate_location(temp), "/tmp/cache/x");
  // Names that are no UTF-8 exist only on Linux.
  CleanupItem odd = item(std::string("/tmp/bad\xff"), C::SystemTemp, 1);
  // A byte that is no UTF-8 is written as its hex value in angle brackets, so the location stays
  // readable text.
  EXPECT_EQ(candidate_location(odd), "/tmp/bad<0xFF>");
#endif
  EXPECT_EQ(candidate_modified_text(temp, 0), "-");
  // This is one day, one hour and two minutes after the epoch. An offset of -480 shows 09:02,
  // eight hours later, so the shown time is UTC minus the offset in minutes.
  temp.modified = 86'400 + 3'600 + 120;
  EXPECT_EQ(candidate_modified_text(temp, 0), "1970-01-02 01:02");
  EXPECT_EQ(candidate_modified_text(temp, -480), "1970-01-02 09:02");
}

class AdvisorMessages : public ::testing::Test {
 protected:
  // Members are built in declaration order, so t exists before s's initializer uses it. Filling
  // advisor_items directly leaves the selection empty despite the preselected flags, as the first
  // toggle shows.
  AdvisorMessages() : s(make_test_state(t, t.root().string())) {
    s.advisor_items = {item(t.file("t/a", 100), C::SystemTemp, 100, true),
                       item(t.file("t/b", 50), C::SystemTemp, 50, true),
                       item(t.file("l/x.log", 700'000), C::AppLogs, 700'000),
                       item(t.file("big/f.bin", 3 * MIB), C::LargeFiles, 3 * MIB)};
  }
  TempTree t;
  AppState s;
};

TEST_F(AdvisorMessages, CheckBoxesAndCategoryFocus) {
  // The version counts effective changes only. Two toggles of index 2 raise it by 2, and the
  // toggle past the list raises nothing.
  uint64_t v = s.advisor_version;
  update(s, Message::ToggleCleanupItem{2});
  EXPECT_EQ(s.advisor_selection, (CleanupSelection{2}));
  update(s, Message::ToggleCleanupItem{2});
  EXPECT_TRUE(s.advisor_selection.empty());
  update(s, Message::ToggleCleanupItem{9});
  EXPECT_TRUE(s.advisor_selection.empty()) << "an index past the list selects nothing";
  EXPECT_EQ(s.advisor_version, v + 2);

  // A partly selected category joins whole; a fully selected one leaves whole.
  s.advisor_selection = {1, 3};
  // Category 0 holds indices 0 and 1. With 1 selected it is partly selected and gains 0. Now fully
  // selected, it drops both, leaving only 3.
  update(s, Message::ToggleCleanupCategory{0});
  EXPECT_EQ(s.advisor_selection, (CleanupSelection{0, 1, 3}));
  update(s, Message::ToggleCleanupCategory{0});
  EXPECT_EQ(s.advisor_selection, (CleanupSelection{3}));
  update(s, Message::ToggleCleanupCategory{2});  // no candidates
  update(s, Message::ToggleCleanupCategory{8});  // not a category
  EXPECT_EQ(s.advisor_selection, (CleanupSelection{3}));

  // The stored byte is the filter that visible_cleanup_indices applies to the candidate list.
  update(s, Message::SetAdvisorCategory{5});
  EXPECT_EQ(s.advisor_category, 5);
}

TEST_F(AdvisorMessages, ConfirmationNamesWhatTheRunTakes) {
  s.advisor_selection = {0, 3};
  // Items 0 and 3 are 100 bytes and 3 MiB. The dialog keeps its own copy of the selection next to
  // the count and the size.
  update(s, Message::CleanSelected{});
  ASSERT_TRUE(s.dialog);
  const auto* confirm = std::get_if<ModalDialog::CleanConfirm>(&s.dialog->kind);
  ASSERT_NE(confirm, nullptr);
  EXPECT_EQ(confirm->item_count, 2u);
  EXPECT_EQ(confirm->total_size, 100 + 3 * MIB);
  EXPECT_EQ(confirm->selection, (CleanupSelection{0, 3}));

  // The run takes the dialog's selection, not whatever is selected when it is confirmed.
  s.advisor_selection = {1};
  // Confirming starts the run with the dialog's copy {0, 3}, not the later selection {1}. So t/b
  // survives while t/a and big/f.bin go.
  update(s, Message::ConfirmDialog{});
  ASSERT_TRUE(s.cleaning);
  EXPECT_EQ(s.clean_run_selection, (CleanupSelection{0, 3}));
  // tick_until steps the state until the background clean clears cleaning. Only then are the files
  // and the result checked.
  tick_until(s, [&] { return !s.cleaning; });
  EXPECT_FALSE(std::filesystem::exists(t.root() / "t/a"));
  EXPECT_FALSE(std::filesystem::exists(t.root() / "big/f.bin"));
  EXPECT_TRUE(std::filesystem::exists(t.root() / "t/b"));
  // The two cleaned rows leave the list, so indices after them shift down.
  ASSERT_EQ(s.advisor_items.size(), 2u);
  EXPECT_EQ(s.last_clean_result->freed_bytes, 100 + 3 * MIB);
}

TEST_F(AdvisorMessages, ConfirmationOverAChangedListStartsNothing) {
  s.advisor_selection = {0};
  update(s, Message::CleanSelected{});
  // The dialog still holds index 0, which now names a different file. Confirming closes the dialog
  // without starting a run, and t/b survives.
  s.advisor_items.erase(s.advisor_items.begin());  // index 0 now names t/b
  update(s, Message::ConfirmDialog{});
  EXPECT_FALSE(s.dialog);
  EXPECT_FALSE(s.cleaning);
  EXPECT_TRUE(std::filesystem::exists(t.root() / "t/b"));

  s.advisor_selection.clear();
  update(s, Message::CleanSelected{});
  EXPECT_FALSE(s.dialog) << "nothing selected: no confirmation";
}

TEST_F(AdvisorMessages, PaneFollowsItsCandidateThroughACleanAndARescan) {
  // After a clean that removed rows above it, the pane still shows the same candidate.
  update(s, Message::SelectCleanupItemForAnalysis{2});
  s.advisor_selection = {0, 1};
  s.start_cleaning();
  tick_until(s, [&] { return !s.cleaning; });
  ASSERT_TRUE(s.analyzing_item);
  EXPECT_EQ(s.advisor_items[*s.analyzing_item].path, t.root() / "l/x.log");

  // The candidate itself cleaned: the pane shows the placeholder.
  s.advisor_selection = {*s.analyzing_item};
  s.start_cleaning();
  tick_until(s, [&] { return !s.cleaning; });
  EXPECT_FALSE(s.analyzing_item);

  // A rescan that lists the candidate again at another index shows it there; one that no
  // longer lists it shows the placeholder.
  std::filesystem::path root = t.root() / "fixture";
  t.file("fixture/C/Windows/Temp/first.tmp", 300);
  t.file("fixture/C/Windows/Temp/kept.tmp", 200);
  // The advisor scan now reads the fixture tree. The callback answers nullopt for every name it is
  // asked.
  s.services.advisor_layout = fixture_advisor_layout(root, [](const char*) { return std::nullopt; });
  update(s, Message::StartAdvisorScan{});
  tick_until(s, [&] { return !s.advisor_scanning; });
  ASSERT_EQ(s.advisor_items.size(), 2u);
  update(s, Message::SelectCleanupItemForAnalysis{1});
  ASSERT_EQ(s.advisor_items[1].name, "kept.tmp");
  // The list sorts larger first, so growing kept.tmp from 200 to 400 bytes puts it ahead of
  // first.tmp at index 0.
  std::filesystem::resize_file(root / "C/Windows/Temp/kept.tmp", 400);  // now sorts first
  update(s, Message::StartAdvisorScan{});
  EXPECT_FALSE(s.analyzing_item) << "nothing is listed while the scan runs";
  tick_until(s, [&] { return !s.advisor_scanning; });
  ASSERT_EQ(s.analyzing_item, std::optional<size_t>(0));
  EXPECT_EQ(s.advisor_items[0].name, "kept.tmp");

  std::filesystem::remove(root / "C/Windows/Temp/kept.tmp");
  update(s, Message::StartAdvisorScan{});
  tick_until(s, [&] { return !s.advisor_scanning; });
  ASSERT_EQ(s.advisor_items.size(), 1u);
  EXPECT_FALSE(s.analyzing_item);

  // An index past the list names nothing, now or after a later list.
  update(s, Message::SelectCleanupItemForAnalysis{5});
  EXPECT_FALSE(s.analyzing_item);
  EXPECT_FALSE(s.analyzing_path);
}

}  // namespace
