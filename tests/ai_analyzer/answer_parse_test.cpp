// Reading the service's answers: the strict reader, the excerpt and the configuration.
#include <gtest/gtest.h>

#include "ai_analyzer/analysis_client.h"
#include "ai_analyzer/server_config.h"

namespace {

// Folding success and failure into one string lets EXPECT_EQ print the error text instead of the
// raw bytes of the std::expected.
std::string show(const std::expected<ServerResponse, std::string>& r) {
  return r ? "answer {" + r->text + "} {" + r->model + "}" : "error " + r.error();
}

TEST(ServerResponseParse, ValidAnswers) {
  struct Case {
    std::string_view in;
    std::string_view text;
    std::string_view model;
  };
  // Member order is free and surrounding blanks are allowed. Unknown members of any shape are
  // skipped, and a two-element array is read as text, then model. The escapes cover a surrogate
  // pair joined into one character.
  const Case cases[] = {
      {R"({"text":"T","model":"M"})", "T", "M"},
      {" \t\r\n{\"model\":\"M\",\"text\":\"T\"}\n ", "T", "M"},
      {R"({"text":"","model":""})", "", ""},
      {R"({"a":{"b":[1,2.5e-3,-0,true,false,null,"x"]},"text":"T","model":"M","z":[]})", "T", "M"},
      {R"(["T","M"])", "T", "M"},
      {R"({"text":"\u4e2d\ud83d\ude00\"\\\/\b\f\n\r\t","model":"M"})", "中😀\"\\/\b\f\n\r\t", "M"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    // Both sides go through show, so a failure prints the wrong answer or the error text.
    EXPECT_EQ(show(parse_server_response(c.in)),
              show(ServerResponse{std::string(c.text), std::string(c.model)}));
  }
}

