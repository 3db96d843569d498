// The HTTPS exchange with the analysis service on Windows, over WinHTTP in its blocking mode.
// It behaves as the libcurl client of the Linux build: the same headers, no redirect followed,
// one overall time-out, the same body limit, and the libcurl wording for the failures both
// tell apart.
#include <winsock2.h>
#include <windows.h>
#include <wincrypt.h>
#include <winhttp.h>

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <vector>

#include "ai_analyzer/http_client.h"
#include "platform/windows/win32_text.h"
#include "utils/atomic_file.h"
#include "utils/utf8.h"

namespace {

using platform::win32::wide_from_utf8;
using Clock = std::chrono::steady_clock;

// The libcurl client's wording, so that a failure reads the same on both systems.
constexpr const char* TIMEOUT_TEXT = "Timeout was reached";
constexpr const char* CONNECT_TEXT = "Couldn't connect to server";
constexpr const char* PEER_CERT_TEXT = "SSL peer certificate or SSH remote key was not OK";
constexpr const char* CA_FILE_TEXT = "Problem with the SSL CA cert (path? access rights?)";

struct InternetCloser {
  void operator()(HINTERNET h) const { WinHttpCloseHandle(h); }
};
using Internet = std::unique_ptr<void, InternetCloser>;

struct CertCloser {
  void operator()(PCCERT_CONTEXT c) const { CertFreeCertificateContext(c); }
};
using Cert = std::unique_ptr<const CERT_CONTEXT, CertCloser>;

HttpFailure failure(HttpFailureKind kind, std::string description, long status = 0) {
  return HttpFailure{kind, status, std::move(description)};
}

// Only generic wording: WinHTTP's own messages could name the host.
std::string describe(DWORD error) {
  switch (error) {
    case ERROR_WINHTTP_TIMEOUT:
    case WSAETIMEDOUT:  // what a read that runs out of time gives under Wine
      return TIMEOUT_TEXT;
    case ERROR_WINHTTP_CANNOT_CONNECT:
      return CONNECT_TEXT;
    case ERROR_WINHTTP_NAME_NOT_RESOLVED:
      return "Couldn't resolve host name";
    case ERROR_WINHTTP_SECURE_FAILURE:
    case ERROR_WINHTTP_SECURE_CERT_DATE_INVALID:
    case ERROR_WINHTTP_SECURE_CERT_CN_INVALID:
    case ERROR_WINHTTP_SECURE_INVALID_CA:
    case ERROR_WINHTTP_SECURE_CERT_REV_FAILED:
    case ERROR_WINHTTP_SECURE_INVALID_CERT:
    case ERROR_WINHTTP_SECURE_CERT_REVOKED:
    case ERROR_WINHTTP_SECURE_CERT_WRONG_USAGE:
      return PEER_CERT_TEXT;
    case ERROR_WINHTTP_SECURE_CHANNEL_ERROR:
      return "SSL connect error";
    case ERROR_WINHTTP_CONNECTION_ERROR:
      return "Failure when receiving data from the peer";
    case ERROR_WINHTTP_INVALID_SERVER_RESPONSE:
      return "Weird server reply";
    default:
      return fmt::format("HTTP exchange failed (error {})", error);
  }
}

// Every certificate of a PEM file, for a server that the system's authorities do not vouch
// for: the server must present one of exactly these.
std::expected<std::vector<Cert>, std::string> read_pinned(const std::filesystem::path& file) {
  // Read in the form that reaches any length, as every other file of the program.
  auto bytes = read_file_bytes(file);
  if (!bytes) return std::unexpected(CA_FILE_TEXT);
  const std::string pem(bytes->begin(), bytes->end());
  constexpr std::string_view BEGIN = "-----BEGIN CERTIFICATE-----";
  constexpr std::string_view END = "-----END CERTIFICATE-----";
  std::vector<Cert> certs;
  for (std::size_t at = pem.find(BEGIN); at != std::string::npos; at = pem.find(BEGIN, at)) {
    std::size_t end = pem.find(END, at);
    if (end == std::string::npos) break;
    std::string_view block(pem.data() + at, end + END.size() - at);
    at = end + END.size();
    DWORD size = 0;
    if (!CryptStringToBinaryA(block.data(), static_cast<DWORD>(block.size()),
                              CRYPT_STRING_BASE64HEADER, nullptr, &size, nullptr, nullptr)) {
      continue;
    }
    std::vector<BYTE> der(size);
    if (!CryptStringToBinaryA(block.data(), static_cast<DWORD>(block.size()),
                              CRYPT_STRING_BASE64HEADER, der.data(), &size, nullptr, nullptr)) {
      continue;
    }
    PCCERT_CONTEXT cert = CertCreateCertificateContext(X509_ASN_ENCODING, der.data(), size);
    if (cert != nullptr) certs.emplace_back(cert);
  }
  if (certs.empty()) return std::unexpected(CA_FILE_TEXT);
  return certs;
}

// What the status callback learns; in blocking mode it runs on the calling thread.
struct Watch {
  const std::vector<Cert>* pinned = nullptr;  // empty: the system's authorities decide
  bool presented_unpinned = false;            // a connection presented another certificate
  bool certificate_refused = false;           // WinHTTP refused the certificate
};

bool is_pinned(HINTERNET request, const std::vector<Cert>& pinned) {
  PCCERT_CONTEXT presented = nullptr;
  DWORD size = sizeof presented;
  if (!WinHttpQueryOption(request, WINHTTP_OPTION_SERVER_CERT_CONTEXT, &presented, &size) ||
      presented == nullptr) {
    return false;
  }
  Cert owned(presented);
  return std::ranges::any_of(pinned, [&](const Cert& c) {
    return c->cbCertEncoded == presented->cbCertEncoded &&
           std::equal(c->pbCertEncoded, c->pbCertEncoded + c->cbCertEncoded,
                      presented->pbCertEncoded);
  });
}

// SENDING_REQUEST comes after the handshake of a connection, but WinHTTP sends the request
// whatever the callback does: a pinned check there comes too late to keep the request back.
void CALLBACK on_status(HINTERNET request, DWORD_PTR context, DWORD status, LPVOID, DWORD) {
  auto* watch = reinterpret_cast<Watch*>(context);
  if (watch == nullptr) return;
  if (status == WINHTTP_CALLBACK_STATUS_SECURE_FAILURE) watch->certificate_refused = true;
  if (status == WINHTTP_CALLBACK_STATUS_SENDING_REQUEST && !watch->pinned->empty() &&
      !is_pinned(request, *watch->pinned)) {
    watch->presented_unpinned = true;
  }
}

// The blocking calls get the time left before the overall deadline as their own time-out.
bool limit_to(HINTERNET request, Clock::time_point deadline) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
  if (left.count() <= 0) return false;
  int ms = static_cast<int>(std::min<long long>(left.count(), 0x7fffffff));
  DWORD value = static_cast<DWORD>(ms);
  for (DWORD option : {WINHTTP_OPTION_RESOLVE_TIMEOUT, WINHTTP_OPTION_CONNECT_TIMEOUT,
                       WINHTTP_OPTION_SEND_TIMEOUT, WINHTTP_OPTION_RECEIVE_TIMEOUT,
                       WINHTTP_OPTION_RECEIVE_RESPONSE_TIMEOUT}) {
    WinHttpSetOption(request, option, &value, sizeof value);
  }
  return true;
}

