#include "platform/SavedGames.h"

#include <fcntl.h>
#include <spdlog/spdlog.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <fstream>
#include <sstream>

#include "data/KeyValueStore.h"
#include "data/PrivateFiles.h"

namespace Platform {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kMagic = "redzone-slot 1";

std::uint32_t Crc32(std::string_view bytes) {
  uLong crc = crc32(0L, Z_NULL, 0);
  // zlib takes uInt lengths; slot data is small, but feed it in pieces anyway.
  while (!bytes.empty()) {
    const auto n = static_cast<uInt>(std::min<std::size_t>(bytes.size(), 1u << 30));
    crc = crc32(crc, reinterpret_cast<const Bytef*>(bytes.data()), n);
    bytes.remove_prefix(n);
  }
  return static_cast<std::uint32_t>(crc);
}

// One "key value" header line; advances `in` past it.
bool HeaderLine(std::string_view& in, std::string_view key, std::string_view& value) {
  const auto eol = in.find('\n');
  if (eol == std::string_view::npos) return false;
  std::string_view line = in.substr(0, eol);
  if (line.size() <= key.size() || line.substr(0, key.size()) != key || line[key.size()] != ' ') return false;
  value = line.substr(key.size() + 1);
  in.remove_prefix(eol + 1);
  return true;
}

template <class T>
bool ParseNumber(std::string_view text, T& out, int base = 10) {
  if (text.empty()) return false;
  auto [p, ec] = std::from_chars(text.data(), text.data() + text.size(), out, base);
  return ec == std::errc() && p == text.data() + text.size();
}

std::optional<std::string> ReadWhole(const fs::path& path, bool& missing) {
  missing = false;
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    std::error_code ec;
    missing = !fs::exists(path, ec);
    return std::nullopt;
  }
  std::ostringstream buf;
  buf << in.rdbuf();
  if (in.bad()) return std::nullopt;
  return std::move(buf).str();
}

bool WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

std::string TempName(const std::string& fileName) {
  static std::atomic<unsigned> counter{0};
  const auto now = std::chrono::steady_clock::now().time_since_epoch().count();
  return "." + fileName + ".tmp-" + std::to_string(::getpid()) + "-" + std::to_string(counter++) + "-" +
         std::to_string(now);
}

void SyncDirectory(const fs::path& dir) {
  const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  if (::fsync(fd) != 0) spdlog::warn("slots: cannot flush the folder {}: {}", dir.string(), std::strerror(errno));
  ::close(fd);
}

}  // namespace

const char* ToString(SlotStatus status) {
  switch (status) {
    case SlotStatus::Success: return "success";
    case SlotStatus::InvalidName: return "invalid name";
    case SlotStatus::NotReachable: return "not reachable";
    case SlotStatus::IoError: return "i/o error";
    case SlotStatus::Corrupt: return "corrupt";
  }
  return "unknown";
}

fs::path SavedGames::DefaultDirectory() { return Data::KeyValueStore::DefaultPath().parent_path() / "slots"; }

SavedGames::SavedGames(fs::path directory) : directory_(std::move(directory)) {}

bool SavedGames::EnsureReachable(std::string* error) const {
  auto fail = [&](std::string why) {
    if (error) *error = std::move(why);
    return false;
  };
  if (directory_.empty()) return fail("no slot folder is set");
  std::error_code ec = Data::CreatePrivateDirectories(directory_);
  if (ec) return fail(directory_.string() + ": " + ec.message());
  if (!fs::is_directory(directory_, ec)) return fail(directory_.string() + " is not a folder");
  if (::access(directory_.c_str(), W_OK | X_OK) != 0) return fail(directory_.string() + ": " + std::strerror(errno));
  return true;
}

std::string SavedGames::FileName(std::string_view slotName) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(slotName.size());
  for (std::size_t i = 0; i < slotName.size(); ++i) {
    const auto c = static_cast<unsigned char>(slotName[i]);
    const bool escape = c < 0x20 || c == 0x7f || c == '/' || c == '%' || c == '\\' || (i == 0 && c == '.');
    if (!escape) {
      out.push_back(static_cast<char>(c));
      continue;
    }
    out.push_back('%');
    out.push_back(kHex[c >> 4]);
    out.push_back(kHex[c & 0xf]);
  }
  return out;
}

