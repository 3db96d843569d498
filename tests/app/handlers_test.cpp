// Handlers of several topics driven through messages: the statistics lists' scroll rows, the
// Settings dialog's prune notice and autostart, and copying a change analysis.
#include <gtest/gtest.h>

#include <expected>
#include <string>

#include "app/app_state.h"
#include "app/state_fixture.h"
#include "app/update.h"
#include "support/temp_tree.h"

namespace {

TEST(Handlers, ListScrollRowsAndPruneNotice) {
  TempTree t;
  AppState s = make_state(t, t.root().string());
  update(s, Message::CategoryListScrolled{56});
  uint64_t version = s.header_version;
  update(s, Message::CategoryListScrolled{111});
  EXPECT_EQ(s.category_scroll_y, 56);
  EXPECT_EQ(s.header_version, version);
  update(s, Message::CategoryListScrolled{112});
  EXPECT_EQ(s.category_first_row, 2u);
  update(s, Message::CategoryListScrolled{-5});
  EXPECT_EQ(s.category_first_row, 0u);
  s.language = Language::Korean;
  update(s, Message::PruneSnapshots{});
  EXPECT_EQ(s.notice_text, "스냅샷 0 개를 삭제했습니다");
  bool written = false;
  s.services.set_autostart = [&](bool on) -> std::expected<void, std::string> {
    written = on;
    return {};
  };
  update(s, Message::ToggleAutostart{});
  EXPECT_TRUE(written);
  finish_settings_writes(s);
  EXPECT_TRUE(load_config(s.data_dir).schedule.autostart);
  EXPECT_EQ(update(s, Message::CopyChangeAnalysis{"x"}), Task(Task::WriteClipboard{"x"}));
}

}  // namespace
