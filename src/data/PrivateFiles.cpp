/*
 * Creates owner-only folders and files through POSIX calls and moves unusable files aside. A
 * database is made as a private file, which in turn has its folder made first.
 */
#include "data/PrivateFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <string>
#include <vector>

namespace Data {

namespace fs = std::filesystem;

std::error_code CreatePrivateDirectories(const fs::path& dir) {
  std::error_code ec;
  if (dir.empty() || fs::is_directory(dir, ec)) return {};
  // Walk up to the first folder that exists, then make the rest top-down.
  std::vector<fs::path> missing;
  // For "/a/b/c" with only "/a" present, this collects "/a/b/c" and "/a/b", made below in reverse.
  for (fs::path p = dir; !p.empty(); p = p.parent_path()) {
    if (fs::exists(p, ec)) break;
    missing.push_back(p);
    // A root is its own parent, so without this the loop would not end.
    if (p == p.parent_path()) break;
  }
  for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
    // EEXIST is accepted because another process may have made the folder meanwhile.
    if (::mkdir(it->c_str(), 0700) != 0 && errno != EEXIST) return {errno, std::generic_category()};
  }
  // EEXIST also comes from a plain file of that name, hence this last test.
  if (!fs::is_directory(dir, ec)) return ec ? ec : std::make_error_code(std::errc::not_a_directory);
  return {};
}

bool CreatePrivateFile(const fs::path& file) {
  if (file.has_parent_path() && CreatePrivateDirectories(file.parent_path())) return false;
  // Without O_TRUNC an existing file keeps its content. The mode here applies only to a new file
  // and is cut by the umask, so fchmod sets it afterwards.
  const int fd = ::open(file.c_str(), O_RDONLY | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  ::fchmod(fd, 0600);
  ::close(fd);
  return true;
}

bool CreatePrivateDatabase(const fs::path& file) {
  const bool ok = CreatePrivateFile(file);
  for (const char* extra : {"-wal", "-shm"}) ::chmod((file.string() + extra).c_str(), 0600);
  return ok;
}

std::optional<fs::path> MoveAsideBroken(const fs::path& file, std::error_code* error) {
  const std::time_t t = std::time(nullptr);
  std::tm local{};
  localtime_r(&t, &local);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
  const fs::path aside = file.string() + ".broken-" + stamp;
  std::error_code ec;
  fs::rename(file, aside, ec);
  if (ec) {
    if (error) *error = ec;
    return std::nullopt;
  }
  // Journal files belong to the moved file; keep them with it.
  for (const char* extra : {"-wal", "-shm"}) {
    std::error_code ignored;
    if (fs::exists(file.string() + extra, ignored)) fs::rename(file.string() + extra, aside.string() + extra, ignored);
  }
  return aside;
}

}  // namespace Data
