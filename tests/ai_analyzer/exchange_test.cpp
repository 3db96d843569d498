// The analysis client against a real server on 127.0.0.1: the exact request bytes, the
// answers and error texts, the limits, the time-out and TLS verification.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <limits>

#include "ai_analyzer/analysis_client.h"
#include "ai_analyzer/http_client.h"
#include "ai_analyzer/server_config.h"
#include "ai_analyzer/test_server.h"
#include "support/temp_tree.h"

namespace {

using namespace std::chrono_literals;
using Headers = std::vector<std::pair<std::string, std::string>>;

// A fixed token lets the tests search error texts for it and compare the Authorization header byte
// for byte.
constexpr const char* TOKEN = "0123456789abcdef0123456789ABCDEF";

// Plain http reaches the test server only through allow_loopback_http; without it the same
// connection is refused as an invalid address, as NotConfiguredSendsNothing shows.
ServiceConnection loopback(const TestServer& server, std::chrono::milliseconds timeout = 5s) {
  ServiceConnection c;
  c.settings = {server.base_url(), TOKEN};
  c.options.allow_loopback_http = true;
  c.options.timeout = timeout;
  return c;
}

// The values test the body's JSON writing: backslashes in the path, a quote in a child's name, a
// size beyond 32 bits, and a language written as "zh".
AnalyzeRequest folder_request() {
  AnalyzeRequest r;
  r.lang = Language::SimplifiedChinese;
  r.path = "C:\\Users\\ann\\Downloads";
  r.total_size = 1234567890123;
  r.file_count = 42;
  r.dir_count = 7;
  r.top_children = {{"Videos", 900, true}, {"a\"b.txt", 12, false}};
  r.machine_id = "00112233aabbccdd";
  r.is_system_drive = true;
  return r;
}

// Snapshot B is older than A and the change is negative, so the body must carry these signs
// exactly as given. Each case replaces delta_pct.
AnalyzeDiffRequest diff_request() {
  AnalyzeDiffRequest r;
  r.lang = Language::English;
  r.full_path = "D:\\Work";
  r.snap_a_ts = 1700000000;
  r.snap_b_ts = 1690000000;
  r.old_size = 200;
  r.new_size = 100;
  r.delta = -100;
  r.delta_pct = -50.0;
  r.top_children = {{"Build", -90}};
  r.machine_id = "00112233aabbccdd";
  return r;
}

// The worker runs on this thread and sends before it returns, so try_recv must already find the
// result. A missing result is recorded as a failure and replaced by an error, so the test's later
// comparisons still run.
AnalysisResult run_analyze(const ServiceConnection& c, AnalyzeRequest request = folder_request()) {
  auto [tx, rx] = make_channel<AnalysisResult>();
  analyze_worker(std::move(request), tx, c);
  auto got = rx.try_recv();
  EXPECT_TRUE(got.has_value());
  return got.value ? std::move(*got.value) : AnalysisResult(std::unexpected("no result"));
}

// Same pattern for the config worker: a synchronous run, one result expected on the channel.
ConfigResult run_config(const ServiceConnection& c) {
  auto [tx, rx] = make_channel<ConfigResult>();
  config_worker(tx, c);
  auto got = rx.try_recv();
  EXPECT_TRUE(got.has_value());
  return got.value ? std::move(*got.value) : ConfigResult(std::unexpected("no result"));
}

// Readable failures: the value or the error text, not the bytes of the std::expected.
std::string show(const AnalysisResult& r) {
  // Only the first 100 bytes of the text are shown, so a ten-mebibyte answer does not flood a
  // failure message.
  return r ? "answer {" + r->text.substr(0, 100) + "} {" + r->model + "}" : "error " + r.error();
}
std::string show(const ConfigResult& r) {
  return r ? "config {" + r->latest_version.value_or("-") + "} {" + r->download_url.value_or("-") +
                 "}"
           : "error " + r.error();
}

// No error text may reveal where the service is or what the token is.
void expect_discreet(const std::string& text, const TestServer& server) {
  // Token, port as decimal text, and loopback address are each searched for separately, since any
  // one would reveal the service.
  EXPECT_EQ(text.find(TOKEN), std::string::npos) << text;
  EXPECT_EQ(text.find(std::to_string(server.port())), std::string::npos) << text;
  EXPECT_EQ(text.find("127.0.0.1"), std::string::npos) << text;
}

TEST(AnalysisExchange, FolderRequestArrivesByteForByte) {
  TestServer server({200, R"({"text":"Safe to delete.","model":"m-1"})"});
  auto result = run_analyze(loopback(server));
  ASSERT_TRUE(result.has_value()) << result.error();
  EXPECT_EQ(*result, (ServerResponse{"Safe to delete.", "m-1"}));

  // The server keeps what it received, so the request is checked after the answer came back.
  auto req = server.request();
  ASSERT_TRUE(req);
  EXPECT_EQ(req->method, "POST");
  EXPECT_EQ(req->target, "/v1/analyze");
  // The member order, the escaping, and the "os" member (which no request field sets) are all
  // fixed here; any change to the writer breaks this comparison.
  std::string body =
      R"({"lang":"zh","os":"windows","path":"C:\\Users\\ann\\Downloads","total_size":1234567890123,)"
      R"("file_count":42,"dir_count":7,"top_children":[["Videos",900,true],["a\"b.txt",12,false]],)"
      R"("machine_id":"00112233aabbccdd","is_system_drive":true})";
  EXPECT_EQ(req->body, body);
  // The headers must match exactly, in this order and with no others. Content-Length is the body's
  // byte count.
  Headers expected = {{"Host", "127.0.0.1:" + std::to_string(server.port())},
                      {"Content-Type", "application/json"},
                      {"Authorization", std::string("Bearer ") + TOKEN},
                      {"Content-Length", std::to_string(body.size())}};
  EXPECT_EQ(req->headers, expected);
}

