// Every operating-system service Zorvilane calls on, in plain C++ types. The Linux
// implementation lives in platform/linux; nothing else includes system headers for these.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// HRESULT codes the rest of the program tells apart.
inline constexpr uint32_t HR_ACCESS_DENIED = 0x80070005;
inline constexpr uint32_t HR_FILE_NOT_FOUND = 0x80070002;
inline constexpr uint32_t HR_PATH_NOT_FOUND = 0x80070003;
// The process (or the system) has no open-file handles left: the failure passes once handles
// are closed.
inline constexpr uint32_t HR_TOO_MANY_OPEN_FILES = 0x80070004;
inline constexpr uint32_t HR_DIRECTORY = 0x8007010B;
inline constexpr uint32_t HR_FILENAME_EXCED_RANGE = 0x800700CE;
inline constexpr uint32_t HR_FAIL = 0x80004005;
// A folder that a walk's relative open found to lead elsewhere (a link or junction where the
// listing showed a plain folder: under Wine every Unix link to a folder): a walk leaves it out
// as it leaves out the links its listing tells apart. Windows' ERROR_CANT_ACCESS_FILE.
inline constexpr uint32_t HR_FOLDER_LINK = 0x80070780;

// Maps an errno value to the HRESULT the Windows layer would report for the same failure.
uint32_t hresult_from_errno(int err);

enum class EntryKind : uint8_t {
  File,     // anything that is not a folder, a symlink included (with its own size)
  Folder,   // a real folder with nothing mounted on it (a btrfs subvolume included)
  Skipped,  // a symlink to a folder, or a folder where something is mounted (bind mounts
            // included, see is_mount_point_at): neither listed nor walked
};

// One entry of a folder as the enumeration reports it. `name` is the file system's own
// bytes and is valid only during the callback.
struct DirEntry {
  std::string_view name;
  EntryKind kind = EntryKind::File;
  uint64_t size = 0;                // logical size; 0 for folders
  std::optional<int64_t> modified;  // Unix seconds, 0 for a time before 1970
  uint32_t links = 1;               // names the file has; more than 1 for a hard-linked file
  uint64_t device = 0;              // with `file_id`, the same for every name of one file
  uint64_t file_id = 0;
};

using DirVisitor = std::function<void(const DirEntry&)>;

// Lists one folder, "." and ".." left out, in the file system's order. Returns 0 when every
// entry was listed and examined. Otherwise the failure as an HRESULT: of opening the folder
// (nothing is visited then), of a listing that broke off, or of the first entry whose status
// could not be read (a folder that may be listed but not searched); the entries listed and
// examined are visited all the same. An entry that vanished meanwhile is left out silently.
// Any thread.
uint32_t list_directory(const std::filesystem::path& dir, const DirVisitor& visit);

// An open folder: listed through it, and the folders below it opened relative to it, so a
// walk never hands the system a full path (deep trees cost no extra lookups and paths longer
// than the system's limit still work). Move-only; closed when destroyed. One thread at a time.
class DirHandle {
 public:
  DirHandle() = default;
  explicit DirHandle(intptr_t native) : m_native(native) {}
  DirHandle(const DirHandle&) = delete;
  DirHandle& operator=(const DirHandle&) = delete;
  DirHandle(DirHandle&& other) noexcept : m_native(other.m_native) { other.m_native = -1; }
  DirHandle& operator=(DirHandle&& other) noexcept {
    if (this != &other) {
      close();
      m_native = other.m_native;
      other.m_native = -1;
    }
    return *this;
  }
  ~DirHandle() { close(); }

  bool is_open() const { return m_native != -1; }
  intptr_t native() const { return m_native; }
  void close();

 private:
  intptr_t m_native = -1;
};

// Opens a folder for a walk. With `base` null, `relative` is the folder's whole path (the
// walk's root, chosen by the user: links on the way are followed). Otherwise `relative` is
// one or more components below the open folder `base`, and no link is followed and no other
// file system entered on the way: a component that leads elsewhere fails with HR_FOLDER_LINK.
// The failure comes back as an HRESULT. Any thread.
std::expected<DirHandle, uint32_t> open_directory(const DirHandle* base, std::string_view relative);

// Lists an open folder like `list_directory`, with the same result. Any thread.
uint32_t list_directory(const DirHandle& dir, const DirVisitor& visit);

// Raises this process's limit of open files towards `wanted` as far as the system allows and
// returns the limit then in force. Any thread.
size_t raise_open_file_limit(size_t wanted);

// Has the memory allocator grow and shrink its heaps in steps of megabytes. A scan's threads
// make millions of small blocks at once, and every small step of a heap stops the page
// faults of all the other threads until it is done. Call before a scan; any thread.
void use_large_heap_steps();

