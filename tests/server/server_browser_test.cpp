// The public rankings page in a real browser: headless Chromium loads it from
// a running server with known results; the rendered rows are read back from
// its DOM, and the page is photographed at a phone's and a desktop's width.
#include <unistd.h>

#include <array>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <regex>

#include "OpsFixture.h"

namespace {

std::string Chromium() {
  for (const char* p : {"/usr/bin/chromium", "/usr/lib/chromium/chromium"})
    if (access(p, X_OK) == 0) return p;
  return {};
}

class BrowserTest : public OpsFixture {
 protected:
  void SetUp() override {
    OpsFixture::SetUp();
    browser = Chromium();
    if (browser.empty()) GTEST_SKIP() << "chromium is not installed (scripts/setup.sh installs it)";
    Seed();
  }

  // Runs the browser on url with extra flags; its standard output.
  std::string Run(const std::string& url, const std::string& flags) {
    static int profile = 0;
    const auto data = dir.path() / ("profile" + std::to_string(++profile));
    std::string cmd = "'" + browser + "' --headless --disable-gpu --disable-quic --no-first-run" +
                      " --disable-background-networking --disable-component-update --disable-sync" +
                      " --hide-scrollbars --user-data-dir='" + data.string() + "' ";
    // Chromium refuses to run as root inside its sandbox.
    if (geteuid() == 0) cmd += "--no-sandbox ";
    cmd += flags + " '" + url + "' 2>/dev/null";
    std::string out;
    if (FILE* p = popen(cmd.c_str(), "r")) {
      std::array<char, 4096> buf;
      for (std::size_t n; (n = fread(buf.data(), 1, buf.size(), p)) > 0;) out.append(buf.data(), n);
      pclose(p);
    }
    return out;
  }

  std::string Url(const std::string& path) { return "http://127.0.0.1:" + std::to_string(Http()) + path; }

  std::string browser;
};

struct Row {
  std::string rank, name, wins, kills;
};

// The table's rows as the browser built them.
std::vector<Row> Rows(const std::string& dom) {
  std::vector<Row> rows;
  const std::regex row(
      R"(<tr><td class="rank">(.*?)</td><td class="name">(.*?)</td><td class="num wins">(.*?)</td><td class="num kills">(.*?)</td></tr>)");
  for (std::sregex_iterator it(dom.begin(), dom.end(), row), end; it != end; ++it)
    rows.push_back({(*it)[1], (*it)[2], (*it)[3], (*it)[4]});
  return rows;
}

std::pair<uint32_t, uint32_t> PngSize(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::array<unsigned char, 24> h{};
  in.read(reinterpret_cast<char*>(h.data()), h.size());
  if (!in || h[1] != 'P' || h[2] != 'N' || h[3] != 'G') return {0, 0};
  auto be = [&](int at) { return uint32_t{h[at]} << 24 | uint32_t{h[at + 1]} << 16 | uint32_t{h[at + 2]} << 8 | h[at + 3]; };
  return {be(16), be(20)};
}

TEST_F(BrowserTest, RendersTheRankingRowsAndFitsAPhoneAndADesktop) {
  // The phone asks for English by the switch; the desktop's browser speaks
  // Korean, which also lands on Seoul's ranking as the client does.
  const struct {
    const char* label;
    int width, height;
    std::string path, flags;
    const char* lang;
    const char* ordinal4;
    const char* wins1;
  } shots[] = {
      {"phone", 390, 844, "/rankings/survival?lang=en", "--accept-lang=ja", "en", "#4", "3"},
      {"desktop", 1280, 800, "/rankings", "--accept-lang=ko-KR,ko", "ko", "4위", "3회"},
  };
  for (const auto& s : shots) {
    const auto shot = dir.path() / (std::string(s.label) + ".png");
    const std::string dom = Run(Url(s.path), s.flags + " --dump-dom --window-size=" + std::to_string(s.width) + "," +
                                                 std::to_string(s.height) + " --screenshot='" + shot.string() + "'");
    ASSERT_NE(dom.find("<html lang=\"" + std::string(s.lang) + "\">"), std::string::npos) << dom.substr(0, 500);
    const auto rows = Rows(dom);
    ASSERT_EQ(rows.size(), 4u) << dom;
    EXPECT_EQ(rows[0].rank, "<span class=\"medal medal-1\" title=\"" + std::string(s.lang == std::string("en") ? "#1" : "1위") + "\">1</span>");
    EXPECT_EQ(rows[0].name, "Alice");
    EXPECT_EQ(rows[0].wins, s.wins1);
    EXPECT_EQ(rows[1].name, "Bob");
    EXPECT_NE(rows[1].kills.find("8"), std::string::npos);
    EXPECT_NE(rows[2].rank.find("medal-3"), std::string::npos);
    // The hostile name is text in the browser, not markup.
    EXPECT_EQ(rows[2].name, "&lt;i&gt;\"Bo\"&amp;&lt;/i&gt;");
    EXPECT_EQ(dom.find("<i>"), std::string::npos);
    EXPECT_EQ(rows[3].rank, s.ordinal4);
    EXPECT_EQ(rows[3].name, "Dee");

    ASSERT_TRUE(std::filesystem::exists(shot)) << s.label;
    const auto [w, h] = PngSize(shot);
    EXPECT_EQ(w, static_cast<uint32_t>(s.width)) << s.label;
    EXPECT_EQ(h, static_cast<uint32_t>(s.height)) << s.label;
    std::cout << s.label << " screenshot: " << w << "x" << h << ", " << std::filesystem::file_size(shot)
              << " bytes\n";
    if (const char* keep = std::getenv("REDZONE_SCREENSHOT_DIR"))
      std::filesystem::copy_file(shot, std::filesystem::path(keep) / shot.filename(),
                                 std::filesystem::copy_options::overwrite_existing);
  }
}

}  // namespace
