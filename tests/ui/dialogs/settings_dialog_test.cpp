/*
 * Builds a SettingsDialog on a bare root widget, renders it from an AppState and collects every
 * Message it posts, then checks three things: which widget sends which message, that each widget
 * mirrors the state, and that rendering itself never posts. The fixture's render reapplies the
 * style sheet from the state's current theme, and its lookups search only the current panel,
 * because replaced widgets outlive a render until their deferred deletion. One test drives update
 * and tick_until on the state to follow when a row's last snapshot is read from disk. Two tests
 * run the dialog inside a full runtime window and save screenshots of both themes.
 */
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/update.h"
#include "settings/texts.h"
#include "snapshot/snapshot_store.h"
#include "snapshot/snapshot_trend.h"
#include "utils/time_format.h"
#include "ui/main_window.h"
#include "ui/overlays/overlay_view.h"
#include "ui/dialogs/settings_dialog.h"
#include "ui/overlays/overlay_parts.h"
#include "ui/widgets/fitted_label.h"
#include "ui/theme/styles.h"
#include "test_window_support.h"

namespace {

template <class T>
const T* as(const Message& m) {
  return std::get_if<T>(&m.value);
}

class SettingsDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The dialog draws only while settings_open is set, so it is set before any render.
    state.settings_open = true;
    qApp->setStyleSheet(window_style_sheet(colors()));
    root.resize(1000, 700);
    dialog = new SettingsDialog([this](Message m) { posted.push_back(std::move(m)); }, &root);
    dialog->setGeometry(root.rect());
    root.show();
  }

  // The colours follow state.light_theme, so a test that changes the theme gets matching colours
  // on its next render.
  ThemeColors colors() const { return ThemeColors::for_theme(state.light_theme); }

  void render() {
    // The style sheet is set again on each render, since the theme may have changed since the last
    // one.
    qApp->setStyleSheet(window_style_sheet(colors()));
    dialog->render(state, colors());
    QCoreApplication::processEvents();
  }

  template <class W>
  W* find(const char* name) const {
    // Replaced widgets linger until deleteLater runs: look only in the current panel.
    return dialog->box()->findChild<W*>(QString::fromUtf8(name));
  }

  // Matches on visible text as well, because a hidden, replaced button with the same label can
  // still be a child of the panel; returns null if no button matches.
  QPushButton* button(const QString& text) const {
    for (auto* b : dialog->box()->findChildren<QPushButton*>()) {
      if (b->text() == text && b->isVisibleTo(dialog)) return b;
    }
    return nullptr;
  }

  static AppState make_state(const TempTree& tree) {
    AppEnvironment env;
    // Background threads are off and the drive list is empty, so the state does only what each
    // test drives it to do.
    env.start_threads = false;
    // Snapshots and settings are stored under the temporary tree, and the snapshot test below
    // writes its files there.
    env.data_dir = tree.dir(".appdata");
    env.home = tree.root().string();
    env.drives = std::vector<DriveInfo>{};
    return AppState::create(env);
  }

  TempTree tree;
  AppState state = make_state(tree);
  QWidget root;
  SettingsDialog* dialog = nullptr;
  std::vector<Message> posted;
};

