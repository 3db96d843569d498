// Qt's own texts (standard buttons, the folder picker) follow the UI language, and the folder
// picker opens in the home folder.
#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <gtest/gtest.h>

#include <string>

#include "test_window_support.h"
#include "ui/toolkit_translation.h"

namespace {

// A standard button's text as Qt shows it in every dialog of its own.
std::string qt_cancel() { return QCoreApplication::translate("QPlatformTheme", "Cancel").toStdString(); }

}  // namespace

TEST(ToolkitTranslation, FollowsTheUiLanguageFromStartToEveryChange) {
  TempTree t;
  auto rt = make_runtime(t, t.root().string());
  rt->state_for_tests().language = Language::Japanese;
  rt->start(/*hidden=*/true);
  EXPECT_EQ(qt_cancel(), "キャンセル") << "installed at start-up";

  struct Case {
    Language language;
    const char* cancel;
  };
  const Case cases[] = {
      {Language::English, "Cancel"},        {Language::Korean, "취소"},
      {Language::SimplifiedChinese, "取消"}, {Language::TraditionalChinese, "取消"},
      {Language::Japanese, "キャンセル"},     {Language::English, "Cancel"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.language));
    rt->post(Message::SetLanguage{c.language});
    rt->drain();
    EXPECT_EQ(qt_cancel(), c.cancel);
  }
  rt->post(Message::SetLanguage{Language::Japanese});
  rt->drain();
  rt.reset();
  EXPECT_EQ(qt_cancel(), "Cancel") << "the translation goes with the runtime";
}

// A translation file that is missing or unreadable leaves the toolkit's English, also after
// another language's translation was installed.
TEST(ToolkitTranslation, AMissingOrBrokenFileLeavesEnglish) {
  TempTree t;
  QString folder = QString::fromStdString(t.dir("translations").string());
  ASSERT_TRUE(QFile::copy(QDir(toolkit_translation_folder()).filePath(QStringLiteral("qtbase_ja.qm")),
                          QDir(folder).filePath(QStringLiteral("qtbase_ja.qm"))))
      << "Qt's translations are installed (scripts/setup.sh)";
  QFile broken(QDir(folder).filePath(QStringLiteral("qtbase_ko.qm")));
  ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
  broken.write("not a translation");
  broken.close();

  ToolkitTranslation texts(folder);
  struct Case {
    const char* name;
    Language language;
    bool installed;
    const char* cancel;
  };
  const Case cases[] = {
      {"present", Language::Japanese, true, "キャンセル"},
      {"missing", Language::SimplifiedChinese, false, "Cancel"},
      {"present again", Language::Japanese, true, "キャンセル"},
      {"unreadable", Language::Korean, false, "Cancel"},
      {"English", Language::English, false, "Cancel"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(texts.apply(c.language), c.installed);
    EXPECT_EQ(qt_cancel(), c.cancel);
  }
}

// Browse in the Settings dialog opens the folder picker in the home folder the program shows,
// not in the working folder, with the toolkit's texts in the UI language.
TEST(FolderPicker, OpensInTheHomeFolderInTheUiLanguage) {
  struct Case {
    Language language;
    const char* cancel;
  };
  for (const Case& c : {Case{Language::English, "Cancel"}, Case{Language::Japanese, "キャンセル"}}) {
    SCOPED_TRACE(static_cast<int>(c.language));
    TempTree t;
    std::string home = t.dir("home").string();
    ASSERT_NE(QDir::currentPath().toStdString(), home);
    auto rt = make_runtime(t, home);
    rt->state_for_tests().language = c.language;
    rt->start(/*hidden=*/true);
    rt->post(Message::OpenSettings{});
    rt->drain();

    // The picker runs its own event loop: look at it from a timer, then close it.
    QString shown_folder;
    QStringList buttons;
    int polls = 0;
    QTimer poll;
    poll.setInterval(10);
    QObject::connect(&poll, &QTimer::timeout, [&] {
      for (QWidget* top : QApplication::topLevelWidgets()) {
        auto* picker = qobject_cast<QFileDialog*>(top);
        if (picker == nullptr || !picker->isVisible()) continue;
        if (polls++ > 1000) {  // far past any wait: close it whatever it shows
          picker->reject();
          continue;
        }
        shown_folder = picker->directory().absolutePath();
        for (auto* box : picker->findChildren<QDialogButtonBox*>()) {
          for (QAbstractButton* b : box->buttons()) buttons << b->text();
        }
        picker->reject();
        poll.stop();
      }
    });
    poll.start();
    rt->post(Message::BrowseScheduleFolder{});
    rt->drain();  // returns once the picker is closed
    poll.stop();

    EXPECT_EQ(QDir::fromNativeSeparators(shown_folder).toStdString(),
              QDir::fromNativeSeparators(QString::fromStdString(home)).toStdString());
    EXPECT_TRUE(buttons.contains(QString::fromUtf8(c.cancel))) << buttons.join(QStringLiteral(", ")).toStdString();
    EXPECT_EQ(rt->state().schedule_path_input, "") << "closing the picker chooses nothing";
  }
}

TEST(FolderPicker, StartsInTheUsersHomeWhenTheShownHomeIsNoFolder) {
  TempTree t;
  AppState state = make_test_state(t, t.root().string());
  EXPECT_EQ(folder_picker_start(state).toStdString(), t.root().string());
  state.home_path = (t.root() / "gone").string();
  EXPECT_EQ(folder_picker_start(state), QDir::homePath());
  state.home_path.clear();
  EXPECT_EQ(folder_picker_start(state), QDir::homePath());
}