// A default request checks the defaults: lang "en", zero counts, an empty machine_id, a false
// flag, and an empty child list written as [].
TEST(AnalysisExchange, FolderRequestWithNoChildrenWritesEmptyList) {
  TestServer server({200, R"({"text":"t","model":"m"})"});
  AnalyzeRequest r;
  r.path = "/";
  run_analyze(loopback(server), r);
  auto req = server.request();
  ASSERT_TRUE(req);
  EXPECT_EQ(req->body,
            R"({"lang":"en","os":"windows","path":"/","total_size":0,"file_count":0,"dir_count":0,)"
            R"("top_children":[],"machine_id":"","is_system_drive":false})");
}

TEST(AnalysisExchange, DiffRequestArrivesByteForByte) {
  struct Case {
    std::string_view name;
    double pct;
    std::vector<TopChange> files;
    std::string tail;
  };
  // A NaN percentage is written as null, since JSON has no NaN, and -50.0 keeps its ".0".
  // top_file_changes is left out when empty and follows top_children otherwise.
  const Case cases[] = {
      {"nan, no files",
       std::numeric_limits<double>::quiet_NaN(),
       {},
       R"("delta_pct":null,"top_children":[["Build",-90]],"machine_id":"00112233aabbccdd"})"},
      {"finite, files",
       -50.0,
       {{"x.log", -10}, {"y", 3}},
       R"("delta_pct":-50.0,"top_children":[["Build",-90]],"top_file_changes":[["x.log",-10],["y",3]],"machine_id":"00112233aabbccdd"})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh server for each case, so request() returns that case's request.
    TestServer server({200, R"(["diff text","m-2"])"});
    auto [tx, rx] = make_channel<AnalysisResult>();
    AnalyzeDiffRequest r = diff_request();
    r.delta_pct = c.pct;
    r.top_file_changes = c.files;
    analyze_diff_worker(r, tx, loopback(server));
    auto got = rx.try_recv();
    ASSERT_TRUE(got.has_value());
    // Two levels: got.value holds the channel's AnalysisResult, which must itself hold an answer.
    ASSERT_TRUE(got.value->has_value()) << got.value->error();
    EXPECT_EQ(**got.value, (ServerResponse{"diff text", "m-2"}));
    auto req = server.request();
    ASSERT_TRUE(req);
    EXPECT_EQ(req->method, "POST");
    EXPECT_EQ(req->target, "/v1/analyze-diff");
    // Everything before delta_pct is the same in both cases; only the tail differs.
    EXPECT_EQ(
        req->body,
        R"({"lang":"en","full_path":"D:\\Work","snap_a_ts":1700000000,"snap_b_ts":1690000000,)"
        R"("old_size":200,"new_size":100,"delta":-100,)" +
            c.tail);
  }
}

TEST(AnalysisExchange, AnswersAndErrorTexts) {
  // 100 three-byte characters make a 300-byte body, which an error quote cuts to 198 bytes.
  std::string cjk300;
  for (int i = 0; i < 100; ++i) cjk300 += "中";
  struct Case {
    std::string_view name;
    CannedReply reply;
    AnalysisResult expected;
  };
  // A 401 gives the authentication text whatever the body, and other statuses name their number. A
  // parse failure names its fault and quotes the body's excerpt after " — ". Invalid UTF-8 is
  // caught while reading, before any parsing. A 302 is not followed; its empty body is parsed as
  // the answer.
  const Case cases[] = {
      {"extra members skipped",
       {200, R"( {"id":7,"text":"T","meta":{"a":[1,{"b":null}]},"model":"M","x":"y"} )"},
       ServerResponse{"T", "M"}},
      {"array form", {200, "[\"T\",\"M\"]\n"}, ServerResponse{"T", "M"}},
      {"blank text is an answer",
       {200, R"({"text":"  \n","model":"M"})"},
       ServerResponse{"  \n", "M"}},
      {"401 whatever the body",
       {401, R"({"text":"x","model":"y"})"},
       std::unexpected("AI 服务不可用（认证失败）")},
      {"404", {404, "nope"}, std::unexpected("AI 分析失败，请稍后重试: HTTP status 404")},
      {"429", {429, ""}, std::unexpected("AI 分析失败，请稍后重试: HTTP status 429")},
      {"500", {500, "{}"}, std::unexpected("AI 分析失败，请稍后重试: HTTP status 500")},
      {"missing model quotes the whole body",
       {200, R"({"text":"T"})"},
       std::unexpected(
           R"(解析响应失败: missing member "model" at line 1 column 13 — 原始: {"text":"T"})")},
      {"long body quoted up to a character boundary",
       {200, cjk300},
       std::unexpected("解析响应失败: expected value at line 1 column 1 — 原始: " +
                       cjk300.substr(0, 198))},
      {"invalid UTF-8",
       {200, "{\"text\":\"\xff\",\"model\":\"m\"}"},
       std::unexpected("读取响应失败: response body is not valid UTF-8")},
      {"redirect is not followed",
       {302, "", {{"Location", "http://127.0.0.2:1/steal"}}},
       std::unexpected(
           "解析响应失败: unexpected end while expecting a value at line 1 column 1 — 原始: ")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestServer server(c.reply);
    AnalysisResult result = run_analyze(loopback(server));
    EXPECT_EQ(show(result), show(c.expected));
    // Every error text is checked for the token, the port and the host.
    if (!result) expect_discreet(result.error(), server);
    // Every case, failures included, must have reached the server.
    EXPECT_TRUE(server.request());
  }
}

// A valid answer of exactly `size` bytes.
std::string answer_of_size(std::size_t size) {
  // The head is 21 bytes and the tail 2, so the text takes size − 23 bytes; `size` must be at
  // least 23.
  std::string head = R"({"model":"m","text":")";
  std::string tail = "\"}";
  return head + std::string(size - head.size() - tail.size(), 'a') + tail;
}

TEST(AnalysisExchange, BodyLimitIsTenMebibytes) {
  // Announced by Content-Length, and found only while streaming a body that ends with the
  // connection.
  for (bool close_delimited : {false, true}) {
    SCOPED_TRACE(close_delimited ? "close-delimited" : "with Content-Length");
    {
      // An answer of exactly MAX_REPLY_BYTES must still be read whole and parsed.
      CannedReply exact(200, answer_of_size(MAX_REPLY_BYTES));
      exact.close_delimited = close_delimited;
      TestServer server(exact);
      auto result = run_analyze(loopback(server));
      ASSERT_TRUE(result.has_value()) << result.error().substr(0, 200);
      // The 23 bytes are the JSON around the text in answer_of_size.
      EXPECT_EQ(result->text.size(), MAX_REPLY_BYTES - 23);
    }
    {
      // One byte over is refused, with the limit of 10485760 bytes in the message, both when
      // Content-Length announces the size and when it only shows during streaming.
      CannedReply over(200, answer_of_size(MAX_REPLY_BYTES + 1));
      over.close_delimited = close_delimited;
      TestServer server(over);
      auto result = run_analyze(loopback(server));
      EXPECT_EQ(show(result), show(AnalysisResult(std::unexpected(
                                  "读取响应失败: response body exceeds 10485760 bytes"))));
    }
  }
}

TEST(AnalysisExchange, SlowAnswerTimesOut) {
  CannedReply silent;
  // The server accepts the connection but never replies, so only the client's time-out can end the
  // exchange.
  silent.never_answer = true;
  TestServer server(silent);
  auto start = std::chrono::steady_clock::now();
  // With a 150 ms time-out, the 2 s bound shows that the exchange ends on the client's time-out
  // and not on the server.
  auto result = run_analyze(loopback(server, 150ms));
  EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);
  EXPECT_EQ(show(result),
            show(AnalysisResult(std::unexpected("AI 分析失败，请稍后重试: Timeout was reached"))));
}