std::string SavedGames::Encode(const SlotMetadata& meta, std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size() + 96);
  out += kMagic;
  out += "\nslot " + FileName(meta.name);
  out += "\nplayed-ms " + std::to_string(meta.playedTime.count());
  out += "\nlength " + std::to_string(bytes.size());
  char crc[9];
  std::snprintf(crc, sizeof crc, "%08x", Crc32(bytes));
  out += "\ncrc32 ";
  out += crc;
  out += "\n\n";
  out += bytes;
  return out;
}

std::optional<std::pair<SlotMetadata, std::string>> SavedGames::Decode(std::string_view file) {
  if (file.substr(0, kMagic.size()) != kMagic || file.size() <= kMagic.size() || file[kMagic.size()] != '\n')
    return std::nullopt;
  file.remove_prefix(kMagic.size() + 1);
  std::string_view name, played, length, crc;
  if (!HeaderLine(file, "slot", name) || !HeaderLine(file, "played-ms", played) ||
      !HeaderLine(file, "length", length) || !HeaderLine(file, "crc32", crc))
    return std::nullopt;
  if (file.empty() || file.front() != '\n') return std::nullopt;
  file.remove_prefix(1);

  SlotMetadata meta;
  meta.name = std::string(name);
  std::int64_t playedMs = 0;
  if (!ParseNumber(played, playedMs) || playedMs < 0) return std::nullopt;
  meta.playedTime = std::chrono::milliseconds(playedMs);
  if (!ParseNumber(length, meta.length) || meta.length != file.size()) return std::nullopt;
  if (crc.size() != 8 || !ParseNumber(crc, meta.checksum, 16) || meta.checksum != Crc32(file)) return std::nullopt;
  meta.exists = true;
  return std::make_pair(std::move(meta), std::string(file));
}

