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

}  // namespace

std::string CopyLeftovers::note() const {
  std::vector<std::string> sentences;
  if (m_not_at_target) {
    sentences.push_back(fmt::format("The half-made copy was not removed, as {} no longer holds it", shown(m_target)));
  }
  if (m_kept > 0) {
    std::vector<std::string> items;
    for (const auto& item : m_kept_shown) items.push_back(shown(item));
    std::string listed = join(items, ", ");
    if (m_kept > m_kept_shown.size()) listed += fmt::format(" and {} more", m_kept - m_kept_shown.size());
    sentences.push_back(fmt::format(
        "The half-made copy at {} was removed but for items the copy did not make, left with the folders "
        "holding them: {}",
        shown(m_target), listed));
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

}  // namespace platform
