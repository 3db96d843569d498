// The statement of what the clean-up of a failed copy left where.
#include "platform/copy_cleanup.h"

#include <fmt/format.h>

#include <cerrno>

#include "utils/paths.h"
#include "utils/text.h"

namespace platform {
namespace {

// A path as the file operations show an item: in display form, each name isolated.
std::string shown(const std::filesystem::path& path) { return isolate_path_names(display_path(path)); }

// The first items of a list, the rest counted.
std::string listed(const std::vector<std::filesystem::path>& first, uint64_t count) {
  std::vector<std::string> items;
  for (const auto& item : first) items.push_back(shown(item));
  std::string text = join(items, ", ");
  if (count > first.size()) text += fmt::format(" and {} more", count - first.size());
  return text;
}

}  // namespace

std::string CopyLeftovers::note() const {
  std::vector<std::string> sentences;
  if (m_not_at_target) {
    sentences.push_back(fmt::format("The half-made copy was not removed, as {} no longer holds it", shown(m_target)));
  }
  if (m_kept > 0) {
    sentences.push_back(fmt::format(
        "The half-made copy at {} was removed but for items the copy did not make, left with the folders "
        "holding them: {}",
        shown(m_target), listed(m_kept_shown, m_kept)));
  }
  if (m_failed) {
    sentences.push_back(fmt::format("The half-made copy at {} could not be removed completely: {}", shown(m_target),
                                    m_failed->message()));
  }
  return join(sentences, ". ");
}

void CopyLeftovers::target_unreachable(const FsError& error) {
  bool not_the_copy = error.code == ENOENT;
#ifdef ESTALE
  // The Linux layer's refusal of an entry that is no longer the one it looked at (Windows,
  // which checks the item it opened instead, has no such code).
  not_the_copy = not_the_copy || error.code == ESTALE;
#endif
  if (not_the_copy) {
    target_not_the_copy();
  } else {
    removal_failed(error);
  }
}

FsError CopyLeftovers::told_with(FsError copy_error) const {
  std::string left = note();
  if (left.empty()) return copy_error;
  copy_error.note = copy_error.note.empty() ? left : copy_error.note + ". " + left;
  return copy_error;
}

std::string moved_source_note(const std::filesystem::path& source, const std::filesystem::path& now,
                              const CopyLeftovers& left, bool replaced, bool top_elsewhere) {
  std::vector<std::string> parts;
  if (replaced) {
    parts.push_back(fmt::format("what is now at {} is not the item copied (it changed or another took its place) "
                                "and stays",
                                shown(source)));
  }
  if (left.kept() > 0) {
    parts.push_back(fmt::format("{} items new or changed during the move stay in {}, with the folders holding them: {}",
                                left.kept(), shown(now), listed(left.kept_shown(), left.kept())));
  }
  if (left.failure()) {
    std::string part = fmt::format("the source could not be removed completely: {}", left.failure()->message());
    if (left.stuck() > 0) part += fmt::format("; what stays: {}", listed(left.stuck_shown(), left.stuck()));
    parts.push_back(std::move(part));
  }
  if (top_elsewhere) {
    parts.push_back(fmt::format("the emptied folder {} was moved elsewhere meanwhile and stays there", shown(now)));
  }
  return join(parts, "; ");
}

}  // namespace platform
