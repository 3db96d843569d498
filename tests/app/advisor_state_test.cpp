// The clean-up advisor's state driven through messages and Ticks.
#include <gtest/gtest.h>

#include <filesystem>

#include "app/app_state.h"
#include "app/state_fixture.h"
#include "app/update.h"
#include "support/app_fixture.h"
#include "support/temp_tree.h"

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

}  // namespace
