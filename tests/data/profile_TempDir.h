#pragma once

#include <stdlib.h>

#include <filesystem>
#include <string>

// A fresh directory under the system temp folder, removed with everything in
// it at the end. Profile tests keep every file in one, never in the home.
class ProfileTempDir {
 public:
  ProfileTempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "redzone-profile-XXXXXX").string();
    if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
  }
  ~ProfileTempDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  ProfileTempDir(const ProfileTempDir&) = delete;
  ProfileTempDir& operator=(const ProfileTempDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};
