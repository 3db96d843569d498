// Every dialog and floating overlay over the real window at its smallest, default and a large
// size, in a Latin and a CJK language and both themes: nothing reaches past the window, no label
// is narrower than its text, a body too tall for the window scrolls, and the buttons that close
// each dialog are seen whole. The pictures are saved for a person to look at.
#include <QAbstractButton>
#include <QDir>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "app/busy_flag.h"
#include "test_window_support.h"
#include "window_fit_support.h"
#include "ui/main_window.h"
#include "ui/overlays/overlay_parts.h"
#include "ui/overlays/overlay_view.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* LONG_NAME =
    "a_really_long_file_name_that_goes_on_and_on_without_any_spaces_in_it_2024_final_version_copy.txt";
constexpr const char* CJK_NAME = "写真とドキュメントの長い名前のファイル一覧表.txt";

// A folder with long and CJK names, shown in the real window at one size.
class DialogWindow {
 public:
  DialogWindow(QSize size, Language language, bool light) : m_size(size) {
    m_tree.file(std::string("data/") + LONG_NAME, 4096);
    m_tree.file(std::string("data/") + CJK_NAME, 8192);
    for (int i = 0; i < 6; ++i) m_tree.file("data/sub_folder_with_a_long_name/file" + std::to_string(i) + ".bin", 100);
    m_rt = make_runtime(m_tree, m_tree.root().string());
    AppState& s = m_rt->state_for_tests();
    s.language = language;
    s.light_theme = light;
    // Two scheduled scans, one of a long path, and a prune notice: the Settings dialog as full
    // as a user's; a newer version known, for the About dialog's notice.
    s.schedule_draft.entries = {
        {1, data().string(), ScheduleInterval::Hours6, true, 1'700'000'000},
        {2, (data() / "sub_folder_with_a_long_name" / "and_deeper_still_with_more_words").string(),
         ScheduleInterval::Hour1, true, std::nullopt},
    };
    s.notice_text = "Pruned 3 snapshots";
    s.update_url = "https://example.invalid/download";
    m_rt->start(/*hidden=*/true);
    window()->showNormal();
    window()->resize(size);
    m_rt->post(Message::NavigateTo{data()});
    settle([&] { return m_rt->state().scan_tree && !m_rt->state().scan_rx && m_rt->state().rows_sorted; });
    m_rt->post(Message::RowClicked{data() / LONG_NAME});
    m_rt->drain();
  }

  MainWindow* window() const { return m_rt->window(); }
  Runtime& rt() { return *m_rt; }
  fs::path data() const { return m_tree.root() / "data"; }
  QSize size() const { return m_size; }

  bool settle(const std::function<bool()>& done) {
    return process_until([&] {
      m_rt->drain();
      return done();
    });
  }

  // Puts the pointer at the bottom-right corner, where a menu or picker has the least room.
  void pointer_in_corner() {
    CURSOR_POS.x.store(m_size.width() - 5, std::memory_order_relaxed);
    CURSOR_POS.y.store(m_size.height() - 5, std::memory_order_relaxed);
  }

  // Closes every overlay as a user does: Escape, or a press beside the picker.
  void close_overlays() {
    auto* overlay = window()->findChild<OverlayView*>(QStringLiteral("overlay"));
    for (int i = 0; i < 5 && overlay->shown() != OverlayKind::None; ++i) {
      if (overlay->shown() == OverlayKind::SnapshotPicker) m_rt->post(Message::OpenSnapshotPicker{0});
      else m_rt->post(Message::Escape{});
      m_rt->drain();
    }
  }

 private:
  QSize m_size;
  TempTree m_tree;
  std::unique_ptr<Runtime> m_rt;
};

// The shown widget of that name under `root`.
QWidget* shown(QWidget* root, const char* name) {
  for (QWidget* w : root->findChildren<QWidget*>(QString::fromUtf8(name))) {
    if (w->isVisible()) return w;
  }
  return nullptr;
}

// A scrollable body must let the user reach all of its content: no part is wider than the
// area (it scrolls only up and down), and content taller than the area has a scroll bar.
void check_scroll_areas(std::vector<std::string>& problems, QWidget* root) {
  for (auto* area : root->findChildren<QScrollArea*>()) {
    if (!area->isVisible() || area->widget() == nullptr) continue;
    QWidget* content = area->widget();
    QWidget* view = area->viewport();
    if (content->width() > view->width() && !area->horizontalScrollBar()->isVisible()) {
      problems.push_back(fit::describe(area) + " content is " + std::to_string(content->width()) +
                         " px wide in a view of " + std::to_string(view->width()) + " that does not scroll sideways");
    }
    if (content->height() > view->height() && !area->verticalScrollBar()->isVisible()) {
      problems.push_back(fit::describe(area) + " content is " + std::to_string(content->height()) +
                         " px high in a view of " + std::to_string(view->height()) + " without a scroll bar");
    }
  }
}

struct OverlayCase {
  const char* name;
  std::function<void(DialogWindow&)> open;
  std::vector<const char*> whole;  // widgets that must be seen whole
};

std::vector<OverlayCase> overlay_cases() {
  auto long_paths = [](DialogWindow& d) {
    std::vector<Path> paths;
    for (int i = 0; i < 7; ++i) {
      paths.push_back(d.data() / "sub_folder_with_a_long_name" / (std::string(LONG_NAME) + std::to_string(i)));
    }
    return paths;
  };
  return {
      {"settings", [](DialogWindow& d) { d.rt().post(Message::OpenSettings{}); },
       {"settings_save", "settings_cancel", "settings_close"}},
      {"about", [](DialogWindow& d) { d.rt().post(Message::OpenAbout{}); }, {"about_close", "about_update"}},
      {"delete", [](DialogWindow& d) { d.rt().post(Message::DeleteSelection{}); },
       {"dialog_confirm", "dialog_cancel"}},
      {"delete_many",
       [=](DialogWindow& d) {
         d.rt().post(Message::ShowDialog{ModalDialog{ModalDialog::RecycleConfirm{long_paths(d)}}});
       },
       {"dialog_confirm", "dialog_cancel"}},
      {"permanent_delete", [](DialogWindow& d) { d.rt().post(Message::DeleteSelectionPermanently{}); },
       {"dialog_confirm", "dialog_cancel"}},
      {"permanent_delete_many",
       [=](DialogWindow& d) {
         d.rt().post(Message::ShowDialog{ModalDialog{ModalDialog::PermanentDeleteConfirm{long_paths(d)}}});
       },
       {"dialog_confirm", "dialog_cancel"}},
      {"clean",
       [](DialogWindow& d) {
         d.rt().post(Message::ShowDialog{
             ModalDialog{ModalDialog::CleanConfirm{.total_size = 1'610'612'736, .item_count = 12}}});
       },
       {"dialog_confirm", "dialog_cancel"}},
      {"exit", [](DialogWindow& d) { d.rt().post(Message::RequestExit{}); },
       {"dialog_confirm", "dialog_cancel", "dialog_close"}},
      {"rename",
       [](DialogWindow& d) { d.rt().post(Message::StartRename{d.data() / LONG_NAME, LONG_NAME}); },
       {"rename_input", "rename_ok", "rename_cancel"}},
      {"rename_cjk", [](DialogWindow& d) { d.rt().post(Message::StartRename{d.data() / CJK_NAME, CJK_NAME}); },
       {"rename_input", "rename_ok", "rename_cancel"}},
      {"context_menu",
       [](DialogWindow& d) {
         d.pointer_in_corner();
         d.rt().post(Message::ShowContextMenu{d.data() / LONG_NAME});
       },
       {"context_menu"}},
      {"context_menu_folder",
       [](DialogWindow& d) {
         d.rt().post(Message::CopySelection{});  // a clipboard adds the paste entry
         d.pointer_in_corner();
         d.rt().post(Message::ShowContextMenu{d.data() / "sub_folder_with_a_long_name"});
       },
       {"context_menu"}},
      {"snapshot_picker",
       [](DialogWindow& d) {
         AppState& s = d.rt().state_for_tests();
         // Eleven snapshots over three days, newest first, each with a size.
         uint64_t base = 1'700'000'000;
         s.snapshots.clear();
         s.trend_sizes.clear();
         for (uint64_t i = 0; i < 11; ++i) {
           s.snapshots.push_back({base - i * 20'000, {}});
           s.trend_sizes.push_back(1'000'000'000 - i * 3'000'000);
         }
         s.trend_labels.assign(11, "");
         d.pointer_in_corner();
         d.rt().post(Message::OpenSnapshotPicker{1});
       },
       {"snapshot_picker", "picker_period_0", "picker_period_3"}},
  };
}

struct Look {
  const char* name;
  Language language;
};

}  // namespace

TEST(WindowFitDialogs, EveryOverlayFitsTheWindowAtEverySizeLanguageAndTheme) {
  const Look looks[] = {{"en", Language::English}, {"ja", Language::Japanese}};
  const QSize sizes[] = {{800, 400}, {1280, 800}, {1600, 1000}};
  const std::vector<OverlayCase> cases = overlay_cases();
  for (const Look& look : looks) {
    for (bool light : {false, true}) {
      for (QSize size : sizes) {
        std::string where = std::string(look.name) + (light ? "_light_" : "_dark_") + std::to_string(size.width()) +
                            "x" + std::to_string(size.height());
        SCOPED_TRACE(where);
        DialogWindow d(size, look.language, light);
        ASSERT_EQ(d.window()->size(), size);
        auto* overlay = d.window()->findChild<OverlayView*>(QStringLiteral("overlay"));
        for (const OverlayCase& c : cases) {
          SCOPED_TRACE(c.name);
          c.open(d);
          ASSERT_TRUE(d.settle([&] { return overlay->shown() != OverlayKind::None; }));
          QCoreApplication::processEvents();
          std::string name = std::string("window_fit_dialogs_") + c.name + "_" + where;
          d.window()->grab().save(QDir::current().filePath(QString::fromStdString(name + ".png")));

          std::vector<std::string> problems = fit::fit_problems(d.window(), overlay);
          check_scroll_areas(problems, overlay);
          for (const char* whole : c.whole) fit::require_whole(problems, d.window(), shown(overlay, whole), whole);
          // Where the window has room, a dialog shows its body whole.
          for (const char* body : {"dialog_body", "settings_scroll"}) {
            auto* area = qobject_cast<QScrollArea*>(shown(overlay, body));
            if (size.height() >= 800 && area != nullptr && area->verticalScrollBar()->isVisible()) {
              problems.push_back(std::string(body) + " scrolls in a window with room for it");
            }
          }
          for (const std::string& p : problems) ADD_FAILURE() << p;
          d.close_overlays();
          ASSERT_EQ(overlay->shown(), OverlayKind::None);
        }
      }
    }
  }
}

// At the default size, in every language, each card of the snapshot picker shows its change
// with the percentage: a change too wide for the card takes a second row, and the cards of the
// picker grow alike.
TEST(WindowFitDialogs, PickerCardsShowTheirChangeWholeInEveryLanguage) {
  // Newest first: -2.99 GB (48.2%), +533.0 MB (9.2%), +1.03 GB (22.0%), +9.5 MB (0.2%).
  const std::vector<uint64_t> sizes = {3'450'000'000, 6'660'000'000, 6'101'108'992, 5'000'000'000, 4'990'000'000};
  for (Language language : ALL_LANGUAGES) {
    SCOPED_TRACE(static_cast<int>(language));
    DialogWindow d({1280, 800}, language, false);
    AppState& s = d.rt().state_for_tests();
    s.snapshots.clear();
    for (size_t i = 0; i < sizes.size(); ++i) s.snapshots.push_back({1'700'000'000 - i * 3'600, {}});
    s.trend_sizes = sizes;
    s.trend_labels.assign(sizes.size(), "");
    d.rt().post(Message::OpenSnapshotPicker{1});
    auto* overlay = d.window()->findChild<OverlayView*>(QStringLiteral("overlay"));
    ASSERT_TRUE(d.settle([&] { return overlay->shown() == OverlayKind::SnapshotPicker; }));
    QCoreApplication::processEvents();
    d.window()->grab().save(
        QDir::current().filePath(QStringLiteral("window_fit_picker_cards_%1.png").arg(static_cast<int>(language))));

    std::vector<std::string> problems = fit::fit_problems(d.window(), overlay);
    fit::require_whole(problems, d.window(), shown(overlay, "snapshot_picker"), "the picker");
    // The cards by their names: the class has no meta-object of its own, so that a search by
    // type would take the period chips too.
    QList<SnapshotEntryButton*> entries;
    for (size_t i = 0; i < sizes.size(); ++i) {
      entries << static_cast<SnapshotEntryButton*>(
          overlay->box()->findChild<QAbstractButton*>(QStringLiteral("snapshot_entry_%1").arg(i)));
      ASSERT_NE(entries.back(), nullptr);
    }
    QStringList changes;
    for (const SnapshotEntryButton* entry : entries) {
      bool wrapped = false;
      for (size_t i = 0; i < entry->lines().size(); ++i) {
        QString shown_text = entry->shown_line(i);
        wrapped |= shown_text.contains(QLatin1Char('\n'));
        if (shown_text.replace(QLatin1Char('\n'), QLatin1Char(' ')) != entry->lines()[i].text) {
          problems.push_back("\"" + entry->lines()[i].text.toStdString() + "\" shows as \"" +
                             entry->shown_line(i).toStdString() + "\"");
        }
      }
      if (entry->lines().size() == 3) changes << entry->lines()[2].text;
      // A card whose change takes two rows is a row taller than the 76 px of a card of one.
      if (wrapped && entry->height() < 76 + 14) {
        problems.push_back(entry->objectName().toStdString() + " is too short for its rows");
      }
      if (entry->height() != entries.first()->height()) problems.push_back("the cards differ in height");
    }
    EXPECT_EQ(changes, (QStringList{QStringLiteral("-2.99 GB (48.2%)"), QStringLiteral("+533.0 MB (9.2%)"),
                                    QStringLiteral("+1.03 GB (22.0%)"), QStringLiteral("+9.5 MB (0.2%)")}));
    for (const std::string& p : problems) ADD_FAILURE() << p;
  }
}

namespace {

// Turns the wheel by `notches` (down when positive) over the middle of `target`. Sent, not
// typed, the event reaches `target` alone: Qt passes on only a real wheel to the parents.
void wheel(QWidget* target, int notches) {
  QPointF at(target->width() / 2.0, target->height() / 2.0);
  QWheelEvent event(at, target->mapToGlobal(at), QPoint(), QPoint(0, -120 * notches), Qt::NoButton, Qt::NoModifier,
                    Qt::NoScrollPhase, false);
  QCoreApplication::sendEvent(target, &event);
}

// Whether `w` lies whole inside the visible part of the scroll area `area`.
bool in_view(const QAbstractScrollArea* area, const QWidget* w) {
  QRect view = area->viewport()->rect();
  return view.contains(QRect(w->mapTo(area->viewport(), QPoint(0, 0)), w->size()));
}

}  // namespace

// In the smallest window the Settings dialog's body scrolls under the wheel, also over a pick
// list (whose value stays), and under Tab, which shows each control it reaches; Save and Cancel
// stay in view throughout, and Enter and Escape still close the dialog.
TEST(WindowFitDialogs, SettingsBodyScrollsInTheSmallestWindow) {
  for (Language language : {Language::English, Language::Japanese}) {
    SCOPED_TRACE(static_cast<int>(language));
    DialogWindow d({800, 400}, language, false);
    d.rt().post(Message::OpenSettings{});
    d.rt().drain();
    QWidget* overlay = d.window()->findChild<QWidget*>(QStringLiteral("overlay"));
    auto* body = qobject_cast<QScrollArea*>(shown(overlay, "settings_scroll"));
    ASSERT_NE(body, nullptr);
    QScrollBar* bar = body->verticalScrollBar();
    ASSERT_TRUE(bar->isVisible()) << "the body is taller than the room it has";
    auto buttons_whole = [&] {
      std::vector<std::string> problems;
      for (const char* name : {"settings_save", "settings_cancel", "settings_close"}) {
        fit::require_whole(problems, d.window(), shown(overlay, name), name);
      }
      for (const std::string& p : problems) ADD_FAILURE() << p;
    };
    buttons_whole();

    // The wheel over the body, then over the language pick list (which would take it first).
    wheel(body->viewport(), 2);
    EXPECT_GT(bar->value(), 0);
    bar->setValue(0);
    QWidget* language_pick = shown(overlay, "settings_language");
    wheel(language_pick, 3);
    d.rt().drain();
    EXPECT_GT(bar->value(), 0) << "the wheel over a pick list scrolls the body";
    EXPECT_EQ(d.rt().state().language, language) << "and leaves the pick list's value";
    wheel(body->viewport(), 20);
    EXPECT_EQ(bar->value(), bar->maximum());
    EXPECT_TRUE(in_view(body, shown(overlay, "settings_prune_threshold"))) << "the bottom of the body is reached";
    buttons_whole();

    // A control that gets the keyboard while scrolled away comes into view.
    QWidget* autostart = shown(overlay, "settings_autostart");
    ASSERT_FALSE(in_view(body, autostart));
    autostart->setFocus(Qt::OtherFocusReason);
    EXPECT_TRUE(in_view(body, autostart));

    // Tab: every control of the body in turn, each shown; then the buttons below it.
    std::vector<std::string> order;
    for (int i = 0; i < 40; ++i) {
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
      QWidget* focus = QApplication::focusWidget();
      ASSERT_NE(focus, nullptr);
      if (body->isAncestorOf(focus)) {
        EXPECT_TRUE(in_view(body, focus)) << focus->objectName().toStdString() << " is out of view";
      }
      order.push_back(focus->objectName().toStdString());
      if (focus == autostart) break;
    }
    ASSERT_GE(order.size(), 4u);
    EXPECT_EQ(order[order.size() - 4], "settings_save") << "the buttons come after the body";
    EXPECT_EQ(order[order.size() - 3], "settings_cancel");
    EXPECT_EQ(order[order.size() - 2], "settings_close");
    buttons_whole();

    // Enter on the focused control of the body presses it; Escape closes the dialog.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    d.rt().drain();
    EXPECT_TRUE(d.rt().state().schedule_draft.autostart) << "Enter pressed the focused check box";
    EXPECT_TRUE(d.rt().state().settings_open);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    d.rt().drain();
    EXPECT_FALSE(d.rt().state().settings_open);

    // Opened again, it starts at the top.
    bar->setValue(bar->maximum());
    d.rt().post(Message::OpenSettings{});
    d.rt().drain();
    EXPECT_EQ(bar->value(), 0);
  }
}

// A deletion of long paths in the smallest window: the paths scroll, every one readable to its
// end (it wraps inside names), while Confirm and Cancel stay whole and Cancel keeps Enter.
TEST(WindowFitDialogs, ConfirmationListScrollsAndKeepsItsButtons) {
  DialogWindow d({800, 400}, Language::English, true);
  std::vector<Path> paths;
  for (int i = 0; i < 5; ++i) {
    paths.push_back(d.data() / "sub_folder_with_a_long_name" / (std::string(LONG_NAME) + "_" + std::to_string(i)));
  }
  d.rt().post(Message::ShowDialog{ModalDialog{ModalDialog::PermanentDeleteConfirm{paths}}});
  d.rt().drain();
  QWidget* overlay = d.window()->findChild<QWidget*>(QStringLiteral("overlay"));
  auto* body = qobject_cast<QScrollArea*>(shown(overlay, "dialog_body"));
  ASSERT_NE(body, nullptr);
  ASSERT_TRUE(body->verticalScrollBar()->isVisible());
  std::vector<std::string> problems;
  for (const char* name : {"dialog_confirm", "dialog_cancel"}) {
    fit::require_whole(problems, d.window(), shown(overlay, name), name);
  }
  for (const std::string& p : problems) ADD_FAILURE() << p;

  // Each path is drawn whole within the width of its label.
  auto labels = body->widget()->findChildren<QLabel*>(QStringLiteral("dialog_path"));
  ASSERT_EQ(labels.size(), 5u);
  for (QLabel* label : labels) {
    EXPECT_GE(label->height(), label->heightForWidth(label->width()));
    EXPECT_GT(label->height(), 2 * label->fontMetrics().height()) << "a long path takes several lines";
  }
  wheel(body->viewport(), 30);
  EXPECT_TRUE(in_view(body, labels.back())) << "the last path is reached";

  EXPECT_EQ(QApplication::focusWidget()->objectName(), QStringLiteral("dialog_cancel"));
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
  d.rt().drain();
  EXPECT_FALSE(d.rt().state().dialog);
  for (const Path& p : paths) EXPECT_FALSE(fs::exists(p));  // never made; nothing was deleted
}
