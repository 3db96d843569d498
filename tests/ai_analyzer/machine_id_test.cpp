// The machine identifier's derivation and its stability.
#include "ai_analyzer/machine_id.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "utils/hash.h"

#ifdef _WIN32
#include <windows.h>

#include <optional>
#include <set>
#include <string>
#endif

namespace {

TEST(MachineId, DerivationFromTheFourParts) {
  // With every part empty or absent, the hash covers just the three separators, so each part keeps
  // its place even when it is empty.
  MachineIdentity empty = build_machine_identity("", std::nullopt, std::nullopt, std::nullopt);
  EXPECT_EQ(empty.machine_id, fmt::format("{:016x}", fnv1a_64("|||")));
  // The empty input gives the 64-bit FNV offset basis, which fixes the hash variant behind every
  // identifier.
  EXPECT_EQ(fnv1a_64(""), 0xcbf29ce484222325ULL);
  EXPECT_EQ(fnv1a_64("a"), 0xaf63dc4c8601ec8cULL);  // published test vector

  MachineIdentity id = build_machine_identity("guid", 0xA1B2C3D, "PC", "ann");
  // The serial is written as eight upper-case hex digits with zero padding: 0xA1B2C3D becomes
  // "0A1B2C3D".
  EXPECT_EQ(id.volume_serial, "0A1B2C3D");
  EXPECT_EQ(id.machine_id, fmt::format("{:016x}", fnv1a_64("guid|0A1B2C3D|PC|ann")));
  EXPECT_EQ(id.machine_id.size(), 16u);

  // A serial of 0 gives an empty part, not "00000000".
  EXPECT_EQ(build_machine_identity("", 0, "", "").volume_serial, "");
  // NUL bytes at the end or at the start of the GUID are dropped before hashing, so both forms
  // give the identifier of "guid".
  EXPECT_EQ(build_machine_identity(std::string("guid\0\0", 6), 0xA1B2C3D, "PC", "ann").machine_id,
            id.machine_id);
  EXPECT_EQ(build_machine_identity(std::string("\0guid", 5), 0xA1B2C3D, "PC", "ann").machine_id,
            id.machine_id);
  // Changing a single part, here the user, changes the identifier.
  EXPECT_NE(build_machine_identity("guid", 0xA1B2C3D, "PC", "bob").machine_id, id.machine_id);

  // Names that are not valid UTF-8 become empty parts, while the serial 1 is still padded to
  // "00000001".
  MachineIdentity bad_names = build_machine_identity("g", 1, "PC\xff", "\xc3");
  EXPECT_EQ(bad_names.computer_name, "");
  EXPECT_EQ(bad_names.username, "");
  EXPECT_EQ(bad_names.machine_id, fmt::format("{:016x}", fnv1a_64("g|00000001||")));
}

// Repeated calls and load_machine_id must agree, and the result must always be sixteen lower-case
// hex digits.
TEST(MachineId, ThisMachineGivesOneStableIdentifier) {
  MachineIdentity first = machine_identity();
  EXPECT_EQ(machine_identity().machine_id, first.machine_id);
  EXPECT_EQ(load_machine_id(), first.machine_id);
  EXPECT_EQ(first.machine_id.find_first_not_of("0123456789abcdef"), std::string::npos);
  EXPECT_EQ(first.machine_id.size(), 16u);
  EXPECT_EQ(first.machine_guid.find('\n'), std::string::npos);
  // The identifier can be rebuilt from the parts the identity reports, so nothing else goes into
  // the hash.
  EXPECT_EQ(first.machine_id,
            fmt::format("{:016x}", fnv1a_64(first.machine_guid + "|" + first.volume_serial + "|" +
                                            first.computer_name + "|" + first.username)));
}

#ifdef _WIN32
// Sets (or, given nothing, removes) an environment variable of this process for the life of
// the object, then puts back what was there.
class ScopedVariable {
 public:
  // The first call asks for the size including the terminator; the second returns the length
  // without it, and resize drops that NUL. A size of 0 leaves m_old empty, so the destructor
  // removes the variable again.
  ScopedVariable(const wchar_t* name, const wchar_t* value) : m_name(name) {
    DWORD size = ::GetEnvironmentVariableW(name, nullptr, 0);
    if (size != 0) {
      std::wstring old(size, L'\0');
      old.resize(::GetEnvironmentVariableW(name, old.data(), size));
      m_old = std::move(old);
    }
    ::SetEnvironmentVariableW(name, value);
  }
  // No copies, so the old value is put back exactly once.
  ScopedVariable(const ScopedVariable&) = delete;
  ScopedVariable& operator=(const ScopedVariable&) = delete;
  ~ScopedVariable() { ::SetEnvironmentVariableW(m_name, m_old ? m_old->c_str() : nullptr); }

