// The shipped texts against what the code and the data tables ask for: every key in
// every language, and the same placeholders in every language of a key.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include <pugixml.hpp>

#include "data/DataText.h"

namespace {

namespace fs = std::filesystem;
using Data::DataText;
using GameStruct::Language;

const fs::path kSourceDir = REDZONE_SOURCE_DIR;
const fs::path kDataDir = kSourceDir / "assets" / "Data";

constexpr Language kLanguages[] = {Language::KOREAN, Language::ENGLISH, Language::JAPANESE,
                                   Language::CHINESE_TRADITIONAL, Language::CHINESE_SIMPLIFIED};

// key -> where it was asked for (the first place found).
using KeySources = std::map<std::string, std::string>;

bool IsKeyChar(char c) { return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_'; }

bool EndsWith(std::string_view s, std::string_view end) {
  return s.size() >= end.size() && s.substr(s.size() - end.size()) == end;
}

// String literals shaped like keys: "CODE_...", "UI_...", "TUTORIAL_...". Prefixes that
// code completes at run time ("CODE_DIRECTION_") and message ids ("..._REQ") are not keys.
void ScanLiterals(std::string_view text, const std::string& where, KeySources& keys) {
  for (std::size_t q = text.find('"'); q != std::string::npos; q = text.find('"', q + 1)) {
    std::size_t end = q + 1;
    while (end < text.size() && IsKeyChar(text[end])) ++end;
    if (end >= text.size() || text[end] != '"') continue;
    const std::string_view lit(text.data() + q + 1, end - q - 1);
    const bool shaped = lit.rfind("CODE_", 0) == 0 || lit.rfind("UI_", 0) == 0 ||
                        lit.rfind("TUTORIAL_", 0) == 0;
    const bool prefixOnly = lit == "CODE_" || lit == "UI_" || lit == "TUTORIAL_" || EndsWith(lit, "_");
    const bool messageId = EndsWith(lit, "_REQ") || EndsWith(lit, "_RES") || EndsWith(lit, "_NOTIFY");
    if (shaped && !prefixOnly && !messageId) {
      keys.emplace(std::string(lit), where);
    }
    q = end;  // the closing quote is not the opening of the next literal
  }
}

void CollectSourceKeys(const fs::path& file, KeySources& keys) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream buffer;
  buffer << in.rdbuf();
  ScanLiterals(buffer.str(), fs::relative(file, kSourceDir).string(), keys);
}

bool IsNumber(std::string_view s) {
  if (s.empty()) return false;
  std::string copy(s);
  char* end = nullptr;
  std::strtod(copy.c_str(), &end);
  return end != copy.c_str() && *end == '\0';
}

// Keys named by the shipped data tables: every *_alias field except the four weapon
// fields that name description groups; the members of those groups; the creature
// descriptions and their parameters that are keys rather than numbers.
void CollectTableKeys(const fs::path& file, KeySources& keys) {
  static const std::set<std::string> groupFields = {"normal_alias", "critical_alias", "miss_alias",
                                                    "smash_miss_alias"};
  pugi::xml_document doc;
  ASSERT_TRUE(doc.load_file(file.c_str())) << file;
  const std::string where = fs::relative(file, kSourceDir).string();
  const bool npcDesc = file.stem() == "npc_desc";
  const bool descGroup = file.stem() == "desc_group";  // elsewhere data_id is a zone id
  for (const pugi::xml_node item : doc.child("root").children("item")) {
    for (const pugi::xml_node field : item.children()) {
      const std::string name = field.name();
      const std::string value = field.text().get();
      bool isKey = (EndsWith(name, "_alias") && !groupFields.count(name)) || (descGroup && name == "data_id");
      if (npcDesc) {
        if (name == "desc") isKey = true;
        if (name.size() == 5 && name.rfind("data", 0) == 0 && name[4] >= '0' && name[4] <= '7') {
          // Parameter 6 may be a number written as text; parameter 5 may be empty.
          isKey = !(name[4] == '6' && IsNumber(value));
        }
      }
      if (isKey && !value.empty()) keys.emplace(value, where + " <" + name + ">");
    }
  }
}

KeySources RequiredKeys(int& sourceFiles) {
  KeySources keys;
  sourceFiles = 0;
  for (const auto& e : fs::recursive_directory_iterator(kSourceDir / "src")) {
    const auto ext = e.path().extension();
    if (e.is_regular_file() && (ext == ".h" || ext == ".hpp" || ext == ".cpp" || ext == ".cc")) {
      CollectSourceKeys(e.path(), keys);
      ++sourceFiles;
    }
  }
  for (const auto& e : fs::recursive_directory_iterator(kDataDir)) {
    if (e.is_regular_file() && e.path().extension() == ".xml" &&
        e.path().filename().string().rfind("localization", 0) != 0) {
      CollectTableKeys(e.path(), keys);
    }
  }
  return keys;
}

// The placeholder indices of a text; false when an "@" has no index after it or an
// index occurs twice.
bool Placeholders(std::string_view text, std::set<int>& out) {
  for (std::size_t at = text.find('@'); at != std::string_view::npos; at = text.find('@', at + 1)) {
    std::size_t end = at + 1;
    while (end < text.size() && std::isdigit(static_cast<unsigned char>(text[end]))) ++end;
    if (end == at + 1) return false;
    if (!out.insert(std::stoi(std::string(text.substr(at + 1, end - at - 1)))).second) return false;
  }
  return true;
}

TEST(TextKeyCollector, TakesWholeKeyLiteralsOnly) {
  KeySources keys;
  ScanLiterals(R"(Log("CODE_ZONE_CANT"); f("x", "UI_BTN_MAP", "TUTORIAL_MSG_END");
    "CODE_DIRECTION_" + dir; "TUTORIAL_START_REQ"; "LOBBY_CHAT_RES"; "CODE_ROOM_USER is "CODE_GAME_WIN";
    "UI_" "code_lower" "CODE_A" "CODE_B")",
               "sample", keys);
  std::set<std::string> found;
  for (const auto& [k, where] : keys) found.insert(k);
  EXPECT_EQ(found, (std::set<std::string>{"CODE_ZONE_CANT", "UI_BTN_MAP", "TUTORIAL_MSG_END", "CODE_GAME_WIN",
                                          "CODE_A", "CODE_B"}));
}

