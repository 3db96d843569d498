// The scan thread: runs one walk and reports it as ScanEvents.
#pragma once

#include <filesystem>
#include <optional>

#include "platform/platform.h"
#include "scan/scan_directory.h"
#include "scan/scan_event.h"
#include "utils/channel.h"

// Starts a detached scan of `path` reporting on `events`, and returns its cancel handle. When
// the system refuses a thread the channel closes without any event.
ScanHandle start_scan(std::filesystem::path path, Sender<ScanEvent> events);

// The same, telling the caller when no thread could be started.
std::optional<ScanHandle> try_start_scan(std::filesystem::path path, Sender<ScanEvent> events);
// The same for the folder of `root`, an empty node (see `scan_directory` and `scan_node_worker`).
std::optional<ScanHandle> try_start_scan(DirNode root, Sender<ScanEvent> events);

// The body of the scan thread: root progress, the walk, then exactly one of Done,
// DoneWithSkipped or Cancelled. `open_dir` replaces the platform's folder opener in tests.
void scan_worker(std::filesystem::path path, Sender<ScanEvent> events, ScanHandle cancel,
                 ScanContext::OpenDirFn open_dir = &platform::open_directory);
// The same for the folder of `root`, an empty node, which may be a folder of a larger tree
// reached from that tree's root (`scan_directory`). Where nothing or no folder is found at its
// place any more (missing, not a folder, a link now), Gone is sent in place of a tree.
void scan_node_worker(DirNode root, Sender<ScanEvent> events, ScanHandle cancel,
                      ScanContext::OpenDirFn open_dir = &platform::open_directory);
