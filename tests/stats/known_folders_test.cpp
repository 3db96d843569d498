// Tests of the known-folder classifier.
#include <gtest/gtest.h>

#include "stats/known_folders.h"
#include "support/temp_tree.h"
#include "utils/path_text.h"

namespace {

// Each case fixes both the name and the safety level. A name that is not empty must come with a
// description and advice; an empty name must come without them.
TEST(ClassifyKnownFolder, Rules) {
  struct Case {
    std::string_view path;
    std::string_view name;  // empty: Unknown
    SafetyLevel safety;
  };
  // The cases show the key is matched without regard to ASCII case ("c:\\WINDOWS\\temp",
  // "/p/NODE_MODULES") but must be the whole last component, so "NODE_MODULES2" stays Unknown. A
  // trailing "\\" after node_modules or a trailing "/." still matches, while "\\" after
  // Windows\\Temp and a trailing ".." do not. Roots and the empty path give Unknown.
  const Case cases[] = {
      {"C:\\Users\\me\\.cache\\pip", "pip 包缓存", SafetyLevel::Safe},
      {"D:\\Backup\\.cache\\pip", "pip 包缓存", SafetyLevel::Safe},
      {"/home/me/.cache/huggingface", "HuggingFace 模型缓存", SafetyLevel::ConfirmFirst},
      {"C:\\x.gem", "Ruby Gems 目录", SafetyLevel::ConfirmFirst},  // inside a component
      {"/srv/my.docker", "Docker 配置目录", SafetyLevel::Keep},
      {"C:\\Users\\me\\AppData\\Local\\Temp", "用户临时文件", SafetyLevel::Safe},
      {"c:\\WINDOWS\\temp", "Windows 系统临时文件", SafetyLevel::Safe},
      {"C:\\Windows\\Temp\\", "", SafetyLevel::Unknown},  // a separator after the key
      {"C:\\Projects\\app\\node_modules\\", "NPM 依赖包", SafetyLevel::Safe},
      {"/p/NODE_MODULES", "NPM 依赖包", SafetyLevel::Safe},
      {"/p/.venv", "Python 虚拟环境", SafetyLevel::ConfirmFirst},
      {"D:\\$RECYCLE.BIN", "回收站", SafetyLevel::ConfirmFirst},
      {"/p/.git/.", "Git 版本库", SafetyLevel::Keep},
      {"/home/me/.cache/\xE2\x84\xAA" "aggle", "Kaggle 数据集缓存", SafetyLevel::Safe},  // Kelvin sign
      {"/p/NODE_MODULES2", "", SafetyLevel::Unknown},
      {"C:\\", "", SafetyLevel::Unknown},
      {"/", "", SafetyLevel::Unknown},
      {"", "", SafetyLevel::Unknown},
      {"/p/node_modules/..", "", SafetyLevel::Unknown},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.path));
    // The case texts are UTF-8, so each one goes through path_from_utf8 before classification;
    // this matters for the case with the Kelvin sign.
    KnownFolderInfo info = classify_known_folder(path_from_utf8(c.path));
    EXPECT_EQ(info.safety, c.safety);
    EXPECT_EQ(info.name, c.name);
    // Description and advice must be empty exactly when the name is, so a rule cannot set a name
    // without its texts.
    EXPECT_EQ(info.description.empty(), c.name.empty());
    EXPECT_EQ(info.advice.empty(), c.name.empty());
  }
}

// Only the pip entry's texts are pinned word for word.
TEST(ClassifyKnownFolder, GivenTextsAreKept) {
  KnownFolderInfo pip = classify_known_folder("/home/me/.cache/pip");
  EXPECT_EQ(pip.description, "pip 安装包的本地缓存，用于加速重复安装。");
  EXPECT_EQ(pip.advice, "可安全删除，不影响已安装的包，仅影响安装速度。");
}

// Unlike the path-only rules, this one reads the disk: a "target" folder counts only when an entry
// named Cargo.toml sits in the same parent.
TEST(ClassifyKnownFolder, TargetNeedsCargoTomlBeside) {
  TempTree t;
  t.dir("plain/target");
  t.file("crate/Cargo.toml");
  t.dir("crate/target");
  t.dir("odd/Cargo.toml");  // a folder of that name counts too
  t.dir("odd/TARGET");
  // Without a Cargo.toml beside it, the same folder name gives Unknown.
  EXPECT_EQ(classify_known_folder(t.root() / "plain/target").safety, SafetyLevel::Unknown);
  KnownFolderInfo cargo = classify_known_folder(t.root() / "crate/target");
  EXPECT_EQ(cargo.name, "Rust 编译产物");
  EXPECT_EQ(cargo.safety, SafetyLevel::Safe);
  // A trailing separator and an upper-case "TARGET" still find the sibling entry.
  EXPECT_EQ(classify_known_folder(t.root() / "crate/target/").name, "Rust 编译产物");
  EXPECT_EQ(classify_known_folder(t.root() / "odd/TARGET").name, "Rust 编译产物");
}

}  // namespace
