#pragma once
// Saved-game slots as files in one directory (any folder a sync tool
// mirrors between machines works). A slot file holds a short header (the
// slot's name, its played time, the data's length and CRC-32) and the data
// bytes. Writes go to a temporary file that is flushed to disk and renamed
// over the slot, so a slot is always its previous or its new content.
//
// Two copies of one slot (the sync tool's "conflicted copy" files beside the
// slot file) are settled when the slot is opened: the copy with the longest
// played time becomes the slot and the other readable copies are removed.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Platform {

enum class SlotStatus : std::uint8_t {
  Success,
  InvalidName,   // empty slot name
  NotReachable,  // the directory is missing and cannot be made, or is not writable
  IoError,       // a read, write or rename failed
  Corrupt,       // the slot file is there but does not read back whole
};
const char* ToString(SlotStatus status);

struct SlotMetadata {
  std::string name;
  std::chrono::milliseconds playedTime{0};
  bool exists = false;   // false: a new, empty slot
  bool damaged = false;  // the slot file does not read back; a commit replaces it
  std::uint64_t length = 0;
  std::uint32_t checksum = 0;
};

// What a commit changes in the metadata besides the data.
struct SlotChange {
  std::optional<std::chrono::milliseconds> playedTime;
};

class SavedGames {
 public:
  // $XDG_DATA_HOME/redzone/slots (next to the save store).
  static std::filesystem::path DefaultDirectory();

  explicit SavedGames(std::filesystem::path directory);
  const std::filesystem::path& directory() const { return directory_; }

  // Makes the directory if needed and checks that files can be made in it.
  bool EnsureReachable(std::string* error = nullptr) const;

  // The slot's file name: the slot name with '/', '%', control bytes and a
  // leading '.' written as %XX, so a name can never leave the directory.
  static std::string FileName(std::string_view slotName);
  std::filesystem::path PathOf(std::string_view slotName) const { return directory_ / FileName(slotName); }

  // Opens the slot, settling conflicting copies first (longest played time
  // wins). A slot without a file opens as new and empty.
  SlotStatus Open(const std::string& name, SlotMetadata& out);
  // Replaces the slot's data; the played time is the change's, or the
  // slot's when the change leaves it. `updated`, if given, gets the new metadata.
  SlotStatus Commit(const SlotMetadata& slot, const SlotChange& change, std::string_view bytes,
                    SlotMetadata* updated = nullptr);
  // The slot's data as it is now on disk; empty for a new slot.
  SlotStatus Read(const SlotMetadata& slot, std::string& bytes) const;

  // The file form, for the store's own use and its tests.
  static std::string Encode(const SlotMetadata& meta, std::string_view bytes);
  // The metadata and data of a slot file's content; nothing when it is not
  // one whole slot file.
  static std::optional<std::pair<SlotMetadata, std::string>> Decode(std::string_view file);

  // Temporary files of a write that never finished are removed once older than this.
  static constexpr std::chrono::hours kStaleTemp{1};

 private:
  std::vector<std::filesystem::path> ConflictCopies(const std::string& fileName) const;
  void RemoveStaleTemps(const std::string& fileName) const;

  std::filesystem::path directory_;
};

}  // namespace Platform
