// A host-side HTTP(S) server on 127.0.0.1 for the Windows build's exchange tests, which run
// under Wine and cannot host a TLS server of their own.
//
//   https_test_server start DIR   serves in the background once DIR holds what clients need:
//                                 "server.pem" (the certificate it presents), "other.pem" (one
//                                 it does not), "ports" ("<tls> <plain> <closed>"), "pid"
//   https_test_server stop DIR    stops the server started with DIR
//
// The answer depends on the request's target:
//   /echo...          200, the request as read: "<method> <target>\n", "<name>: <value>\n" per
//                     header in arrival order, "\n", the body
//   /status/<N>       status N with a short body
//   /redirect         302 to another address, empty body
//   /size/<N>         200 with N bytes ("/size-close/<N>": no Content-Length, ends with the
//                     connection)
//   /silent           no answer until the client gives up
//   /stall            200 announcing 100 bytes, then 10 of them and nothing more
//   /seen/<rest>      "token" when a request for /<rest> with an Authorization header arrived
//                     before, "yes" when one without it did, else "no"
// The server ends by itself after a while, should nobody stop it.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <map>
#include <string>
#include <thread>

#include "ai_analyzer/test_server.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr auto LIFETIME = 30min;
constexpr int SILENT_SECONDS = 30;

std::mutex g_seen_mutex;
std::map<std::string, std::string, std::less<>> g_seen;  // target -> what /seen answers

CannedReply answer_for(const RecordedRequest& req) {
  std::string_view target = req.target;
  auto number_after = [&](std::string_view prefix) {
    return std::stoul(std::string(target.substr(prefix.size())));
  };
  if (target.starts_with("/echo")) {
    std::string text = req.method + " " + req.target + "\n";
    for (const auto& [name, value] : req.headers) text += name + ": " + value + "\n";
    return {200, text + "\n" + req.body};
  }
  if (target.starts_with("/status/")) return {static_cast<int>(number_after("/status/")), "{}"};
  if (target == "/redirect") return {302, "", {{"Location", "https://127.0.0.2:1/elsewhere"}}};
  if (target.starts_with("/size/")) return {200, std::string(number_after("/size/"), 'a')};
  if (target.starts_with("/size-close/")) {
    CannedReply reply(200, std::string(number_after("/size-close/"), 'a'));
    reply.close_delimited = true;
    return reply;
  }
  if (target.starts_with("/seen/")) {
    std::lock_guard lock(g_seen_mutex);
    auto seen = g_seen.find(target.substr(5));
    return {200, seen == g_seen.end() ? "no" : seen->second};
  }
  return {404, "{}"};
}

void serve(int fd, const TlsIdentity* tls) {
  ServerConnection conn;
  if (!conn.open(fd, tls)) return;
  auto req = read_request(conn);
  if (!req) return;
  {
    std::lock_guard lock(g_seen_mutex);
    bool token = std::ranges::any_of(req->headers, [](const auto& h) { return h.first == "Authorization"; });
    std::string& seen = g_seen[req->target];
    if (seen != "token") seen = token ? "token" : "yes";
  }
  if (req->target == "/silent" || req->target == "/stall") {
    if (req->target == "/stall" &&
        !conn.write_all("HTTP/1.1 200 Stalled\r\nContent-Length: 100\r\n\r\n0123456789")) {
      return;
    }
    char buf[256];
    for (int i = 0; i < SILENT_SECONDS; ++i) {
      long n = conn.read(buf, sizeof buf);
      if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK)) return;
    }
    return;
  }
  try {
    conn.reply(answer_for(*req));
  } catch (const std::exception&) {
    conn.reply({400, "{}"});
  }
}

bool write_file(const fs::path& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  return static_cast<bool>(out.flush());
}

// Runs in the background child; `ready_fd` gets one byte once clients can connect.
int run_server(const fs::path& dir, int ready_fd) {
  ::signal(SIGPIPE, SIG_IGN);
  TlsIdentity served;
  TlsIdentity other;
  uint16_t tls_port = 0;
  uint16_t plain_port = 0;
  int tls_fd = listen_on_loopback(tls_port);
  int plain_fd = listen_on_loopback(plain_port);
  std::string ports = std::to_string(tls_port) + " " + std::to_string(plain_port) + " " +
                      std::to_string(closed_port()) + "\n";
  if (!write_file(dir / "server.pem", served.certificate_pem()) ||
      !write_file(dir / "other.pem", other.certificate_pem()) ||
      !write_file(dir / "ports", ports) ||
      !write_file(dir / "pid", std::to_string(::getpid()) + "\n")) {
    return 1;
  }
  char ok = 'r';
  if (::write(ready_fd, &ok, 1) != 1) return 1;
  ::close(ready_fd);

  auto end = std::chrono::steady_clock::now() + LIFETIME;
  pollfd fds[2] = {{tls_fd, POLLIN, 0}, {plain_fd, POLLIN, 0}};
  while (std::chrono::steady_clock::now() < end) {
    if (::poll(fds, 2, 1000) <= 0) continue;
    // Each connection on a thread of its own: the Windows tests run in parallel, and a
    // silent answer or a refused handshake must hold up no one else.
    if (fds[0].revents & POLLIN) {
      std::thread(serve, ::accept4(tls_fd, nullptr, nullptr, SOCK_CLOEXEC), &served).detach();
    }
    if (fds[1].revents & POLLIN) {
      std::thread(serve, ::accept4(plain_fd, nullptr, nullptr, SOCK_CLOEXEC), nullptr).detach();
    }
  }
  return 0;
}

int stop(const fs::path& dir);

int start(const fs::path& dir) {
  stop(dir);  // one left over from a run cut short
  std::error_code ec;
  fs::create_directories(dir, ec);
  for (const char* name : {"server.pem", "other.pem", "ports", "pid"}) fs::remove(dir / name, ec);
  int ready[2];
  if (::pipe(ready) != 0) return 1;
  pid_t pid = ::fork();
  if (pid < 0) return 1;
  if (pid == 0) {
    ::close(ready[0]);
    // Detached from the caller: its own session, and none of the caller's output pipes held
    // open, so the test runner does not wait for it.
    ::setsid();
    int null_fd = ::open("/dev/null", O_RDWR);
    for (int fd : {0, 1, 2}) ::dup2(null_fd, fd);
    ::_exit(run_server(dir, ready[1]));
  }
  ::close(ready[1]);
  char got = 0;
  bool ok = ::read(ready[0], &got, 1) == 1 && got == 'r';
  if (!ok) std::fprintf(stderr, "https_test_server: the server did not start\n");
  return ok ? 0 : 1;
}

int stop(const fs::path& dir) {
  std::ifstream in(dir / "pid");
  pid_t pid = 0;
  if (!(in >> pid) || pid <= 1) return 0;  // never started
  in.close();
  std::error_code ec;
  fs::remove(dir / "pid", ec);
  if (::kill(pid, SIGTERM) != 0) return 0;  // already gone
  for (int i = 0; i < 100 && ::kill(pid, 0) == 0; ++i) std::this_thread::sleep_for(50ms);
  if (::kill(pid, 0) == 0) ::kill(pid, SIGKILL);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "start") == 0) return start(argv[2]);
  if (argc == 3 && std::strcmp(argv[1], "stop") == 0) return stop(argv[2]);
  std::fprintf(stderr, "usage: https_test_server start|stop DIR\n");
  return 2;
}