void set_dword(HINTERNET handle, DWORD option, DWORD value) {
  WinHttpSetOption(handle, option, &value, sizeof value);
}

// Exactly the headers the service expects; WinHTTP adds Host and Content-Length.
std::wstring request_headers(const ServiceConnection& connection, bool has_body) {
  std::string text;
  if (has_body) text += "Content-Type: application/json\r\n";
  text += "Authorization: Bearer " + connection.settings.token + "\r\n";
  return wide_from_utf8(text);
}

struct Target {
  std::wstring host;
  INTERNET_PORT port = 0;
  std::wstring path;
  bool secure = true;
};

std::optional<Target> crack(const std::string& url) {
  std::wstring wide = wide_from_utf8(url);
  URL_COMPONENTS parts{};
  parts.dwStructSize = sizeof parts;
  parts.dwHostNameLength = static_cast<DWORD>(-1);
  parts.dwUrlPathLength = static_cast<DWORD>(-1);
  parts.dwExtraInfoLength = static_cast<DWORD>(-1);
  if (!WinHttpCrackUrl(wide.c_str(), static_cast<DWORD>(wide.size()), 0, &parts)) {
    return std::nullopt;
  }
  Target t;
  t.host.assign(parts.lpszHostName, parts.dwHostNameLength);
  t.port = parts.nPort;
  t.path.assign(parts.lpszUrlPath, parts.dwUrlPathLength);
  t.path.append(parts.lpszExtraInfo, parts.dwExtraInfoLength);
  if (t.path.empty()) t.path = L"/";
  t.secure = parts.nScheme == INTERNET_SCHEME_HTTPS;
  return t;
}

