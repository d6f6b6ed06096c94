#pragma once
// Files and folders the programs make hold account ids, reports and logs:
// they are created owner-only (files 0600, folders 0700), whatever the umask.
#include <filesystem>
#include <optional>
#include <system_error>

namespace Data {

// Creates `dir` and any missing parents with mode 0700. Folders that already
// exist keep their mode. Empty on success (also when it all existed).
std::error_code CreatePrivateDirectories(const std::filesystem::path& dir);

// Makes sure `file` exists and is 0600 (an existing file of ours is narrowed
// too), creating its folder as above. False when the file cannot be had.
bool CreatePrivateFile(const std::filesystem::path& file);

// A SQLite database: the file as above, and any -wal/-shm beside it narrowed
// to 0600. SQLite gives the journal files it creates later the mode of the
// database file.
bool CreatePrivateDatabase(const std::filesystem::path& file);

// Renames a file that is not usable as what it should be to
// "<name>.broken-<local time>", its -wal/-shm files with it, so a fresh one
// can start in its place and nothing of the old one is lost. The new name, or
// nothing (and `error` set) when the rename failed.
std::optional<std::filesystem::path> MoveAsideBroken(const std::filesystem::path& file,
                                                     std::error_code* error = nullptr);

}  // namespace Data
