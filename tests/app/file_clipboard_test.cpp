#include "file_ops/file_clipboard.h"

#include <gtest/gtest.h>

TEST(FileClipboard, ModesReplaceWholeAndCutRowsAreRecognised) {
  FileClipboard cb;
  EXPECT_EQ(cb.mode, ClipboardMode::Empty);
  cb.set_copy({"/a/x", "/a/y"});
  EXPECT_EQ(cb.mode, ClipboardMode::Copy);
  EXPECT_FALSE(cb.is_cut("/a/x"));
  cb.set_cut({"/b/z"});
  EXPECT_EQ(cb.mode, ClipboardMode::Cut);
  EXPECT_EQ(cb.items.paths(), std::vector<std::filesystem::path>{"/b/z"});
  EXPECT_TRUE(cb.is_cut("/b//z/"));
  EXPECT_FALSE(cb.is_cut("/a/x"));
  cb.clear();
  EXPECT_EQ(cb.mode, ClipboardMode::Empty);
  EXPECT_TRUE(cb.items.empty());
}