TEST(AnalysisExchange, ClosedPortFailsTheExchange) {
  ServiceConnection c;
  // There is no TestServer here, so the options loopback() would set are set by hand.
  c.settings = {"http://127.0.0.1:" + std::to_string(closed_port()), TOKEN};
  c.options.allow_loopback_http = true;
  c.options.timeout = 5s;
  EXPECT_EQ(
      show(run_analyze(c)),
      show(AnalysisResult(std::unexpected("AI 分析失败，请稍后重试: Couldn't connect to server"))));
}

// The receiver is destroyed before the worker sends. The request must still go out, and the failed
// send must not throw.
TEST(AnalysisExchange, ReceiverDroppedBeforeTheAnswerIsQuiet) {
  TestServer server({200, R"({"text":"t","model":"m"})"});
  auto [tx, rx] = make_channel<AnalysisResult>();
  { auto gone = std::move(rx); }
  analyze_worker(folder_request(), tx, loopback(server));  // returns without throwing
  EXPECT_TRUE(server.request());
}

TEST(AnalysisExchange, SpawnedRequestAnswersOverItsChannel) {
  TestServer server({200, R"({"text":"t","model":"m"})"});
  auto rx = spawn_analysis_request(folder_request(), loopback(server));
  // recv_timeout bounds the wait at 10 s, so a lost answer fails the test instead of hanging it.
  auto got = rx.recv_timeout(10s);
  ASSERT_TRUE(got.has_value());
  EXPECT_EQ(show(*got.value), show(AnalysisResult(ServerResponse{"t", "m"})));
  TestServer diff_server({200, R"({"text":"d","model":"m"})"});
  auto diff_rx = spawn_analysis_diff_request(diff_request(), loopback(diff_server));
  auto diff = diff_rx.recv_timeout(10s);
  ASSERT_TRUE(diff.has_value());
  EXPECT_EQ(show(*diff.value), show(AnalysisResult(ServerResponse{"d", "m"})));
}