// A request with the options every request gets. A redirect would carry the token away; no
// cookies, and never the user's own Windows credentials for a server that asks.
Internet open_request(HINTERNET connect, const wchar_t* method, const Target& target,
                      const std::vector<Cert>& pinned) {
  Internet request(WinHttpOpenRequest(connect, method, target.path.c_str(), nullptr,
                                      WINHTTP_NO_REFERER, WINHTTP_DEFAULT_ACCEPT_TYPES,
                                      target.secure ? WINHTTP_FLAG_SECURE : 0));
  if (!request) return request;
  set_dword(request.get(), WINHTTP_OPTION_DISABLE_FEATURE,
            WINHTTP_DISABLE_REDIRECTS | WINHTTP_DISABLE_COOKIES);
  set_dword(request.get(), WINHTTP_OPTION_AUTOLOGON_POLICY, WINHTTP_AUTOLOGON_SECURITY_LEVEL_HIGH);
  // The system's authorities do not know a pinned certificate: that one check is left to
  // the callback, which compares the presented certificate itself. WinHTTP still checks the
  // name and the dates.
  if (!pinned.empty()) {
    set_dword(request.get(), WINHTTP_OPTION_SECURITY_FLAGS, SECURITY_FLAG_IGNORE_UNKNOWN_CA);
  }
  if (WinHttpSetStatusCallback(request.get(), on_status,
                               WINHTTP_CALLBACK_FLAG_SECURE_FAILURE |
                                   WINHTTP_CALLBACK_STATUS_SENDING_REQUEST,
                               0) == WINHTTP_INVALID_STATUS_CALLBACK) {
    return Internet();
  }
  return request;
}

// Sends the request; false with the failure's description when it did not go out or went to
// a server without the pinned certificate.
std::expected<void, std::string> send(HINTERNET request, const std::wstring& headers,
                                      const std::optional<std::string>& body, Watch& watch,
                                      Clock::time_point deadline) {
  if (!limit_to(request, deadline)) return std::unexpected(TIMEOUT_TEXT);
  void* data = body ? const_cast<char*>(body->data()) : WINHTTP_NO_REQUEST_DATA;
  DWORD size = body ? static_cast<DWORD>(body->size()) : 0;
  BOOL sent = WinHttpSendRequest(request, headers.empty() ? WINHTTP_NO_ADDITIONAL_HEADERS
                                                          : headers.c_str(),
                                 static_cast<DWORD>(headers.size()), data, size, size,
                                 reinterpret_cast<DWORD_PTR>(&watch));
  DWORD error = sent ? 0 : GetLastError();
  if (watch.presented_unpinned || watch.certificate_refused) {
    return std::unexpected(PEER_CERT_TEXT);
  }
  if (!sent) return std::unexpected(describe(error));
  return {};
}

Internet open_session(bool loopback) {
  // No proxy can reach this machine's loopback interface; elsewhere the system's settings.
  if (loopback) {
    return Internet(WinHttpOpen(nullptr, WINHTTP_ACCESS_TYPE_NO_PROXY, WINHTTP_NO_PROXY_NAME,
                                WINHTTP_NO_PROXY_BYPASS, 0));
  }
  Internet session(WinHttpOpen(nullptr, WINHTTP_ACCESS_TYPE_AUTOMATIC_PROXY,
                               WINHTTP_NO_PROXY_NAME, WINHTTP_NO_PROXY_BYPASS, 0));
  if (session) return session;
  return Internet(WinHttpOpen(nullptr, WINHTTP_ACCESS_TYPE_DEFAULT_PROXY, WINHTTP_NO_PROXY_NAME,
                              WINHTTP_NO_PROXY_BYPASS, 0));
}

