// Small enumerations of the main window that the state and the messages carry.
#pragma once

#include <cstdint>
#include <string>

// The main tab.
enum class MainTab : uint8_t { Files = 0, History = 1, Cleanup = 2 };

// What the Files tab shows.
enum class FilesSubview : uint8_t { Explorer = 0, Categories = 1, Extensions = 2 };

// Which native folder picker the runtime opens for Task::PickFolder.
enum class FolderPickPurpose : uint8_t { ScheduleFolder = 0, SnapshotFolder = 1 };

// The pane divider being dragged.
enum class Divider : uint8_t { Sidebar = 0, Details = 1, HistorySplit = 2, AdvisorPane = 3, None = 4 };

// A row of the change details: its path text and whether it is a folder. A folder replaced by
// a file of its name leaves a folder row and a file row of one path text.
struct ChangeRowKey {
  bool is_dir = false;
  std::string path;
  bool operator==(const ChangeRowKey&) const = default;
};
