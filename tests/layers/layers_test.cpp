// The layer order of docs/layers.md, checked against every quoted include
// under src/ and against the link libraries CMake gave each redzone_* target.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/TempDir.h"

namespace {

namespace fs = std::filesystem;

// folder -> what it may include (folders, or single headers such as "data/DataGame.h").
using Table = std::map<std::string, std::set<std::string>>;

std::string ReadAll(const fs::path& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The rows of the table: "| `folder` | `a` `b` | why |". Rows whose first cell
// is not one backticked name (the header, prose tables) are not rows.
Table ParseTable(const std::string& markdown) {
  Table table;
  static const std::regex row(R"(^\|\s*`([^`]+)`\s*\|([^|]*)\|)");
  static const std::regex name("`([^`]+)`");
  std::istringstream in(markdown);
  for (std::string line; std::getline(in, line);) {
    std::smatch m;
    if (!std::regex_search(line, m, row)) continue;
    auto& allowed = table[m[1].str()];
    const std::string cell = m[2].str();
    for (std::sregex_iterator it(cell.begin(), cell.end(), name), end; it != end; ++it)
      allowed.insert((*it)[1].str());
  }
  return table;
}

// The folder of a path relative to src/: the longest row that is a prefix of it.
std::string FolderOf(const Table& table, const std::string& path) {
  std::string best;
  for (const auto& [folder, allowed] : table)
    if (path.compare(0, folder.size() + 1, folder + "/") == 0 && folder.size() > best.size()) best = folder;
  return best;
}

bool Allowed(const Table& table, const std::string& from, const std::string& to, const std::string& file) {
  if (from == to) return true;
  const auto row = table.find(from);
  return row != table.end() && (row->second.count(to) || row->second.count(file));
}

std::string Relative(const fs::path& path, const fs::path& root) {
  return path.lexically_normal().lexically_relative(root).generic_string();
}

// Every quoted include of every .h/.cpp under src that crosses the table, as
// "file:line  from -> to", in file order.
std::vector<std::string> IncludeCrossings(const Table& table, const fs::path& src) {
  std::vector<fs::path> files;
  for (const auto& e : fs::recursive_directory_iterator(src))
    if (e.is_regular_file() && (e.path().extension() == ".h" || e.path().extension() == ".cpp"))
      files.push_back(e.path());
  std::sort(files.begin(), files.end());

  static const std::regex include(R"re(^\s*#\s*include\s*"([^"]+)")re");
  std::vector<std::string> out;
  for (const auto& file : files) {
    const std::string rel = Relative(file, src);
    const std::string from = FolderOf(table, rel);
    std::ifstream in(file);
    int number = 0;
    for (std::string line; std::getline(in, line);) {
      ++number;
      std::smatch m;
      if (!std::regex_search(line, m, include)) continue;
      const std::string where = rel + ":" + std::to_string(number) + "  ";
      if (from.empty()) {
        out.push_back(where + "a folder without a row in docs/layers.md");
        break;
      }
      // Includes are written from src/; a neighbour's name also resolves.
      fs::path target = src / m[1].str();
      if (!fs::exists(target)) target = file.parent_path() / m[1].str();
      const std::string to = fs::exists(target) ? Relative(target, src) : std::string();
      if (to.empty() || to.rfind("../", 0) == 0) {
        out.push_back(where + from + " -> ? (" + m[1].str() + " is not a file under src)");
        continue;
      }
      const std::string toFolder = FolderOf(table, to);
      if (!Allowed(table, from, toFolder, to))
        out.push_back(where + from + " -> " + (toFolder.empty() ? to : toFolder));
    }
  }
  return out;
}

// The links written at configure time, one target a line:
// "folder <tab> target <tab> source;source <tab> library;library" (folder and
// sources relative to src). Libraries that are not ours are not checked. A
// library a row names only by headers (redzone_datagame: data/DataGame.h, ...)
// is allowed when every one of its sources has an allowed header.
std::vector<std::string> LinkCrossings(const Table& table, const std::string& links) {
  struct Target {
    std::string folder;
    std::vector<std::string> sources, libraries;
  };
  auto split = [](const std::string& s) {
    std::vector<std::string> parts;
    std::stringstream in(s);
    for (std::string p; std::getline(in, p, ';');)
      if (!p.empty()) parts.push_back(p);
    return parts;
  };
  std::map<std::string, Target> targets;
  std::istringstream in(links);
  for (std::string line; std::getline(in, line);) {
    std::vector<std::string> cells;
    std::stringstream row(line);
    for (std::string c; std::getline(row, c, '\t');) cells.push_back(c);
    if (cells.size() < 2) continue;
    cells.resize(4);
    targets[cells[1]] = {cells[0], split(cells[2]), split(cells[3])};
  }
  std::vector<std::string> out;
  for (const auto& [name, t] : targets) {
    const std::string from = FolderOf(table, t.folder + "/");
    for (const auto& library : t.libraries) {
      const auto dep = targets.find(library);
      if (dep == targets.end()) continue;
      const std::string to = FolderOf(table, dep->second.folder + "/");
      bool ok = Allowed(table, from, to, "");
      if (!ok && !from.empty() && !dep->second.sources.empty()) {
        ok = std::all_of(dep->second.sources.begin(), dep->second.sources.end(), [&](const std::string& s) {
          return Allowed(table, from, "", fs::path(s).replace_extension(".h").generic_string());
        });
      }
      if (!ok) out.push_back(name + " links " + library + "  " + from + " -> " + to);
    }
  }
  return out;
}

std::string Lines(const std::vector<std::string>& lines) {
  std::string s;
  for (const auto& l : lines) s += "  " + l + "\n";
  return s;
}

void Write(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path) << text;
}

const char* kSmallTable = R"(
| folder | may include | why |
|---|---|---|
| `model` | — | bottom |
| `data` | `model` | tables |
| `ui` | `model` `data` | screens |
| `server` | `model` `data/Tables.h` | tables only |
)";

}  // namespace

TEST(Layers, IncludesAndLinksFollowTheTable) {
  const fs::path root(REDZONE_SOURCE_DIR);
  const Table table = ParseTable(ReadAll(root / "docs/layers.md"));
  const auto includes = IncludeCrossings(table, root / "src");
  const auto links = LinkCrossings(table, ReadAll(REDZONE_LAYER_LINKS));
  EXPECT_TRUE(includes.empty()) << "includes crossing docs/layers.md:\n" << Lines(includes);
  EXPECT_TRUE(links.empty()) << "links crossing docs/layers.md:\n" << Lines(links);
}

// The checker itself, on a small tree: what it must report and what it must let through.
TEST(Layers, ACrossingIsReportedWithItsFileAndLine) {
  TempDir dir;
  const fs::path src = dir / "src";
  Write(src / "model/Item.h", "#pragma once\n");
  Write(src / "data/Tables.h", "#pragma once\n#include \"model/Item.h\"\n");
  Write(src / "data/Record.h", "#pragma once\n// #include \"ui/View.h\" (a comment is no include)\n");
  Write(src / "ui/View.h", "#pragma once\n#include \"data/Record.h\"\n#include \"Near.h\"\n");
  Write(src / "ui/Near.h", "#pragma once\n");
  Write(src / "server/bus/Bus.cpp",
        "#include \"data/Tables.h\"\n#include <vector>\n#include \"data/Record.h\"\n");
  Write(src / "model/Item.cpp", "#include \"model/Item.h\"\n  #  include \"ui/View.h\"\n#include \"model/Gone.h\"\n");
  Write(src / "tools/Tool.cpp", "#include \"model/Item.h\"\n");

  const Table table = ParseTable(kSmallTable);
  EXPECT_EQ(IncludeCrossings(table, src), (std::vector<std::string>{
                                              "model/Item.cpp:2  model -> ui",
                                              "model/Item.cpp:3  model -> ? (model/Gone.h is not a file under src)",
                                              "server/bus/Bus.cpp:3  server -> data",
                                              "tools/Tool.cpp:1  a folder without a row in docs/layers.md",
                                          }));

  const std::string links =
      "model\tredzone_model\tmodel/Item.cpp\t\n"
      "data\tredzone_tables\tdata/Tables.cpp\tredzone_model;pugixml::pugixml\n"
      "data\tredzone_data\tdata/Tables.cpp;data/Record.cpp\tredzone_model\n"
      "ui\tredzone_ui\tui/View.cpp\tredzone_data;redzone_model\n"
      "server\tredzone_server\tserver/bus/Bus.cpp\tredzone_tables;redzone_data;redzone_ui\n"
      "model\tredzone_model_extra\tmodel/Extra.cpp\tredzone_ui\n";
  EXPECT_EQ(LinkCrossings(table, links), (std::vector<std::string>{
                                             "redzone_model_extra links redzone_ui  model -> ui",
                                             "redzone_server links redzone_data  server -> data",
                                             "redzone_server links redzone_ui  server -> ui",
                                         }));
}
