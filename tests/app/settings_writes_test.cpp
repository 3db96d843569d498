// The writes of config.txt and favorites.txt that the handlers and the scheduled-scan poller
// hand to the settings writer: a settings folder removed while the program runs is made again,
// a write that fails is said in the status bar, and none holds the window's thread.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>

#include "app/app_state.h"
#include "app/state_fixture.h"
#include "app/update.h"
#include "favorites/favorites.h"
#include "settings/settings_writer.h"
#include "support/app_fixture.h"
#include "support/temp_tree.h"
#include "schedule/scheduler.h"
#include "utils/atomic_file.h"
#include "utils/path_text.h"
#include "utils/paths.h"
#include "utils/text.h"

// After the program's headers: it defines macros (MOD_SHIFT) that they name.
#ifdef _WIN32
#include <windows.h>
#else
#include <sys/stat.h>
#include <unistd.h>

#include "support/child_process.h"
#endif

namespace fs = std::filesystem;

namespace {

#ifdef _WIN32
// Opens `file` as another program may: while it is open, the file cannot be replaced.
HANDLE hold_without_delete_sharing(const fs::path& file) {
  return ::CreateFileW(file.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                       FILE_ATTRIBUTE_NORMAL, nullptr);
}
#endif

// A state whose settings folder is `tree`/gone/Zorvilane, so that removing "gone" takes the
// folder and a parent away.
AppState state_with_settings_in(const TempTree& tree) {
  AppEnvironment env = test_environment(tree, tree.root().string());
  env.data_dir = tree.dir("gone/Zorvilane");
  AppState s = AppState::create(env);
  s.clock.now = &fake_now;
  return s;
}

struct Setter {
  const char* name;
  std::function<void(AppState&)> act;
  std::function<bool(const fs::path& dir)> written;  // the change is in its file
};

std::vector<Setter> setters(const TempTree& tree) {
  return {
      {"theme", [](AppState& s) { update(s, Message::SetTheme{ThemeChoice::Light}); },
       [](const fs::path& dir) { return load_config(dir).theme == "light"; }},
      {"language", [](AppState& s) { update(s, Message::SetLanguage{Language::Japanese}); },
       [](const fs::path& dir) { return load_config(dir).lang == "ja"; }},
      {"prune threshold", [](AppState& s) { update(s, Message::SetPruneThreshold{500}); },
       [](const fs::path& dir) { return load_config(dir).snap_prune_min_mb == 500; }},
      {"snapshot file threshold", [](AppState& s) { update(s, Message::SetSnapshotFileThreshold{50}); },
       [](const fs::path& dir) { return load_config(dir).snapshot_file_threshold_mb == 50; }},
      {"autostart", [](AppState& s) { update(s, Message::ToggleAutostart{}); },
       [](const fs::path& dir) { return load_config(dir).schedule.autostart; }},
      {"schedule entry",
       [](AppState& s) {
         s.schedule_path_input = "/data/a";
         update(s, Message::AddSchedule{});
       },
       [](const fs::path& dir) { return load_config(dir).schedule.entries.size() == 1; }},
      {"favourite", [&tree](AppState& s) { update(s, Message::AddFavorite{tree.root()}); },
       [](const fs::path& dir) { return load_favorites(dir).size() == 1; }},
  };
}

TEST(SettingsWrites, ASettingsFolderRemovedWhileRunningIsMadeAgainByEveryWrite) {
  TempTree tree;
  for (const Setter& setter : setters(tree)) {
    SCOPED_TRACE(setter.name);
    AppState s = state_with_settings_in(tree);
    remove_test_tree(tree.root() / "gone");
    setter.act(s);
    finish_settings_writes(s);
    EXPECT_FALSE(s.error_text) << *s.error_text;
    EXPECT_TRUE(setter.written(s.data_dir));
  }
}

// With config.txt gone there is nothing to keep the other keys from: the write starts from what
// the program holds (read at start and changed since), not from the defaults.
TEST(SettingsWrites, AWriteAfterTheSettingsFolderIsGoneKeepsTheHeldSettings) {
  TempTree tree;
  UnifiedConfig seeded;
  seeded.lang = "ko";
  seeded.schedule.entries.push_back({1, "/data/held", ScheduleInterval::Hours6, false, 1'700'000'000});
  seeded.schedule.autostart = true;
  seeded.snapshot_file_threshold_mb = 77;
  seeded.snap_prune_min_mb = 333;
  // One folder that cannot be reached: the History tab leaves it out, the settings keep it.
  seeded.snapshot_dirs = {"/nowhere/snaps", utf8_from_path(tree.dir("snaps"))};
  ASSERT_TRUE(save_config(tree.dir("gone/Zorvilane"), seeded));
  AppState s = state_with_settings_in(tree);
  s.schedule_path_input = "/data/added";
  update(s, Message::AddSchedule{});
  s.apply_snapshot_folder(tree.dir("more snaps"));
  finish_settings_writes(s);
  UnifiedConfig expected = load_config(s.data_dir);
  ASSERT_EQ(expected.schedule.entries.size(), 2u);
  ASSERT_EQ(expected.snapshot_dirs.size(), 3u);

  remove_test_tree(tree.root() / "gone");
  update(s, Message::SetTheme{ThemeChoice::Light});
  finish_settings_writes(s);
  EXPECT_FALSE(s.error_text) << *s.error_text;
  expected.theme = "light";
  EXPECT_EQ(serialize_config(load_config(s.data_dir)), serialize_config(expected));
}

TEST(SettingsWrites, AWriteThatFailsIsShownNamingTheFile) {
  TempTree tree;
  for (const Setter& setter : setters(tree)) {
    SCOPED_TRACE(setter.name);
    AppState s = state_with_settings_in(tree);
    // A file where the folder's parent should be: no folder can be made there, not even by root.
    remove_test_tree(tree.root() / "gone");
    std::ofstream(tree.root() / "gone") << "in the way";
    setter.act(s);
    finish_settings_writes(s);
    fs::path file = s.data_dir / (std::string(setter.name) == "favourite" ? "favorites.txt" : "config.txt");
    std::string named = "Could not write " + isolate_path_names(display_path(file)) + ": ";
    ASSERT_TRUE(s.error_text);
    EXPECT_TRUE(s.error_text->starts_with(named)) << *s.error_text;
    EXPECT_GT(s.error_text->size(), named.size()) << "the system's reason follows";
    fs::remove(tree.root() / "gone");
  }
}

#ifndef _WIN32
// favorites.txt left owned by root (one run with sudo) and unreadable to the user, who starts
// the program and adds a favourite. The window says the file could not be read; the save sets
// it aside as favorites.txt.bak where the user may rename in the folder, and is refused where
// the user may not, and says which, naming the file. The two earlier favourites stay either way.
TEST(SettingsWrites, AnUnreadableFavoritesFileIsNeverReplacedSilently) {
  struct Case {
    std::string_view name;
    bool folder_writable;
    std::string_view said;  // in the status after the save
  };
  const Case cases[] = {
      {"set aside", true, "it was kept as"},
      {"refused", false, "Could not keep the unreadable favorites.txt as favorites.txt.bak"},
  };
  const std::string two = "name=One|path=/one\nname=Two|path=/two\n";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempTree tree;
    AppEnvironment env = test_environment(tree, tree.root().string());
    const fs::path file = favorites_path(*env.data_dir);
    {
      std::ofstream out(file, std::ios::binary);
      out << two;
    }
    give_to_nobody(tree.root());
    ASSERT_EQ(::chown(file.c_str(), 0, 0), 0);
    ASSERT_EQ(::chmod(file.c_str(), 0600), 0);
    if (!c.folder_writable) {
      ASSERT_EQ(::chown(env.data_dir->c_str(), 0, 0), 0);
    }
    EXPECT_CHILD_PASSES(ChildSetup::Plain, [&] {
      become_unprivileged();
      AppState s = AppState::create(env);
      s.clock.now = &fake_now;
      ASSERT_TRUE(s.error_text);
      EXPECT_NE(s.error_text->find(isolate_path_names(display_path(file))), std::string::npos) << *s.error_text;
      EXPECT_NE(s.error_text->find("could not be read"), std::string::npos) << *s.error_text;
      update(s, Message::AddFavorite{tree.root()});
      finish_settings_writes(s);
      std::string said = s.error_text.value_or("") + join(s.held_errors, "; ");
      EXPECT_NE(said.find(c.said), std::string::npos) << said;
      EXPECT_NE(said.find("favorites.txt"), std::string::npos) << said;
    });
    // As root again: the two favourites are where the window said.
    const fs::path kept = c.folder_writable ? fs::path(file.string() + ".bak") : file;
    EXPECT_EQ(*read_whole_file(kept), two);
    if (c.folder_writable) {
      EXPECT_EQ(load_favorites(*env.data_dir).size(), 1u);
    }
  }
}
#endif

// A state gives its settings writes a few seconds when it goes away; under load the writer can
// still be at work in a test's tree as the tree is removed. The removal must end however the
// writer's temporary files come and go under it: a removal that never ends holds the test until
// its time-out.
TEST(SettingsWrites, ATreeTheWriterStillWritesInIsRemovedAndTheRemovalEnds) {
  auto [done_tx, done_rx] = make_channel<std::vector<fs::path>>();
  std::thread([done_tx = std::move(done_tx)] {
    std::vector<fs::path> roots;
    // The moment the removal meets a temporary file matters: many trees, each while its writer works.
    for (int round = 0; round < 20; ++round) {
      auto [tx, rx] = make_channel<SettingsWrite>();
      auto [result_tx, result_rx] = make_channel<SettingsWriteResult>();
      std::thread writer(settings_writer_worker, std::move(rx), std::move(result_tx));
      {
        TempTree tree;
        roots.push_back(tree.root());
        fs::path dir = tree.dir("Zorvilane");
        for (uint64_t mb = 1; mb <= 20; ++mb) {
          tx.send([dir, mb] { return save_prune_threshold(dir, mb); });
        }
        (void)result_rx.recv_timeout(std::chrono::seconds(20));  // at work in the tree, with more to come
      }
      tx = Sender<SettingsWrite>();
      writer.join();
    }
    done_tx.send(std::move(roots));
  }).detach();
  auto done = done_rx.recv_timeout(std::chrono::seconds(90));
  ASSERT_TRUE(done.has_value()) << "a tree's removal did not end";
  // The writes after a removal make their folder again: nothing works there any more.
  for (const fs::path& root : *done.value) remove_test_tree(root);
}

#ifdef _WIN32
// Windows refuses to replace a file that another program holds open without delete sharing,
// and the writer tries again for about a second and a half: the handler must not wait for it.
TEST(SettingsWrites, ALockedConfigIsRetriedOffTheWindowsThreadAndThenShown) {
  TempTree tree;
  AppState s = make_state(tree, tree.root().string());
  ASSERT_TRUE(save_ui_preferences(s.data_dir, false, Language::English));
  fs::path config = config_path(s.data_dir);
  HANDLE lock = hold_without_delete_sharing(config);
  ASSERT_NE(lock, INVALID_HANDLE_VALUE);
  update(s, Message::SetTheme{ThemeChoice::Light});
  // The writer cannot be done while the file stays held: had the handler waited for it, it
  // would be.
  EXPECT_EQ(s.settings_writes_pending, 1u);
  EXPECT_TRUE(s.light_theme);
  EXPECT_FALSE(s.error_text);
  s.finish_settings_writes(std::chrono::seconds(20));
  ::CloseHandle(lock);
  ASSERT_TRUE(s.error_text);
  EXPECT_TRUE(s.error_text->starts_with("Could not write " + isolate_path_names(display_path(config)) + ": "))
      << *s.error_text;
  EXPECT_EQ(load_config(s.data_dir).theme, "dark");
}
#endif

}  // namespace
