// The known-folder table and its classifier.
#include "stats/known_folders.h"

#include <array>

#include "platform/file_system.h"
#include "utils/paths.h"
#include "utils/utf8.h"

namespace {

// Short aliases for the three SafetyLevel values; every rule below ends with one of them.
constexpr SafetyLevel SAFE = SafetyLevel::Safe;
constexpr SafetyLevel CONFIRM = SafetyLevel::ConfirmFirst;
constexpr SafetyLevel KEEP = SafetyLevel::Keep;

// Tested in order: the first key the folder's text ends with wins.
constexpr KnownFolderRule KNOWN_FOLDER_SUFFIXES[] = {
    {".cache/huggingface", "HuggingFace 模型缓存",
     "HuggingFace 下载的预训练模型文件，可能占用数 GB 空间。",
     "确认不再使用相关模型后可删除，删除后需重新下载。", CONFIRM},
    {".ollama", "Ollama 本地模型", "Ollama 下载的本地大语言模型文件，单个模型通常数 GB。",
     "确认不再使用相关模型后可删除，也可运行 ollama rm 删除指定模型。", CONFIRM},
    {".cache/torch", "PyTorch 模型缓存", "PyTorch Hub 下载的预训练模型权重缓存，可能占用数 GB。",
     "可安全删除，再次加载模型时会自动重新下载。", SAFE},
    {".cache/whisper", "Whisper 模型缓存", "Whisper 语音识别模型缓存，通常数百 MB 到数 GB。",
     "可安全删除，下次转录时会自动重新下载模型。", SAFE},
    {".cache/clip", "CLIP 模型缓存", "CLIP 图文模型的权重缓存，通常数百 MB。",
     "可安全删除，下次使用时会自动重新下载。", SAFE},
    {".cache/diffusers", "Diffusers 管线缓存", "Diffusers 下载的扩散模型管线缓存，可能占用数十 GB。",
     "可安全删除，下次加载管线时会重新下载，网络较慢时需较长时间。", SAFE},
    {".cache/transformers", "Transformers 模型缓存", "旧版 Transformers 库的模型缓存，可能占用数 GB。",
     "可安全删除，下次加载模型时会自动重新下载。", SAFE},
    {"appdata/local/lm-studio", "LM Studio 模型数据",
     "LM Studio 下载的本地模型和应用数据，通常数 GB 到数十 GB。",
     "确认不再使用相关模型后可在 LM Studio 中删除，删除后需重新下载。", CONFIRM},
    {".cache/kaggle", "Kaggle 数据集缓存", "Kaggle API 下载的数据集和竞赛文件缓存。",
     "可安全删除，需要时可运行 kaggle datasets download 重新下载。", SAFE},
    {"comfyui/models", "ComfyUI 模型目录", "ComfyUI 存储的 Stable Diffusion 模型文件，通常数十 GB。",
     "模型文件较大且下载耗时，建议迁移到其他磁盘而非删除。", KEEP},
    {"stable-diffusion-webui/models", "SD WebUI 模型目录",
     "Stable Diffusion WebUI 的模型目录，包含 Checkpoint、LoRA 等文件，通常数十 GB。",
     "模型文件较大且下载耗时，建议迁移到其他磁盘而非删除。", KEEP},
    {".cache/pip", "pip 包缓存", "pip 安装包的本地缓存，用于加速重复安装。",
     "可安全删除，不影响已安装的包，仅影响安装速度。", SAFE},
    {".npm/_cacache", "npm 包缓存", "npm 下载的包缓存，用于加速重复安装。",
     "可安全删除，也可运行 npm cache clean --force 清理。", SAFE},
    {".cargo/registry", "Cargo 注册表缓存", "Rust Cargo 下载的 crate 源码和元数据，可能占用数 GB。",
     "删除后下次编译会重新下载，网络较慢时不建议删除。", CONFIRM},
    {".cache/yarn", "Yarn 包缓存", "Yarn 下载的包缓存，用于加速重复安装。",
     "可安全删除，也可运行 yarn cache clean 清理。", SAFE},
    {".pnpm-store", "pnpm 全局存储", "pnpm 的全局内容寻址存储，各项目的依赖通过硬链接指向这里。",
     "建议运行 pnpm store prune 清理未引用的包；直接删除后各项目需重新安装依赖。", CONFIRM},
    {"appdata/local/nuget", "NuGet 包缓存", "NuGet 下载的 .NET 包缓存，用于加速包还原。",
     "可安全删除，也可运行 dotnet nuget locals all --clear 清理。", SAFE},
    {".gradle/caches", "Gradle 构建缓存", "Gradle 下载的依赖和构建缓存，可能占用数 GB。",
     "可安全删除，下次构建会重新下载依赖，首次构建会变慢。", SAFE},
    {".m2/repository", "Maven 本地仓库", "Maven 下载的依赖包本地仓库，可能占用数 GB。",
     "删除后下次构建会重新下载全部依赖，也可只删除不再使用的版本目录。", CONFIRM},
    {".cache/go-build", "Go 编译缓存", "Go 编译器的构建缓存，用于加速重复编译。",
     "可安全删除，也可运行 go clean -cache 清理。", SAFE},
    {"appdata/local/pub/cache", "Dart/Flutter pub 缓存", "Dart 和 Flutter 下载的 pub 包缓存。",
     "可安全删除，也可运行 dart pub cache clean 清理，下次构建会重新下载。", SAFE},
    {".cache/composer", "Composer 包缓存", "PHP Composer 下载的包缓存，用于加速重复安装。",
     "可安全删除，也可运行 composer clear-cache 清理。", SAFE},
    {".gem", "Ruby Gems 目录", "Ruby 安装的 gem 包及其文档。",
     "删除后需重新安装所需的 gem，可运行 gem cleanup 清理旧版本。", CONFIRM},
    {".cpan", "CPAN 缓存", "Perl CPAN 客户端的下载和构建缓存。",
     "可安全删除，不影响已安装的模块。", SAFE},
    {"appdata/local/docker", "Docker 数据目录", "Docker 镜像、容器和卷数据，包含运行中的容器数据。",
     "建议迁移 Docker 数据目录到其他磁盘，而非直接删除。", KEEP},
    {".docker", "Docker 配置目录", "Docker 客户端配置、认证信息和密钥。",
     "包含登录凭证，不建议删除。如需清理，仅删除缓存子目录。", KEEP},
    {".vagrant.d/boxes", "Vagrant 虚拟机镜像", "Vagrant 下载的虚拟机基础镜像，每个通常数百 MB 到数 GB。",
     "确认不再使用后可运行 vagrant box remove 删除，删除后需重新下载。", CONFIRM},
    {"steamapps/common", "Steam 游戏安装目录", "Steam 平台安装的游戏文件，通常数十到数百 GB。",
     "建议通过 Steam 客户端卸载不玩的游戏，或迁移游戏库到其他磁盘。", KEEP},
    {"steamapps/workshop", "Steam 创意工坊内容", "Steam 创意工坊订阅下载的模组、地图等内容。",
     "可在 Steam 中取消订阅不需要的内容；直接删除后游戏会重新下载已订阅的内容。", CONFIRM},
    {"epicgames", "Epic Games 游戏目录", "Epic Games 启动器安装的游戏文件，通常数十 GB。",
     "建议通过 Epic Games 启动器卸载不玩的游戏，而非直接删除。", KEEP},
    {"appdata/local/riot games", "Riot Games 缓存", "Riot Games 客户端的缓存和日志数据。",
     "确认游戏和客户端未在运行后可删除，客户端下次启动时会重新生成。", CONFIRM},
    {".vscode/extensions", "VS Code 扩展", "VS Code 已安装的扩展，可能占用数百 MB 到数 GB。",
     "建议在 VS Code 中卸载不需要的扩展，直接删除后需重新安装。", CONFIRM},
    {"appdata/roaming/code/cacheddata", "VS Code 缓存数据",
     "VS Code 为加速启动生成的缓存数据，旧版本的缓存会不断累积。",
     "可安全删除，建议关闭 VS Code 后清理，下次启动时会自动重建。", SAFE},
    {"appdata/roaming/code/cachedextensions", "VS Code 扩展缓存", "VS Code 扩展的缓存数据。",
     "可安全删除，建议关闭 VS Code 后清理，需要时会自动重建。", SAFE},
    {"appdata/local/jetbrains", "JetBrains IDE 缓存", "JetBrains IDE 的索引和系统缓存，旧版本 IDE 的缓存会残留。",
     "可安全删除，也可在 IDE 中使用「清除缓存」功能，重新打开项目时会重建索引。", SAFE},
    {"appdata/local/android/sdk", "Android SDK",
     "Android SDK，包含平台工具、系统镜像和构建工具，通常数 GB 到数十 GB。",
     "删除后 Android 开发环境将无法使用，建议用 SDK Manager 卸载不需要的组件。", KEEP},
    {"windows/temp", "Windows 系统临时文件", "Windows 系统产生的临时文件，可定期清理。",
     "可安全删除，建议使用磁盘清理工具或重启后清理。", SAFE},
    {"appdata/local/temp", "用户临时文件", "当前用户的应用程序产生的临时文件，可能长期累积。",
     "可安全删除，正在使用的文件会被跳过，建议关闭程序后清理。", SAFE},
    {"appdata/local/microsoft/windows/inetcache", "IE/Edge 网络缓存", "IE 和 Edge 浏览器的网页缓存文件。",
     "可安全删除，也可在浏览器设置中清除缓存，浏览网页时会重新缓存。", SAFE},
    {"windows/softwaredistribution/download", "Windows Update 下载缓存",
     "Windows Update 下载的更新包缓存，更新完成后可清理。",
     "可安全删除，也可通过「磁盘清理」工具清理。需管理员权限。", SAFE},
    {"appdata/local/crashdumps", "应用崩溃转储", "应用程序崩溃时生成的内存转储文件，单个可达数百 MB。",
     "可安全删除，除非需要把转储文件提交给开发者排查问题。", SAFE},
    {"appdata/local/microsoft/windows/explorer", "Explorer 缩略图缓存", "Windows 资源管理器的文件夹缩略图缓存。",
     "可安全删除，Explorer 会在浏览时自动重建缩略图。", SAFE},
    {"windows/installer", "Windows Installer 缓存", "Windows Installer 的安装包缓存，用于修复和卸载程序。",
     "删除可能导致已装软件无法卸载或修复，不建议删除。", KEEP},
    {"appdata/local/google/chrome/user data/default/cache", "Chrome 浏览器缓存",
     "Chrome 浏览器的网页缓存文件。",
     "可安全删除，也可在 Chrome 设置中清除缓存，浏览网页时会重新缓存。", SAFE},
    {"appdata/local/mozilla/firefox/profiles", "Firefox 配置和缓存",
     "Firefox 浏览器的配置文件目录，包含缓存、书签和扩展。",
     "包含书签和密码数据，不建议直接删除。可在 Firefox 中清除缓存。", CONFIRM},
};
// Pins the number of suffix rules, so adding or removing a row fails to compile until this count
// changes with it. Keys are lower-case ASCII with '/' separators because the classifier compares
// them with a path text that has been lowered and had its backslashes turned into slashes; a key
// matches as a plain text suffix, not only at a folder boundary.
static_assert(std::size(KNOWN_FOLDER_SUFFIXES) == 45);

// Shared by the ".venv" and "venv" rows, which differ only in their key.
constexpr std::string_view VENV_DESCRIPTION = "Python 虚拟环境，包含独立的解释器和已安装的包。";
constexpr std::string_view VENV_ADVICE =
    "删除后需重新创建虚拟环境并安装依赖（pip install -r requirements.txt）。";

// Compared for equality with the path's last component alone, and only after no suffix rule
// matched; the first equal key wins.
constexpr KnownFolderRule KNOWN_FOLDER_NAMES[] = {
    {"node_modules", "NPM 依赖包", "Node.js 项目的依赖包目录，通常数百 MB 到数 GB。",
     "可安全删除，在项目目录运行 npm install 即可恢复。", SAFE},
    {"__pycache__", "Python 字节码缓存", "Python 解释器生成的字节码缓存，用于加速模块加载。",
     "可安全删除，运行 Python 程序时会自动重新生成。", SAFE},
    {".venv", "Python 虚拟环境", VENV_DESCRIPTION, VENV_ADVICE, CONFIRM},
    {"venv", "Python 虚拟环境", VENV_DESCRIPTION, VENV_ADVICE, CONFIRM},
    {".next", "Next.js 构建产物", "Next.js 项目的构建输出和缓存。",
     "可安全删除，运行 next build 或 next dev 即可重新生成。", SAFE},
    {".nuxt", "Nuxt.js 构建产物", "Nuxt.js 项目的构建输出和缓存。",
     "可安全删除，运行 nuxt build 或 nuxt dev 即可重新生成。", SAFE},
    {".angular", "Angular CLI 缓存", "Angular CLI 的构建缓存，用于加速重复构建。",
     "可安全删除，也可运行 ng cache clean 清理，下次构建时会重新生成。", SAFE},
    {".parcel-cache", "Parcel 打包缓存", "Parcel 打包工具的构建缓存。",
     "可安全删除，下次打包时会自动重建，首次构建会变慢。", SAFE},
    {".turbo", "Turborepo 构建缓存", "Turborepo 的本地任务缓存。",
     "可安全删除，下次运行任务时会重新生成缓存。", SAFE},
    {".webpack", "Webpack 缓存", "Webpack 的构建缓存或输出目录。",
     "可安全删除，重新运行构建即可恢复。", SAFE},
    {"bower_components", "Bower 依赖包", "Bower 安装的前端依赖包目录。",
     "可安全删除，在项目目录运行 bower install 即可恢复。", SAFE},
    {".tox", "tox 测试环境", "tox 为各个 Python 版本创建的测试虚拟环境。",
     "可安全删除，下次运行 tox 时会重新创建，也可运行 tox -r 重建。", SAFE},
    {".pytest_cache", "pytest 缓存", "pytest 记录上次运行状态的缓存。",
     "可安全删除，也可运行 pytest --cache-clear 清理。", SAFE},
    {".mypy_cache", "mypy 类型检查缓存", "mypy 类型检查的增量缓存，大型项目可达数百 MB。",
     "可安全删除，下次检查时会重新生成，首次检查会变慢。", SAFE},
    {".ruff_cache", "Ruff linter 缓存", "Ruff 代码检查工具的缓存。",
     "可安全删除，也可运行 ruff clean 清理。", SAFE},
    {".dart_tool", "Dart 工具缓存", "Dart 和 Flutter 项目的工具缓存与生成文件。",
     "可安全删除，运行 dart pub get 或 flutter pub get 即可恢复。", SAFE},
    {".git", "Git 版本库", "Git 版本控制的本地仓库数据，包含完整提交历史。",
     "包含完整代码历史，不建议删除。如需减小可运行 git gc --aggressive。", KEEP},
    {".cursor", "Cursor AI 编辑器数据", "Cursor AI 编辑器的扩展、配置和本地数据。",
     "包含编辑器设置和扩展，确认不再使用 Cursor 后再删除。", CONFIRM},
    {"$recycle.bin", "回收站", "Windows 回收站，存储已删除但未永久清除的文件。",
     "可右键回收站选择「清空回收站」，或确认无需恢复后手动清理。", CONFIRM},
};
// Pins the number of name rules in the same way.
static_assert(std::size(KNOWN_FOLDER_NAMES) == 19);

// Kept out of the name table because it also needs a Cargo.toml beside the folder, a file-system
// check; it is tried last, so that check runs only for folders named "target" that no other rule
// claimed.
constexpr KnownFolderRule CARGO_TARGET_RULE = {
    "target", "Rust 编译产物", "Rust/Cargo 的编译输出目录，包含中间产物和最终二进制。",
    "可安全删除，运行 cargo build 即可重新编译。", SAFE};

// Copies the rule's string views into owned strings, so the result holds no references into the
// table.
KnownFolderInfo info_of(const KnownFolderRule& rule) {
  return {std::string(rule.name), std::string(rule.description), std::string(rule.advice),
          rule.safety};
}

// Lower-cases text for comparison with the table's ASCII keys. Of all letters only the ASCII
// ones and the Kelvin sign (U+212A) lower-case into ASCII; any other letter stays outside
// ASCII whatever its case, so it can never be part of a match and is left as it is.
std::string lower_for_match(std::string_view text) {
  std::string out;
  // The output is never longer than the input: each byte maps to one byte, and the Kelvin sign's
  // three bytes map to one.
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    // UTF-8 lead and continuation bytes are all 0x80 or above, so this test never changes part of
    // a longer character.
    if (c >= 'A' && c <= 'Z') {
      out += static_cast<char>(c - 'A' + 'a');
    } else if (text.substr(i, 3) == "\xE2\x84\xAA") {
      out += 'k';
      // Skips the sign's two remaining bytes; with the loop's own step, i moves past all three, so
      // "A\xE2\x84\xAA" becomes "ak".
      i += 2;
    } else {
      out += c;
    }
  }
  return out;
}

