#pragma once
// The record of one finished match as a plain text file in the save folder:
// the result, the figures, the final gear, the notices and the whole log.
// One file a match, named by its end time, mode and city; the oldest files
// beyond a count are removed.
#include <filesystem>
#include <string>
#include <vector>

#include "data/RecordTime.h"

namespace Data {

struct MatchNotice {
  float time = 0;  // seconds into the match
  std::string text;
};

struct MatchRecord {
  DateTime when{};        // the end of the match, local time
  std::string mode;       // "SURVIVAL", "TEAM", "ZOMBIE"
  std::string city;       // "Seoul"
  std::string player;
  std::string result;     // as the result screen words it
  std::string cause;      // what killed the player; empty otherwise
  float survivalSeconds = 0;
  int kills = 0;
  std::vector<std::string> equipment;  // "Weapon: Dragunov SVD"
  std::vector<std::string> inventory;  // one line an item
  std::vector<MatchNotice> notices;
  std::vector<std::string> log;  // rows as typed; rich-text tags are removed on writing
};

// The file's whole text, UTF-8, lines ending in '\n'.
std::string MatchRecordText(const MatchRecord& record);

// "2026-12-25_1432_SURVIVAL_Seoul.txt"; characters unsafe in a file name
// become '-'.
std::string MatchRecordFileName(const MatchRecord& record);

// Writes the record into dir (created when missing) under its file name, or
// with "_2", "_3" ... when a file of that name is there: a temp file made
// 0600, then renamed. Then removes the oldest record files so that `keep`
// remain. Returns the file written, or an empty path with *error set.
std::filesystem::path WriteMatchRecord(const std::filesystem::path& dir, const MatchRecord& record, int keep,
                                       std::string* error = nullptr);

// Removes the oldest record files of dir (only names this writer makes)
// until at most `keep` remain.
void PruneMatchRecords(const std::filesystem::path& dir, int keep);

}  // namespace Data
