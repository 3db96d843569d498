// Where the analysis service is and how the program identifies itself to it: settings of the
// installation, never built in, never written to config.txt, never logged or shown.
#pragma once

#include <chrono>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

// The service's origin ("https://host[:port]") and its bearer token (32 hexadecimal digits).
struct ServiceSettings {
  std::string base_url;
  std::string token;
};

// How the client connects. The defaults are the program's; the rest exists for tests.
struct ClientOptions {
  // A PEM file of the certificate authorities to trust instead of the system's.
  std::optional<std::filesystem::path> ca_file;
  // Accepts "http://" for a loopback address (127.0.0.0/8 or [::1]). Tests only.
  bool allow_loopback_http = false;
  // Replaces each request's own overall time-out.
  std::optional<std::chrono::milliseconds> timeout;
};

struct ServiceConnection {
  ServiceSettings settings;
  ClientOptions options;
};

// The reason every refusal starts with; it never quotes the refused values.
inline constexpr std::string_view NOT_CONFIGURED = "service not configured";

bool is_valid_service_token(std::string_view token);

// True for "https://host[:port]" with no user info, path, query or fragment (and, when
// `allow_loopback_http`, "http://" with a loopback address).
bool is_valid_service_base_url(std::string_view url, bool allow_loopback_http = false);

// True when a valid base address names a loopback address (127.0.0.0/8 or [::1]).
bool is_loopback_base_url(std::string_view url);

// Both settings valid for these options; otherwise the "not configured" reason.
std::expected<void, std::string> check_service_connection(const ServiceConnection& connection);

using EnvLookup = std::function<std::optional<std::string>(const char*)>;

// Each setting from ZORVILANE_SERVICE_URL / ZORVILANE_SERVICE_TOKEN when set, else from
// "service.json" ({"base_url": ..., "token": ...}) in `app_dir`. The file is refused when
// group or others may write it. The error is a short reason without any of the values.
std::expected<ServiceSettings, std::string> load_service_settings(
    const EnvLookup& env, const std::filesystem::path& app_dir);

// The installation's settings with the program's client options. Any thread.
std::expected<ServiceConnection, std::string> load_service_connection();