// A block of `bytes` (a power of two, at least 64 KiB) aligned to its own size, for allocators
// that carve many small objects out of large blocks. Where the system can, the block is backed
// by large pages, so that filling it costs a few page faults instead of one per 4 KiB. Null
// when the system has no memory for it. Any thread.
void* allocate_aligned_block(size_t bytes);
// Gives back a block from `allocate_aligned_block` with the same `bytes`. Any thread.
void free_aligned_block(void* block, size_t bytes);

// Whole pages for an array that grows: `block` (null, or `old_bytes` from here, of which the
// first `used` are kept) made `new_bytes` long. Where the system can, the pages move to a
// larger place without being copied, so each is faulted in once however often the array
// grows; elsewhere the kept bytes are copied and the old block freed. Large blocks ask for
// large pages. Null when the system has no memory for it; `block` is then left as it was.
// Any thread.
void* grow_page_block(void* block, size_t used, size_t old_bytes, size_t new_bytes);
// Gives back a block from `grow_page_block` with its `bytes`. Any thread.
void free_page_block(void* block, size_t bytes);

// A mounted file system with its space, as the drive list shows it.
struct VolumeInfo {
  std::string root;  // mount point
  uint64_t total_bytes = 0;
  uint64_t free_bytes = 0;
};

// On Linux the real local file systems, one per device, ordered by mount point; pseudo and
// network file systems are left out so that the call never blocks on a dead server. On
// Windows every drive letter whose volume tells its space, in letter order ("C:\"), network
// drives included: the call waits for each one's answer.
std::vector<VolumeInfo> list_volumes();

// Starts `body` on a new detached thread with a stack of `stack_bytes`. False when the
// system refused a thread; `body` then never runs.
bool start_detached_thread(std::move_only_function<void()> body, size_t stack_bytes);

#ifdef _WIN32
// A per-thread slot (fiber-local storage) whose value is handed to its `destroy` when the
// thread ends. Slots are made once and never freed.
struct ThreadSlot {
  unsigned long index;
};
ThreadSlot make_thread_slot();
void* thread_slot_value(ThreadSlot slot);  // null until set on this thread
void set_thread_slot_value(ThreadSlot slot, void* value, void (*destroy)(void*));
#endif

// Raises the soft limit of open files to the hard limit, so that deep trees and parallel
// walks do not run out of descriptors. Call once at start-up; a refusal is ignored.
void raise_open_file_limit();

// The process's explicit application identity. Windows ties the window's taskbar button and
// the toasts shown under the same identity together by it.
inline constexpr std::string_view APP_USER_MODEL_ID = "Zorvilane.App";

// Gives this process the identity APP_USER_MODEL_ID. Call at start-up, before any window
// exists; a refusal is ignored. Nothing on Linux, whose notifications name no identity.
void set_app_identity();

// The identity this process was given, or nothing (always nothing on Linux).
std::optional<std::string> app_identity();

// An environment variable, or nothing when it is unset.
std::optional<std::string> get_env(const char* name);

// The user's home folder: $HOME, else the password database's entry; empty when unknown.
std::filesystem::path home_dir();


// The full path of the running program's executable, or nothing when the system cannot tell.
// Any thread.
std::optional<std::filesystem::path> executable_path();


// The simple (one code point) lower- and upper-case mappings of a Unicode code point; the
// code point itself when it has none. Any thread.
uint32_t lower_code_point(uint32_t cp);
uint32_t upper_code_point(uint32_t cp);


// The local zone's standard (non-daylight) bias in minutes, as Windows reports it:
// UTC = local time + bias, so zones east of Greenwich are negative. Any thread.
int64_t time_zone_standard_bias_minutes();

// The same as seconds east of UTC (the negated bias), for the times the views show.
int64_t standard_utc_offset_seconds();

// The local zone's real offset east of UTC in seconds at the instant `unix_secs`, daylight
// saving included, from the zone's rules as they stand now (TZ is read again on every call).
// Any thread.
int64_t local_utc_offset_seconds(int64_t unix_secs);

// Asks for large pages behind a block of memory about to be filled whole: tens of megabytes
// are then faulted in a few hundred times instead of once per small page, and each fault is
// dear on a busy or virtual machine. Only a hint, for blocks of several megabytes; nothing
// where the system has no such pages for the asking. Any thread.
void advise_large_pages(void* data, size_t bytes);

// Faults in the whole pages inside `bytes` at `data` (memory of this program's about to be
// written) in one call, instead of one fault at a time as they are first written: each fault
// enters and leaves the kernel, which is dear on a busy or virtual machine, and more so where
// there are no large pages. Only a hint; nothing where the system cannot. Any thread.
void prefault_pages(void* data, size_t bytes);

}  // namespace platform