class ShippedTexts : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    try {
      for (const Language lang : kLanguages) holders_.push_back(std::make_unique<DataText>(lang, kDataDir));
    } catch (const std::exception& e) {
      loadError_ = e.what();
    }
  }
  static void TearDownTestSuite() { holders_.clear(); }
  void SetUp() override { ASSERT_EQ(loadError_, "") << "the shipped tables do not load"; }
  static std::vector<std::unique_ptr<DataText>> holders_;
  static std::string loadError_;
};
std::vector<std::unique_ptr<DataText>> ShippedTexts::holders_;
std::string ShippedTexts::loadError_;

TEST_F(ShippedTexts, EveryKeyInEveryLanguage) {
  int sourceFiles = 0;
  const KeySources keys = RequiredKeys(sourceFiles);
  ASSERT_GT(sourceFiles, 0) << "no sources under " << kSourceDir / "src";
  for (std::size_t i = 0; i < holders_.size(); ++i) {
    std::string missing;
    int count = 0;
    for (const auto& [key, where] : keys) {
      if (!holders_[i]->HasText(key)) {
        missing += "\n  " + key + "  (" + where + ")";
        ++count;
      }
    }
    EXPECT_EQ(count, 0) << Data::LanguageElement(kLanguages[i]) << " lacks " << count << " keys:" << missing;
  }
}

TEST_F(ShippedTexts, EveryLanguageUsesTheSamePlaceholders) {
  std::set<std::string> all;
  for (const auto& h : holders_) {
    for (const auto& [key, text] : h->Texts()) all.insert(key);
  }
  for (const std::string& key : all) {
    std::string seen;
    std::set<int> first;
    bool firstSet = false;
    bool differ = false;
    for (std::size_t i = 0; i < holders_.size(); ++i) {
      const auto it = holders_[i]->Texts().find(key);
      if (it == holders_[i]->Texts().end()) continue;  // a missing entry is the other check's
      std::set<int> indices;
      EXPECT_TRUE(Placeholders(it->second, indices))
          << key << " [" << Data::LanguageElement(kLanguages[i]) << "] has a stray or repeated @: " << it->second;
      seen += std::string("\n  ") + Data::LanguageElement(kLanguages[i]) + ": " + it->second;
      if (!firstSet) {
        first = indices;
        firstSet = true;
      } else if (indices != first) {
        differ = true;
      }
    }
    EXPECT_FALSE(differ) << key << " has different placeholders:" << seen;
  }
}

}  // namespace
