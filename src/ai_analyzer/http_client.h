// The one HTTPS exchange with the analysis service: verified, bounded in time and size, and
// never following a redirect.
#pragma once

#include <chrono>
#include <cstddef>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "ai_analyzer/service_settings.h"

// Reply bodies above this many bytes are refused while they stream in.
inline constexpr std::size_t MAX_REPLY_BYTES = 10 * 1024 * 1024;

struct HttpRequest {
  std::string_view path;              // appended to the base address, e.g. "/v1/analyze"
  std::optional<std::string> body;    // POST with "Content-Type: application/json"; else GET
  std::chrono::milliseconds timeout;  // overall, unless the connection's options replace it
};

enum class HttpFailureKind {
  Exchange,  // no answer: not configured, no connection, TLS failure, time-out
  Status,    // the reply's status was 400 or above
  Read,      // the body could not be read whole as UTF-8 text within the limit
};

// `description` is the client's own wording; it never holds the address or the token.
struct HttpFailure {
  HttpFailureKind kind = HttpFailureKind::Exchange;
  long status = 0;
  std::string description;
};

// Initialises the HTTP library for the process. Call once at start-up, before any worker
// starts; later calls do nothing.
void init_service_client();

// Sends one request with "Authorization: Bearer <token>" (and the JSON content type for a
// POST) and returns the reply body of a status below 400. Blocking; worker threads only.
std::expected<std::string, HttpFailure> service_exchange(const ServiceConnection& connection,
                                                         const HttpRequest& request);
