// Building a snapshot from a size tree and saving it.
#include "snapshot/snapshot_builder.h"

#include <algorithm>
#include <system_error>

#include "platform/file_system.h"
#include "utils/atomic_file.h"
#include "snapshot/snapshot_binary.h"
#include "snapshot/snapshot_names.h"
#include "snapshot/snapshot_roots.h"
#include "utils/paths.h"
#include "utils/unicode_case.h"
#include "utils/utf8.h"

namespace {

constexpr char NATIVE_SEPARATOR = static_cast<char>(std::filesystem::path::preferred_separator);

uint64_t mib_to_bytes(uint64_t mib) {
  constexpr uint64_t MIB = 1'048'576;
  return mib > UINT64_MAX / MIB ? UINT64_MAX : mib * MIB;
}

bool ends_in_separator(std::string_view path) {
#ifdef _WIN32
  return path.ends_with('\\') || path.ends_with('/');
#else
  return path.ends_with('/');
#endif
}

uint64_t unix_seconds(std::chrono::system_clock::time_point now) {
  auto since = now.time_since_epoch();
  if (since < std::chrono::system_clock::duration::zero()) return 1;
  return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::seconds>(since).count());
}

// Whether a folder's path text begins with the prefix: its head, ending on a character
// boundary, lower-cased equals the lower-cased prefix.
bool begins_with_prefix(std::string_view text, std::string_view lower_prefix, size_t prefix_len) {
  if (prefix_len > text.size()) return false;
  if (prefix_len < text.size() && (static_cast<uint8_t>(text[prefix_len]) & 0xC0) == 0x80) return false;
  return unicode_lower(text.substr(0, prefix_len)) == lower_prefix;
}

// The folder's own name as the file system has it. A node made for a whole path (a walk's
// root, or a folder node made on its own) holds that path: its name is the last component.
std::string_view own_name_bytes(const DirNode& node) {
  std::string_view raw = node.raw_name();
  if (node.place().parent() != nullptr) return raw;
  auto parts = path_components(raw);
  if (parts.empty() || is_root_component(parts.back()) || parts.back() == "." || parts.back() == "..") {
    return node.name();
  }
  return parts.back();
}

// The name a snapshot stores for `raw`. `shown` is its text (`bytes_as_text`): the same bytes
// (mostly the same view) only when `raw` is UTF-8, which spares checking that again. `scratch`
// holds an escaped name.
std::string_view stored_name(std::string_view raw, std::string_view shown, std::string& scratch) {
  bool utf8 = (raw.data() == shown.data() && raw.size() == shown.size()) || raw == shown;
  if (utf8 && raw.find('\0') == std::string_view::npos) return raw;
  scratch = snapshot_name(raw);
  return scratch;
}

std::optional<uint64_t> as_unsigned(const std::optional<int64_t>& t) {
  if (!t) return std::nullopt;
  return static_cast<uint64_t>(*t);
}

SnapshotSaveReport save_snapshot(const DailySnapshot& snapshot, std::string_view root_folder,
                                 const std::filesystem::path& dir) {
  if (auto made = platform::create_folders(dir); !made) return std::unexpected(made.error().message());
  // The record comes first, so that no snapshot of this save is ever there without it. A record
  // that cannot be written costs only the root's name (History then shows its key); the
  // snapshot is still written.
  (void)record_snapshot_root(dir, snapshot.drive, root_folder);
  return write_file_replacing(dir / path_from_utf8(snapshot_file_name(snapshot)),
                              [&](const ByteSink& sink) { write_snapshot_binary(snapshot, sink); });
}

// The rows below `node`, whose own row path is `above` (empty for the root). A row path joins
// the stored names with "\", each name's own "\" escaped (see snapshot_names.h), so that it
// is the path the comparison gives the same folder of the tree.
void collect_rows_below(const DirNode& node, std::string_view above, std::string_view lower_prefix, size_t prefix_len,
                        uint32_t depth, std::vector<DirSizeEntry>& out) {
  if (depth == 0) return;
  for (const auto& child : node.children) {
    std::string name = snapshot_path_component(snapshot_name(own_name_bytes(*child)));
    std::string rel;
    if (begins_with_prefix(display_path(child->path()), lower_prefix, prefix_len) && !above.empty()) {
      rel = std::string(above) + "\\" + name;
    } else {
      rel = std::move(name);
    }
    out.push_back({rel, child->total_size, child->file_count});
    collect_rows_below(*child, rel, lower_prefix, prefix_len, depth - 1, out);
  }
}

}  // namespace

void collect_dir_size_entries(const DirNode& node, std::string_view lower_prefix, size_t prefix_len,
                              uint32_t depth, std::vector<DirSizeEntry>& out) {
  collect_rows_below(node, {}, lower_prefix, prefix_len, depth, out);
}

void snapdir_from_node(const DirNode& node, uint64_t threshold_bytes, SnapTree& into) {
  // An explicit stack: a scanned tree can be deeper than a thread's stack.
  struct Step {
    const DirNode* node;
    size_t next_child;
  };
  // Names are stored as snapshot_names.h says: distinct names stay distinct, bytes that are
  // no UTF-8 included.
  std::string scratch;
  auto open = [&](const DirNode& folder) {
    std::string_view name = stored_name(own_name_bytes(folder), folder.name(), scratch);
    into.open_folder(name, folder.total_size, as_unsigned(folder.modified()));
  };
  std::vector<Step> stack{{&node, 0}};
  open(node);
  while (!stack.empty()) {
    Step& top = stack.back();
    if (top.next_child < top.node->children.size()) {
      const DirNode& child = *top.node->children[top.next_child++];
      open(child);
      stack.push_back({&child, 0});
      continue;
    }
    for (FileRef f : top.node->files) {
      if (f.size < threshold_bytes) continue;
      into.add_file(stored_name(f.raw_name, f.name, scratch), f.size, as_unsigned(f.modified));
    }
    into.close_folder();
    stack.pop_back();
  }
}

DailySnapshot build_daily_snapshot(const DirNode& root, std::string_view root_path, uint32_t skipped,
                                   int32_t skipped_code, uint64_t threshold_mb,
                                   std::chrono::system_clock::time_point now) {
  // Invalid UTF-8 must never reach a snapshot file: names are escaped where they are stored,
  // the root's text is taken as `bytes_as_text` gives it.
  std::string root_text = bytes_as_text(root_path);
  std::string prefix = root_text;
  if (!ends_in_separator(prefix)) prefix += NATIVE_SEPARATOR;

  DailySnapshot s;
  s.drive = snapshot_key_for_path(root_text);
  s.timestamp = unix_seconds(now);
  s.total_size = root.total_size;
  s.skipped = skipped;
  s.skipped_code = skipped_code;
  collect_dir_size_entries(root, unicode_lower(prefix), prefix.size(), 3, s.entries);
  uint64_t threshold = mib_to_bytes(threshold_mb);
  s.tree.reserve(root.dir_count);
  for (const auto& child : root.children) snapdir_from_node(*child, threshold, s.tree);
  return s;
}

void save_snapshot_worker(DailySnapshot snapshot, std::string root_folder, Sender<SnapshotSaveReport> reply,
                          std::filesystem::path dir) {
  SnapshotSaveReport report;
  try {
    report = save_snapshot(snapshot, root_folder, dir);
  } catch (const std::exception& ex) {
    report = std::unexpected(std::string(ex.what()));
  }
  reply.send(std::move(report));
}
