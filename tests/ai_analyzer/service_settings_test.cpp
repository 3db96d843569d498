// Where the service's address and token come from, and which values are accepted.
#include "ai_analyzer/service_settings.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>

#include "support/temp_tree.h"

namespace {

constexpr const char* TOKEN = "00112233445566778899aabbccddeeff";

// Tokens must be exactly 32 hex digits in either case; the refused ones are empty, one digit
// short, one digit over, ending in a non-hex letter, and one with a CR LF inside.
TEST(ServiceSettings, TokenIs32HexDigits) {
  EXPECT_TRUE(is_valid_service_token(TOKEN));
  EXPECT_TRUE(is_valid_service_token("00112233445566778899AABBCCDDEEFF"));
  for (std::string_view bad :
       {"", "00112233445566778899aabbccddeef", "00112233445566778899aabbccddeeff0",
        "00112233445566778899aabbccddeefg", "0011223344556677\r\n99aabbccddee"}) {
    EXPECT_FALSE(is_valid_service_token(bad)) << bad;
  }
}

// Accepted addresses are bare https origins: a host name, an IPv4 address or a bracketed IPv6
// address, with an optional port. Any path, even a lone "/", a query, a fragment, user info, an
// uppercase scheme, port 0 or 65536, an empty port, an empty label, a space, an unclosed bracket,
// and plain http without the test option are all refused.
TEST(ServiceSettings, BaseUrlIsAnHttpsOrigin) {
  for (std::string_view good :
       {"https://api.example.org", "https://api.example.org:8443", "https://10.0.0.1",
        "https://[2001:db8::1]:443", "https://localhost"}) {
    EXPECT_TRUE(is_valid_service_base_url(good)) << good;
  }
  for (std::string_view bad :
       {"", "https://", "http://api.example.org", "HTTPS://api.example.org", "ftp://x",
        "https://api.example.org/", "https://api.example.org/v1", "https://api.example.org?x",
        "https://api.example.org#f", "https://user:pw@api.example.org", "https://api.example.org:0",
        "https://api.example.org:65536", "https://api.example.org:", "https://a..b", "https://a b",
        "https://[::1", "http://127.0.0.1:8080"}) {
    EXPECT_FALSE(is_valid_service_base_url(bad)) << bad;
  }
  // Plain http only through the test option, and only for loopback addresses.
  EXPECT_TRUE(is_valid_service_base_url("http://127.0.0.1:8080", true));
  // The second argument is the test option; with it, a literal IPv6 loopback address is accepted
  // as well as the IPv4 one.
  EXPECT_TRUE(is_valid_service_base_url("http://[::1]:8080", true));
  // A host name is refused under the test option even when it is "localhost"; only a literal
  // loopback address counts.
  EXPECT_FALSE(is_valid_service_base_url("http://localhost:8080", true));
  EXPECT_FALSE(is_valid_service_base_url("http://10.0.0.1:8080", true));
  // A host that merely starts with a loopback address is a DNS name, so it is refused.
  EXPECT_FALSE(is_valid_service_base_url("http://127.0.0.1.example.org", true));
  // is_loopback_base_url accepts either scheme and judges only the host.
  EXPECT_TRUE(is_loopback_base_url("https://127.0.0.1:8443"));
  EXPECT_TRUE(is_loopback_base_url("http://[::1]:80"));
  // A name beginning with "127." is not a loopback address.
  EXPECT_FALSE(is_loopback_base_url("https://127.example.org"));
}

// Each test gets its own variable map and temporary directory, and loads settings from both.
class ServiceSettingsLoad : public ::testing::Test {
 protected:
  // The lookup reads `vars` when it is called, not when env() is called. A name missing from the
  // map gives nullopt, which is not the same as an empty value.
  EnvLookup env() {
    return [this](const char* name) -> std::optional<std::string> {
      auto it = vars.find(name);
      if (it == vars.end()) return std::nullopt;
      return it->second;
    };
  }
  // The permissions are set after writing, so the tested mode is exactly `perms`, whatever the
  // process umask is.
  void write_file(const std::string& text, std::filesystem::perms perms) {
    auto file = tree.root() / "service.json";
    std::ofstream(file) << text;
    std::filesystem::permissions(file, perms);
  }
  std::map<std::string, std::string> vars;
  TempTree tree;
};

using std::filesystem::perms;

// The steps run in order and build on each other: nothing set gives "service not configured"; a
// file alone is used, and its extra member "x" is ignored; two variables override the file; and a
// single variable overrides only its own field.
TEST_F(ServiceSettingsLoad, EnvironmentFirstThenTheFile) {
  auto none = load_service_settings(env(), tree.root());
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error(), "service not configured");

