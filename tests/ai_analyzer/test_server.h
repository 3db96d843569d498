// A one-connection HTTP(S) server on 127.0.0.1 for the analysis client's tests: it records
// the request it gets and answers a canned reply, then stops by itself.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

struct RecordedRequest {
  std::string method;
  std::string target;
  std::vector<std::pair<std::string, std::string>> headers;  // in the order they came
  std::string body;
};

struct CannedReply {
  CannedReply() = default;
  CannedReply(int reply_status, std::string reply_body,
              std::vector<std::pair<std::string, std::string>> extra_headers = {})
      : status(reply_status), body(std::move(reply_body)), headers(std::move(extra_headers)) {}

  int status = 200;
  std::string body;
  std::vector<std::pair<std::string, std::string>> headers;  // besides Content-Length
  bool never_answer = false;
  bool close_delimited = false;  // no Content-Length: the body ends when the connection does  //
                                 // keep the connection silent until the client gives up
};

// A self-signed certificate for 127.0.0.1 with its key, made fresh for each test run; only
// the certificate is ever written to a file.
class TlsIdentity {
 public:
  TlsIdentity();
  ~TlsIdentity();
  TlsIdentity(const TlsIdentity&) = delete;
  TlsIdentity& operator=(const TlsIdentity&) = delete;

  const std::string& certificate_pem() const { return m_cert_pem; }
  void* ssl_ctx() const { return m_ctx; }

 private:
  void* m_ctx = nullptr;  // SSL_CTX*
  std::string m_cert_pem;
};

// The server side of one accepted connection, plain or TLS.
struct ServerConnection {
  ServerConnection() = default;
  ~ServerConnection();
  ServerConnection(const ServerConnection&) = delete;
  ServerConnection& operator=(const ServerConnection&) = delete;

  // Accepts one connection (TLS when `tls` is given); every later read or write gives up after
  // a second. False when nothing was accepted or the handshake failed.
  bool accept_from(int listen_fd, const TlsIdentity* tls);
  // The same for a connection already accepted; it is closed with this object.
  bool open(int accepted_fd, const TlsIdentity* tls);
  long read(char* buf, std::size_t n);
  bool write_all(std::string_view data);
  // The canned status line, headers and body, then "Connection: close".
  bool reply(const CannedReply& reply);

  int fd = -1;
  void* ssl = nullptr;  // SSL*
};

// The request on `conn`, read whole (its body by Content-Length); nothing when it broke off.
std::optional<RecordedRequest> read_request(ServerConnection& conn);

// A listening socket on 127.0.0.1 with a port of the system's choice.
int listen_on_loopback(uint16_t& port);

class TestServer {
 public:
  // Serves at most one connection, with TLS when `tls` is given (it must outlive the server).
  explicit TestServer(CannedReply reply, const TlsIdentity* tls = nullptr);
  ~TestServer();
  TestServer(const TestServer&) = delete;
  TestServer& operator=(const TestServer&) = delete;

  uint16_t port() const { return m_port; }
  // "http://127.0.0.1:<port>" or "https://127.0.0.1:<port>".
  std::string base_url() const;
  // The request served so far, if one was read whole.
  std::optional<RecordedRequest> request() const;
  // True once the server accepted a connection.
  bool accepted() const { return m_accepted.load(); }

 private:
  void run();

  CannedReply m_reply;
  const TlsIdentity* m_tls;
  int m_listen_fd = -1;
  uint16_t m_port = 0;
  std::atomic<bool> m_stop{false};
  std::atomic<bool> m_accepted{false};
  mutable std::mutex m_mutex;
  std::optional<RecordedRequest> m_request;
  std::thread m_thread;
};

// A port on 127.0.0.1 that nothing listens on.
uint16_t closed_port();
