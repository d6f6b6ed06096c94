// redzone-nrbf-dump [--raw] FILE...: prints the record inside each object<T>
// capture (raw DEFLATE unless --raw says the file is the inflated record).

#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

#include "nrbf/Deflate.h"
#include "nrbf/Dump.h"

namespace {

// Replaces the contents of out with the whole file. An empty file counts as success and leaves out
// empty.
bool ReadFile(const std::string& path, std::vector<std::uint8_t>& out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

}  // namespace

// Exits with 2 when no file is named, 1 when at least one file failed and 0 otherwise. Arguments
// are all parsed before any file is opened, so --raw applies to every file wherever it stands on
// the command line.
int main(int argc, char** argv) {
  bool raw = false;
  std::vector<std::string> files;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--raw") {
      raw = true;
    } else if (arg == "-h" || arg == "--help") {
      std::cout << "usage: redzone-nrbf-dump [--raw] FILE...\n"
                   "Inflates each FILE (raw DEFLATE, as carried by object<T>; with --raw the\n"
                   "file is the record itself) and prints the decoded record's members.\n";
      return 0;
    } else {
      files.push_back(arg);
    }
  }
  if (files.empty()) {
    std::cerr << "usage: redzone-nrbf-dump [--raw] FILE...\n";
    return 2;
  }
  int status = 0;
  // A failure is reported and recorded in status, then the loop moves on, so one bad capture does
  // not hide the others.
  for (const std::string& path : files) {
    if (files.size() > 1) std::cout << "== " << path << "\n";
    std::vector<std::uint8_t> bytes;
    if (!ReadFile(path, bytes)) {
      std::cout << path << ": cannot read file\n";
      status = 1;
      continue;
    }
    std::string error;
    std::vector<std::uint8_t> record;
    if (raw) {
      // Moving is fine because bytes is declared afresh for each file and not read again in this
      // pass.
      record = std::move(bytes);
    } else if (!Nrbf::Decompress(bytes, record, &error)) {
      std::cout << path << ": cannot inflate: " << error << "\n";
      status = 1;
      continue;
    }
    std::string text;
    if (!Nrbf::DumpRecord(record, text, &error)) {
      std::cout << path << ": cannot decode: " << error << "\n";
      status = 1;
      continue;
    }
    // Printed only after the decode succeeded, so a failing record shows its error and no partial
    // text.
    std::cout << text;
  }
  return status;
}
