// The analysis service's address and token.
#include "ai_analyzer/service_settings.h"

#include <fmt/format.h>

#include <array>
#include <system_error>

#include "ai_analyzer/json_reader.h"
#include "platform/file_system.h"
#include "platform/platform.h"
#include "settings/app_data.h"
#include "utils/atomic_file.h"

namespace {

constexpr std::size_t TOKEN_DIGITS = 32;
// A settings file is a few lines; anything much larger is not one.
constexpr std::uintmax_t SETTINGS_FILE_MAX_BYTES = 64 * 1024;

bool is_hex(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
bool is_alnum(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool is_valid_port(std::string_view port) {
  // The limit of five digits keeps the value at or below 99999, so the unsigned accumulator cannot
  // overflow before the range check.
  if (port.empty() || port.size() > 5) return false;
  unsigned value = 0;
  for (char c : port) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + static_cast<unsigned>(c - '0');
  }
  return value >= 1 && value <= 65535;
}

// A DNS name or a dotted IPv4 address: letters, digits, '-' and '.', no empty label.
bool is_valid_host_name(std::string_view host) {
  if (host.empty() || host.size() > 253) return false;
  // Counts the characters of the current label. A dot with an empty label before it, as in "a..b"
  // or ".a", fails, and the final check rejects a trailing dot.
  std::size_t label = 0;
  for (char c : host) {
    if (c == '.') {
      if (label == 0) return false;
      label = 0;
    } else if (is_alnum(c) || c == '-') {
      ++label;
    } else {
      return false;
    }
  }
  return label > 0;
}

// "[v6]" with hexadecimal digits, ':' and '.' only.
bool is_valid_ipv6_literal(std::string_view host) {
  // The shortest literal accepted has four characters, such as "[::]".
  if (host.size() < 4 || host.front() != '[' || host.back() != ']') return false;
  for (char c : host.substr(1, host.size() - 2)) {
    if (!is_hex(c) && c != ':' && c != '.') return false;
  }
  return true;
}

bool is_loopback_host(std::string_view host) {
  if (host == "[::1]") return true;
  if (!host.starts_with("127.")) return false;
  int dots = 0;
  for (char c : host) {
    if (c == '.') {
      ++dots;
    } else if (c < '0' || c > '9') {
      return false;
    }
  }
  return dots == 3;
}

std::expected<ServiceSettings, std::string> read_settings_file(const std::filesystem::path& file) {
  // Looked at and read through the platform layer, which reaches a folder past the system's
  // path limit.
  auto status = platform::stat_path(file, true);
  // A missing path, a folder, or anything else that is not a regular file gets the bare
  // not-configured reason.
  if (!status || status->kind != platform::FsKind::File) {
    return std::unexpected(std::string(NOT_CONFIGURED));
  }
#ifdef _WIN32
  // Windows has no mode bits (the C++ library shows every writable file as writable by all):
  // a file that another account owns, and so may have opened to others, is refused instead.
  const bool others_may_write = status->owner != platform::current_user_id();
#else
  using std::filesystem::perms;
  std::error_code ec;
  const perms mode = std::filesystem::status(file, ec).permissions();
  // A file whose permissions cannot be read is treated as not configured.
  if (ec) return std::unexpected(std::string(NOT_CONFIGURED));
  const bool others_may_write = (mode & (perms::group_write | perms::others_write)) != perms::none;
#endif
  if (others_may_write) {
    return std::unexpected(
        fmt::format("{} (service.json is writable by other users)", NOT_CONFIGURED));
  }
  const std::string unreadable = fmt::format("{} (service.json unreadable)", NOT_CONFIGURED);
  // The size is checked once against what stat_path reported, before reading, and again against
  // the bytes actually read.
  if (status->size > SETTINGS_FILE_MAX_BYTES) return std::unexpected(unreadable);
  auto bytes = read_file_bytes(file);
  // A file that grew after it was looked at is refused all the same.
  if (!bytes || bytes->size() > SETTINGS_FILE_MAX_BYTES) return std::unexpected(unreadable);
  const std::string text(bytes->begin(), bytes->end());
  // Neither member allows null. Absent members become empty strings below, and
  // check_service_connection later refuses them.
  std::array<StringMember, 2> members{StringMember{"base_url"}, StringMember{"token"}};
  try {
    JsonReader reader(text);
    read_string_members(reader, members);
    reader.expect_end();
  } catch (const JsonError&) {
    // The reader's description may quote the file's bytes, the token among them.
    return std::unexpected(fmt::format("{} (service.json malformed)", NOT_CONFIGURED));
  }
  return ServiceSettings{members[0].value.value_or(""), members[1].value.value_or("")};
}

}  // namespace

bool is_valid_service_token(std::string_view token) {
  // The token must have exactly 32 digits, and hexadecimal digits of either case are accepted.
  if (token.size() != TOKEN_DIGITS) return false;
  for (char c : token) {
    if (!is_hex(c)) return false;
  }
  return true;
}

bool is_valid_service_base_url(std::string_view url, bool allow_loopback_http) {
  bool plain_http = false;
  // The scheme is matched with its case here, unlike in is_acceptable_update_url.
  if (url.starts_with("https://")) {
    url.remove_prefix(8);
  } else if (allow_loopback_http && url.starts_with("http://")) {
    url.remove_prefix(7);
    plain_http = true;
  } else {
    return false;
  }
  // What is left is the authority alone: no '/', '?', '#' or '@' can pass the checks below.
  std::string_view host = url;
  std::string_view port;
  if (url.starts_with('[')) {
    std::size_t close = url.find(']');
    if (close == std::string_view::npos) return false;
    host = url.substr(0, close + 1);
    std::string_view rest = url.substr(close + 1);
    if (!rest.empty()) {
      if (rest.front() != ':') return false;
      port = rest.substr(1);
      if (!is_valid_port(port)) return false;
    }
    if (!is_valid_ipv6_literal(host)) return false;
  } else {
    std::size_t colon = url.find(':');
    if (colon != std::string_view::npos) {
      host = url.substr(0, colon);
      port = url.substr(colon + 1);
      if (!is_valid_port(port)) return false;
    }
    if (!is_valid_host_name(host)) return false;
  }
  return !plain_http || is_loopback_host(host);
}

bool is_loopback_base_url(std::string_view url) {
  std::size_t scheme_end = url.find("://");
  if (scheme_end == std::string_view::npos) return false;
  std::string_view authority = url.substr(scheme_end + 3);
  // When ']' is missing, find returns npos and adding 1 wraps it to 0. That leaves an empty host,
  // which is not loopback.
  std::string_view host = authority.starts_with('[') ? authority.substr(0, authority.find(']') + 1)
                                                     : authority.substr(0, authority.find(':'));
  return is_loopback_host(host);
}

std::expected<void, std::string> check_service_connection(const ServiceConnection& connection) {
  // Both settings empty gives the bare NOT_CONFIGURED. If only one is empty, the check falls
  // through to the address or token test and returns that reason.
  if (connection.settings.base_url.empty() && connection.settings.token.empty()) {
    return std::unexpected(std::string(NOT_CONFIGURED));
  }
  if (!is_valid_service_base_url(connection.settings.base_url,
                                 connection.options.allow_loopback_http)) {
    return std::unexpected(fmt::format("{} (invalid address)", NOT_CONFIGURED));
  }
  if (!is_valid_service_token(connection.settings.token)) {
    return std::unexpected(fmt::format("{} (invalid token)", NOT_CONFIGURED));
  }
  return {};
}

std::expected<ServiceSettings, std::string> load_service_settings(
    const EnvLookup& env, const std::filesystem::path& app_dir) {
  auto from_env = [&](const char* name) -> std::optional<std::string> {
    auto value = env(name);
    // A variable that is set but empty counts as unset.
    if (!value || value->empty()) return std::nullopt;
    return value;
  };
  std::optional<std::string> url = from_env("ZORVILANE_SERVICE_URL");
  std::optional<std::string> token = from_env("ZORVILANE_SERVICE_TOKEN");
  // The file is read only when at least one variable is missing. In that case any file error fails
  // the load, even if the other variable was set.
  if (!url || !token) {
    auto file = read_settings_file(app_dir / "service.json");
    if (!file) return std::unexpected(file.error());
    if (!url) url = std::move(file->base_url);
    if (!token) token = std::move(file->token);
  }
  // Default options are used, so settings loaded this way never accept plain http, not even for a
  // loopback address.
  ServiceConnection candidate{ServiceSettings{std::move(*url), std::move(*token)}, {}};
  if (auto ok = check_service_connection(candidate); !ok) return std::unexpected(ok.error());
  return std::move(candidate.settings);
}

std::expected<ServiceConnection, std::string> load_service_connection() {
  auto settings = load_service_settings([](const char* name) { return platform::get_env(name); },
                                        app_data_dir());
  if (!settings) return std::unexpected(settings.error());
  return ServiceConnection{std::move(*settings), {}};
}
