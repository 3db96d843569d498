#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "test_window_support.h"

namespace {

QProcessEnvironment program_environment(const QTemporaryDir& dir) {
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
  env.insert(QStringLiteral("XDG_RUNTIME_DIR"), dir.path());
  env.insert(QStringLiteral("APPDATA"), dir.path());
  env.insert(QStringLiteral("HOME"), dir.path());
  // The analysis service stays unconfigured: nothing leaves this machine.
  env.remove(QStringLiteral("ZORVILANE_SERVICE_URL"));
  env.remove(QStringLiteral("ZORVILANE_SERVICE_TOKEN"));
  return env;
}

}  // namespace

TEST(Program, SecondStartHandsOverToTheRunningInstanceAndExitsZero) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  QProcess first;
  first.setProcessEnvironment(program_environment(dir));
  first.start(QStringLiteral(ZORVILANE_BINARY), {QStringLiteral("--minimized")});
  ASSERT_TRUE(first.waitForStarted(5000));
  QString socket = dir.path() + QStringLiteral("/zorvilane.sock");
  ASSERT_TRUE(process_until([&] { return QFileInfo::exists(socket); }, 15000)) << "first instance never listened";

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
