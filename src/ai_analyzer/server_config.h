// The one-shot fetch of the service's configuration: the newest published version and where
// to download it.
#pragma once

#include <chrono>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "ai_analyzer/service_settings.h"
#include "utils/channel.h"

inline constexpr std::chrono::milliseconds CONFIG_TIMEOUT{10'000};

// The members of the configuration answer that the program uses; none when null or absent.
struct ServerConfig {
  std::optional<std::string> latest_version;
  // Only ever an absolute https address with a host (see is_acceptable_update_url).
  std::optional<std::string> download_url;

  bool operator==(const ServerConfig&) const = default;
};

// What the configuration worker sends, once: the configuration or an error text that is
// never shown.
using ConfigResult = std::expected<ServerConfig, std::string>;

// True for an absolute "https://" address with a host and no white space or control
// characters. Anything else from the service is dropped: it must never make the program open
// a local file or start a program.
bool is_acceptable_update_url(std::string_view url);

// Reads the answer: an object whose "latest_version" and "download_url" are strings, null or
// absent (each at most once); other members are skipped; only white space around it. A
// download address that is not acceptable is dropped. The error names the fault with its
// line and column.
std::expected<ServerConfig, std::string> parse_server_config(std::string_view body);

// Thread body: one GET of "/v1/config", one result sent. Without a connection it uses the
// installation's settings; when the service is not configured nothing goes out and the
// result is an error.
void config_worker(Sender<ConfigResult> tx);
void config_worker(Sender<ConfigResult> tx, const ServiceConnection& connection);
