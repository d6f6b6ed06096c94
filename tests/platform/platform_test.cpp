// Analytics lines, vibration and sharing.
#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>

#include "../ui/toolkit/UiWorld.h"
#include "platform/Analytics.h"
#include "platform/Share.h"
#include "platform/Vibration.h"
#include "engine/RichText.h"

using Platform::AnalyticsEvent;
using Platform::AnalyticsService;
using Platform::Share;

namespace {

// Parses each line on its own, so an empty line or a record split over two lines makes parse throw
// and fails the test. A file that can't be opened gives an empty vector.
std::vector<nlohmann::json> ReadLines(const std::filesystem::path& file) {
  std::vector<nlohmann::json> out;
  std::ifstream in(file);
  for (std::string line; std::getline(in, line);) out.push_back(nlohmann::json::parse(line));
  return out;
}

TEST(Analytics, EventsAppendOneJsonLineEachWithTheirParameters) {
  TempDir dir;
  // Nothing here creates "sub", so the service has to make the directory itself.
  const auto file = dir.path() / "sub" / "analytics.jsonl";
  {
    // The inner scope ends the stage and its service before the file is read and before the Log
    // call that must find no service.
    engine::HeadlessStage h;
    // The fixed clock lets the whole first record be compared exactly.
    auto* service = h.root().AddChild("Analytics")->AddComponent<AnalyticsService>(file, [] { return std::string("T"); });
    // The static Log reaches the service through the session; LogEvent is called on it directly.
    Redzone::Session::Create(*h.root().AddChild("Session")).analytics = service;
    ASSERT_TRUE(service->CheckDependencies());
    AnalyticsService::Log(AnalyticsEvent::GAME_START,
                          AnalyticsService::GameStartParams(GameStruct::GameMode::ZOMBIE, GameStruct::Language::KOREAN));
    service->LogEvent(AnalyticsEvent::GAME_WIN);
    // The newline must be written escaped: a raw one would split this record and break the count
    // of three.
    service->LogEvent("odd", {{"name", "a\"b\n<c>"}});
  }
  AnalyticsService::Log(AnalyticsEvent::GAME_DEATH);  // no service: nothing, no crash
  auto lines = ReadLines(file);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0], nlohmann::json::parse(
                          R"({"time":"T","event":"game_start","params":{"gamemode":"ZOMBIE","language":"KOREAN"}})"));
  EXPECT_EQ(lines[1]["event"], "game_win");
  EXPECT_TRUE(lines[1]["params"].empty());
  EXPECT_EQ(lines[2]["params"]["name"], "a\"b\n<c>");
}

TEST(Analytics, AnUnwritablePlaceIsReportedAndNeverThrows) {
  TempDir dir;
  // A regular file takes the place of the log's parent directory, so "file/a.jsonl" can't be
  // created.
  std::ofstream(dir.path() / "file") << "x";
  engine::HeadlessStage h;
  auto* service = h.root().AddChild("Analytics")->AddComponent<AnalyticsService>(dir.path() / "file" / "a.jsonl");
  EXPECT_FALSE(service->CheckDependencies());
  EXPECT_NO_THROW(service->LogEvent(AnalyticsEvent::GAME_DEATH));
  EXPECT_FALSE(service->available());
  EXPECT_EQ(AnalyticsService::UtcNow().size(), 24u);  // 2024-01-02T03:04:05.678Z
}

TEST(Vibration, OnlyWhileTheOptionIsOn) {
  UiWorld world;
  int buzz = 0;
  world.stage().SetVibrateHandler([&] { ++buzz; });
  Platform::Vibration::Vibrate(100);
  EXPECT_EQ(buzz, 1);
  // The handler stays set, so only the option can keep the count at 1.
  world.profile().optVibration = false;
  Platform::Vibration::Vibrate(1000);
  EXPECT_EQ(buzz, 1);
}

TEST(Share, TextGoesToTheClipboardEncodedAndToThePopup) {
  // Inputs of 0 to 4 bytes cover both padding lengths and none. The last row has a byte above 127,
  // which must not be sign-extended: FF 1B 5D splits into 63, 49, 45, 29, giving "/xtd".
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {{"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {"foob", "Zm9vYg=="}, {"\xff\x1b]", "/xtd"}};
  for (const auto& c : cases) EXPECT_EQ(Share::Base64(c.in), c.out) << c.in;

  std::string written, shown;
  // The link carries its own escape sequence and a tag, to show that neither acts as control bytes
  // or markup.
  bool copied = Share::ShareText("Survive with me!", "https://example.invalid/app?a=<b>\x1b]0;x\x07",
                                 [&](const std::string& s) { shown = s; },
                                 [&](std::string_view bytes) {
                                   written = bytes;
                                   return true;
                                 });
  EXPECT_TRUE(copied);
  // The frame takes 7 bytes in front and 1 behind, so more than 8 means a payload exists and
  // size() - 8 below can't wrap.
  ASSERT_GT(written.size(), 8u);
  EXPECT_EQ(written.substr(0, 7), "\x1b]52;c;");
  EXPECT_EQ(written.back(), '\x07');
  // Only the frame of the sequence holds control bytes; the payload is plain base64.
  std::string payload = written.substr(7, written.size() - 8);
  EXPECT_EQ(payload.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/="),
            std::string::npos);
  // 16 characters of text plus two newlines make 18.
  EXPECT_EQ(engine::StripRichText(shown).substr(0, 18), "Survive with me!\n\n");
  EXPECT_NE(engine::StripRichText(shown).find("a=<b>"), std::string::npos);  // '<' stays a character

  // The writer's false must come back as the result.
  bool failed = Share::ShareText("s", "t", [&](const std::string& s) { shown = s; },
                                 [](std::string_view) { return false; });
  EXPECT_FALSE(failed);
  EXPECT_EQ(shown, "s\n\nt");  // the popup is shown either way
}

}  // namespace