std::vector<fs::path> SavedGames::ConflictCopies(const std::string& fileName) const {
  std::vector<fs::path> out;
  std::error_code ec;
  for (fs::directory_iterator it(directory_, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string entry = it->path().filename().string();
    // Sync tools name their copies after the file ("x (conflicted copy)",
    // "x.sync-conflict-...", "x-HOST"); the header tells whether it is really ours.
    if (entry.size() > fileName.size() && entry.compare(0, fileName.size(), fileName) == 0 &&
        it->is_regular_file(ec))
      out.push_back(it->path());
  }
  std::sort(out.begin(), out.end());
  return out;
}

void SavedGames::RemoveStaleTemps(const std::string& fileName) const {
  const std::string prefix = "." + fileName + ".tmp-";
  const auto cutoff = fs::file_time_type::clock::now() - kStaleTemp;
  std::error_code ec;
  for (fs::directory_iterator it(directory_, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string entry = it->path().filename().string();
    if (entry.compare(0, prefix.size(), prefix) != 0) continue;
    std::error_code tec;
    const auto when = fs::last_write_time(it->path(), tec);
    if (!tec && when < cutoff) fs::remove(it->path(), tec);
  }
}

SlotStatus SavedGames::Open(const std::string& name, SlotMetadata& out) {
  out = SlotMetadata{};
  out.name = name;
  if (name.empty()) return SlotStatus::InvalidName;
  std::string why;
  if (!EnsureReachable(&why)) {
    spdlog::warn("slots: {}", why);
    return SlotStatus::NotReachable;
  }
  const std::string fileName = FileName(name);
  const fs::path slotPath = directory_ / fileName;
  RemoveStaleTemps(fileName);

  struct Copy {
    fs::path path;
    SlotMetadata meta;
  };
  std::vector<Copy> readable;
  bool missing = false;
  if (auto text = ReadWhole(slotPath, missing)) {
    auto decoded = Decode(*text);
    if (decoded && decoded->first.name == fileName) {
      readable.push_back({slotPath, std::move(decoded->first)});
    } else {
      spdlog::warn("slots: {} does not read back whole", slotPath.string());
      out.damaged = true;
    }
  } else if (!missing) {
    spdlog::warn("slots: cannot read {}", slotPath.string());
    return SlotStatus::IoError;
  }
  for (const fs::path& copy : ConflictCopies(fileName)) {
    bool gone = false;
    auto text = ReadWhole(copy, gone);
    if (!text) continue;
    auto decoded = Decode(*text);
    if (decoded && decoded->first.name == fileName) readable.push_back({copy, std::move(decoded->first)});
  }
  if (readable.empty()) return SlotStatus::Success;

  // The slot's own file comes first, so it wins a tie.
  auto winner = std::max_element(readable.begin(), readable.end(), [](const Copy& a, const Copy& b) {
    return a.meta.playedTime < b.meta.playedTime;
  });
  if (winner->path != slotPath) {
    std::error_code ec;
    fs::rename(winner->path, slotPath, ec);
    if (ec) {
      spdlog::warn("slots: cannot keep {} as the slot: {}", winner->path.string(), ec.message());
      return SlotStatus::IoError;
    }
    SyncDirectory(directory_);
    spdlog::info("slots: {} kept from {} (played {} ms)", fileName, winner->path.filename().string(),
                 winner->meta.playedTime.count());
  }
  for (const Copy& c : readable) {
    if (&c == &*winner || c.path == slotPath) continue;
    std::error_code ec;
    fs::remove(c.path, ec);
    if (ec) spdlog::warn("slots: cannot remove the settled copy {}: {}", c.path.string(), ec.message());
  }
  out.playedTime = winner->meta.playedTime;
  out.length = winner->meta.length;
  out.checksum = winner->meta.checksum;
  out.exists = true;
  out.damaged = false;
  return SlotStatus::Success;
}

SlotStatus SavedGames::Commit(const SlotMetadata& slot, const SlotChange& change, std::string_view bytes,
                              SlotMetadata* updated) {
  if (slot.name.empty()) return SlotStatus::InvalidName;
  SlotMetadata next = slot;
  if (change.playedTime) next.playedTime = *change.playedTime;
  if (next.playedTime.count() < 0) next.playedTime = std::chrono::milliseconds(0);
  const std::string content = Encode(next, bytes);
  const std::string fileName = FileName(slot.name);
  const fs::path temp = directory_ / TempName(fileName);
  const fs::path target = directory_ / fileName;

  const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) {
    spdlog::warn("slots: cannot create {}: {}", temp.string(), std::strerror(errno));
    return errno == ENOENT ? SlotStatus::NotReachable : SlotStatus::IoError;
  }
  int err = 0;
  if (!WriteAll(fd, content) || ::fsync(fd) != 0) err = errno;
  if (::close(fd) != 0 && !err) err = errno;
  if (!err && ::rename(temp.c_str(), target.c_str()) != 0) err = errno;
  if (err) {
    spdlog::warn("slots: cannot write {}: {}", target.string(), std::strerror(err));
    ::unlink(temp.c_str());
    return SlotStatus::IoError;
  }
  SyncDirectory(directory_);
  next.exists = true;
  next.damaged = false;
  next.length = bytes.size();
  next.checksum = Crc32(bytes);
  if (updated) *updated = std::move(next);
  return SlotStatus::Success;
}

SlotStatus SavedGames::Read(const SlotMetadata& slot, std::string& bytes) const {
  bytes.clear();
  if (slot.name.empty()) return SlotStatus::InvalidName;
  const fs::path path = PathOf(slot.name);
  bool missing = false;
  auto text = ReadWhole(path, missing);
  if (!text) {
    if (missing && !slot.exists && !slot.damaged) return SlotStatus::Success;
    return SlotStatus::IoError;
  }
  auto decoded = Decode(*text);
  if (!decoded || decoded->first.name != FileName(slot.name)) return SlotStatus::Corrupt;
  bytes = std::move(decoded->second);
  return SlotStatus::Success;
}

}  // namespace Platform