// The last component of a "/"-separated text, or nothing for an empty path, a root (also a
// bare drive such as "c:") and a path ending in "..". Trailing separators and "." are ignored.
std::optional<std::string_view> last_component(std::string_view text) {
  // Strips trailing slashes and "." components in turn until neither is left: "a/b/./" becomes
  // "a/b/.", then "a/b/", then "a/b"; a bare "." becomes empty.
  for (;;) {
    while (!text.empty() && text.back() == '/') text.remove_suffix(1);
    if (text.ends_with("/.") || text == ".") {
      // Drops only the dot; the slash before it goes on the next pass.
      text.remove_suffix(1);
      continue;
    }
    break;
  }
  auto slash = text.rfind('/');
  // Without a slash, the whole remaining text is the name.
  std::string_view name = slash == std::string_view::npos ? text : text.substr(slash + 1);
  // Empty covers "", "/" and "."; ".." is refused rather than resolved against its parent.
  if (name.empty() || name == "..") return std::nullopt;
  // A drive is recognised only when it is the whole remaining text, as with "c:" or "c:/"; in
  // "x/c:" the name "c:" is returned.
  if (slash == std::string_view::npos && name.size() == 2 && name[1] == ':') return std::nullopt;
  return name;
}

// Whether "Cargo.toml" (of any kind, links followed) stands beside the folder `path`.
bool has_cargo_manifest_beside(const std::filesystem::path& path) {
  // The trim works on the path's text because parent_path of "proj/target/" would give
  // "proj/target" rather than "proj"; a lone separator is kept so a root stays a root.
  std::string text = utf8_from_path(path);
  while (text.size() > 1 && is_path_separator(text.back())) text.pop_back();
  std::filesystem::path parent = path_from_utf8(text).parent_path();
  // Passing true follows links, and a value of any kind counts; any failure of the status call, a
  // missing entry included, gives false.
  return platform::stat_path(parent / "Cargo.toml", true).has_value();
}

}  // namespace