TEST_F(SettingsDialogTest, ButtonsBackdropAndInputPostTheirMessages) {
  // One row with id 7, whose run-now and remove buttons must carry that id.
  state.schedule_draft.entries = {{7, "/data/a", ScheduleInterval::Hour1, true, std::nullopt}};
  render();
  const UiTexts& t = ui_texts(state.language);
  QTest::mouseClick(find<QPushButton>("settings_close"), Qt::LeftButton);
  QTest::mouseClick(button(QString::fromUtf8(t.settings_cancel.data())), Qt::LeftButton);
  QTest::mouseClick(dialog->findChild<QWidget*>("settings_backdrop"), Qt::LeftButton, {}, QPoint(5, 5));
  QTest::mouseClick(button(QString::fromUtf8(t.settings_save.data())), Qt::LeftButton);
  QTest::mouseClick(find<QPushButton>("settings_autostart"), Qt::LeftButton);
  QTest::mouseClick(button(QString::fromUtf8(t.schedule_browse.data())), Qt::LeftButton);
  QTest::mouseClick(button(QString::fromUtf8(t.schedule_add.data())), Qt::LeftButton);
  QTest::mouseClick(button(QString::fromUtf8(t.schedule_scan_now.data())), Qt::LeftButton);
  QTest::mouseClick(button(QString::fromUtf8(t.schedule_remove.data())), Qt::LeftButton);
  QTest::mouseClick(button("Open folder"), Qt::LeftButton);
  QTest::mouseClick(button("Prune"), Qt::LeftButton);
  auto* input = find<QLineEdit>("settings_schedule_path");
  QTest::keyClicks(input, "/x");
  QTest::keyClick(input, Qt::Key_Return);

  // Eleven clicks give indices 0–10; typing "/x" and pressing Return bring the total to 14. The
  // text change after both characters is at 12 and the Return's AddSchedule at 13, while index 11
  // is not checked.
  ASSERT_EQ(posted.size(), 14u);
  // The close button, Cancel and the backdrop all post CloseSettings.
  for (size_t i : {0, 1, 2}) EXPECT_TRUE(as<Message::CloseSettings>(posted[i])) << i;
  EXPECT_TRUE(as<Message::SaveSettings>(posted[3]));
  EXPECT_TRUE(as<Message::ToggleAutostart>(posted[4]));
  EXPECT_TRUE(as<Message::BrowseScheduleFolder>(posted[5]));
  EXPECT_TRUE(as<Message::AddSchedule>(posted[6]));
  ASSERT_TRUE(as<Message::RunScheduleNow>(posted[7]));
  EXPECT_EQ(as<Message::RunScheduleNow>(posted[7])->id, 7u);
  ASSERT_TRUE(as<Message::RemoveSchedule>(posted[8]));
  EXPECT_EQ(as<Message::RemoveSchedule>(posted[8])->id, 7u);
  EXPECT_TRUE(as<Message::OpenSnapshotsFolder>(posted[9]));
  EXPECT_TRUE(as<Message::PruneSnapshots>(posted[10]));
  ASSERT_TRUE(as<Message::ScheduleFolderChanged>(posted[12]));
  EXPECT_EQ(as<Message::ScheduleFolderChanged>(posted[12])->text, "/x");
  EXPECT_TRUE(as<Message::AddSchedule>(posted[13]));
}

TEST_F(SettingsDialogTest, PickListsPostOnChoiceOnlyAndMapTheirTexts) {
  state.schedule_draft.entries = {{9, "/data/b", ScheduleInterval::Hour1, true, std::nullopt}};
  render();
  // Filling the pick lists from the state must not look like a user choice.
  EXPECT_TRUE(posted.empty());  // setting values from the state posts nothing
  auto choose = [&](const char* name, int index) {
    auto* pick = find<QComboBox>(name);
    ASSERT_NE(pick, nullptr) << name;
    // Both activation signals are emitted as a real choice would emit them. Seven choices yield
    // seven messages, so each choice posts exactly once.
    Q_EMIT pick->activated(index);
    Q_EMIT pick->textActivated(pick->itemText(index));
  };
  choose("settings_language", 3);
  choose("settings_theme", 1);
  choose("settings_snapshot_threshold", 1);
  choose("settings_snapshot_threshold", 2);
  choose("settings_prune_threshold", 0);
  choose("settings_prune_threshold", 3);
  choose("settings_row_interval", 5);
  ASSERT_EQ(posted.size(), 7u);
  EXPECT_EQ(as<Message::SetLanguage>(posted[0])->language, Language::Japanese);
  EXPECT_EQ(as<Message::SetTheme>(posted[1])->theme, ThemeChoice::Light);
  // Threshold index 1 maps to 50 MB and index 2 to 100 MB; prune index 0 maps to 10 MB and index 3
  // to 500 MB; row interval index 5 maps to Hours24; language index 3 maps to Japanese.
  EXPECT_EQ(as<Message::SetSnapshotFileThreshold>(posted[2])->mb, 50u);
  EXPECT_EQ(as<Message::SetSnapshotFileThreshold>(posted[3])->mb, 100u);
  EXPECT_EQ(as<Message::SetPruneThreshold>(posted[4])->mb, 10u);
  EXPECT_EQ(as<Message::SetPruneThreshold>(posted[5])->mb, 500u);
  ASSERT_TRUE(as<Message::SetScheduleInterval>(posted[6]));
  EXPECT_EQ(as<Message::SetScheduleInterval>(posted[6])->id, 9u);
  EXPECT_EQ(as<Message::SetScheduleInterval>(posted[6])->interval, ScheduleInterval::Hours24);
}