TEST(ServerResponseParse, FaultsNameThemselvesWithLineAndColumn) {
  struct Case {
    std::string_view in;
    std::string_view error;
  };
  // Columns count characters, not bytes: in {"中文":tru} the "t" is the seventh character but the
  // eleventh byte. An unexpected end points one column past the last character, as column 13 does
  // for the twelve-character {"text":"T"}. Trailing text is reported at its first non-blank
  // character: column 26, after the blank at 25.
  const Case cases[] = {
      {"", "unexpected end while expecting a value at line 1 column 1"},
      {"nope", "expected value at line 1 column 1"},
      {R"({"text":"T"})", R"(missing member "model" at line 1 column 13)"},
      {"{\n  \"model\": \"M\"\n}", R"(missing member "text" at line 3 column 2)"},
      {R"({"text":"T","text":"U","model":"M"})", R"(duplicate member "text" at line 1 column 20)"},
      {R"({"text":5,"model":"M"})", "invalid type: expected a string at line 1 column 9"},
      {R"({"text":null,"model":"M"})", "invalid type: expected a string at line 1 column 9"},
      {R"("T")", "invalid type: expected an object at line 1 column 1"},
      {R"({"text":"T","model":"M"} x)", "trailing characters at line 1 column 26"},
      {R"({"text":"T","model":"M"}{})", "trailing characters at line 1 column 25"},
      {R"(["T"])", "invalid length 1, expected an array of two strings at line 1 column 6"},
      {R"(["T","M","X"])", "invalid length, expected an array of two strings at line 1 column 9"},
      {R"(["T",1])", "invalid type: expected a string at line 1 column 6"},
      {R"({"text":"a)", "unexpected end in a string at line 1 column 11"},
      {"{\"text\":\"a\nb\",\"model\":\"M\"}", "control character in a string at line 1 column 11"},
      {R"({"text":"\ud800","model":"M"})",
       "lone leading surrogate in an escape at line 1 column 10"},
      {R"({"text":"\x","model":"M"})", "invalid escape at line 1 column 10"},
      {"null", "invalid type: expected an object at line 1 column 1"},
      {R"({"n":01,"text":"T","model":"M"})", "expected ',' or '}' at line 1 column 7"},
      {R"({"n":1.,"text":"T","model":"M"})", "invalid number at line 1 column 8"},
      {R"({"text":"T","model":"M",})", "invalid type: expected a string at line 1 column 25"},
      {R"({"中文":tru})", "expected value at line 1 column 7"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    // Each fault must come back as an error naming the fault with its position; no partial answer
    // is accepted.
    EXPECT_EQ(show(parse_server_response(c.in)), "error " + std::string(c.error));
  }
}

TEST(ServerResponseParse, DeepNestingIsRefusedNotFollowed) {
  // The refusal falls on the 129th "[" (column 134 less the five characters of {"x":). So the
  // reader stops at a fixed depth instead of descending 200000 levels.
  std::string deep = R"({"x":)" + std::string(200000, '[') + std::string(200000, ']') +
                     R"(,"text":"T","model":"M"})";
  EXPECT_EQ(show(parse_server_response(deep)), "error nesting too deep at line 1 column 134");
  std::string shallow =
      R"({"x":)" + std::string(100, '[') + std::string(100, ']') + R"(,"text":"T","model":"M"})";
  // A hundred levels stay within that depth, and the whole answer parses.
  EXPECT_TRUE(parse_server_response(shallow));
}

TEST(BodyExcerpt, WholeUpTo200BytesElseCutOnACharacterBoundary) {
  // Exactly 200 bytes are kept whole, and one byte more is cut back to 200.
  std::string ascii(200, 'a');
  EXPECT_EQ(body_excerpt(ascii), ascii);
  EXPECT_EQ(body_excerpt(ascii + "b"), ascii);
  std::string cjk;
  for (int i = 0; i < 100; ++i) cjk += "中";
  // 100 characters of three bytes make 300 bytes. The cut keeps 66 whole characters, 198 bytes,
  // rather than split the 67th.
  EXPECT_EQ(body_excerpt(cjk).size(), 198u);
  std::string emoji = "a";
  for (int i = 0; i < 60; ++i) emoji += "😀";
  // A 50th emoji would end at byte 201, so it is left out.
  EXPECT_EQ(body_excerpt(emoji).size(), 197u);  // 1 + 49 × 4
  EXPECT_EQ(body_excerpt(""), "");
}

TEST(ServerConfigParse, MembersTextNullOrAbsent) {
  struct Case {
    std::string_view in;
    std::optional<std::string> version;
    std::optional<std::string> url;
  };
  // Null and absent members both give nullopt. An unacceptable download URL, such as a file URL or
  // a Windows path, is dropped while the version is kept.
  const Case cases[] = {
      {R"({"latest_version":"1.0.9","download_url":"https://dl.example.org/z?x=1#f"})", "1.0.9",
       "https://dl.example.org/z?x=1#f"},
      {R"({"latest_version":null,"download_url":null})", std::nullopt, std::nullopt},
      {" {} ", std::nullopt, std::nullopt},
      {R"({"other":{"k":[1]},"latest_version":"v2"})", "v2", std::nullopt},
      {R"({"latest_version":"2","download_url":"file:///bin/sh"})", "2", std::nullopt},
      {R"({"latest_version":"2","download_url":"C:\\Windows\\calc.exe"})", "2", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    auto config = parse_server_config(c.in);
    ASSERT_TRUE(config) << config.error();
    EXPECT_EQ(config->latest_version, c.version);
    EXPECT_EQ(config->download_url, c.url);
  }
  // A duplicate member, a wrong type, the array form, trailing text and a top-level null each give
  // an error, not an empty config.
  for (std::string_view bad :
       {R"({"latest_version":"1","latest_version":"2"})", R"({"download_url":true})",
        R"(["1.0.9","https://x"])", R"({"latest_version":"1"} {})", "null"}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(parse_server_config(bad));
  }
}

TEST(UpdateUrl, OnlyAbsoluteHttpsWithAHost) {
  // Scheme case does not matter. A bracketed IPv6 host with a port is accepted, and so are a query
  // and a fragment with no path.
  for (std::string_view good : {"https://example.org", "HTTPS://example.org/dl/z.exe",
                                "https://[2001:db8::1]:8443/x", "https://example.org:443?x#y"}) {
    EXPECT_TRUE(is_acceptable_update_url(good)) << good;
  }
  // Refused: other schemes, plain paths, an empty host (including one with only a port or a user
  // part), a blank, a line break, and empty brackets.
  for (std::string_view bad :
       {"", "http://example.org/z.exe", "https://", "https:///etc/passwd", "https://:443/x",
        "https://user@/x", "file:///C:/Windows/System32/calc.exe", "C:\\z.exe", "/usr/bin/x",
        "javascript:alert(1)", "https://exa mple.org", "https://example.org/\n", "https://[]/"}) {
    EXPECT_FALSE(is_acceptable_update_url(bad)) << bad;
  }
}

}  // namespace
