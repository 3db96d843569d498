// The usage trend of one snapshot key, read from the file names (rarely from the files).
#include "snapshot/snapshot_trend.h"

#include <fmt/format.h>

#include <charconv>
#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>
#include <set>

#include "platform/platform.h"
#include "utils/atomic_file.h"
#include "utils/format.h"
#include "utils/utf8.h"

namespace {

// Days since 1970-01-01 to a proleptic Gregorian date.
void civil_from_days(int64_t z, int64_t& y, unsigned& m, unsigned& d) {
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const auto doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  y = static_cast<int64_t>(yoe) + era * 400;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  d = doy - (153 * mp + 2) / 5 + 1;
  m = mp < 10 ? mp + 3 : mp - 9;
  if (m <= 2) y += 1;
}

int64_t saturating_sub(int64_t a, int64_t b) {
  int64_t out = 0;
  if (__builtin_sub_overflow(a, b, &out)) return b > 0 ? INT64_MIN : INT64_MAX;
  return out;
}

int64_t saturating_mul(int64_t a, int64_t b) {
  int64_t out = 0;
  if (__builtin_mul_overflow(a, b, &out)) return (a < 0) != (b < 0) ? INT64_MIN : INT64_MAX;
  return out;
}

// Accepts an object or a one-element array at the top; refuses repeated top-level members.
class HeaderReader : public nlohmann::json_sax<nlohmann::json> {
 public:
  std::optional<uint64_t> size;
  bool bad = false;

  bool null() override { return value(false, 0); }
  bool boolean(bool) override { return value(false, 0); }
  bool number_integer(number_integer_t v) override { return value(v >= 0, static_cast<uint64_t>(v)); }
  bool number_unsigned(number_unsigned_t v) override { return value(true, v); }
  bool number_float(number_float_t, const string_t&) override { return value(false, 0); }
  bool string(string_t&) override { return value(false, 0); }
  bool binary(binary_t&) override { return false; }
  bool start_object(std::size_t) override { return open(true); }
  bool start_array(std::size_t) override { return open(false); }
  bool end_object() override { return close(); }
  bool end_array() override { return close(); }
  bool key(string_t& k) override {
    if (m_depth == 1) {
      if (m_keys.contains(k)) return false;
      m_keys.insert(k);
      m_at_size = k == "total_size";
    }
    return true;
  }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
    return false;
  }

 private:
  bool open(bool object) {
    if (m_depth == 0) m_top_object = object;
    if (m_depth == 1) return value(false, 0) && descend();
    return descend();
  }
  bool descend() {
    if (++m_depth > 64) return false;
    return true;
  }
  bool close() {
    --m_depth;
    return true;
  }
  // A scalar (or the start of a container) at the current depth.
  bool value(bool is_u64, uint64_t v) {
    if (m_depth == 0) return false;  // the header is an object or an array
    if (m_depth != 1) return true;
    bool wanted = m_top_object ? m_at_size : m_elements++ == 0;
    if (!m_top_object && m_elements > 1) return false;
    if (!wanted) return true;
    if (!is_u64) return false;
    size = v;
    m_at_size = false;
    return true;
  }

  int m_depth = 0;
  bool m_top_object = true;
  bool m_at_size = false;
  size_t m_elements = 0;
  std::set<std::string> m_keys;
};

}  // namespace

std::string format_local_datetime(int64_t unix_secs, int64_t bias_minutes) {
  int64_t local = saturating_sub(unix_secs, saturating_mul(bias_minutes, 60));
  if (local < 0) return "-";
  int64_t days = local / 86'400;
  int64_t secs = local % 86'400;
  int64_t year = 0;
  unsigned month = 0;
  unsigned day = 0;
  civil_from_days(days, year, month, day);
  return fmt::format("{:04}-{:02}-{:02} {:02}:{:02}", year, month, day, secs / 3600, secs % 3600 / 60);
}

std::optional<uint64_t> trend_size_from_name(const std::filesystem::path& path) {
  std::string stem = path.stem().string();
  if (!is_valid_utf8(stem)) return std::nullopt;
  std::string text = stem.substr(stem.rfind('_') == std::string::npos ? 0 : stem.rfind('_') + 1);
  if (text.size() > 1 && text.ends_with("GB")) text.resize(text.size() - 2);
  for (char& c : text) {
    if (c == 'D') c = '.';
  }
  double value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  double bytes = value * 1024.0 * 1024.0 * 1024.0;
  if (std::isnan(bytes) || bytes <= 0) return 0;
  if (bytes >= 18446744073709551616.0) return UINT64_MAX;
  return static_cast<uint64_t>(bytes);
}

std::optional<uint64_t> parse_snapshot_header(std::string_view text) {
  HeaderReader reader;
  bool ok = nlohmann::json::sax_parse(text, &reader, nlohmann::json::input_format_t::json, true, false);
  if (!ok) return std::nullopt;
  return reader.size;
}

SnapshotTrend compute_snapshot_trend(const std::vector<SnapshotListEntry>& snapshots,
                                     int64_t bias_minutes) {
  SnapshotTrend trend;
  for (const SnapshotListEntry& entry : snapshots) {
    std::optional<uint64_t> size = trend_size_from_name(entry.path);
    if (!size) {
      auto bytes = read_whole_file(entry.path);
      if (bytes && is_valid_utf8(*bytes)) size = parse_snapshot_header(*bytes);
    }
    uint64_t bytes = size.value_or(0);
    int64_t ts = entry.timestamp > static_cast<uint64_t>(INT64_MAX) ? INT64_MAX
                                                                     : static_cast<int64_t>(entry.timestamp);
    std::string label = format_local_datetime(ts, bias_minutes);
    if (bytes != 0) label += fmt::format("  –  {}", format_size(bytes));
    trend.labels.push_back(std::move(label));
    trend.sizes.push_back(bytes);
  }
  return trend;
}

void trend_worker(std::vector<SnapshotListEntry> snapshots, Sender<SnapshotTrend> tx) {
  tx.send(compute_snapshot_trend(snapshots, platform::time_zone_standard_bias_minutes()));
}