 private:
  // Only the pointer is kept, so the name must outlive the object; string literals do.
  const wchar_t* m_name;
  std::optional<std::wstring> m_old;
};

TEST(MachineId, OnWindowsTheNamesComeFromTheEnvironmentAndTheSerialFromDriveC) {
  struct Case {
    const char* name;
    const wchar_t* computer;  // nullptr: unset
    const wchar_t* user;
    std::string computer_part;
    std::string user_part;
  };
  const Case cases[] = {
      {"both set", L"ZV-PC-7", L"ann", "ZV-PC-7", "ann"},
      {"another account", L"ZV-PC-7", L"bob", "ZV-PC-7", "bob"},
      {"no user name", L"ZV-PC-7", nullptr, "ZV-PC-7", ""},
      {"no computer name", nullptr, L"bob", "", "bob"},
      {"neither", nullptr, nullptr, "", ""},
      {"set but empty", L"", L"", "", ""},
      {"letters beyond ASCII", L"Ордер-ПК", L"用户", "Ордер-ПК", "用户"},
      {"an unpaired surrogate counts as unset", L"PC\xD800", L"ann\xDC00x", "", ""},
  };
  // The serial is read here separately. A failed read or a serial of 0 means the identity must
  // carry an empty serial part.
  DWORD serial = 0;
  std::string serial_part;
  if (::GetVolumeInformationW(L"C:\\", nullptr, 0, &serial, nullptr, nullptr, nullptr, 0) && serial != 0) {
    serial_part = fmt::format("{:08X}", serial);
  }
  std::set<std::string> ids;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Both are destroyed in reverse order at the end of each pass, so every case starts from the
    // original environment.
    ScopedVariable computer(L"COMPUTERNAME", c.computer);
    ScopedVariable user(L"USERNAME", c.user);
    MachineIdentity id = machine_identity();
    // An unpaired surrogate gives an empty part, the same as an unset variable, instead of a lossy
    // conversion.
    EXPECT_EQ(id.computer_name, c.computer_part);
    EXPECT_EQ(id.username, c.user_part);
    EXPECT_EQ(id.volume_serial, serial_part);
    EXPECT_EQ(id.machine_id, fmt::format("{:016x}", fnv1a_64(id.machine_guid + "|" + serial_part + "|" +
                                                             c.computer_part + "|" + c.user_part)));
    EXPECT_EQ(id.machine_id.size(), 16u);
    EXPECT_EQ(id.machine_id.find_first_not_of("0123456789abcdef"), std::string::npos);
    // load_machine_id follows the environment set for this case and gives the same identifier as
    // machine_identity under it.
    EXPECT_EQ(load_machine_id(), id.machine_id);
    // Counting distinct identifiers shows that the five cases with a name differ from each other
    // and from the shared one with no names.
    ids.insert(id.machine_id);
  }
  // The three cases without any name give one identifier.
  EXPECT_EQ(ids.size(), std::size(cases) - 2);
}
#endif

}  // namespace