TEST_F(SettingsDialogTest, ReflectsTheState) {
  render();
  EXPECT_NE(find<QLabel>("settings_rows_empty"), nullptr);
  EXPECT_EQ(find<QLabel>("settings_rows_empty")->text(), "No scheduled scans");
  // No snapshots stored gives 0 MB.
  EXPECT_EQ(find<QLabel>("settings_storage")->text(), "Snapshot storage: 0 MB");

  std::string long_path = "/" + std::string(50, 'a');  // 51 characters
  state.schedule_draft.entries = {{1, std::string(50, 'b'), ScheduleInterval::Hours6, true, std::nullopt},
                                  {2, long_path, ScheduleInterval::Disabled, true, std::nullopt}};
  state.schedule_draft.autostart = true;
  state.running_schedules = {1};
  state.schedule_last_run[1] = state.clock.now();
  state.schedule_last_run[2] = state.clock.now();
  state.light_theme = true;
  state.language = Language::TraditionalChinese;
  state.snapshot_threshold_mb = 20;
  state.prune_threshold_mb = 20;
  // 1048575 bytes is one byte short of a mebibyte, and it shows below as 0 MB.
  state.snapshot_storage_bytes = 1048575;
  state.schedule_path_input = "/typed";
  state.notice_text = "pruned";
  render();
  ASSERT_EQ(dialog->box()->findChildren<QComboBox*>("settings_row_interval").size(), 2u);
  // The cell's text; a cell narrower than it shortens it further at its start, and the
  // tooltip holds the whole path.
  auto paths = dialog->box()->findChildren<FittedLabel*>("settings_row_path");
  ASSERT_EQ(paths.size(), 2u);
  // A 50-character path is kept whole, while the 51-character one becomes an ellipsis plus its
  // last 47 characters.
  EXPECT_EQ(paths[0]->full_text().toStdString(), std::string(50, 'b'));
  EXPECT_EQ(paths[1]->full_text().toStdString(), "…" + std::string(47, 'a'));
  EXPECT_EQ(paths[1]->toolTip().toStdString(), long_path);
  for (FittedLabel* path : paths) {
    EXPECT_TRUE(path->text().startsWith(QChar(0x2026)) || path->text() == path->full_text());
    // Whatever shortening the cell applies, the drawn text fits inside the label's contents width.
    EXPECT_LE(path->fontMetrics().horizontalAdvance(path->text()), path->contentsRect().width());
  }
  auto marks = dialog->box()->findChildren<QLabel*>("settings_row_mark");
  ASSERT_EQ(marks.size(), 2u);
  // Row 1 is in running_schedules and gets one mark; row 2 is not and gets the other.
  EXPECT_EQ(marks[0]->text(), QString::fromUtf8("⟳"));
  EXPECT_EQ(marks[1]->text(), QString::fromUtf8("✓"));
  auto lasts = dialog->box()->findChildren<QLabel*>("settings_row_last_scan");
  // Row 1 shows the "never" text even though schedule_last_run has an entry for it.
  EXPECT_EQ(lasts[0]->text().toStdString(), std::string(ui_texts(Language::TraditionalChinese).schedule_never));
  // Hours6 sits at index 3 of the row's interval list.
  EXPECT_EQ(dialog->box()->findChildren<QComboBox*>("settings_row_interval")[0]->currentIndex(), 3);
  EXPECT_EQ(find<QComboBox>("settings_language")->currentIndex(), 2);
  EXPECT_EQ(find<QComboBox>("settings_theme")->currentIndex(), 1);
  // A stored 20 MB shows the threshold pick at its "≥ 10 MB" entry and the prune pick at "50 MB".
  EXPECT_EQ(find<QComboBox>("settings_snapshot_threshold")->currentText(), QString::fromUtf8("≥ 10 MB"));
  EXPECT_EQ(find<QComboBox>("settings_prune_threshold")->currentText(), "50 MB");
  // The dialog's own texts show the Simplified Chinese row.
  EXPECT_EQ(find<QLabel>("settings_storage")->text(), QString::fromUtf8("快照存储：0 MB"));
  EXPECT_EQ(find<QLineEdit>("settings_schedule_path")->text(), "/typed");
  EXPECT_EQ(find<QLabel>("settings_notice")->text(), "pruned");
  // Drawing this whole changed state posts nothing either.
  EXPECT_TRUE(posted.empty());
}