DWORD status_code(HINTERNET request) {
  DWORD status = 0;
  DWORD size = sizeof status;
  WinHttpQueryHeaders(request, WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                      WINHTTP_HEADER_NAME_BY_INDEX, &status, &size, WINHTTP_NO_HEADER_INDEX);
  return status;
}

// The body, read whole within the limit and the deadline.
std::expected<std::string, HttpFailure> read_body(HINTERNET request, Clock::time_point deadline) {
  std::string body;
  char buf[64 * 1024];
  for (;;) {
    if (!limit_to(request, deadline)) {
      return std::unexpected(failure(HttpFailureKind::Read, TIMEOUT_TEXT));
    }
    DWORD got = 0;
    if (!WinHttpReadData(request, buf, sizeof buf, &got)) {
      return std::unexpected(failure(HttpFailureKind::Read, describe(GetLastError())));
    }
    if (got == 0) return body;
    if (body.size() + got > MAX_REPLY_BYTES) {
      return std::unexpected(failure(
          HttpFailureKind::Read, fmt::format("response body exceeds {} bytes", MAX_REPLY_BYTES)));
    }
    body.append(buf, got);
  }
}

}  // namespace

// WinHTTP needs no set-up for the process.
void init_service_client() {}

std::expected<std::string, HttpFailure> service_exchange(const ServiceConnection& connection,
                                                         const HttpRequest& request) {
  if (auto ok = check_service_connection(connection); !ok) {
    return std::unexpected(failure(HttpFailureKind::Exchange, ok.error()));
  }
  const ClientOptions& opts = connection.options;
  auto deadline = Clock::now() + opts.timeout.value_or(request.timeout);
  auto exchange_failure = [](DWORD error) {
    return std::unexpected(failure(HttpFailureKind::Exchange, describe(error)));
  };

  std::vector<Cert> pinned;
  if (opts.ca_file) {
    auto certs = read_pinned(*opts.ca_file);
    if (!certs) return std::unexpected(failure(HttpFailureKind::Exchange, certs.error()));
    pinned = std::move(*certs);
  }
  auto target = crack(connection.settings.base_url + std::string(request.path));
  if (!target) return exchange_failure(ERROR_WINHTTP_INVALID_URL);
  if (!target->secure) pinned.clear();  // plain HTTP to loopback (tests): nothing to pin

  Internet session = open_session(is_loopback_base_url(connection.settings.base_url));
  if (!session) return exchange_failure(GetLastError());
  Internet connect(WinHttpConnect(session.get(), target->host.c_str(), target->port, 0));
  if (!connect) return exchange_failure(GetLastError());

  if (!pinned.empty()) {
    // The request goes out right after the handshake, before a callback could refuse the
    // certificate: a bare "GET /" without the token or the body first shows which one the
    // server presents.
    Target probe_target = *target;
    probe_target.path = L"/";
    Internet probe = open_request(connect.get(), L"GET", probe_target, pinned);
    if (!probe) return exchange_failure(GetLastError());
    Watch probe_watch{&pinned};
    auto probed = send(probe.get(), L"", std::nullopt, probe_watch, deadline);
    if (!probed) return std::unexpected(failure(HttpFailureKind::Exchange, probed.error()));
  }

  Internet request_handle = open_request(connect.get(), request.body ? L"POST" : L"GET", *target,
                                         pinned);
  if (!request_handle) return exchange_failure(GetLastError());
  HINTERNET raw_request = request_handle.get();
  Watch watch{&pinned};
  auto sent = send(raw_request, request_headers(connection, request.body.has_value()),
                   request.body, watch, deadline);
  if (!sent) return std::unexpected(failure(HttpFailureKind::Exchange, sent.error()));
  if (!limit_to(raw_request, deadline)) return exchange_failure(ERROR_WINHTTP_TIMEOUT);
  if (!WinHttpReceiveResponse(raw_request, nullptr)) return exchange_failure(GetLastError());

  DWORD status = status_code(raw_request);
  if (status >= 400) {
    return std::unexpected(
        failure(HttpFailureKind::Status, fmt::format("HTTP status {}", status), status));
  }
  auto reply = read_body(raw_request, deadline);
  if (!reply) return reply;
  if (!is_valid_utf8(*reply)) {
    return std::unexpected(failure(HttpFailureKind::Read, "response body is not valid UTF-8"));
  }
  return reply;
}
