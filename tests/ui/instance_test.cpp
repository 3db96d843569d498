#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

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