// A row without a scan of its own shows its folder's newest snapshot as it was read when the
// dialog opened or the row was added, never read again while the dialog draws: a snapshot folder
// of tens of thousands of files must not hold a frame.
TEST_F(SettingsDialogTest, RowsShowTheSnapshotsReadWhenTheDialogOpenedOrTheRowWasAdded) {
  const std::string watched = tree.dir("watched").string();
  const std::string other = tree.dir("other").string();
  const std::filesystem::path snaps = tree.dir(".appdata/snapshots");
  // Writes a one-byte file named from the folder's snapshot key and the timestamp, which is enough
  // for the file to count as that folder's snapshot.
  auto snapshot_at = [&](const std::string& folder, uint64_t ts) {
    DailySnapshot header;
    header.drive = snapshot_key_for_path(folder);
    header.timestamp = ts;
    std::ofstream(snaps / snapshot_file_name(header)) << "x";
  };
  auto last_scans = [&] {
    std::vector<std::string> out;
    for (QLabel* l : dialog->box()->findChildren<QLabel*>("settings_row_last_scan")) {
      // Rows hidden by a replacement are skipped, so only the current table's cells are compared.
      if (l->isVisibleTo(dialog->box())) out.push_back(l->text().toStdString());  // not a replaced row
    }
    return out;
  };
  // Formats a timestamp the same way the row's cell does, so expected and shown texts compare
  // exactly.
  auto shown = [](uint64_t ts) { return format_local_datetime(static_cast<int64_t>(ts), LOCAL_ZONE); };
  state.settings_open = false;
  // The schedule and its draft are set while the dialog is closed, so the read happens on the
  // OpenSettings that follows.
  state.schedule = state.schedule_draft = ScheduleConfig{{{7, watched, ScheduleInterval::Hour1, true, std::nullopt}}, false};
  snapshot_at(watched, 1'700'000'000);

  update(state, Message::OpenSettings{});
  // Ticks until the receiver for the snapshot read is cleared, which means the read has been
  // consumed.
  tick_until(state, [&] { return !state.schedule_snapshots_rx; });
  render();
  EXPECT_EQ(last_scans(), std::vector<std::string>{shown(1'700'000'000)});
  // The storage total is the single byte written by snapshot_at.
  EXPECT_EQ(state.snapshot_storage_bytes, 1u);

  // A snapshot that comes while the dialog is open is not looked for by its draws and Ticks.
  snapshot_at(watched, 1'700'086'400);
  for (int i = 0; i < 3; ++i) {
    update(state, Message::Tick{});
    render();
  }
  // Ticks and draws start no new read while the dialog stays open.
  EXPECT_FALSE(state.schedule_snapshots_rx);
  EXPECT_EQ(last_scans(), std::vector<std::string>{shown(1'700'000'000)});

  // The next opening reads the folder again; so does a row added to the table.
  update(state, Message::CloseSettings{});
  update(state, Message::OpenSettings{});
  snapshot_at(other, 1'600'000'000);
  state.schedule_path_input = other;
  update(state, Message::AddSchedule{});
  tick_until(state, [&] { return !state.schedule_snapshots_rx; });
  render();
  // Reopening picks up the newer snapshot for the first row, and the added row shows its own
  // folder's snapshot.
  EXPECT_EQ(last_scans(), (std::vector<std::string>{shown(1'700'086'400), shown(1'600'000'000)}));
  finish_settings_writes(state);
}

TEST_F(SettingsDialogTest, ShowsInTheWindowWhileOpenInBothThemes) {
  auto rt = make_runtime(tree, tree.root().string());
  rt->window()->resize(1100, 760);
  rt->window()->show();
  // Rows are set straight on the runtime's state before the open message is posted.
  auto& s = rt->state_for_tests();
  s.schedule_draft.entries = {{1, "/srv/projects/alpha", ScheduleInterval::Hours3, true, std::nullopt}};
  s.running_schedules = {1};
  rt->post(Message::OpenSettings{});
  rt->drain();
  auto* overlay = rt->window()->findChild<OverlayView*>("overlay");
  ASSERT_NE(overlay, nullptr);
  // The overlay reports the Settings panel as the shown one.
  EXPECT_EQ(overlay->shown(), OverlayKind::Settings);
  auto* panel = rt->window()->findChild<SettingsDialog*>("settings_dialog");
  ASSERT_NE(panel, nullptr);
  EXPECT_TRUE(panel->isVisible());
  for (bool light : {false, true}) {
    // The theme is changed by message, so the window restyles the dialog through its normal path
    // before each screenshot.
    rt->post(Message::SetTheme{light ? ThemeChoice::Light : ThemeChoice::Dark});
    rt->drain();
    QCoreApplication::processEvents();
    // The pictures are saved under relative names, that is, in the working directory.
    rt->window()->grab().save(QString::fromUtf8(light ? "settings_dialog_light.png" : "settings_dialog_dark.png"));
  }
  QTest::mouseClick(panel->findChild<QPushButton*>("settings_close"), Qt::LeftButton);
  rt->drain();
  EXPECT_FALSE(rt->state().settings_open);
  EXPECT_FALSE(panel->isVisible());
}

}  // namespace
