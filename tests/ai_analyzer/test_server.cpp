// A one-connection HTTP(S) test server on 127.0.0.1.
#include "ai_analyzer/test_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <stdexcept>
#include <string_view>

namespace {

// Every wait of the server ends by this time, so a test can never hang on it.
constexpr auto SERVE_DEADLINE = std::chrono::seconds(5);
// The server polls in 20 ms slices, so a raised stop flag or a passed deadline is seen within one
// slice.
constexpr int POLL_SLICE_MS = 20;
// This caps how much is buffered while looking for the end of the request head.
constexpr std::size_t MAX_HEAD_BYTES = 64 * 1024;

}  // namespace

// The address is zeroed, so its port is 0 and the system picks one; getsockname reads the chosen
// port back into `port`. On any failure the socket is closed before the throw.
int listen_on_loopback(uint16_t& port) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) throw std::runtime_error("socket");
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), len) != 0 || ::listen(fd, 4) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
    ::close(fd);
    throw std::runtime_error("bind");
  }
  port = ntohs(addr.sin_port);
  return fd;
}

// The TLS session is shut down and freed before the socket under it is closed.
ServerConnection::~ServerConnection() {
  if (ssl != nullptr) {
    SSL_shutdown(static_cast<SSL*>(ssl));
    SSL_free(static_cast<SSL*>(ssl));
  }
  if (fd >= 0) ::close(fd);
}

// A failed accept4 gives -1, which open() stores and then answers with false.
bool ServerConnection::accept_from(int listen_fd, const TlsIdentity* tls) {
  return open(::accept4(listen_fd, nullptr, nullptr, SOCK_CLOEXEC), tls);
}

// `fd` is set even when it is negative, so a caller can tell from `fd` whether a TCP connection
// was accepted when the TLS handshake then fails.
bool ServerConnection::open(int accepted_fd, const TlsIdentity* tls) {
  fd = accepted_fd;
  if (fd < 0) return false;
  timeval tv{1, 0};  // no single read or write of the exchange may block for long
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv);
  if (tls == nullptr) return true;
  SSL* s = SSL_new(static_cast<SSL_CTX*>(tls->ssl_ctx()));
  SSL_set_fd(s, fd);
  // On a failed handshake, OpenSSL's error queue for this thread is cleared, and `ssl` stays null,
  // so the destructor only closes the socket.
  if (SSL_accept(s) != 1) {
    ERR_clear_error();
    SSL_free(s);
    return false;
  }
  ssl = s;
  return true;
}

// This returns the byte count, 0 when the peer closed, or a negative value on error or on the
// one-second timeout.
long ServerConnection::read(char* buf, std::size_t n) {
  if (ssl != nullptr) return SSL_read(static_cast<SSL*>(ssl), buf, static_cast<int>(n));
  return ::recv(fd, buf, n, 0);
}

// The loop resends the rest after partial writes. MSG_NOSIGNAL keeps a closed peer from raising
// SIGPIPE on plain sockets, and any result of 0 or less ends the loop with false.
bool ServerConnection::write_all(std::string_view data) {
  while (!data.empty()) {
    long n = ssl != nullptr
                 ? SSL_write(static_cast<SSL*>(ssl), data.data(), static_cast<int>(data.size()))
                 : ::send(fd, data.data(), data.size(), MSG_NOSIGNAL);
    if (n <= 0) return false;
    data.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

// For example, status 200 with body "ok" writes "HTTP/1.1 200 Canned", "Content-Length: 2", the
// extra headers, "Connection: close", a blank line, then "ok". With close_delimited set, the
// length line is left out.
bool ServerConnection::reply(const CannedReply& reply) {
  std::string head = "HTTP/1.1 " + std::to_string(reply.status) + " Canned\r\n";
  if (!reply.close_delimited) {
    head += "Content-Length: " + std::to_string(reply.body.size()) + "\r\n";
  }
  for (const auto& [name, value] : reply.headers) head += name + ": " + value + "\r\n";
  head += "Connection: close\r\n\r\n";
  return write_all(head) && write_all(reply.body);
}

std::optional<RecordedRequest> read_request(ServerConnection& conn) {
  std::string data;
  char buf[16384];
  std::size_t head_end = std::string::npos;
  // Reading continues until a CR LF CR LF appears; a read of 0 or less, or a buffer already past
  // MAX_HEAD_BYTES, gives nothing.
  while ((head_end = data.find("\r\n\r\n")) == std::string::npos) {
    long n = conn.read(buf, sizeof buf);
    if (n <= 0 || data.size() > MAX_HEAD_BYTES) return std::nullopt;
    data.append(buf, static_cast<std::size_t>(n));
  }
  RecordedRequest req;
  std::string_view head(data.data(), head_end);
  std::size_t eol = head.find("\r\n");
  std::string_view line = head.substr(0, eol);
  // For "POST /v1/x HTTP/1.1", sp1 is 4 and sp2 is 10, so the method is "POST" and the target is
  // "/v1/x".
  std::size_t sp1 = line.find(' ');
  std::size_t sp2 = line.find(' ', sp1 + 1);
  req.method = line.substr(0, sp1);
  req.target = line.substr(sp1 + 1, sp2 - sp1 - 1);
  std::size_t content_length = 0;
  // Each pass skips the CR LF that ended the previous line. The last header line has no CR LF
  // inside `head`, so `eol` is npos, substr takes the rest, and the loop stops after it.
  while (eol != std::string_view::npos) {
    head.remove_prefix(eol + 2);
    eol = head.find("\r\n");
    std::string_view h = head.substr(0, eol);
    std::size_t colon = h.find(':');
    std::string name(h.substr(0, colon));
    std::string_view value = h.substr(colon + 1);
    while (value.starts_with(' ')) value.remove_prefix(1);
    // Only this exact spelling of the name sets the body length.
    if (name == "Content-Length") content_length = std::stoul(std::string(value));
    req.headers.emplace_back(std::move(name), std::string(value));
  }
  // Bytes that came in the same reads as the head are the start of the body.
  req.body = data.substr(head_end + 4);
  while (req.body.size() < content_length) {
    long n = conn.read(buf, sizeof buf);
    if (n <= 0) return std::nullopt;
    req.body.append(buf, static_cast<std::size_t>(n));
  }
  return req;
}

// This builds a self-signed P-256 certificate whose issuer is its own subject, with serial 1 and
// X.509 version value 2 (v3). It is valid from an hour before now to an hour after.
TlsIdentity::TlsIdentity() {
  EVP_PKEY* key = EVP_EC_gen("P-256");
  X509* cert = X509_new();
  X509_set_version(cert, 2);
  ASN1_INTEGER_set(X509_get_serialNumber(cert), 1);
  X509_gmtime_adj(X509_getm_notBefore(cert), -3600);
  X509_gmtime_adj(X509_getm_notAfter(cert), 3600);
  X509_set_pubkey(cert, key);
  X509_NAME* name = X509_get_subject_name(cert);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                             reinterpret_cast<const unsigned char*>("zorvilane test"), -1, -1, 0);
  X509_set_issuer_name(cert, name);
  X509V3_CTX v3;
  X509V3_set_ctx_nodb(&v3);
  X509V3_set_ctx(&v3, cert, cert, nullptr, nullptr, 0);
  for (auto [nid, value] : {std::pair{NID_basic_constraints, "critical,CA:TRUE"},
                            std::pair{NID_subject_key_identifier, "hash"},
                            // Wine's name check reads only the DNS names.
                            std::pair{NID_subject_alt_name, "IP:127.0.0.1,DNS:127.0.0.1"}}) {
    X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &v3, nid, value);
    X509_add_ext(cert, ext, -1);
    X509_EXTENSION_free(ext);
  }
  X509_sign(cert, key, EVP_sha256());

  // The PEM text points into the memory BIO, so it is copied into m_cert_pem before the BIO is
  // freed.
  BIO* bio = BIO_new(BIO_s_mem());
  PEM_write_bio_X509(bio, cert);
  char* pem = nullptr;
  long len = BIO_get_mem_data(bio, &pem);
  m_cert_pem.assign(pem, static_cast<std::size_t>(len));
  BIO_free(bio);

  // The context takes its own references to the certificate and key, so the local ones are
  // released at the end.
  SSL_CTX* ctx = SSL_CTX_new(TLS_server_method());
  SSL_CTX_use_certificate(ctx, cert);
  SSL_CTX_use_PrivateKey(ctx, key);
  m_ctx = ctx;
  X509_free(cert);
  EVP_PKEY_free(key);
}

