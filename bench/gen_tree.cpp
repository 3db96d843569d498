// Makes a deterministic synthetic folder tree for the scan benchmarks.
//
//   gen_tree DIR [--files N] [--dirs N] [--seed S]
//   gen_tree DIR --chains N --depth D [--files N] [--name-length L] [--comb 1] [--odd-names 1]
//
// Defaults: 1,000,000 files in 50,000 folders. The shape is fixed by the seed: depth up to
// 12, skewed fan-out (a few folders hold thousands of files), log-normal sizes written as
// sparse files, about 1 % hard links, a few symlinks (to files, to folders, one loop), and
// long and non-ASCII names. DIR must not exist yet.
//
// With --chains, the tree is N chains of D nested folders each (folder names of L bytes,
// default 2), the files spread evenly over the folders; made relative to open folders, so
// chains whose paths pass the system's path limit are made too. With --comb 1 every folder of a
// chain also holds an empty folder beside the one that goes on, so each level branches. With
// --odd-names 1 four folders of each chain (a quarter, half, three quarters of the way down and
// ten levels above its end) take names that are shown otherwise than stored: a bidi mark, a
// zero-width space, a line break and bytes that are not UTF-8.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>

namespace {

struct Options {
  std::filesystem::path dir;
  uint64_t files = 1'000'000;
  uint64_t dirs = 50'000;
  uint64_t seed = 20261214;
  uint64_t chains = 0;
  uint64_t depth = 0;
  uint64_t name_length = 2;
  bool comb = false;
  bool odd_names = false;
};

struct Folder {
  size_t parent;
  int depth;
  std::string path;
  uint64_t files = 0;
};

std::string folder_name(std::mt19937_64& rng, size_t index) {
  switch (rng() % 10) {
    case 0: return fmt::format("データ_{}", index);
    case 1: return fmt::format("résumé dossier {}", index);
    case 2: return fmt::format("{}_{}", std::string(120, 'l'), index);
    default: return fmt::format("dir_{}", index);
  }
}

std::string file_name(uint64_t seed, uint64_t index) {
  switch ((seed ^ (index * 0x9E3779B97F4A7C15ULL)) % 20) {
    case 0: return fmt::format("файл_{}.txt", index);
    case 1: return fmt::format("写真_{}.jpg", index);
    case 2: return fmt::format("{}_{}.log", std::string(200, 'n'), index);
    case 3: return fmt::format("archive_{}.zip", index);
    case 4: return fmt::format("movie {}.mp4", index);
    default: return fmt::format("file_{}.dat", index);
  }
}

std::vector<Folder> plan_folders(const Options& opt, std::mt19937_64& rng) {
  std::vector<Folder> folders;
  folders.reserve(opt.dirs);
  folders.push_back({0, 0, opt.dir.string()});
  while (folders.size() < opt.dirs) {
    size_t parent;
    // Half the time deepen one of the newest folders, otherwise pick any: a few long chains
    // and many bushy folders.
    if (rng() % 2 == 0 && folders.size() > 1) {
      size_t window = std::min<size_t>(folders.size(), 64);
      parent = folders.size() - 1 - rng() % window;
    } else {
      parent = rng() % folders.size();
    }
    if (folders[parent].depth >= 12) parent = folders[parent].parent;
    size_t index = folders.size();
    folders.push_back({parent, folders[parent].depth + 1,
                       folders[parent].path + "/" + folder_name(rng, index)});
  }
  return folders;
}

void assign_files(const Options& opt, std::mt19937_64& rng, std::vector<Folder>& folders) {
  // Pareto weights: most folders get a handful of files, a few get thousands.
  std::vector<double> weights(folders.size());
  std::uniform_real_distribution<double> uni(1e-6, 1.0);
  double total = 0;
  for (auto& w : weights) {
    w = std::min(std::pow(uni(rng), -1.0 / 1.1), 5000.0);
    total += w;
  }
  uint64_t assigned = 0;
  for (size_t i = 0; i < folders.size(); ++i) {
    folders[i].files = static_cast<uint64_t>(static_cast<double>(opt.files) * weights[i] / total);
    assigned += folders[i].files;
  }
  for (size_t i = 0; assigned < opt.files; i = (i + 7919) % folders.size(), ++assigned) {
    folders[i].files++;
  }
}

void create_files(const Options& opt, const std::vector<Folder>& folders, size_t first, size_t step,
                  std::atomic<uint64_t>& done) {
  std::mt19937_64 rng(opt.seed * 31 + first);
  std::lognormal_distribution<double> size_dist(9.0, 2.5);
  for (size_t i = first; i < folders.size(); i += step) {
    std::string previous;
    for (uint64_t k = 0; k < folders[i].files; ++k) {
      std::string path = folders[i].path + "/" + file_name(opt.seed, i * 100'000 + k);
      if (!previous.empty() && rng() % 100 == 0) {
        if (::link(previous.c_str(), path.c_str()) == 0) continue;  // hard link
      }
      int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
      if (fd < 0) continue;
      auto size = static_cast<off_t>(std::min(size_dist(rng), 4.0e9));
      if (::ftruncate(fd, size) != 0) std::perror("ftruncate");
      ::close(fd);
      previous = path;
    }
    done += folders[i].files;
  }
}

Options parse(int argc, char** argv) {
  Options opt;
  if (argc < 2) {
    std::fprintf(stderr, "usage: gen_tree DIR [--files N] [--dirs N] [--seed S]\n");
    std::exit(2);
  }
  opt.dir = argv[1];
  for (int i = 2; i + 1 < argc; i += 2) {
    std::string flag = argv[i];
    uint64_t value = std::strtoull(argv[i + 1], nullptr, 10);
    if (flag == "--files") opt.files = value;
    else if (flag == "--dirs") opt.dirs = std::max<uint64_t>(value, 1);
    else if (flag == "--seed") opt.seed = value;
    else if (flag == "--chains") opt.chains = value;
    else if (flag == "--depth") opt.depth = std::max<uint64_t>(value, 1);
    else if (flag == "--name-length") opt.name_length = std::clamp<uint64_t>(value, 1, 255);
    else if (flag == "--comb") opt.comb = value != 0;
    else if (flag == "--odd-names") opt.odd_names = value != 0;
  }
  return opt;
}

// Writes `count` files of `size` bytes (sparse) into the open folder `dir`.
void write_files(int dir, uint64_t first, uint64_t count, off_t size) {
  for (uint64_t k = 0; k < count; ++k) {
    std::string name = fmt::format("f{}", first + k);
    int fd = ::openat(dir, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) continue;
    if (::ftruncate(fd, size) != 0) std::perror("ftruncate");
    ::close(fd);
  }
}

// The name of the folder at `level` of a chain: `plain`, or with --odd-names one of four names
// shown otherwise than stored.
std::string chain_folder_name(const Options& opt, uint64_t level, const std::string& plain) {
  if (!opt.odd_names) return plain;
  if (level == opt.depth / 4) return "c\u200Fc";             // right-to-left mark
  if (level == opt.depth / 2) return "c\u200Bc";             // zero-width space
  if (level == opt.depth / 4 * 3) return "c\nc";             // line break
  if (opt.depth > 10 && level == opt.depth - 10) return "c\xff\xfe" "c";  // not UTF-8
  return plain;
}

// One chain: `depth` nested folders below the open folder `root`, `per_folder` files in each
// (plus one in the first `extra` folders).
void make_chain(int root, const Options& opt, uint64_t chain, uint64_t per_folder, uint64_t extra) {
  std::string top = fmt::format("chain_{}", chain);
  std::string name(opt.name_length, 'c');
  if (::mkdirat(root, top.c_str(), 0755) != 0) return;
  int dir = ::openat(root, top.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  for (uint64_t level = 0; dir >= 0 && level < opt.depth; ++level) {
    if (opt.comb && ::mkdirat(dir, "e", 0755) != 0) break;
    std::string here = chain_folder_name(opt, level, name);
    if (::mkdirat(dir, here.c_str(), 0755) != 0) break;
    int next = ::openat(dir, here.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ::close(dir);
    dir = next;
    if (dir >= 0) write_files(dir, level * 1000, per_folder + (level < extra ? 1 : 0), 4096);
  }
  if (dir >= 0) ::close(dir);
}

int make_chains(const Options& opt) {
  if (::mkdir(opt.dir.c_str(), 0755) != 0) {
    std::perror(opt.dir.c_str());
    return 1;
  }
  int root = ::open(opt.dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (root < 0) return 1;
  uint64_t folders = opt.chains * opt.depth;
  uint64_t per_folder = opt.files / folders;
  uint64_t extra_total = opt.files % folders;
  std::atomic<uint64_t> next{0};
  unsigned threads = std::max(2u, std::thread::hardware_concurrency());
  std::vector<std::thread> workers;
  for (unsigned t = 0; t < threads; ++t) {
    workers.emplace_back([&] {
      for (uint64_t c = next++; c < opt.chains; c = next++) {
        uint64_t extra = std::min(opt.depth, extra_total > c * opt.depth ? extra_total - c * opt.depth : 0);
        make_chain(root, opt, c, per_folder, extra);
      }
    });
  }
  for (auto& w : workers) w.join();
  ::close(root);
  std::printf("gen_tree: %llu %s of %llu folders, %llu files, deepest path about %llu bytes\n",
              static_cast<unsigned long long>(opt.chains), opt.comb ? "combs" : "chains",
              static_cast<unsigned long long>(opt.depth),
              static_cast<unsigned long long>(opt.files),
              static_cast<unsigned long long>(opt.dir.native().size() + 12 + opt.depth * (opt.name_length + 1)));
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  Options opt = parse(argc, argv);
  if (std::filesystem::exists(opt.dir)) {
    std::fprintf(stderr, "gen_tree: %s exists already\n", opt.dir.c_str());
    return 1;
  }
  if (opt.chains > 0) {
    if (opt.depth == 0) {
      std::fprintf(stderr, "gen_tree: --chains needs --depth\n");
      return 2;
    }
    return make_chains(opt);
  }
  std::mt19937_64 rng(opt.seed);
  auto folders = plan_folders(opt, rng);
  assign_files(opt, rng, folders);
  for (const auto& f : folders) {
    if (::mkdir(f.path.c_str(), 0755) != 0) {
      std::perror(f.path.c_str());
      return 1;
    }
  }
  std::atomic<uint64_t> done{0};
  unsigned threads = std::max(2u, std::thread::hardware_concurrency());
  std::vector<std::thread> workers;
  for (unsigned t = 0; t < threads; ++t) {
    workers.emplace_back(create_files, std::cref(opt), std::cref(folders), t, threads, std::ref(done));
  }
  for (auto& w : workers) w.join();

  // A few symlinks: to a file, to a folder (not walked), dangling, and a loop to the root.
  // A tree of fewer than four folders (one wide folder) gets none.
  std::error_code ec;
  if (folders.size() >= 4) {
    const std::string& root = folders[0].path;
    std::filesystem::path some_folder = folders[folders.size() / 2].path;
    std::filesystem::create_directory_symlink(root, some_folder / "loop_to_root", ec);
    std::filesystem::create_directory_symlink(folders[1].path, folders[2].path + "/link_to_dir", ec);
    std::filesystem::create_symlink(some_folder / "missing", folders[3].path + "/dangling", ec);
  }
  for (size_t i = 4; i < 14 && i < folders.size(); ++i) {
    std::filesystem::create_symlink("/etc/hostname", folders[i].path + "/link_to_file", ec);
  }
  int max_depth = 0;
  uint64_t max_files = 0;
  for (const auto& f : folders) {
    max_depth = std::max(max_depth, f.depth);
    max_files = std::max(max_files, f.files);
  }
  std::printf("gen_tree: %zu folders, %llu files (incl. hard links), depth %d, largest folder %llu files\n",
              folders.size(), static_cast<unsigned long long>(opt.files), max_depth,
              static_cast<unsigned long long>(max_files));
  return 0;
}
