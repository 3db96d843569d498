// The HTTPS exchange with the analysis service, on libcurl's easy interface.
#include "ai_analyzer/http_client.h"

#include <curl/curl.h>
#include <fmt/format.h>

#include <memory>
#include <mutex>

#include "utils/utf8.h"

namespace {

// State shared by both callbacks through their user pointer. The handle is kept so that the
// callbacks can ask for the status received so far.
struct Transfer {
  CURL* curl = nullptr;
  std::string body;
  bool headers_done = false;  // a final status line and its headers have arrived
  // Set only by on_body when the limit would be passed, so the write abort it causes is reported
  // as a size refusal.
  bool too_large = false;
};

// 0 until a status line has arrived, and when the query fails.
long response_code(CURL* curl) {
  long code = 0;
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &code);
  return code;
}

size_t on_header(char* data, size_t size, size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  std::string_view line(data, size * count);
  // A blank line ends each header block. An interim 1xx reply such as "100 Continue" ends with one
  // too, so only a code of 200 or above marks the final headers.
  if ((line == "\r\n" || line == "\n") && response_code(t->curl) >= 200) t->headers_done = true;
  return size * count;
}

size_t on_body(char* data, size_t size, size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  size_t n = size * count;
  // The body of a refused status is never needed: stop reading it.
  if (response_code(t->curl) >= 400) return 0;
  // Returning less than n makes libcurl abort the transfer. Example: with 10 MiB already held, one
  // more byte is refused.
  if (t->body.size() + n > MAX_REPLY_BYTES) {
    t->too_large = true;
    return 0;
  }
  t->body.append(data, n);
  return n;
}

struct CurlDeleter {
  void operator()(CURL* c) const { curl_easy_cleanup(c); }
};
struct SlistDeleter {
  void operator()(curl_slist* s) const { curl_slist_free_all(s); }
};

// Exactly the headers the service expects; the empty "Accept:" and "Expect:" keep the
// library from adding its own.
std::unique_ptr<curl_slist, SlistDeleter> request_headers(const ServiceConnection& connection,
                                                          bool has_body) {
  // The content type goes in only for a POST. The bearer line is always added, then the two empty
  // headers that suppress libcurl's defaults.
  curl_slist* list = nullptr;
  if (has_body) list = curl_slist_append(list, "Content-Type: application/json");
  std::string auth = "Authorization: Bearer " + connection.settings.token;
  list = curl_slist_append(list, auth.c_str());
  list = curl_slist_append(list, "Accept:");
  list = curl_slist_append(list, "Expect:");
  return std::unique_ptr<curl_slist, SlistDeleter>(list);
}

void set_options(CURL* curl, const ServiceConnection& connection, const HttpRequest& request,
                 const std::string& url, curl_slist* headers, Transfer& transfer) {
  const ClientOptions& opts = connection.options;
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  // Plain HTTP is allowed only when the options ask for it. Otherwise any non-HTTPS address fails
  // before connecting.
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, opts.allow_loopback_http ? "http,https" : "https");
  curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 0L);  // a redirect would carry the token away
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
  if (opts.ca_file) curl_easy_setopt(curl, CURLOPT_CAINFO, opts.ca_file->c_str());
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_VERBOSE, 0L);
  // No proxy can reach this machine's loopback interface.
  if (is_loopback_base_url(connection.settings.base_url))
    curl_easy_setopt(curl, CURLOPT_NOPROXY, "*");
  // A time-out set on the connection replaces the request's own. For example, 45000 ms passes
  // straight through as CURLOPT_TIMEOUT_MS.
  auto timeout = opts.timeout.value_or(request.timeout);
  curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(timeout.count()));
  // This refuses a reply whose declared length is too large before any body arrives. on_body
  // covers replies that declare no length.
  curl_easy_setopt(curl, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(MAX_REPLY_BYTES));
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
  if (request.body) {
    curl_easy_setopt(curl, CURLOPT_POST, 1L);
    // libcurl reads the body from this pointer during the transfer, so request must stay alive
    // until curl_easy_perform returns.
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, request.body->data());
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE,
                     static_cast<curl_off_t>(request.body->size()));
  } else {
    curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
  }
  curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, on_header);
  curl_easy_setopt(curl, CURLOPT_HEADERDATA, &transfer);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, on_body);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &transfer);
}

HttpFailure failure(HttpFailureKind kind, std::string description, long status = 0) {
  return HttpFailure{kind, status, std::move(description)};
}

}  // namespace

void init_service_client() {
  static std::once_flag once;
  // curl_global_init runs at most once, even when several threads make their first call together.
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

std::expected<std::string, HttpFailure> service_exchange(const ServiceConnection& connection,
                                                         const HttpRequest& request) {
  if (auto ok = check_service_connection(connection); !ok) {
    return std::unexpected(failure(HttpFailureKind::Exchange, ok.error()));
  }
  init_service_client();
  // The handle and header list are freed on every return path. They outlive the transfer, which
  // finishes inside this function.
  std::unique_ptr<CURL, CurlDeleter> curl(curl_easy_init());
  if (!curl) return std::unexpected(failure(HttpFailureKind::Exchange, "HTTP client unavailable"));
  Transfer transfer;
  transfer.curl = curl.get();
  auto headers = request_headers(connection, request.body.has_value());
  std::string url = connection.settings.base_url + std::string(request.path);
  set_options(curl.get(), connection, request, url, headers.get(), transfer);

  // Only the library's generic wording is used: its detailed messages name the host.
  CURLcode rc = curl_easy_perform(curl.get());
  // The status is checked before rc. on_body refuses the body of a reply at 400 or above, which
  // makes perform fail, and the status is the more useful report.
  long status = response_code(curl.get());
  if (status >= 400) {
    return std::unexpected(
        failure(HttpFailureKind::Status, fmt::format("HTTP status {}", status), status));
  }
  // Both size paths give the same text: on_body's abort and libcurl's own refusal of a declared
  // length.
  if (transfer.too_large || rc == CURLE_FILESIZE_EXCEEDED) {
    return std::unexpected(failure(HttpFailureKind::Read,
                                   fmt::format("response body exceeds {} bytes", MAX_REPLY_BYTES)));
  }
  if (rc != CURLE_OK) {
    // A failure after the final headers arrived is a read fault. One before them means no answer
    // came.
    auto kind = transfer.headers_done ? HttpFailureKind::Read : HttpFailureKind::Exchange;
    return std::unexpected(failure(kind, curl_easy_strerror(rc)));
  }
  // Only a whole body within the limit reaches this check.
  if (!is_valid_utf8(transfer.body)) {
    return std::unexpected(failure(HttpFailureKind::Read, "response body is not valid UTF-8"));
  }
  return std::move(transfer.body);
}
