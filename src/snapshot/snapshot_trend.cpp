// The usage trend of one snapshot key, read from the snapshot headers (the file names where
// a header cannot be read).
#include "snapshot/snapshot_trend.h"

#include <fmt/format.h>

#include <charconv>
#include <cmath>
#include <limits>
#include <map>
#include <nlohmann/json.hpp>
#include <map>
#include <set>

#include "platform/file_system.h"
#include "platform/platform.h"
#include "snapshot/snapshot_binary.h"
#include "snapshot/snapshot_json.h"
#include "utils/format.h"
#include "utils/path_text.h"
#include "utils/time_format.h"
#include "utils/utf8.h"

namespace {

// What the first read of a ".snap" file takes: the header of any root this platform names.
constexpr uint64_t HEADER_PROBE_BYTES = 4096;
// A header longer than this (a root key of more than a mebibyte) is not believed.
constexpr uint64_t MAX_HEADER_BYTES = 1ull << 20;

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
  // The loader's limit: a header the comparison reads gives its exact total here too.
  bool descend() { return ++m_depth <= MAX_JSON_DEPTH; }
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

  size_t m_depth = 0;
  bool m_top_object = true;
  bool m_at_size = false;
  size_t m_elements = 0;
  std::set<std::string> m_keys;
};

}  // namespace

std::string format_local_datetime(int64_t unix_secs, int64_t bias_minutes) {
  return format_local_timestamp(unix_secs, bias_minutes);
}

std::optional<uint64_t> trend_size_from_name(const std::filesystem::path& path) {
  std::string stem = utf8_from_path(path.stem());
  if (!is_valid_utf8(stem)) return std::nullopt;
  std::string_view text(stem);
  if (size_t last = text.rfind('_'); last != std::string_view::npos) text.remove_prefix(last + 1);
  if (text.size() > 1 && text.ends_with("GB")) text.remove_suffix(2);
  // The store's strict rule: a name without a size label ends in its timestamp, which must
  // not read as billions of GiB.
  return snapshot_size_from_label(text);
}

std::optional<uint64_t> parse_snapshot_header(std::string_view text) {
  // The library stops at a NUL byte as at the end of the text: such a file is no snapshot.
  if (text.find('\0') != std::string_view::npos) return std::nullopt;
  HeaderReader reader;
  bool ok = nlohmann::json::sax_parse(text, &reader, nlohmann::json::input_format_t::json, true, false);
  if (!ok) return std::nullopt;
  return reader.size;
}

std::optional<uint64_t> snapshot_header_total_size(const std::filesystem::path& path) {
  if (path.extension() != ".snap") {
    // Regular files only, and not more than a legacy file may hold.
    auto bytes = platform::read_regular_file(path, MAX_LEGACY_SNAPSHOT_BYTES);
    if (!bytes) return std::nullopt;
    std::string_view text(reinterpret_cast<const char*>(bytes->data()), bytes->size());
    if (!is_valid_utf8(text)) return std::nullopt;
    return parse_snapshot_header(text);
  }
  // The header is a few dozen bytes and the root's key: one small read nearly always holds it,
  // and a file that is mostly tree is never read whole.
  auto head = platform::read_regular_file_head(path, HEADER_PROBE_BYTES);
  if (!head) return std::nullopt;
  std::optional<uint64_t> needed = snapshot_binary_header_size(*head);
  if (needed && *needed > head->size() && head->size() == HEADER_PROBE_BYTES && *needed <= MAX_HEADER_BYTES) {
    head = platform::read_regular_file_head(path, *needed);
    if (!head) return std::nullopt;
  }
  auto header = read_snapshot_binary_header(*head);
  if (!header) return std::nullopt;
  return header->total_size;
}

namespace {

int64_t signed_timestamp(uint64_t timestamp) {
  return timestamp > static_cast<uint64_t>(INT64_MAX) ? INT64_MAX : static_cast<int64_t>(timestamp);
}

// The local minute of each entry (nothing before 1970), and whether another entry shares it.
std::vector<bool> shares_a_minute(const std::vector<SnapshotListEntry>& snapshots, int64_t bias_minutes) {
  std::map<int64_t, size_t> per_minute;
  std::vector<std::optional<int64_t>> minutes;
  minutes.reserve(snapshots.size());
  for (const SnapshotListEntry& entry : snapshots) {
    int64_t local = local_wall_seconds(signed_timestamp(entry.timestamp), bias_minutes);
    minutes.push_back(local < 0 ? std::nullopt : std::optional<int64_t>(local / 60));
    if (minutes.back()) ++per_minute[*minutes.back()];
  }
  std::vector<bool> shared;
  shared.reserve(snapshots.size());
  for (const auto& minute : minutes) shared.push_back(minute && per_minute[*minute] > 1);
  return shared;
}

}  // namespace

SnapshotTrend compute_snapshot_trend(const std::vector<SnapshotListEntry>& snapshots,
                                     int64_t bias_minutes) {
  SnapshotTrend trend;
  std::vector<bool> shared = shares_a_minute(snapshots, bias_minutes);
  for (size_t i = 0; i < snapshots.size(); ++i) {
    const SnapshotListEntry& entry = snapshots[i];
    // The header holds the exact total that the comparison shows; the name only 0.01 GiB steps.
    std::optional<uint64_t> size = snapshot_header_total_size(entry.path);
    if (!size) size = trend_size_from_name(entry.path);
    uint64_t bytes = size.value_or(0);
    int64_t ts = signed_timestamp(entry.timestamp);
    std::string label = format_local_datetime(ts, bias_minutes);
    // Two snapshots of one minute would read alike in the pickers.
    if (shared[i]) label += fmt::format(":{:02}", local_wall_seconds(ts, bias_minutes) % 60);
    if (bytes != 0) label += fmt::format("  –  {}", format_size(bytes));
    trend.labels.push_back(std::move(label));
    trend.sizes.push_back(bytes);
  }
  return trend;
}

void trend_worker(std::vector<SnapshotListEntry> snapshots, Sender<SnapshotTrend> tx) {
  tx.send(compute_snapshot_trend(snapshots, LOCAL_ZONE));
}

void align_trend(const std::vector<SnapshotListEntry>& from, std::vector<std::string>& labels,
                 std::vector<uint64_t>& sizes, const std::vector<SnapshotListEntry>& to) {
  if (from == to) return;
  std::map<std::filesystem::path, size_t> position;
  for (size_t i = 0; i < from.size(); ++i) position.try_emplace(from[i].path, i);
  std::vector<std::string> new_labels(to.size());
  std::vector<uint64_t> new_sizes(to.size(), 0);
  for (size_t i = 0; i < to.size(); ++i) {
    auto it = position.find(to[i].path);
    if (it == position.end()) continue;
    if (it->second < labels.size()) new_labels[i] = std::move(labels[it->second]);
    if (it->second < sizes.size()) new_sizes[i] = sizes[it->second];
  }
  labels = std::move(new_labels);
  sizes = std::move(new_sizes);
}
