// The statistics state of the folder the Files tab shows.
#pragma once

#include <string>
#include <variant>

// Holds one of four stages; every stage except Idle carries the folder path it concerns.
struct CategoryStatsState {
  struct Idle {
    bool operator==(const Idle&) const = default;
  };
  struct Computing {
    std::string path;
    bool operator==(const Computing&) const = default;
  };
  struct Ready {
    std::string path;
    bool operator==(const Ready&) const = default;
  };
  struct Error {
    std::string path;
    std::string message;
    bool operator==(const Error&) const = default;
  };

  // Defaulted equality compares the held alternative and then its fields, so Ready for another
  // path differs.
  std::variant<Idle, Computing, Ready, Error> value;
  bool operator==(const CategoryStatsState&) const = default;
};