TlsIdentity::~TlsIdentity() { SSL_CTX_free(static_cast<SSL_CTX*>(m_ctx)); }

TestServer::TestServer(CannedReply reply, const TlsIdentity* tls)
    : m_reply(std::move(reply)), m_tls(tls) {
  // A client that stops reading mid-reply must not end the test process.
  std::signal(SIGPIPE, SIG_IGN);
  // The socket listens before the thread starts, so base_url() and port() are valid as soon as the
  // constructor returns.
  m_listen_fd = listen_on_loopback(m_port);
  m_thread = std::thread([this] { run(); });
}

// The stop flag ends run()'s waits within one poll slice. Joining before close means run() never
// polls a closed descriptor.
TestServer::~TestServer() {
  m_stop = true;
  m_thread.join();
  ::close(m_listen_fd);
}

std::string TestServer::base_url() const {
  return (m_tls != nullptr ? "https://127.0.0.1:" : "http://127.0.0.1:") + std::to_string(m_port);
}

// run() writes m_request on its own thread, so reads take the same mutex.
std::optional<RecordedRequest> TestServer::request() const {
  std::lock_guard lock(m_mutex);
  return m_request;
}

// One pass per server: wait for a connection, accept it, read one request, record it, then reply
// or stay silent. Any failure just returns, and the connection closes with `conn`.
void TestServer::run() {
  auto deadline = std::chrono::steady_clock::now() + SERVE_DEADLINE;
  // Every wait shares the one deadline set above, so the whole exchange ends within
  // SERVE_DEADLINE.
  auto wait_readable = [&](int fd) {
    while (!m_stop && std::chrono::steady_clock::now() < deadline) {
      pollfd p{fd, POLLIN, 0};
      if (::poll(&p, 1, POLL_SLICE_MS) > 0) return true;
    }
    return false;
  };
  if (!wait_readable(m_listen_fd)) return;
  ServerConnection conn;
  bool ready = conn.accept_from(m_listen_fd, m_tls);
  // accepted() turns true once TCP accept succeeds, even if the TLS handshake then fails.
  if (conn.fd >= 0) m_accepted = true;
  if (!ready) return;
  auto req = read_request(conn);
  if (!req) return;
  {
    std::lock_guard lock(m_mutex);
    m_request = std::move(req);
  }
  // Reading until the client closes, or until stop or the deadline, keeps the reply from ever
  // being sent.
  if (m_reply.never_answer) {
    // Silent until the client closes its end (or the deadline passes).
    char buf[256];
    while (wait_readable(conn.fd) && conn.read(buf, sizeof buf) > 0) {
    }
    return;
  }
  // The result is ignored; the client's side shows whether the reply arrived.
  conn.reply(m_reply);
}

// The port is free right after the close, because its listening socket is gone.
uint16_t closed_port() {
  uint16_t port = 0;
  int fd = listen_on_loopback(port);
  ::close(fd);
  return port;
}
