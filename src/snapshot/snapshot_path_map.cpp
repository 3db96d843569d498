// The path index of one snapshot: a running hash per path and an open-addressing table of folders.
#include "snapshot/snapshot_path_map.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "snapshot/compare_detail.h"
#include "snapshot/reverse_path_reader.h"
#include "utils/hash.h"
#include "utils/thread_scratch.h"

using compare_detail::LOOKUP_AHEAD;
using compare_detail::ReverseReader;
using compare_detail::same_rest;

namespace {

// Spreads a running hash over the low bits that pick a slot.
uint64_t slot_hash(uint64_t state) {
  state ^= state >> 33;
  state *= 0xff51afd7ed558ccdull;
  state ^= state >> 33;
  state *= 0xc4ceb9fe1a85ec53ull;
  return state ^ (state >> 33);
}

// A slot: the folder's index + 1 in the low half, the high half of its slot hash above.
uint64_t slot_value(uint32_t index, uint64_t slot_hash_value) {
  return (slot_hash_value & 0xFFFFFFFF00000000ull) | (static_cast<uint64_t>(index) + 1);
}

// Whether a name is its path's last component as it is shown: no "/", "\" or NUL (which
// starts an escape). Eight bytes at a time, a million names in a row: a byte equal to one
// of the three leaves a zero byte in the word XORed with it.
bool is_plain_component(std::string_view name) {
  constexpr uint64_t ONES = 0x0101010101010101ull;
  constexpr uint64_t HIGHS = 0x8080808080808080ull;
  auto holds = [](uint64_t word) {
    auto zero_byte = [](uint64_t v) { return (v - ONES) & ~v & HIGHS; };
    return (zero_byte(word) | zero_byte(word ^ (ONES * '/')) | zero_byte(word ^ (ONES * '\\'))) != 0;
  };
  const char* p = name.data();
  size_t n = name.size();
  if (n < 8) {
    for (size_t i = 0; i < n; ++i) {
      if (p[i] == '/' || p[i] == '\\' || p[i] == '\0') return false;
    }
    return true;
  }
  uint64_t word = 0;
  for (size_t i = 0; i + 8 < n; i += 8) {
    std::memcpy(&word, p + i, 8);
    if (holds(word)) return false;
  }
  std::memcpy(&word, p + n - 8, 8);  // the last eight bytes, some perhaps seen already
  return !holds(word);
}

}  // namespace

void SnapshotPathMap::reserve(size_t folders) {
  m_folders.reserve(folders);
  if (m_slots.size() < folders * 2) {
    const size_t slots = std::bit_ceil(std::max<size_t>(folders * 2, 64));
    std::vector<uint64_t>().swap(m_slots);
    reserve_in_large_pages(m_slots, slots);
    m_slots.assign(slots, 0);
    const size_t mask = m_slots.size() - 1;
    for (uint32_t i = 0; i < m_settled; ++i) {
      if (i + LOOKUP_AHEAD < m_settled) prefetch(m_folders[i + LOOKUP_AHEAD]);
      if (m_folders[i].alias) continue;
      uint64_t sh = slot_hash(m_folders[i].hash_state);
      size_t h = sh & mask;
      while (m_slots[h] != 0) h = (h + 1) & mask;
      m_slots[h] = slot_value(i, sh);
    }
  }
}

void SnapshotPathMap::drop_index() { std::vector<uint64_t>().swap(m_slots); }

void SnapshotPathMap::grow() { reserve(std::max<size_t>(m_folders.size() * 2, 32)); }

void SnapshotPathMap::text_into(const Folder& folder, std::string& out) const {
  out.resize(folder.text_length);
  size_t pos = folder.text_length;
  for (const Folder* at = &folder;;) {
    pos -= at->name_length;
    if (at->name_length != 0) std::memcpy(out.data() + pos, at->name_data, at->name_length);
    if (at->parent == NO_PARENT || m_folders[at->parent].text_length == 0) break;
    out[--pos] = '\\';
    at = &m_folders[at->parent];
  }
}

std::string SnapshotPathMap::text(const Folder& folder) const {
  std::string out;
  text_into(folder, out);
  return out;
}

template <class Equal>
const SnapshotPathMap::Folder* SnapshotPathMap::probe(uint64_t state, uint32_t length,
                                                      Equal&& equal) const {
  if (m_slots.empty()) return nullptr;
  const size_t mask = m_slots.size() - 1;
  const uint64_t sh = slot_hash(state);
  const uint32_t tag = static_cast<uint32_t>(sh >> 32);
  for (size_t h = sh & mask; m_slots[h] != 0; h = (h + 1) & mask) {
    // The tag in the slot spares a visit to the folder record for most non-matching slots.
    if (static_cast<uint32_t>(m_slots[h] >> 32) != tag) continue;
    const Folder& f = m_folders[static_cast<uint32_t>(m_slots[h]) - 1];
    if (f.hash_state == state && f.text_length == length && equal(f)) return &f;
  }
  return nullptr;
}

