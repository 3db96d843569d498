// The WinHTTP exchange against a real server on 127.0.0.1. The server is a host program that
// the test run starts before these tests and stops after them (https_test_server.cpp): its
// folder, given in ZORVILANE_TEST_HTTPS_DIR, holds its ports and certificates.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "ai_analyzer/http_client.h"
#include "utils/path_text.h"

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

constexpr const char* TOKEN = "0123456789abcdef0123456789ABCDEF";

struct Server {
  fs::path dir;
  int tls_port = 0;
  int plain_port = 0;
  int closed_port = 0;
};

const Server& server() {
  static const Server s = [] {
    Server found;
    const char* dir = std::getenv("ZORVILANE_TEST_HTTPS_DIR");
    if (dir == nullptr) return found;
    found.dir = path_from_utf8(dir);
    std::ifstream(found.dir / "ports") >> found.tls_port >> found.plain_port >> found.closed_port;
    return found;
  }();
  return s;
}

class WinHttpExchange : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(server().tls_port, 0) << "no test server: ZORVILANE_TEST_HTTPS_DIR unset or empty";
  }

  // Over TLS, trusting only the certificate in `pem` of the server's folder (none: the
  // system's authorities).
  static ServiceConnection over_tls(const char* pem = "server.pem",
                                    std::chrono::milliseconds timeout = 10s) {
    ServiceConnection c;
    c.settings = {"https://127.0.0.1:" + std::to_string(server().tls_port), TOKEN};
    if (pem != nullptr) c.options.ca_file = server().dir / pem;
    c.options.timeout = timeout;
    return c;
  }
  static ServiceConnection over_http(int port) {
    ServiceConnection c;
    c.settings = {"http://127.0.0.1:" + std::to_string(port), TOKEN};
    c.options.allow_loopback_http = true;
    c.options.timeout = 10s;
    return c;
  }
  static std::string show(const std::expected<std::string, HttpFailure>& r) {
    if (r) return "body {" + r->substr(0, 300) + "} of " + std::to_string(r->size());
    return "failure " + std::to_string(static_cast<int>(r.error().kind)) + " " +
           std::to_string(r.error().status) + " {" + r.error().description + "}";
  }
  static std::string failed(HttpFailureKind kind, std::string text, long status = 0) {
    return show(std::unexpected(HttpFailure{kind, status, std::move(text)}));
  }
};

// The echoed request split into what the caller sets (request line, its own headers in order,
// body) and the headers WinHTTP adds for the connection itself (Host, Content-Length and, under
// Wine, "Connection: Keep-Alive"), which are only checked for their values.
struct Echo {
  std::string caller;
  std::map<std::string, std::string> transport;
};

Echo split_echo(const std::string& echo) {
  Echo out;
  std::size_t end = echo.find("\n\n");
  std::istringstream head(echo.substr(0, end));
  std::string line;
  std::getline(head, out.caller);
  out.caller += "\n";
  while (std::getline(head, line)) {
    std::string name = line.substr(0, line.find(':'));
    if (name == "Host" || name == "Content-Length" || name == "Connection") {
      out.transport[name] = line.substr(name.size() + 2);
    } else {
      out.caller += line + "\n";
    }
  }
  out.caller += "\n" + (end == std::string::npos ? "" : echo.substr(end + 2));
  return out;
}

