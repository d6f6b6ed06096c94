/*
 * Checks how DataText looks up texts, fills placeholders, picks Korean particles, loads its tables
 * and settles on a language. Tests that need tables write small XML files into a TableDir, build a
 * DataText on that directory, with either a fixed Language or a language store plus an Env lookup,
 * and compare the texts that come back. The store is asked first; the environment decides when it
 * holds no usable value. MemoryLanguageStore plays the store, except in the last test, which
 * reopens a real KeyValueStore to imitate restarts.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <unistd.h>

#include "data/DataText.h"
#include "data/KeyValueStore.h"
#include "data/KeyValueStoreLanguage.h"

namespace {

using Data::DataText;
using GameStruct::Language;
namespace fs = std::filesystem;

// A table directory of its own per test.
class TableDir {
 public:
  // The path joins suite name, test name and process id, so parallel runs do not share a
  // directory. Leftovers are removed first, then four empty but well-formed tables are written:
  // loading fails when a table file is missing, so a test need write just the tables it cares
  // about.
  TableDir() {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    path_ = fs::temp_directory_path() /
            ("redzone_text_" + std::string(info->test_suite_name()) + "_" + info->name() + "_" +
             std::to_string(::getpid()));
    fs::remove_all(path_);
    fs::create_directories(path_);
    for (const char* t : {"localization_zone", "localization_ref", "localization_help", "localization"}) {
      Write(t, "");
    }
  }
  // Locals declared after the TableDir are destroyed before it, so a store whose database lies in
  // this directory is gone by the time the files are removed.
  ~TableDir() { fs::remove_all(path_); }
  // Writes Data/<name> with the given <item> entries.
  void Write(const std::string& name, const std::string& items) const {
    // Opening truncates, so a second Write of the same name replaces the whole table. The
    // temporary stream closes at the end of the statement, which puts the content on disk before a
    // loader reads it.
    std::ofstream(path_ / (name + ".xml")) << "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<root>\n"
                                           << items << "</root>\n";
  }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

// Leaving out kor still writes an empty <kor> element, which counts as an empty text and not as a
// missing language. The strings go in unescaped, so markup characters must be escaped by the
// caller.
std::string Entry(const std::string& alias, const std::string& eng, const std::string& kor = "") {
  return "<item><alias>" + alias + "</alias><kor>" + kor + "</kor><eng>" + eng + "</eng></item>\n";
}

// An empty optional means that no language was ever saved. The saves counter lets a test tell a
// rewrite of the same value from no write at all.
class MemoryLanguageStore : public Data::ILanguageStore {
 public:
  std::optional<Language> LoadLanguage() override { return saved; }
  void SaveLanguage(Language lang) override {
    saved = lang;
    ++saves;
  }
  std::optional<Language> saved;
  int saves = 0;
};

// The lambda owns the map, and the returned pointers point into it, so they hold as long as the
// lookup lives. An unset name gives nullptr, while a name set to "" gives an empty string; the
// locale cases use both.
Data::EnvLookup Env(std::map<std::string, std::string> vars) {
  return [vars = std::move(vars)](const char* name) -> const char* {
    const auto it = vars.find(name);
    return it == vars.end() ? nullptr : it->second.c_str();
  };
}

// Placeholder filling and the particle rule, through the holder as callers use it.
TEST(DataTextLookup, FillsPlaceholdersAndParticles) {
  TableDir dir;
  dir.Write("localization",
            Entry("HITS", "@0 hits @1") + Entry("SWAP", "@1 and @0") + Entry("TOTAL", "Total: @0") +
                Entry("TWICE", "@0 @0") + Entry("LEAD", "0 apples @0") +
                Entry("COME", "@0(이)가 왔다") + Entry("GO", "@0(으)로 간다") + Entry("BOOK", "책(을)를") +
                Entry("EMPTY", "") + Entry("PLAIN", "no markers"));
  const DataText text(Language::ENGLISH, dir.path());

  struct Case {
    const char* key;
    std::vector<std::string> values;
    std::string expected;
  };
  // The number after "@" picks the value, not its position: "@1 and @0" with x, y gives "y and x".
  // Particles are chosen after filling, from the last syllable of the value. A Hangul syllable has
  // a final consonant when (code - 0xAC00) % 28 is not 0: 수 gives 0 and takes 가, 준 gives 4 and
  // takes 이, and 울 gives 8, the ㄹ that (으)로 treats like a vowel.
  const Case cases[] = {
      {"HITS", {"A", "B"}, "A hits B"},
      {"HITS", {"A"}, "HITS"},  // too few values: the key
      {"SWAP", {"x", "y"}, "y and x"},
      {"TOTAL", {"5", "6"}, "Total: 5"},  // extra values ignored
      {"TWICE", {"a"}, "TWICE"},
      {"TWICE", {"a", "b"}, "a "},  // the second piece is claimed by no index and drops out
      {"LEAD", {"9"}, "9 apples "},  // the text before the first "@" is claimed like the others
      {"MISSING", {"a"}, "MISSING"},
      {"COME", {"철수"}, "철수가 왔다"},
      {"COME", {"민준"}, "민준이 왔다"},
      {"COME", {"Tom"}, "Tom가 왔다"},
      {"GO", {"서울"}, "서울로 간다"},  // final ㄹ takes 로
      {"GO", {"부산"}, "부산으로 간다"},
      {"GO", {"수원"}, "수원으로 간다"},
      {"GO", {"대구"}, "대구로 간다"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(text.GetTextValue(c.key, c.values), c.expected) << c.key;
  }

  // GetText applies the particle rule too, even though no values are passed in.
  EXPECT_EQ(text.GetText("BOOK"), "책을");
  EXPECT_EQ(text.GetText("PLAIN"), "no markers");
  EXPECT_EQ(text.GetText("EMPTY"), "");  // no fallback to another language
  EXPECT_EQ(text.GetText("NO_SUCH(이)가"), "NO_SUCH(이)가");  // a missing key is not rewritten
}

TEST(DataTextLookup, ParticleRule) {
  // The bracketed part does not have the same role in each marker. In (을)를 it is the whole
  // after-consonant form, in (와)과 it is the after-vowel form, and in (으)로, (이)여 and (이)라 it is an
  // extra syllable put before the rest after a consonant. A new marker therefore needs both of its
  // forms spelled out.
  const std::pair<const char*, const char*> cases[] = {
      {"사과(을)를", "사과를"},
      {"책(을)를", "책을"},
      {"서울(으)로", "서울로"},
      {"부산(으)로", "부산으로"},
      {"(이)가 왔다", "이 왔다"},  // at the very start: the after-consonant form
      {"(으)로", "으로"},
      {"Tom(이)가", "Tom가"},  // not a Hangul syllable: the after-vowel form
      {"42(은)는", "42는"},
      {"물(이)가", "물이"},  // ㄹ only changes (으)로
      {"칼(와)과 방패(와)과", "칼과 방패와"},
      {"사람(아)야 나무(아)야", "사람아 나무야"},
      {"용사(이)여 영웅(이)여", "용사여 영웅이여"},
      {"그것(은)는 저(은)는", "그것은 저는"},
      {"학생(이)라 의사(이)라", "학생이라 의사라"},
      {"책(을)를(이)가", "책을이"},  // the second marker follows the first one's 를
      {"책(가)이", "책(가)이"},  // not a marker
      {"(이", "(이"},
      {"", ""},
      {"\xB0(이)가", "\xB0가"},  // a broken byte before a marker counts as non-Hangul
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(DataText::ReplaceJosa(in), out) << in;
}

TEST(DataTextTables, LaterEntriesReplaceEarlierAndOnlyTheLanguageIsRead) {
  TableDir dir;
  // Key A stands in two files and C twice in one file, which covers replacement across tables and
  // within a table. B stands in the first table alone and must survive the later ones.
  dir.Write("localization_zone", Entry("A", "zone") + Entry("B", "zone b"));
  dir.Write("localization_ref", Entry("A", "ref"));
  dir.Write("localization_help", Entry("C", "first") + Entry("C", "second"));
  // The Korean element may be missing when the holder reads English.
  dir.Write("localization", "<item><alias>D</alias><eng>d</eng></item>\n"
                            "<item><alias>S</alias><eng> </eng></item>\n"
                            "<item><alias>L</alias><eng>a&#10;&lt;color=red&gt;b&lt;/color&gt;</eng></item>\n"
                            "<other><alias>X</alias><eng>x</eng></other>\n");
  const DataText text(Language::ENGLISH, dir.path());
  EXPECT_EQ(text.GetText("A"), "ref");
  EXPECT_EQ(text.GetText("B"), "zone b");
  EXPECT_EQ(text.GetText("C"), "second");
  EXPECT_EQ(text.GetText("D"), "d");
  // A text of one space is content and must not be dropped as XML whitespace.
  EXPECT_EQ(text.GetText("S"), " ");
  // The XML entities are decoded once: &#10; becomes a line break and the escaped colour tags
  // become literal text.
  EXPECT_EQ(text.GetText("L"), "a\n<color=red>b</color>");
  // X sits in an <other> element, and entries are taken from <item> elements.
  EXPECT_FALSE(text.HasText("X"));

  // The same tables lack Korean texts, which only a Korean holder needs.
  EXPECT_THROW(DataText(Language::KOREAN, dir.path()), Data::LocalizationError);
}

// Read on workers while the language is chosen, the tables give the holder
// the texts of that language, later tables winning, whichever language the
// workers took out ahead; a loader that is never asked, or that met a broken
// table, still lets its workers finish.
TEST(DataTextTables, LoadedOnWorkersTheTablesGiveTheChosenLanguage) {
  TableDir dir;
  // A has an empty Korean text here and a real one in the next table, so the Korean holder must
  // end up with the later one. Z appears in this table alone.
  dir.Write("localization_zone", Entry("A", "zone") + Entry("Z", "z", "제트"));
  dir.Write("localization_ref", Entry("A", "a", "에이"));
  dir.Write("localization", Entry("B", "b", "비") + Entry("B", "b2", "비2"));
  // Covers no guess, and for each of the two holders below both a right and a wrong guess. The
  // guess may change what is prepared ahead, but not the resulting texts.
  for (const std::optional<Language> likely : {std::optional<Language>{}, std::optional{Language::ENGLISH},
                                               std::optional{Language::KOREAN}}) {
    SCOPED_TRACE(likely ? static_cast<int>(*likely) : -1);
    {
      Data::LocalizationLoader loader(dir.path(), likely);
      MemoryLanguageStore english;
      const DataText en(english, loader, Env({{"LANG", "en_US.UTF-8"}}));
      EXPECT_EQ(english.saved, Language::ENGLISH);
      EXPECT_EQ(en.GetText("A"), "a");
      EXPECT_EQ(en.GetText("B"), "b2");
      EXPECT_EQ(en.GetText("Z"), "z");
      // Five entries were written under three aliases, so duplicates must collapse.
      EXPECT_EQ(en.Texts().size(), 3u);
    }
    {
      Data::LocalizationLoader loader(dir.path(), likely);
      MemoryLanguageStore korean;
      korean.saved = Language::KOREAN;
      // An empty environment would lead to English, so the Korean texts can come from the saved
      // language alone.
      const DataText ko(korean, loader, Env({}));
      EXPECT_EQ(ko.GetText("A"), "에이");
      EXPECT_EQ(ko.GetText("Z"), "제트");
      EXPECT_EQ(ko.GetText("B"), "비2");
    }
    { Data::LocalizationLoader unused(dir.path(), likely); }
  }
  // A language some table lacks fails only when it is the one chosen.
  dir.Write("localization_help", "<item><alias>H</alias><eng>h</eng></item>");
  // The help table now has an entry without <kor>. With the English guess the Korean gap shows up
  // when Korean is chosen; with the Korean guess it must stay silent once English is chosen.
  for (const auto likely : {Language::ENGLISH, Language::KOREAN}) {
    Data::LocalizationLoader loader(dir.path(), likely);
    MemoryLanguageStore korean;
    korean.saved = Language::KOREAN;
    try {
      DataText text(korean, loader, Env({}));
      ADD_FAILURE() << "loaded";
    } catch (const Data::LocalizationError& e) {
      EXPECT_NE(std::string(e.what()).find("localization_help.xml"), std::string::npos) << e.what();
    }
    Data::LocalizationLoader again(dir.path(), likely);
    // With nothing saved and no variables set, the choice falls to English.
    MemoryLanguageStore english;
    EXPECT_EQ(DataText(english, again, Env({})).GetText("H"), "h");
  }

  // The item is never closed, so the file is malformed for whichever language is chosen, unlike
  // the gap above.
  dir.Write("localization_help", "<item><alias>A</alias>");
  Data::LocalizationLoader loader(dir.path());
  MemoryLanguageStore english;
  try {
    DataText text(english, loader, Env({}));
    ADD_FAILURE() << "loaded";
  } catch (const Data::LocalizationError& e) {
    EXPECT_NE(std::string(e.what()).find("localization_help.xml"), std::string::npos) << e.what();
  }
}

TEST(DataTextTables, BrokenTablesStopLoadingNamingFileAndEntry) {
  // The head leaves <root> open and the cases are written raw, because TableDir::Write would add
  // its own root and repair them. Entries are counted from 1: after the good OK entry, the broken
  // one is "entry 2".
  const std::string head = "<?xml version=\"1.0\"?>\n<root>\n";
  struct Case {
    const char* name;
    const char* table;
    std::optional<std::string> file;  // none: the file is missing
    std::vector<std::string> mention;
  };
  const Case cases[] = {
      {"no alias", "localization_help", head + Entry("OK", "ok") + "<item><eng>lost</eng></item></root>",
       {"localization_help.xml", "entry 2", "<alias>"}},
      {"no language element", "localization",
       head + Entry("OK", "ok") + "<item><alias>K1</alias><kor>k</kor></item></root>",
       {"localization.xml", "entry 2", "K1", "<eng>"}},
      {"not xml", "localization_ref", head + "<item><alias>A</alias>", {"localization_ref.xml"}},
      {"no root", "localization_ref", "<table/>", {"localization_ref.xml", "root"}},
      {"missing file", "localization_zone", std::nullopt, {"localization_zone.xml"}},
  };
  for (const Case& c : cases) {
    TableDir dir;
    const fs::path file = dir.path() / (std::string(c.table) + ".xml");
    if (c.file) {
      std::ofstream(file) << *c.file;
    } else {
      // The constructor already wrote an empty table under this name, so it has to be deleted to
      // make the file missing.
      fs::remove(file);
    }
    try {
      DataText text(Language::ENGLISH, dir.path());
      ADD_FAILURE() << c.name << ": loaded";
    } catch (const Data::LocalizationError& e) {
      for (const std::string& m : c.mention) {
        EXPECT_NE(std::string(e.what()).find(m), std::string::npos) << c.name << ": " << e.what();
      }
    }
  }
}

TEST(DataTextLanguage, LocaleEnvironment) {
  using V = std::map<std::string, std::string>;
  // The order of precedence is LANGUAGE, LC_ALL, LC_MESSAGES, LANG. An empty LANGUAGE is passed
  // over, and of a colon-separated list the first item counts: "zh_TW:en_US" gives Traditional
  // Chinese, while ":ko" starts with an empty item, so LC_MESSAGES decides and gives Japanese.
  const std::pair<V, Language> cases[] = {
      {{}, Language::ENGLISH},
      {{{"LANG", "ko_KR.UTF-8"}}, Language::KOREAN},
      {{{"LANG", "ja_JP.UTF-8"}}, Language::JAPANESE},
      {{{"LANG", "zh_CN.UTF-8"}}, Language::CHINESE_SIMPLIFIED},
      {{{"LANG", "zh_SG"}}, Language::CHINESE_SIMPLIFIED},
      {{{"LANG", "zh_TW.UTF-8"}}, Language::CHINESE_TRADITIONAL},
      {{{"LANG", "zh_HK"}}, Language::CHINESE_TRADITIONAL},
      {{{"LANG", "zh_MO"}}, Language::CHINESE_TRADITIONAL},
      {{{"LANG", "zh"}}, Language::ENGLISH},  // Chinese without script or region
      {{{"LANG", "zh.UTF-8"}}, Language::ENGLISH},
      {{{"LANGUAGE", "zh-Hant"}}, Language::CHINESE_TRADITIONAL},
      {{{"LANGUAGE", "zh_Hans_HK"}}, Language::CHINESE_SIMPLIFIED},  // the script wins over the region
      {{{"LANG", "fr_FR.UTF-8"}}, Language::ENGLISH},
      {{{"LANG", "C"}}, Language::ENGLISH},
      {{{"LANG", "KO_kr"}}, Language::KOREAN},
      {{{"LANGUAGE", "zh_TW:en_US"}, {"LANG", "ko_KR.UTF-8"}}, Language::CHINESE_TRADITIONAL},
      {{{"LANGUAGE", ""}, {"LC_ALL", "ja_JP"}, {"LANG", "ko_KR"}}, Language::JAPANESE},
      {{{"LANGUAGE", ":ko"}, {"LC_MESSAGES", "ja_JP"}}, Language::JAPANESE},
      {{{"LC_MESSAGES", "ko_KR"}, {"LANG", "ja_JP"}}, Language::KOREAN},
      {{{"LC_ALL", "en_US"}, {"LC_MESSAGES", "ko_KR"}}, Language::ENGLISH},
  };
  for (const auto& [vars, expected] : cases) {
    std::string shown;
    for (const auto& [k, v] : vars) shown += k + "=" + v + " ";
    EXPECT_EQ(Data::SystemLanguage(Env(vars)), expected) << shown;
  }
}

TEST(DataTextLanguage, SavedLanguageWinsAndTheSystemOneIsSavedAtOnce) {
  TableDir dir;
  dir.Write("localization", "<item><alias>HELLO</alias><kor>안녕</kor><eng>hello</eng><jp>やあ</jp>"
                            "<tw>你好</tw><ch>你好</ch></item>\n");
  const auto korean = Env({{"LANG", "ko_KR.UTF-8"}});

  MemoryLanguageStore fresh;
  {
    DataText text(fresh, dir.path(), korean);
    EXPECT_EQ(text.lang, Language::KOREAN);
    EXPECT_EQ(text.GetText("HELLO"), "안녕");
    EXPECT_EQ(fresh.saved, Language::KOREAN);
    // Exactly one write: the language found from the environment is stored during construction.
    EXPECT_EQ(fresh.saves, 1);

    // The lobby option saves at once; the loaded texts stay until the next start.
    text.SetLanguage(Language::JAPANESE);
    EXPECT_EQ(fresh.saved, Language::JAPANESE);
    EXPECT_EQ(text.lang, Language::JAPANESE);
    EXPECT_EQ(text.GetText("HELLO"), "안녕");
  }

  MemoryLanguageStore saved;
  saved.saved = Language::CHINESE_TRADITIONAL;
  const DataText text(saved, dir.path(), korean);
  EXPECT_EQ(text.lang, Language::CHINESE_TRADITIONAL);
  EXPECT_EQ(text.GetText("HELLO"), "你好");
  // A valid saved language is used as it is and not written back.
  EXPECT_EQ(saved.saves, 0);

  MemoryLanguageStore broken;  // a value outside the five counts as never saved
  // The store does return a value here, so the holder has to check its range before trusting it,
  // then fall back to LANG and overwrite the bad value.
  broken.saved = static_cast<Language>(7);
  const DataText repaired(broken, dir.path(), korean);
  EXPECT_EQ(repaired.lang, Language::KOREAN);
  EXPECT_EQ(broken.saved, Language::KOREAN);
}

// The language survives restarts through the real save store.
TEST(DataTextLanguage, KeptInTheSaveStoreAcrossStarts) {
  TableDir dir;
  dir.Write("localization", "<item><alias>HELLO</alias><kor>안녕</kor><eng>hello</eng><jp>やあ</jp>"
                            "<tw>你好</tw><ch>你好呀</ch></item>\n");
  // Each block below is one start of the game. Its end destroys the holder and the store, so the
  // next block must read the language from the database file and not from memory.
  const fs::path db = dir.path() / "save.db";
  {
    Data::KeyValueStore kv(db);
    Data::KeyValueStoreLanguage store(kv);
    DataText text(store, dir.path(), Env({{"LANG", "ja_JP.UTF-8"}}));
    EXPECT_EQ(text.GetText("HELLO"), "やあ");
  }
  {
    Data::KeyValueStore kv(db);
    Data::KeyValueStoreLanguage store(kv);
    DataText text(store, dir.path(), Env({{"LANG", "ko_KR.UTF-8"}}));
    EXPECT_EQ(text.lang, Language::JAPANESE);  // the saved choice, not the new system language
    text.SetLanguage(Language::CHINESE_SIMPLIFIED);
  }
  Data::KeyValueStore kv(db);
  Data::KeyValueStoreLanguage store(kv);
  // Without variables the system language would be English and the text "hello". The Simplified
  // text, which differs from the Traditional one in this table, shows that the SetLanguage call
  // just before the previous store closed was kept.
  const DataText text(store, dir.path(), Env({}));
  EXPECT_EQ(text.GetText("HELLO"), "你好呀");
}

}  // namespace