const SnapshotPathMap::Folder* SnapshotPathMap::find(std::string_view path) const {
  std::string& candidate = thread_scratch<std::string>();
  return probe(fnv1a_more(FNV1A_START, path), static_cast<uint32_t>(path.size()), [&](const Folder& f) {
    text_into(f, candidate);
    return candidate == path;
  });
}

namespace {

// The links of a snapshot's folder records, for reading their path texts backwards.
struct FolderLinks {
  using Node = SnapshotPathMap::Folder;
  std::span<const Node> folders;
  std::string_view piece(const Node& f) const { return f.name(); }
  const Node* parent(const Node& f) const {
    if (f.parent == SnapshotPathMap::NO_PARENT || folders[f.parent].text_length == 0) return nullptr;
    return &folders[f.parent];
  }
};

}  // namespace

bool SnapshotPathMap::same_text(const Folder& mine, const SnapshotPathMap& other, const Folder& theirs) const {
  if (mine.text_length != theirs.text_length) return false;
  return same_rest(ReverseReader(FolderLinks{folders()}, &mine), ReverseReader(FolderLinks{other.folders()}, &theirs));
}

void SnapshotPathMap::prefetch(const Folder& folder) const {
  if (!m_slots.empty()) __builtin_prefetch(&m_slots[slot_hash(folder.hash_state) & (m_slots.size() - 1)]);
}

const SnapshotPathMap::Folder* SnapshotPathMap::find(const SnapshotPathMap& other, const Folder& folder,
                                                     uint32_t parent_here) const {
  return probe(folder.hash_state, folder.text_length, [&](const Folder& f) {
    if (parent_here != NO_PARENT && f.parent == parent_here && f.name() == folder.name()) return true;
    return same_text(f, other, folder);
  });
}

uint32_t SnapshotPathMap::insert(uint32_t parent, std::string_view name, uint64_t size,
                                 std::optional<uint64_t> modified, bool listed) {
  finish();
  uint32_t i = append(parent, name, size, modified, listed);
  if (m_folders.size() * 2 > m_slots.size()) grow();
  const Folder* same = settle(i);
  if (same == nullptr) {
    m_settled = i + 1;
    return i;
  }
  m_folders.pop_back();  // no alias is kept here
  m_settled = i;
  return static_cast<uint32_t>(index_of(same));
}

uint32_t SnapshotPathMap::append(uint32_t parent, std::string_view name, uint64_t size,
                                 std::optional<uint64_t> modified, bool listed) {
  Folder f;
  f.hash_state = FNV1A_START;
  f.name_data = name.data();
  f.name_length = static_cast<uint32_t>(name.size());
  f.parent = parent;
  f.text_length = f.name_length;
  f.listed = listed;
  f.has_modified = modified.has_value();
  f.plain_name = is_plain_component(name);
  f.size = size;
  f.modified_value = modified.value_or(0);
  if (parent != NO_PARENT && m_folders[parent].text_length != 0) {
    const Folder& p = m_folders[parent];
    f.hash_state = fnv1a_more(fnv1a_more(p.hash_state, "\\"), name);
    f.text_length = p.text_length + 1 + f.text_length;
  } else {
    f.hash_state = fnv1a_more(FNV1A_START, name);
  }
  m_folders.push_back(f);
  return static_cast<uint32_t>(m_folders.size() - 1);
}

void SnapshotPathMap::finish() {
  const size_t count = m_folders.size();
  if (m_settled == count) return;
  // The index is made once for all pending records, at the size they need: growing it as they
  // come would fill every smaller table too, and each table is fresh memory.
  if (count * 2 > m_slots.size()) reserve(count);
  for (size_t i = m_settled; i < count; ++i) {
    if (i + LOOKUP_AHEAD < count) prefetch(m_folders[i + LOOKUP_AHEAD]);
    settle(static_cast<uint32_t>(i));
  }
  m_settled = static_cast<uint32_t>(count);
}

const SnapshotPathMap::Folder* SnapshotPathMap::settle(uint32_t i) {
  Folder& f = m_folders[i];
  // Only settled records are in the index, so `f` cannot find itself.
  const Folder* same = probe(f.hash_state, f.text_length,
                             [&](const Folder& other) { return same_text(other, *this, f); });
  if (same != nullptr) {
    auto& existing = const_cast<Folder&>(*same);
    if (f.listed) {
      existing.size = f.size;
      existing.has_modified = f.has_modified;
      existing.modified_value = f.modified_value;
      existing.listed = true;
    }
    f.alias = true;
    f.listed = false;
    return same;
  }
  const size_t mask = m_slots.size() - 1;
  const uint64_t sh = slot_hash(f.hash_state);
  size_t h = sh & mask;
  while (m_slots[h] != 0) h = (h + 1) & mask;
  m_slots[h] = slot_value(i, sh);
  return nullptr;
}
