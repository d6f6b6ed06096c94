#include "data/DataText.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cctype>
#include <cstdlib>
#include <future>
#include <optional>
#include <string>
#include <utility>

#include <pugixml.hpp>

namespace Data {

using GameStruct::Language;

namespace {

bool IsKnownLanguage(Language lang) {
  switch (lang) {
    case Language::KOREAN:
    case Language::ENGLISH:
    case Language::JAPANESE:
    case Language::CHINESE_TRADITIONAL:
    case Language::CHINESE_SIMPLIFIED:
      return true;
  }
  return false;
}

std::string Lower(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// Splits "zh_Hant_TW" or "zh-CN" into its parts.
std::vector<std::string> LocaleParts(std::string_view name) {
  std::vector<std::string> parts;
  std::string cur;
  for (char c : name) {
    if (c == '_' || c == '-') {
      parts.push_back(std::move(cur));
      cur.clear();
    } else {
      cur.push_back(c);
    }
  }
  parts.push_back(std::move(cur));
  return parts;
}

struct Marker {
  std::string_view text;
  std::string_view afterConsonant;
  std::string_view afterVowel;
};

constexpr std::array<Marker, 8> kMarkers{{
    {"(이)가", "이", "가"},
    {"(와)과", "과", "와"},
    {"(을)를", "을", "를"},
    {"(은)는", "은", "는"},
    {"(아)야", "아", "야"},
    {"(이)여", "이여", "여"},
    {"(으)로", "으로", "로"},
    {"(이)라", "이라", "라"},
}};
constexpr std::string_view kRoMarker = "(으)로";

// The code point that ends at byte `end` of text, or -1 when the bytes there are
// not a well-formed UTF-8 sequence.
long PreviousCodePoint(std::string_view text, std::size_t end) {
  std::size_t start = end;
  int continuation = 0;
  while (start > 0 && (static_cast<unsigned char>(text[start - 1]) & 0xC0) == 0x80 &&
         continuation < 3) {
    --start;
    ++continuation;
  }
  if (start == 0) return -1;
  --start;
  const auto lead = static_cast<unsigned char>(text[start]);
  int length = 0;
  long cp = 0;
  if (lead < 0x80) {
    length = 1;
    cp = lead;
  } else if ((lead & 0xE0) == 0xC0) {
    length = 2;
    cp = lead & 0x1F;
  } else if ((lead & 0xF0) == 0xE0) {
    length = 3;
    cp = lead & 0x0F;
  } else if ((lead & 0xF8) == 0xF0) {
    length = 4;
    cp = lead & 0x07;
  } else {
    return -1;
  }
  if (static_cast<std::size_t>(length) != end - start) return -1;
  for (std::size_t i = start + 1; i < end; ++i) {
    cp = (cp << 6) | (static_cast<unsigned char>(text[i]) & 0x3F);
  }
  return cp;
}

}  // namespace

const char* ProcessEnv(const char* name) { return std::getenv(name); }

Language LanguageOfLocale(std::string_view locale) {
  // Drop the codeset and modifier: "zh_TW.UTF-8@stroke" -> "zh_TW".
  const auto cut = locale.find_first_of(".@");
  const std::string name = Lower(locale.substr(0, cut));
  const std::vector<std::string> parts = LocaleParts(name);
  const std::string& language = parts.front();
  if (language == "ko") return Language::KOREAN;
  if (language == "ja") return Language::JAPANESE;
  if (language == "zh") {
    // A script says it outright; otherwise the region decides.
    for (std::size_t i = 1; i < parts.size(); ++i) {
      if (parts[i] == "hans") return Language::CHINESE_SIMPLIFIED;
      if (parts[i] == "hant") return Language::CHINESE_TRADITIONAL;
    }
    for (std::size_t i = 1; i < parts.size(); ++i) {
      const std::string& p = parts[i];
      if (p == "cn" || p == "sg" || p == "my") return Language::CHINESE_SIMPLIFIED;
      if (p == "tw" || p == "hk" || p == "mo") return Language::CHINESE_TRADITIONAL;
    }
  }
  return Language::ENGLISH;
}

Language SystemLanguage(const EnvLookup& env) {
  for (const char* var : {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* value = env(var);
    if (value == nullptr || *value == '\0') continue;
    std::string_view v(value);
    if (std::string_view(var) == "LANGUAGE") {
      // A priority list such as "zh_TW:en"; its first entry is the wish.
      v = v.substr(0, v.find(':'));
      if (v.empty()) continue;
    }
    return LanguageOfLocale(v);
  }
  return Language::ENGLISH;
}

const char* LanguageElement(Language lang) {
  switch (lang) {
    case Language::KOREAN:
      return "kor";
    case Language::ENGLISH:
      return "eng";
    case Language::JAPANESE:
      return "jp";
    case Language::CHINESE_TRADITIONAL:
      return "tw";
    case Language::CHINESE_SIMPLIFIED:
      return "ch";
  }
  return "eng";
}

namespace {

std::filesystem::path TableFile(const std::filesystem::path& dataDir, const char* table) {
  std::string_view name(table);
  name.remove_prefix(std::string_view("Data/").size());
  return dataDir / (std::string(name) + ".xml");
}

void ParseTable(const std::filesystem::path& file, pugi::xml_document& doc) {
  // A text of blanks only (" ") is a text too.
  const pugi::xml_parse_result parsed =
      doc.load_file(file.c_str(), pugi::parse_default | pugi::parse_ws_pcdata_single);
  if (!parsed) {
    throw LocalizationError(file.string() + ": " + parsed.description() + " at byte " +
                            std::to_string(parsed.offset));
  }
}

// The texts of one language from one parsed table, in its order: a later
// entry with the same key replaces an earlier one.
DataText::TextMap TableTexts(const std::filesystem::path& file, const pugi::xml_document& doc, Language lang) {
  const pugi::xml_node root = doc.child("root");
  if (!root) throw LocalizationError(file.string() + ": no root element");
  DataText::TextMap texts;
  // Sized once: growing it would hash every key again.
  std::size_t entries = 0;
  for ([[maybe_unused]] const pugi::xml_node item : root.children("item")) ++entries;
  texts.reserve(entries);
  const char* element = LanguageElement(lang);
  std::size_t entry = 0;
  for (const pugi::xml_node item : root.children("item")) {
    ++entry;
    const pugi::xml_node alias = item.child("alias");
    const pugi::xml_node text = item.child(element);
    if (!alias || !text) {
      std::string what = file.string() + ": entry " + std::to_string(entry);
      if (alias) what += " (\"" + std::string(alias.text().get()) + "\")";
      what += alias ? std::string(" has no <") + element + "> element" : " has no <alias> element";
      throw LocalizationError(what);
    }
    texts.insert_or_assign(alias.text().get(), text.text().get());
  }
  return texts;
}

}  // namespace

// A few workers parse the tables at once and take out the texts of the
// likely language; the last one done merges every table's, so a start in
// the likely language finds its texts ready. Another language is taken out
// of the parsed tables when asked for. Fewer workers than tables: on a fresh
// process a new thread costs about as much as parsing a small table.
struct LocalizationLoader::Table {
  std::filesystem::path file;
  pugi::xml_document doc;
  std::exception_ptr broken;       // parsing failed
  DataText::TextMap texts;         // of the likely language
  std::exception_ptr textsBroken;  // taking them out failed
};

struct LocalizationLoader::Work {
  std::vector<std::unique_ptr<Table>> tables;  // in reading order
  std::atomic<std::size_t> left{0};
  // The likely language's texts of every table, later tables winning; unset
  // when some table failed.
  std::optional<DataText::TextMap> merged;
  // Last, so destroying the work waits for the workers before anything they use goes.
  std::vector<std::future<void>> workers;
};

namespace {

// Later tables win: each earlier one only adds the keys still missing.
DataText::TextMap Merge(std::vector<DataText::TextMap> tables) {
  std::size_t entries = 0;
  for (const auto& t : tables) entries += t.size();
  DataText::TextMap texts = std::move(tables.back());
  texts.reserve(entries);
  for (std::size_t i = tables.size() - 1; i-- > 0;) texts.merge(tables[i]);
  return texts;
}

}  // namespace

LocalizationLoader::LocalizationLoader(std::filesystem::path dataDir, std::optional<Language> likely)
    : dataDir_(std::move(dataDir)), likely_(likely), work_(std::make_unique<Work>()) {
  Work& work = *work_;
  // The tables shared out by size, the largest first, each to the least loaded worker.
  std::vector<std::pair<std::uintmax_t, std::size_t>> sizes;
  for (const char* name : DataText::kTables) {
    auto table = std::make_unique<Table>();
    table->file = TableFile(dataDir_, name);
    std::error_code ignored;
    const auto size = std::filesystem::file_size(table->file, ignored);
    sizes.emplace_back(ignored ? 0 : size, work.tables.size());
    work.tables.push_back(std::move(table));
  }
  std::sort(sizes.begin(), sizes.end(), std::greater<>());
  constexpr std::size_t kWorkers = 2;
  std::array<std::vector<Table*>, kWorkers> shares;
  std::array<std::uintmax_t, kWorkers> load{};
  for (const auto& [size, index] : sizes) {
    const std::size_t w = static_cast<std::size_t>(std::min_element(load.begin(), load.end()) - load.begin());
    shares[w].push_back(work.tables[index].get());
    load[w] += size + 1;
  }
  work.left = static_cast<std::size_t>(std::count_if(shares.begin(), shares.end(), [](const auto& s) { return !s.empty(); }));
  for (auto& share : shares) {
    if (share.empty()) continue;
    work.workers.push_back(std::async(std::launch::async, [share = std::move(share), likely, &work] {
      for (Table* table : share) {
        try {
          ParseTable(table->file, table->doc);
        } catch (...) {
          table->broken = std::current_exception();
        }
        if (!likely || table->broken) continue;
        try {
          table->texts = TableTexts(table->file, table->doc, *likely);
        } catch (...) {
          table->textsBroken = std::current_exception();
        }
      }
      if (work.left.fetch_sub(1) != 1 || !likely) return;
      std::vector<DataText::TextMap> all;
      for (const auto& t : work.tables) {
        if (t->broken || t->textsBroken) return;
        all.push_back(std::move(t->texts));
      }
      work.merged = Merge(std::move(all));
    }));
  }
}

LocalizationLoader::~LocalizationLoader() {
  // Workers still parsing are waited for; nothing they made is kept.
  if (work_)
    for (auto& w : work_->workers) w.wait();
}

DataText::TextMap LocalizationLoader::Take(Language lang) {
  if (!work_) throw LocalizationError(dataDir_.string() + ": the localization tables were taken already");
  const auto work = std::move(work_);
  for (auto& w : work->workers) w.get();
  if (lang == likely_ && work->merged) return std::move(*work->merged);
  // The first broken table in reading order is the error.
  std::vector<DataText::TextMap> tables;
  for (const auto& t : work->tables) {
    if (t->broken) std::rethrow_exception(t->broken);
    tables.push_back(TableTexts(t->file, t->doc, lang));
  }
  return Merge(std::move(tables));
}

DataText::DataText(ILanguageStore& store, std::filesystem::path dataDir, const EnvLookup& env)
    : lang(ChooseLanguage(store, env)), dataDir_(std::move(dataDir)), store_(&store) {
  ReadLocalization();
}

DataText::DataText(ILanguageStore& store, LocalizationLoader& loader, const EnvLookup& env)
    : lang(ChooseLanguage(store, env)), dataDir_(loader.dataDir()), store_(&store), aliasData_(loader.Take(lang)) {}

DataText::DataText(Language language, std::filesystem::path dataDir)
    : lang(IsKnownLanguage(language) ? language : Language::ENGLISH), dataDir_(std::move(dataDir)) {
  ReadLocalization();
}

Language DataText::ChooseLanguage(ILanguageStore& store, const EnvLookup& env) {
  // A saved value outside the five languages is treated as never saved.
  if (const auto saved = store.LoadLanguage(); saved && IsKnownLanguage(*saved)) return *saved;
  const Language system = SystemLanguage(env);
  store.SaveLanguage(system);
  return system;
}

void DataText::SetLanguage(Language value) {
  if (!IsKnownLanguage(value)) return;
  lang = value;
  if (store_ != nullptr) store_->SaveLanguage(value);
}

void DataText::ReadLocalization() {
  // Read into a fresh map so a broken table leaves the holder as it was.
  LocalizationLoader loader(dataDir_, lang);
  aliasData_ = loader.Take(lang);
}

bool DataText::HasText(std::string_view key) const { return aliasData_.find(key) != aliasData_.end(); }

std::string DataText::GetText(std::string_view key) const {
  const auto it = aliasData_.find(key);
  if (it == aliasData_.end()) return std::string(key);
  return ReplaceJosa(it->second);
}

std::string DataText::GetTextValue(std::string_view key, const std::vector<std::string>& values) const {
  const auto it = aliasData_.find(key);
  if (it == aliasData_.end()) return std::string(key);
  const std::string_view text = it->second;

  std::vector<std::string_view> pieces;
  std::size_t from = 0;
  for (std::size_t at = text.find('@'); at != std::string_view::npos; at = text.find('@', from)) {
    pieces.push_back(text.substr(from, at - from));
    from = at + 1;
  }
  pieces.push_back(text.substr(from));
  if (values.size() < pieces.size() - 1) return std::string(key);

  // Slot 0 keeps the text before the first "@" unless an index claims it; every
  // other piece appears only when an index claims it.
  std::vector<std::string> slots(pieces.size());
  slots[0] = std::string(pieces[0]);
  for (std::size_t i = 0; i < values.size(); ++i) {
    const std::string digits = std::to_string(i);
    for (std::size_t j = 0; j < pieces.size(); ++j) {
      if (pieces[j].substr(0, digits.size()) == digits) {
        slots[j] = values[i];
        slots[j].append(pieces[j].substr(digits.size()));
        break;
      }
    }
  }
  std::string joined;
  for (const std::string& s : slots) joined += s;
  return ReplaceJosa(joined);
}

std::string DataText::ReplaceJosa(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    const Marker* found = nullptr;
    if (text[i] == '(') {
      for (const Marker& m : kMarkers) {
        if (text.substr(i, m.text.size()) == m.text) {
          found = &m;
          break;
        }
      }
    }
    if (found == nullptr) {
      out.push_back(text[i]);
      ++i;
      continue;
    }
    std::string_view form;
    if (i == 0) {
      form = found->afterConsonant;
    } else {
      const long cp = PreviousCodePoint(text, i);
      if (cp < 0xAC00 || cp > 0xD7A3) {
        form = found->afterVowel;
      } else {
        const long final = (cp - 0xAC00) % 28;
        if (final == 0 || (final == 8 && found->text == kRoMarker)) {
          form = found->afterVowel;
        } else {
          form = found->afterConsonant;
        }
      }
    }
    out.append(form);
    i += found->text.size();
  }
  return out;
}

}  // namespace Data
