#pragma once
// The outcome of reading input from outside the program (a saved slot, a
// stored value, a file, a peer's bytes): Ok, or a status with a description
// a person can act on. Broken invariants and programming errors are thrown
// instead; docs/errors.md says which is which.
#include <string>
#include <utility>

namespace GameStruct {

enum class ParseStatus {
  Ok,
  Malformed,   // not of the expected form
  TooLarge,    // more than the reader accepts
  Unreadable,  // could not be read at all (missing, no permission, I/O)
};

struct ParseResult {
  ParseStatus status = ParseStatus::Ok;
  std::string description;  // empty when Ok

  static ParseResult Ok() { return {}; }
  static ParseResult Fail(ParseStatus status, std::string description) {
    return {status, std::move(description)};
  }

  explicit operator bool() const { return status == ParseStatus::Ok; }
};

}  // namespace GameStruct
