// What an open or a show-in-folder that failed tells the UI thread.
#pragma once

#include <string>

// Sent once by a worker whose item did not open; a worker that succeeds sends nothing and its
// channel closes.
struct OpenFailure {
  std::string target;  // the path (display form) or address that was to be opened
  std::string reason;  // why, in words for the user

  bool operator==(const OpenFailure&) const = default;
};
