// The rules Windows sets for item names, checked on every system.
#include "utils/windows_names.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>

namespace {

using win::NameFault;

// An empty fault means Windows takes the name.
struct Case {
  std::string_view name;
  std::optional<NameFault> fault;
};

}  // namespace

TEST(WindowsNames, EachRuleAndTheNamesItLeavesAlone) {
  // Order of reporting: a reserved character comes before a trailing dot and before a device name
  // ("a?.", "CON:"). Device names match on the part before the first dot with trailing spaces
  // ignored ("CON .txt"). Superscript ¹ to ³ count as port digits, but 0, 10 and U+00B4 do not.
  // Code points below 0x20 are reserved, but 0x7F is not.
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
      {"CONIN$", NameFault::DeviceName},
      {"conout$.txt", NameFault::DeviceName},
      {"ConIn$ .log", NameFault::DeviceName},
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
      {"CONIN", std::nullopt},
      {"CONOUT", std::nullopt},
      {"CONIN$x", std::nullopt},
      {"xCONOUT$", std::nullopt},
      {"del\x7f", std::nullopt},
      {"\u540D\u524D.txt", std::nullopt},
      {"\u00F1and\u00FA", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name));
    EXPECT_EQ(win::name_fault(c.name), c.fault);
  }
}

// A name is measured in UTF-16 code units, as Windows stores it: 255 at most, a character
// beyond U+FFFF counting two, whatever its length in UTF-8.
TEST(WindowsNames, LongerThanWindowsTakes) {
  auto repeat = [](std::string_view part, size_t n) {
    std::string out;
    for (size_t i = 0; i < n; ++i) out += part;
    return out;
  };
  // U+1F600 lies beyond U+FFFF and takes two UTF-16 units: 127 of them plus "a" is 255, while 128
  // is 256. U+6F22 is three UTF-8 bytes but one unit, so 255 of them pass.
  const std::string emoji = "\U0001F600";
  const struct {
    std::string name;
    std::optional<NameFault> fault;
  } cases[] = {
      {repeat("a", 255), std::nullopt},
      {repeat("a", 256), NameFault::TooLong},
      {repeat("a", 251) + ".txt", std::nullopt},
      {repeat("a", 262) + ".txt", NameFault::TooLong},
      {repeat("\u6F22", 255), std::nullopt},
      {repeat("\u6F22", 256), NameFault::TooLong},
      {repeat(emoji, 127) + "a", std::nullopt},
      {repeat(emoji, 128), NameFault::TooLong},
      {repeat("a", 300) + "?", NameFault::ReservedCharacter},
  };
  for (const auto& c : cases) {
    // Traced by byte length, since the names are hundreds of bytes long. The last case shows a
    // reserved character is reported ahead of length.
    SCOPED_TRACE(c.name.size());
    EXPECT_EQ(win::name_fault(c.name), c.fault);
  }
}