TEST_F(WinHttpExchange, RequestArrivesWithExactlyItsHeadersAndBody) {
  std::string auth = std::string("Authorization: Bearer ") + TOKEN + "\n";
  std::string body = R"({"path":"C:\\Users\\ann","lang":"zh","x":"中"})";
  std::string length = std::to_string(body.size());
  using Transport = std::map<std::string, std::string>;
  struct Case {
    const char* name;
    ServiceConnection connection;
    std::optional<std::string> body;
    std::string caller;
    Transport transport;
  };
  const Case cases[] = {
      {"POST over TLS", over_tls(), body,
       "POST /echo\nContent-Type: application/json\n" + auth + "\n" + body,
       {{"Host", "127.0.0.1:" + std::to_string(server().tls_port)}, {"Content-Length", length}}},
      {"GET over TLS", over_tls(), std::nullopt, "GET /echo\n" + auth + "\n",
       {{"Host", "127.0.0.1:" + std::to_string(server().tls_port)}}},
      {"POST over loopback HTTP", over_http(server().plain_port), body,
       "POST /echo\nContent-Type: application/json\n" + auth + "\n" + body,
       {{"Host", "127.0.0.1:" + std::to_string(server().plain_port)}, {"Content-Length", length}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto reply = service_exchange(c.connection, {"/echo", c.body, 45s});
    ASSERT_TRUE(reply) << show(reply);
    Echo echo = split_echo(*reply);
    EXPECT_EQ(echo.caller, c.caller);
    echo.transport.erase("Connection");  // keeping the connection open is WinHTTP's own
    EXPECT_EQ(echo.transport, c.transport);
  }
}

TEST_F(WinHttpExchange, StatusesRedirectsAndTheBodyLimit) {
  std::string limit = std::to_string(MAX_REPLY_BYTES);
  std::string over = std::to_string(MAX_REPLY_BYTES + 1);
  std::string too_large = "response body exceeds " + limit + " bytes";
  struct Case {
    std::string path;
    std::string expected;
  };
  const Case cases[] = {
      {"/status/401", failed(HttpFailureKind::Status, "HTTP status 401", 401)},
      {"/status/500", failed(HttpFailureKind::Status, "HTTP status 500", 500)},
      {"/status/204", show("")},
      // Not followed: the 302 itself is the answer, with its empty body.
      {"/redirect", show("")},
      {"/size/" + limit, show(std::string(MAX_REPLY_BYTES, 'a'))},
      {"/size-close/" + limit, show(std::string(MAX_REPLY_BYTES, 'a'))},
      {"/size/" + over, failed(HttpFailureKind::Read, too_large)},
      {"/size-close/" + over, failed(HttpFailureKind::Read, too_large)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(show(service_exchange(over_tls(), {c.path, std::nullopt, 45s})), c.expected);
  }
}

TEST_F(WinHttpExchange, ServerWithoutTheTrustedCertificateIsRefusedBeforeTheRequest) {
  struct Case {
    const char* name;
    const char* pem;
    std::string path;
    std::string description;  // its start
  };
  // The paths are fresh for each run, so the server's record of them says whether anything of
  // the request (the token included) reached it.
  std::string run = std::to_string(std::chrono::system_clock::now().time_since_epoch().count());
  const Case cases[] = {
      {"another certificate trusted", "other.pem", "/echo-other-" + run,
       "SSL peer certificate or SSH remote key was not OK"},
      // Windows reports the refused chain as such; Wine only as a failed handshake.
      {"only the system's authorities", nullptr, "/echo-system-" + run, "SSL "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto reply = service_exchange(over_tls(c.pem), {c.path, std::string("{}"), 45s});
    ASSERT_FALSE(reply);
    EXPECT_EQ(reply.error().kind, HttpFailureKind::Exchange);
    EXPECT_TRUE(reply.error().description.starts_with(c.description)) << show(reply);
    EXPECT_EQ(show(service_exchange(over_tls(), {"/seen" + c.path, std::nullopt, 45s})),
              show("no"));
  }
  // What shows the certificate carries neither the token nor a body.
  EXPECT_EQ(show(service_exchange(over_tls(), {"/seen/", std::nullopt, 45s})), show("yes"));
  // The record works: a request that did go through is in it.
  ASSERT_TRUE(service_exchange(over_tls(), {"/echo-sent-" + run, std::nullopt, 45s}));
  EXPECT_EQ(show(service_exchange(over_tls(), {"/seen/echo-sent-" + run, std::nullopt, 45s})),
            show("token"));
}

TEST_F(WinHttpExchange, UnreadableTrustFileFailsTheExchange) {
  ServiceConnection c = over_tls("missing.pem");
  EXPECT_EQ(show(service_exchange(c, {"/echo", std::nullopt, 45s})),
            failed(HttpFailureKind::Exchange,
                   "Problem with the SSL CA cert (path? access rights?)"));
}

TEST_F(WinHttpExchange, OneDeadlineForTheWholeExchangeAndARefusedConnection) {
  // Long enough for a handshake under Wine on a loaded machine, so the /stall case times out
  // reading the body, not before its status arrives.
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(show(service_exchange(over_tls("server.pem", 2s), {"/silent", std::nullopt, 45s})),
            failed(HttpFailureKind::Exchange, "Timeout was reached"));
  // Once the status is in, running out of time is a failure to read the body.
  EXPECT_EQ(show(service_exchange(over_tls("server.pem", 2s), {"/stall", std::nullopt, 45s})),
            failed(HttpFailureKind::Read, "Timeout was reached"));
  EXPECT_LT(std::chrono::steady_clock::now() - start, 15s);
  EXPECT_EQ(show(service_exchange(over_http(server().closed_port), {"/echo", std::nullopt, 45s})),
            failed(HttpFailureKind::Exchange, "Couldn't connect to server"));
}

}  // namespace
