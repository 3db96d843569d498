// What the UI runtime carries out after a render: the update function's only way to reach
// the toolkit, kept as data so that tests compare it.
#pragma once

#include <string>
#include <type_traits>
#include <variant>
#include <vector>

#include "app/view_types.h"

struct Task {
  struct None {
    bool operator==(const None&) const = default;
  };
  // Give the text input with this widget id the focus and select all its text.
  struct FocusAndSelect {
    std::string id;
    bool operator==(const FocusAndSelect&) const = default;
  };
  // Ask whether the text input with this id has focus; the answer comes back as
  // Message::PathInputFocusChanged.
  struct QueryFocus {
    std::string id;
    bool operator==(const QueryFocus&) const = default;
  };
  // Scroll the scrollable with this id to an absolute vertical offset.
  struct ScrollTo {
    std::string id;
    float y = 0;
    bool operator==(const ScrollTo&) const = default;
  };
  // Put text on the system clipboard.
  struct WriteClipboard {
    std::string text;
    bool operator==(const WriteClipboard&) const = default;
  };
  // Show (and raise) or hide the main window.
  struct SetWindowVisible {
    bool visible = true;
    bool operator==(const SetWindowVisible&) const = default;
  };
  // End the event loop and the process.
  struct Exit {
    bool operator==(const Exit&) const = default;
  };
  // Open the native folder picker on the UI thread (no title, starting in the home folder) and
  // post Message::FolderPicked with the same purpose and the chosen folder, or none when closed.
  struct PickFolder {
    FolderPickPurpose purpose = FolderPickPurpose::ScheduleFolder;
    bool operator==(const PickFolder&) const = default;
  };
  // Open the native save dialog on the UI thread without blocking the window, in `folder`
  // (never the working folder, which is "/" when started from a desktop), with the one filter
  // "HTML (*.html)", the default suffix "html" and `file_name` proposed; post
  // Message::ReportFileChosen with the chosen file, or none when it is closed.
  struct SaveReportFile {
    std::string file_name;
    std::string folder;
    bool operator==(const SaveReportFile&) const = default;
  };
  // Several tasks, run in order.
  struct Batch {
    std::vector<Task> tasks;
    bool operator==(const Batch& other) const;
  };

  std::variant<None, FocusAndSelect, QueryFocus, ScrollTo, WriteClipboard, SetWindowVisible, Exit,
               PickFolder, SaveReportFile, Batch>
      value;

  Task() = default;
  template <class T>
    requires(!std::is_same_v<std::decay_t<T>, Task>)
  Task(T t) : value(std::move(t)) {}  // NOLINT: a task is any of its kinds

  static Task none() { return Task(None{}); }
  bool is_none() const { return std::holds_alternative<None>(value); }
  bool operator==(const Task& other) const { return value == other.value; }
};

inline bool Task::Batch::operator==(const Batch& other) const { return tasks == other.tasks; }
