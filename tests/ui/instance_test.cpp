#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <vector>

#include "test_window_support.h"
#ifdef _WIN32
#include "platform/windows/single_instance.h"
#endif

namespace {

QProcessEnvironment program_environment(const QTemporaryDir& dir) {
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
#ifdef _WIN32
  // The program has only the Windows platform (under Wine without a display, its null one).
  env.remove(QStringLiteral("QT_QPA_PLATFORM"));
#else
  env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
#endif
  env.insert(QStringLiteral("XDG_RUNTIME_DIR"), dir.path());
  env.insert(QStringLiteral("APPDATA"), dir.path());
  env.insert(QStringLiteral("HOME"), dir.path());
  // The analysis service stays unconfigured: nothing leaves this machine.
  env.remove(QStringLiteral("ZORVILANE_SERVICE_URL"));
  env.remove(QStringLiteral("ZORVILANE_SERVICE_TOKEN"));
  return env;
}

// Whether a running instance has taken its place: on Linux its socket in the runtime
// folder, on Windows its named mutex (one per session, whatever the folders).
bool instance_running(const QTemporaryDir& dir) {
#ifdef _WIN32
  (void)dir;
  HANDLE mutex = OpenMutexW(SYNCHRONIZE, FALSE, platform::win32::SINGLE_INSTANCE_MUTEX);
  if (mutex == nullptr) return false;
  CloseHandle(mutex);
  return true;
#else
  return QFileInfo::exists(dir.path() + QStringLiteral("/zorvilane.sock"));
#endif
}

}  // namespace

TEST(Program, SecondStartHandsOverToTheRunningInstanceAndExitsZero) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  ASSERT_FALSE(instance_running(dir)) << "another instance runs already";
  QProcess first;
  first.setProcessEnvironment(program_environment(dir));
  first.start(QStringLiteral(ZORVILANE_BINARY), {QStringLiteral("--minimized")});
  ASSERT_TRUE(first.waitForStarted(5000));
  ASSERT_TRUE(process_until([&] { return instance_running(dir); }, 15000)) << "first instance never listened";

  QProcess second;
  second.setProcessEnvironment(program_environment(dir));
  second.start(QStringLiteral(ZORVILANE_BINARY), {});
  ASSERT_TRUE(second.waitForFinished(15000));
  EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(second.exitCode(), 0);
  EXPECT_EQ(first.state(), QProcess::Running);

  first.kill();
  first.waitForFinished(5000);
}

TEST(Program, NoDisplayIsAClearErrorAndExitCodeOne) {
#ifdef _WIN32
  GTEST_SKIP() << "a Windows session always has its desktop: the program never lacks a display there";
#endif
  QProcess p;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.remove(QStringLiteral("QT_QPA_PLATFORM"));
  env.remove(QStringLiteral("DISPLAY"));
  env.remove(QStringLiteral("WAYLAND_DISPLAY"));
  p.setProcessEnvironment(env);
  p.start(QStringLiteral(ZORVILANE_BINARY), {});
  ASSERT_TRUE(p.waitForFinished(15000));
  EXPECT_EQ(p.exitCode(), 1);
  EXPECT_TRUE(p.readAllStandardError().contains("no display"));
}

// A toolkit that cannot start is a line on standard error and exit code 1, never an abort.
TEST(Program, AToolkitThatCannotStartIsAClearErrorAndExitCodeOne) {
  struct Case {
    const char* name;
    const char* platform;  // QT_QPA_PLATFORM, or null to leave it unset
    QString display;
  };
  std::vector<Case> cases = {{"a platform plugin that does not exist", "no-such-platform", {}}};
#ifndef _WIN32
  // A display number no server listens on.
  int free_display = 90;
  while (QFileInfo::exists(QStringLiteral("/tmp/.X11-unix/X%1").arg(free_display))) ++free_display;
  cases.push_back({"a display with no server", nullptr, QStringLiteral(":%1").arg(free_display)});
#endif
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QTemporaryDir dir;
    QProcessEnvironment env = program_environment(dir);
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    if (c.platform != nullptr) env.insert(QStringLiteral("QT_QPA_PLATFORM"), QString::fromUtf8(c.platform));
    if (!c.display.isEmpty()) env.insert(QStringLiteral("DISPLAY"), c.display);
    QProcess p;
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(ZORVILANE_BINARY), {});
    ASSERT_TRUE(p.waitForFinished(30000));
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(p.exitCode(), 1);
    EXPECT_TRUE(p.readAllStandardError().contains("zorvilane: the window system could not be started"));
  }
}

#ifndef _WIN32
// Something at the lock's path that is no live instance's lock: the program says so and starts
// without single-instance protection, instead of ending silently.
TEST(Program, ALockPathThatIsAFolderStartsTheProgramWithoutProtection) {
  QTemporaryDir dir;
  ASSERT_TRUE(QDir().mkpath(dir.path() + QStringLiteral("/zorvilane.lock/inside")));
  // The state's construction removes what a killed write left: its going shows the program
  // got past the lock and built its state.
  const QString leftover = dir.path() + QStringLiteral("/Zorvilane/config.txt.tmp-1-2");
  ASSERT_TRUE(QDir().mkpath(dir.path() + QStringLiteral("/Zorvilane")));
  {
    QFile f(leftover);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  }
  QProcess p;
  p.setProcessEnvironment(program_environment(dir));
  p.start(QStringLiteral(ZORVILANE_BINARY), {QStringLiteral("--minimized")});
  ASSERT_TRUE(p.waitForStarted(5000));
  EXPECT_TRUE(process_until([&] { return !QFileInfo::exists(leftover) || p.state() != QProcess::Running; }, 20000));
  EXPECT_FALSE(QFileInfo::exists(leftover)) << "the program ended before it built its state";
  EXPECT_EQ(p.state(), QProcess::Running);
  p.kill();
  p.waitForFinished(5000);
  QString err = QString::fromLocal8Bit(p.readAllStandardError());
  EXPECT_TRUE(err.contains(QStringLiteral("starting without single-instance protection"))) << err.toStdString();
  EXPECT_TRUE(err.contains(QStringLiteral("zorvilane.lock"))) << err.toStdString();
}
#endif