TEST(AnalysisExchange, NotConfiguredSendsNothing) {
  TestServer server({200, R"({"text":"t","model":"m"})"});
  struct Case {
    std::string_view name;
    ServiceConnection connection;
    std::string expected;
  };
  ServiceConnection no_http = loopback(server);
  no_http.options.allow_loopback_http = false;
  ServiceConnection bad_token = loopback(server);
  // A token with CR LF, which would start a new header line, must be refused before any connection
  // is made.
  bad_token.settings.token = "0123456789abcdef\r\nX-Evil: 1abcde";
  // A default ServiceConnection has no address and no token set.
  ServiceConnection empty;
  const Case cases[] = {
      {"http without the test option", no_http,
       "AI 分析失败，请稍后重试: service not configured (invalid address)"},
      {"token with a line break", bad_token,
       "AI 分析失败，请稍后重试: service not configured (invalid token)"},
      {"nothing set", empty, "AI 分析失败，请稍后重试: service not configured"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(show(run_analyze(c.connection)), show(AnalysisResult(std::unexpected(c.expected))));
    auto cfg = run_config(c.connection);
    ASSERT_FALSE(cfg.has_value());
    // The config worker uses its own prefix. The expected text after its first ": ", past the
    // analysis prefix, must follow "Network error: ".
    EXPECT_EQ(cfg.error(), "Network error: " + c.expected.substr(c.expected.find(": ") + 2));
  }
  // None of the six exchanges, analysis or config, opened a connection to the server.
  EXPECT_FALSE(server.accepted());
}

TEST(ConfigFetch, GetWithOnlyTheAuthorizationHeader) {
  TestServer server(
      {200, R"({"latest_version":"1.0.9","download_url":"https://example.org/z.exe","x":[1]})"});
  auto result = run_config(loopback(server));
  ASSERT_TRUE(result.has_value()) << result.error();
  // The extra "x" member is skipped, as in the analysis answers.
  EXPECT_EQ(*result, (ServerConfig{"1.0.9", "https://example.org/z.exe"}));
  auto req = server.request();
  ASSERT_TRUE(req);
  EXPECT_EQ(req->method, "GET");
  EXPECT_EQ(req->target, "/v1/config");
  EXPECT_EQ(req->body, "");
  Headers expected = {{"Host", "127.0.0.1:" + std::to_string(server.port())},
                      {"Authorization", std::string("Bearer ") + TOKEN}};
  // Only Host and Authorization are sent: a GET with no body gets no Content-Type or
  // Content-Length.
  EXPECT_EQ(req->headers, expected);
}

TEST(ConfigFetch, FailuresCarryTheirTexts) {
  struct Case {
    std::string_view name;
    CannedReply reply;
    std::string expected;
  };
  // Status failures get "Network error: " and parse failures "Parse error: ". A read failure
  // carries no prefix; "\xc3(" is a lead byte followed by an ASCII byte, which is invalid UTF-8.
  const Case cases[] = {
      {"status 500", {500, "{}"}, "Network error: HTTP status 500"},
      {"not JSON", {200, "<html>"}, "Parse error: expected value at line 1 column 1"},
      {"wrong type",
       {200, R"({"latest_version":2})"},
       "Parse error: invalid type: expected a string at line 1 column 19"},
      {"read failure has no prefix", {200, "\xc3("}, "response body is not valid UTF-8"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestServer server(c.reply);
    EXPECT_EQ(show(run_config(loopback(server))), show(ConfigResult(std::unexpected(c.expected))));
  }
}

TEST(ConfigFetch, SlowAnswerTimesOut) {
  CannedReply silent;
  silent.never_answer = true;
  TestServer server(silent);
  // The config fetch honours the same 150 ms time-out, and the transport's text follows its
  // network prefix.
  EXPECT_EQ(show(run_config(loopback(server, 150ms))),
            show(ConfigResult(std::unexpected("Network error: Timeout was reached"))));
}

class TlsExchange : public ::testing::Test {
 protected:
  // allow_loopback_http is left off, since these exchanges go over TLS.
  ServiceConnection over_tls(const TestServer& server) {
    ServiceConnection c;
    c.settings = {server.base_url(), TOKEN};
    c.options.timeout = 5s;
    return c;
  }
  // The same identity serves the server's certificate and the CA file; the tree keeps that file
  // for the test's lifetime.
  TlsIdentity identity;
  TempTree tree;
};

TEST_F(TlsExchange, TrustedThroughTheCaOptionSucceeds) {
  auto ca = tree.root() / "ca.pem";
  // The server's certificate itself is written as the CA file, and trusting it through ca_file is
  // enough for verification to pass.
  std::ofstream(ca) << identity.certificate_pem();
  TestServer server({200, R"({"text":"over tls","model":"m"})"}, &identity);
  ServiceConnection c = over_tls(server);
  c.options.ca_file = ca;
  auto result = run_analyze(c);
  ASSERT_TRUE(result.has_value()) << result.error();
  EXPECT_EQ(result->text, "over tls");
  ASSERT_TRUE(server.request());
  EXPECT_EQ(server.request()->target, "/v1/analyze");
}

TEST_F(TlsExchange, DefaultTrustRefusesTheCertificate) {
  TestServer server({200, R"({"text":"t","model":"m"})"}, &identity);
  // Without ca_file the default trust does not know the test certificate, and the handshake fails
  // with the transport's certificate error.
  auto result = run_analyze(over_tls(server));
  EXPECT_EQ(show(result),
            show(AnalysisResult(std::unexpected(
                "AI 分析失败，请稍后重试: SSL peer certificate or SSH remote key was not OK"))));
  EXPECT_FALSE(server.request());  // nothing, the token included, went out
}

}  // namespace
