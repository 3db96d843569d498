// A time zone set through TZ while a test runs, for tests of local times.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

// Sets TZ for the life of the object and puts the old value back.
class ScopedTimeZone {
 public:
  explicit ScopedTimeZone(const char* tz) {
    if (const char* old = std::getenv("TZ")) m_old = old;
    set(tz);
  }
  ~ScopedTimeZone() { set(m_old ? m_old->c_str() : nullptr); }
  ScopedTimeZone(const ScopedTimeZone&) = delete;
  ScopedTimeZone& operator=(const ScopedTimeZone&) = delete;

 private:
  static void set(const char* tz) {
#ifdef _WIN32
    _putenv_s("TZ", tz != nullptr ? tz : "");
#else
    if (tz != nullptr) {
      setenv("TZ", tz, 1);
    } else {
      unsetenv("TZ");
    }
#endif
  }

  std::optional<std::string> m_old;
};

// A fixed zone eight hours east of UTC without daylight saving, needing no zone files.
inline constexpr const char* TZ_UTC8 = "CST-8";

// A Windows program takes its zone from the system's settings (GetTimeZoneInformation), which
// a test cannot change for itself: tests that need a given zone run on Linux only.
#ifdef _WIN32
#define SKIP_UNLESS_TZ_SETS_THE_ZONE() GTEST_SKIP() << "TZ does not set a Windows program's time zone"
#else
#define SKIP_UNLESS_TZ_SETS_THE_ZONE() static_cast<void>(0)
#endif
