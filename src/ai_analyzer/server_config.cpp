// The one-shot fetch of the service's configuration.
#include "ai_analyzer/server_config.h"

#include <fmt/format.h>

#include <array>
#include <exception>

#include "ai_analyzer/http_client.h"
#include "ai_analyzer/json_reader.h"

namespace {

ConfigResult fetch_config(const ServiceConnection& connection) {
  auto reply =
      service_exchange(connection, HttpRequest{"/v1/config", std::nullopt, CONFIG_TIMEOUT});
  if (!reply) {
    const HttpFailure& f = reply.error();
    // Read failures pass on their description as it is. Every other kind of failure is prefixed
    // with "Network error: ".
    if (f.kind == HttpFailureKind::Read) return std::unexpected(f.description);
    return std::unexpected(fmt::format("Network error: {}", f.description));
  }
  auto config = parse_server_config(*reply);
  if (!config) return std::unexpected(fmt::format("Parse error: {}", config.error()));
  return config;
}

template <class Fn>
void run_and_send(const Sender<ConfigResult>& tx, Fn&& make_result) {
  ConfigResult result;
  try {
    result = make_result();
  } catch (const std::exception& e) {
    result = std::unexpected(fmt::format("Network error: {}", e.what()));
  } catch (...) {
    result = std::unexpected(std::string("Network error: internal error"));
  }
  tx.send(std::move(result));
}

}  // namespace

bool is_acceptable_update_url(std::string_view url) {
  for (char c : url) {
    auto u = static_cast<unsigned char>(c);
    // A space, control byte or DEL anywhere in the address rejects it before the scheme is looked
    // at.
    if (u <= 0x20 || u == 0x7F) return false;
  }
  constexpr std::string_view SCHEME = "https://";
  if (url.size() < SCHEME.size()) return false;
  for (std::size_t i = 0; i < SCHEME.size(); ++i) {
    char c = url[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != SCHEME[i]) return false;
  }
  std::string_view authority = url.substr(SCHEME.size());
  authority = authority.substr(0, authority.find_first_of("/?#"));
  if (std::size_t at = authority.rfind('@'); at != std::string_view::npos) {
    authority.remove_prefix(at + 1);
  }
  std::string_view host = authority;
  if (host.starts_with('[')) {
    std::size_t close = host.find(']');
    if (close == std::string_view::npos) return false;
    host = host.substr(0, close + 1);
    // A bracketed host needs at least one character between the brackets, so "[]" alone fails.
    return host.size() > 2;
  }
  host = host.substr(0, host.find(':'));
  return !host.empty();
}

std::expected<ServerConfig, std::string> parse_server_config(std::string_view body) {
  std::array<StringMember, 2> members{StringMember{"latest_version", true},
                                      StringMember{"download_url", true}};
  try {
    JsonReader reader(body);
    expect_object_start(reader);
    read_string_members(reader, members);
    reader.expect_end();
  } catch (const JsonError& e) {
    return std::unexpected(e.message);
  }
  // The indices follow the order of the members array above.
  ServerConfig config{std::move(members[0].value), std::move(members[1].value)};
  if (config.download_url && !is_acceptable_update_url(*config.download_url)) {
    config.download_url.reset();
  }
  return config;
}

void config_worker(Sender<ConfigResult> tx, const ServiceConnection& connection) {
  // The lambda runs inside run_and_send before config_worker returns, so the referenced connection
  // outlives it.
  run_and_send(tx, [&] { return fetch_config(connection); });
}

void config_worker(Sender<ConfigResult> tx) {
  run_and_send(tx, [&]() -> ConfigResult {
    auto connection = load_service_connection();
    if (!connection) return std::unexpected(fmt::format("Network error: {}", connection.error()));
    return fetch_config(*connection);
  });
}
