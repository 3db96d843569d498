// Every full path the Windows layer and the core hand to Win32 takes the long form through the one
// helper (platform::win32::long_path), and the core's checks on paths a user chose go through the
// platform layer, never through the C++ library's file-system calls, which hand Windows the plain
// path: on a Windows without long paths enabled such a call fails past MAX_PATH. Wine has no such
// limit, so no run there can catch a call that bypasses the helper: the sources are read instead.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "utils/windows_paths.h"

namespace fs = std::filesystem;

namespace {

const fs::path SOURCES = ZORVILANE_SOURCE_DIR;

std::string read_source(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream all;
  all << in.rdbuf();
  return all.str();
}

// The text without the lines only a build for Linux compiles (the other branch of
// "#ifdef _WIN32", and "#ifndef _WIN32"): what a Windows build keeps.
std::string windows_lines(const std::string& text) {
  enum Branch { Windows, Linux, Other };
  std::vector<Branch> open;
  std::istringstream in(text);
  std::string line, kept;
  while (std::getline(in, line)) {
    std::string trimmed = line.substr(std::min(line.find_first_not_of(" \t"), line.size()));
    if (trimmed.starts_with("#if")) {
      bool linux_only = trimmed.starts_with("#ifndef _WIN32") || trimmed.starts_with("#if !defined(_WIN32)");
      open.push_back(trimmed.starts_with("#ifdef _WIN32") ? Windows : linux_only ? Linux : Other);
    } else if (trimmed.starts_with("#else") && !open.empty() && open.back() != Other) {
      open.back() = open.back() == Windows ? Linux : Windows;
    } else if (trimmed.starts_with("#endif") && !open.empty()) {
      open.pop_back();
    }
    if (std::find(open.begin(), open.end(), Linux) == open.end()) kept += line + "\n";
  }
  return kept;
}

// The argument of a call that starts at `from` (just after its "("): its `index`th, 0 first.
std::string argument(const std::string& text, size_t from, int index) {
  int depth = 0;
  std::string arg;
  for (size_t i = from; i < text.size(); ++i) {
    char c = text[i];
    if (c == '(' || c == '{' || c == '[') ++depth;
    if (c == ')' || c == '}' || c == ']') {
      if (depth == 0) break;
      --depth;
    }
    if (c == ',' && depth == 0) {
      if (index-- == 0) break;
      arg.clear();
      continue;
    }
    arg += c;
  }
  return index <= 0 ? arg : std::string();
}

std::string trim(std::string s) {
  s.erase(0, std::min(s.find_first_not_of(" \t\n"), s.size()));
  s.erase(s.find_last_not_of(" \t\n") + 1);
  return s;
}

// Whether `arg`, in `text`, is a path in the long form: made by the helper right there, a
// variable the file sets from it, or a constant.
bool takes_long_form(const std::string& arg, const std::string& text) {
  if (arg.find("long_path(") != std::string::npos) return true;
  if (arg.starts_with("L\"")) return true;
  std::smatch name;
  static const std::regex VARIABLE(R"(^([A-Za-z_][A-Za-z_0-9]*)(\.c_str\(\))?$)");
  if (!std::regex_match(arg, name, VARIABLE)) return false;
  std::regex set_from_helper("\\b" + name[1].str() + R"(\s*=\s*[^;]*long_path\()");
  return std::regex_search(text, set_from_helper);
}

struct Call {
  std::string function;
  std::vector<int> paths;  // the arguments that are full paths
};

// The Win32 calls that take a full path, and which arguments are paths.
const Call PATH_CALLS[] = {
    {"CreateFileW", {0}},        {"MoveFileExW", {0, 1}},        {"GetFileAttributesW", {0}},
    {"GetFileAttributesExW", {0}}, {"SetFileAttributesW", {0}},  {"GetVolumePathNameW", {0}},
    {"FindFirstFileExW", {0}},   {"FindFirstFileW", {0}},        {"CopyFileExW", {0, 1}},
    {"CreateDirectoryW", {0}},   {"RemoveDirectoryW", {0}},      {"DeleteFileW", {0}},
    {"GetVolumeNameForVolumeMountPointW", {0}},
};

std::vector<fs::path> sources_under(const fs::path& dir) {
  std::vector<fs::path> files;
  for (const auto& entry : fs::recursive_directory_iterator(dir)) {
    auto ext = entry.path().extension();
    if (ext == ".cpp" || ext == ".h") files.push_back(entry.path());
  }
  return files;
}

}  // namespace