// Turns the path into one lowered, '/'-separated text, then tries the suffix rules on all of it,
// the name rules on its last component and finally the Cargo rule; the first hit is copied out,
// and no hit gives a default KnownFolderInfo.
KnownFolderInfo classify_known_folder(const std::filesystem::path& path) {
  // Bytes that are no UTF-8 are given their visible form before matching, as in
  // file_extension_key.
  std::string text = bytes_as_text(utf8_from_path(path));
  for (char& c : text) {
    // Backslashes become '/', so Windows paths and '/'-separated paths meet the same keys.
    if (c == '\\') c = '/';
  }
  std::string lowered = lower_for_match(text);
  for (const KnownFolderRule& rule : KNOWN_FOLDER_SUFFIXES) {
    // Tested on the whole text as it stands: ".../.cache/pip" matches, while ".../.cache/pip/"
    // with a trailing slash falls through to the name rules, which strip it.
    if (std::string_view(lowered).ends_with(rule.key)) return info_of(rule);
  }
  auto name = last_component(lowered);
  // A root, a bare drive, an empty path or one ending in ".." names no folder, so it gets the
  // default info.
  if (!name) return {};
  for (const KnownFolderRule& rule : KNOWN_FOLDER_NAMES) {
    if (*name == rule.key) return info_of(rule);
  }
  // Passes the original path, not the lowered text, so the manifest is looked for beside the
  // folder as it is spelled on disk.
  if (*name == CARGO_TARGET_RULE.key && has_cargo_manifest_beside(path)) {
    return info_of(CARGO_TARGET_RULE);
  }
  return {};
}