  // The file is readable by group and others; only write bits for them cause a refusal.
  write_file(
      R"({"base_url":"https://file.example.org","token":"ffeeddccbbaa99887766554433221100","x":1})",
      perms::owner_read | perms::owner_write | perms::group_read | perms::others_read);
  auto from_file = load_service_settings(env(), tree.root());
  ASSERT_TRUE(from_file) << from_file.error();
  EXPECT_EQ(from_file->base_url, "https://file.example.org");
  EXPECT_EQ(from_file->token, "ffeeddccbbaa99887766554433221100");

  vars = {{"ZORVILANE_SERVICE_URL", "https://env.example.org"}, {"ZORVILANE_SERVICE_TOKEN", TOKEN}};
  auto from_env = load_service_settings(env(), tree.root());
  ASSERT_TRUE(from_env);
  EXPECT_EQ(from_env->base_url, "https://env.example.org");
  EXPECT_EQ(from_env->token, TOKEN);

  // With only the URL variable left, the token falls back to the file, so each field is resolved
  // separately.
  vars.erase("ZORVILANE_SERVICE_TOKEN");
  auto mixed = load_service_settings(env(), tree.root());
  ASSERT_TRUE(mixed);
  EXPECT_EQ(mixed->base_url, "https://env.example.org");
  EXPECT_EQ(mixed->token, "ffeeddccbbaa99887766554433221100");
}

// Each refusal gives a fixed message naming its cause. The rejected value, such as "secret-token"
// or the URL with a path, never appears in the message.
TEST_F(ServiceSettingsLoad, RefusalsNeverQuoteTheValues) {
  struct Case {
    std::string_view name;
    std::string file;
    perms mode;
    std::string error;
  };
  const perms owner = perms::owner_read | perms::owner_write;
  const Case cases[] = {
      {"group-writable",
       R"({"base_url":"https://a.example.org","token":"00112233445566778899aabbccddeeff"})",
       owner | perms::group_write,
       "service not configured (service.json is writable by other users)"},
      {"world-writable",
       R"({"base_url":"https://a.example.org","token":"00112233445566778899aabbccddeeff"})",
       owner | perms::others_write,
       "service not configured (service.json is writable by other users)"},
      {"malformed",
       R"({"base_url":"https://a.example.org","token":"00112233445566778899aabbccddeeff")", owner,
       "service not configured (service.json malformed)"},
      {"repeated member", R"({"token":"x","token":"00112233445566778899aabbccddeeff"})", owner,
       "service not configured (service.json malformed)"},
      {"bad token", R"({"base_url":"https://a.example.org","token":"secret-token"})", owner,
       "service not configured (invalid token)"},
      {"bad address",
       R"({"base_url":"https://a.example.org/path","token":"00112233445566778899aabbccddeeff"})",
       owner, "service not configured (invalid address)"},
  };
  // The cases share one service.json, and each write_file replaces the previous content and mode.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
#ifdef _WIN32
    // Windows files have no group or other mode bits to set; their owner is checked instead.
    if ((c.mode & (perms::group_write | perms::others_write)) != perms::none) continue;
#endif
    write_file(c.file, c.mode);
    auto result = load_service_settings(env(), tree.root());
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), c.error);
  }
}

}  // namespace