TEST(LongPathCalls, EveryWin32CallOnAFullPathTakesTheLongForm) {
  std::vector<std::string> bypassing;
  size_t calls = 0;
  for (const fs::path& file : sources_under(SOURCES / "src")) {
    const std::string text = windows_lines(read_source(file));
    for (const Call& call : PATH_CALLS) {
      const std::string needle = "::" + call.function + "(";
      for (size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, at + 1)) {
        ++calls;
        for (int index : call.paths) {
          std::string arg = trim(argument(text, at + needle.size(), index));
          if (!takes_long_form(arg, text)) {
            bypassing.push_back(file.lexically_relative(SOURCES).generic_string() + ": " + call.function + "(" + arg + ")");
          }
        }
      }
    }
  }
  EXPECT_GT(calls, 30u) << "the sources were read";
  EXPECT_EQ(bypassing, std::vector<std::string>{});
}

// The core's checks before a scan or a Refresh, of an item opened, of the report's target, of the
// snapshot folders and their files, of a scheduled scan's folder, of the program's own data folder
// (made, its settings files looked at, read and set aside) and of the files the program rewrites
// ask the platform layer, in the Windows build; no file there is opened by the C++ library's or
// the C library's own streams, which hand Windows the plain path too.
TEST(LongPathCalls, TheCoresChecksOnChosenPathsGoThroughThePlatformLayer) {
  const char* FILES[] = {"src/app/navigation.cpp", "src/app/handlers_files.cpp", "src/app/app_state.cpp",
                         "src/app/view/history_layout.cpp", "src/export/export_worker.cpp",
                         "src/snapshot/snapshot_builder.cpp", "src/snapshot/snapshot_prune.cpp",
                         "src/snapshot/snapshot_store.cpp", "src/schedule/scheduler.cpp", "src/utils/atomic_file.cpp",
                         "src/settings/app_data.cpp", "src/settings/config.cpp", "src/favorites/favorites.cpp",
                         "src/ai_analyzer/service_settings.cpp", "src/ai_analyzer/http_client_windows.cpp"};
  static const std::regex LIBRARY_CALL(
      R"(\b(std::filesystem|fs)::(status|symlink_status|exists|is_directory|is_regular_file|is_symlink|file_size|create_directories|create_directory|directory_iterator|recursive_directory_iterator|remove|remove_all|rename|last_write_time|space)\b|std::(i|o)?fstream\b|\bfopen\()");
  for (const char* name : FILES) {
    SCOPED_TRACE(name);
    const std::string text = windows_lines(read_source(SOURCES / name));
    ASSERT_FALSE(text.empty());
    std::smatch found;
    EXPECT_FALSE(std::regex_search(text, found, LIBRARY_CALL)) << found.str();
  }
}

// The shell's Open and Show in folder take no long form: where they are called, a longer path is
// refused first with its length as the reason.
TEST(LongPathCalls, TheShellIsHandedNoPathItCannotTake) {
  for (const char* name : {"src/platform/windows/shell_windows.cpp", "src/platform/windows/file_manager_windows.cpp"}) {
    SCOPED_TRACE(name);
    const std::string text = read_source(SOURCES / name);
    EXPECT_NE(text.find("shell_length_refusal("), std::string::npos);
  }
  EXPECT_FALSE(win::shell_length_refusal(259).has_value());
  auto refused = win::shell_length_refusal(2070);
  ASSERT_TRUE(refused.has_value());
  EXPECT_NE(refused->find("2070 characters"), std::string::npos) << *refused;
  EXPECT_NE(refused->find("260"), std::string::npos) << *refused;
}
