// The rules Windows sets for item names, checked on every system.
#include "utils/windows_names.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>

namespace {

using win::NameFault;

struct Case {
  std::string_view name;
  std::optional<NameFault> fault;
};

}  // namespace

TEST(WindowsNames, EachRuleAndTheNamesItLeavesAlone) {
  const Case cases[] = {
      // Reserved characters, control characters included.
      {"a<b", NameFault::ReservedCharacter},
      {"a>b", NameFault::ReservedCharacter},
      {"C:x", NameFault::ReservedCharacter},
      {"file.txt:stream", NameFault::ReservedCharacter},
      {"say \"hi\"", NameFault::ReservedCharacter},
      {"a/b", NameFault::ReservedCharacter},
      {"a\\b", NameFault::ReservedCharacter},
      {"a|b", NameFault::ReservedCharacter},
      {"what?", NameFault::ReservedCharacter},
      {"*.txt", NameFault::ReservedCharacter},
      {std::string_view("nul\0byte", 8), NameFault::ReservedCharacter},
      {"tab\tname", NameFault::ReservedCharacter},
      {"line\nfeed", NameFault::ReservedCharacter},
      {"unit\x1fsep", NameFault::ReservedCharacter},
      {"CON:", NameFault::ReservedCharacter},
      // A final dot or space; a reserved character is named first.
      {"name.", NameFault::TrailingDotOrSpace},
      {"name ", NameFault::TrailingDotOrSpace},
      {".", NameFault::TrailingDotOrSpace},
      {"..", NameFault::TrailingDotOrSpace},
      {"a?.", NameFault::ReservedCharacter},
      // Devices, in any case, with or without an extension.
      {"CON", NameFault::DeviceName},
      {"con", NameFault::DeviceName},
      {"Prn.txt", NameFault::DeviceName},
      {"AUX", NameFault::DeviceName},
      {"nul.tar.gz", NameFault::DeviceName},
      {"COM1", NameFault::DeviceName},
      {"com9.log", NameFault::DeviceName},
      {"LPT1", NameFault::DeviceName},
      {"lPt9.x", NameFault::DeviceName},
      {"CON .txt", NameFault::DeviceName},
      {"COM\u00B9", NameFault::DeviceName},
      {"lpt\u00B3.txt", NameFault::DeviceName},
      // Names Windows takes.
      {"foo.txt", std::nullopt},
      {"Foo.TXT", std::nullopt},
      {".hidden", std::nullopt},
      {"a.b.c", std::nullopt},
      {" leading space", std::nullopt},
      {"CONSOLE", std::nullopt},
      {"con_x.txt", std::nullopt},
      {"nulx", std::nullopt},
      {"COM0", std::nullopt},
      {"COM10", std::nullopt},
      {"LPT", std::nullopt},
      {"xCON", std::nullopt},
      {"COM\u00B4", std::nullopt},
      {"del\x7f", std::nullopt},
      {"\u540D\u524D.txt", std::nullopt},
      {"\u00F1and\u00FA", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name));
    EXPECT_EQ(win::name_fault(c.name), c.fault);
  }
}
