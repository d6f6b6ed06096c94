/*
 * Answers HTTP requests by path: a health check, metrics text, and player rankings as JSON or as a
 * complete HTML page. Handle matches the path, and the ranking routes go through WithRankings,
 * which uses a recent cached snapshot or starts a read that calls back, so a reply may come after
 * Handle has returned. RankingPage then settles language and tab, and escapes the localized labels
 * and player names it writes. The language arrays are parallel and indexed by the numeric value of
 * Language. The cached snapshot and its time are shared between requests under mutex_.
 */
#include "server/http/OperatorSite.h"

#include <nlohmann/json.hpp>
#include <pugixml.hpp>
#include <spdlog/spdlog.h>

#include <algorithm>
#include <cstdlib>
#include <stdexcept>

namespace RedzoneServer::Http {

using GameStruct::GameMode;
using GameStruct::Language;

namespace {

// Index i in this array, in kTags and in kLanguageKeys belongs to the Language whose numeric value
// is i, because the code casts between index and enum. Reordering one of them alone would show
// texts under the wrong language. Index 1 must stay English, since PageTexts::Get falls back to
// it.
constexpr std::array<const char*, 5> kColumns = {"kor", "eng", "jp", "tw", "ch"};
// These go into lang and hreflang attributes and are also the accepted values of ?lang=, compared
// without regard to case, so zh-hant selects index 3.
constexpr std::array<const char*, 5> kTags = {"ko", "en", "ja", "zh-Hant", "zh-Hans"};
constexpr std::array<const char*, 5> kLanguageKeys = {"UI_LANG_KOREAN", "UI_LANG_ENGLISH", "UI_LANG_JAPANESE",
                                                      "UI_LANG_CHINESE_TRADITIONAL",
                                                      "UI_LANG_CHINESE_SIMPLIFIED"};

// One tab of the page and one slug in the URL. When total is set the overall rows are used and
// mode is ignored, so the mode in the last entry is a filler.
struct View {
  const char* slug;
  bool total;
  GameMode mode;
  const char* tabKey;
};
// The listing under /api/rankings pairs entry m with modes[m] for m below 3, so the per-mode
// entries come first and in the order of RankingSnapshot::modes. DefaultView also picks entries by
// position.
constexpr std::array<View, 4> kViews = {{
    {"survival", false, GameMode::SURVIVAL, "UI_NATION_SEOUL_NAME"},
    {"team", false, GameMode::TEAM, "UI_NATION_TOKYO_NAME"},
    {"zombie", false, GameMode::ZOMBIE, "UI_NATION_NEWYORK_NAME"},
    {"total", true, GameMode::SURVIVAL, "UI_RANKING_TOTAL"},
}};

// Returns a pointer into the static kViews, which stays valid for a callback that runs later. The
// match is exact and case-sensitive; an unknown or empty slug gives nullptr.
const View* FindView(std::string_view slug) {
  for (const auto& v : kViews)
    if (slug == v.slug) return &v;
  return nullptr;
}

// The mode the client's ranking page opens on in each language.
const View& DefaultView(Language lang) {
  switch (lang) {
    case Language::JAPANESE: return kViews[1];
    case Language::ENGLISH: return kViews[2];
    default: return kViews[0];
  }
}

std::string Lower(std::string_view s) {
  std::string out(s);
  // std::tolower is undefined for negative values other than EOF, and a signed char is negative
  // for bytes above 0x7F, hence the cast.
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// Maps a tag such as en-US to a supported language, ignoring case. Other languages, the wildcard *
// and an empty tag give nullopt.
std::optional<Language> LanguageOfTag(std::string_view rawTag) {
  const std::string tag = Lower(rawTag);
  // Accepts the prefix when it is a whole subtag: en-us matches en because a hyphen follows, while
  // eng does not.
  auto is = [&](std::string_view primary) {
    return tag == primary || (tag.size() > primary.size() && tag.compare(0, primary.size(), primary) == 0 &&
                              tag[primary.size()] == '-');
  };
  if (is("ko")) return Language::KOREAN;
  if (is("en")) return Language::ENGLISH;
  if (is("ja")) return Language::JAPANESE;
  if (is("zh")) {
    // Script or region decides between the two Chinese texts, and longer forms such as zh-Hant-HK
    // match as well. A bare zh or zh-SG falls through to Simplified.
    for (const char* traditional : {"zh-hant", "zh-tw", "zh-hk", "zh-mo"})
      if (is(traditional)) return Language::CHINESE_TRADITIONAL;
    return Language::CHINESE_SIMPLIFIED;
  }
  return std::nullopt;
}

// Invalid UTF-8 becomes U+FFFD, so a stored name never breaks the page.
std::string ValidUtf8(std::string_view in) {
  std::string out;
  out.reserve(in.size());
  for (std::size_t i = 0; i < in.size();) {
    const auto c = static_cast<unsigned char>(in[i]);
    // The lead byte gives the sequence length: 110xxxxx starts two bytes, 1110xxxx three, 11110xxx
    // four. 0 marks a byte that cannot start a sequence, such as a stray continuation byte.
    std::size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    // Has to be settled before the loop, which reads in[i + k]; a sequence cut off by the end of
    // the input fails here.
    bool ok = n > 0 && i + n <= in.size();
    uint32_t cp = n == 1 ? c : n == 2 ? (c & 0x1F) : n == 3 ? (c & 0x0F) : (c & 0x07);
    for (std::size_t k = 1; ok && k < n; ++k) {
      const auto cc = static_cast<unsigned char>(in[i + k]);
      ok = (cc & 0xC0) == 0x80;
      cp = (cp << 6) | (cc & 0x3F);
    }
    if (ok) {
      // A sequence of the right shape can still be invalid. The minimum for its length rules out
      // overlong forms: C0 AF decodes to 0x2F, below the 0x80 that two bytes must reach.
      // Surrogates and values above 0x10FFFF are refused too.
      const uint32_t minimum[] = {0, 0, 0x80, 0x800, 0x10000};
      ok = cp >= minimum[n] && cp <= 0x10FFFF && !(cp >= 0xD800 && cp <= 0xDFFF);
    }
    if (ok) {
      out.append(in.substr(i, n));
      i += n;
    } else {
      out += "\xEF\xBF\xBD";
      // Skipping a single byte lets decoding resume at the next one, so E2 41 becomes U+FFFD
      // followed by A and the letter is kept.
      ++i;
    }
  }
  return out;
}

// Puts value in place of @0 in a localized text. The search starts from the beginning again after
// a replacement, so value must not contain @0 or the loop would not end; the callers here pass
// decimal numbers.
std::string WithValue(std::string text, const std::string& value) {
  for (std::size_t at; (at = text.find("@0")) != std::string::npos;) text.replace(at, 2, value);
  return text;
}

// Used for health, metrics, the redirect and errors, whose answers should reflect the moment, so
// caches are told not to store them.
Response Text(int status, std::string body) {
  Response r;
  r.status = status;
  r.body = std::move(body);
  r.headers.emplace_back("Cache-Control", "no-store");
  return r;
}

// The rank is the position in the vector, so rows must arrive sorted, best first. Rows with equal
// figures still get different ranks.
nlohmann::json ModeRows(const std::vector<ModeRankingRow>& rows) {
  auto out = nlohmann::json::array();
  for (std::size_t i = 0; i < rows.size(); ++i)
    out.push_back({{"rank", i + 1}, {"name", ValidUtf8(rows[i].name)}, {"wins", rows[i].wins},
                   {"kills", rows[i].kills}});
  return out;
}

nlohmann::json TotalRows(const std::vector<TotalRankingRow>& rows) {
  auto out = nlohmann::json::array();
  for (std::size_t i = 0; i < rows.size(); ++i)
    out.push_back({{"rank", i + 1}, {"name", ValidUtf8(rows[i].name)}, {"level", rows[i].level}});
  return out;
}

Response Json(const nlohmann::json& value) {
  Response r;
  r.contentType = "application/json; charset=utf-8";
  // By default dump throws on invalid UTF-8; the replace handler substitutes the bad bytes
  // instead.
  r.body = value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + "\n";
  // Caches may reuse the figures for five seconds, and the header below lets scripts from other
  // origins read them.
  r.headers.emplace_back("Cache-Control", "public, max-age=5");
  r.headers.emplace_back("Access-Control-Allow-Origin", "*");
  return r;
}

// Embedded in the page itself, which the Content-Security-Policy set in RankingPage permits. The
// names medal-1 to medal-3 are put together from the rank number there, so they do not appear
// literally in the markup code.
constexpr const char* kStyle = R"CSS(
:root{color-scheme:light dark;--bg:#f5f5f2;--fg:#1c1c1c;--card:#fff;--muted:#666;--line:#ddd;--accent:#c8102e}
@media (prefers-color-scheme:dark){:root{--bg:#121212;--fg:#eee;--card:#1d1d1d;--muted:#aaa;--line:#333}}
*{box-sizing:border-box}
body{margin:0;background:var(--bg);color:var(--fg);font:16px/1.45 system-ui,-apple-system,"Segoe UI",
"Noto Sans CJK KR","Noto Sans CJK JP","Noto Sans CJK SC",sans-serif}
main{max-width:52rem;margin:0 auto;padding:1rem}
header{display:flex;flex-wrap:wrap;align-items:baseline;justify-content:space-between;gap:.5rem}
h1{margin:.2rem 0;font-size:1.6rem}
h1 span{color:var(--accent)}
.langs{display:flex;flex-wrap:wrap;gap:.25rem .75rem;font-size:.9rem}
.langs a{color:var(--muted)}
.langs a[aria-current]{color:var(--fg);font-weight:700;text-decoration:none}
.tabs{display:flex;margin:1rem 0 .5rem;border-bottom:2px solid var(--line);overflow-x:auto}
.tabs a{flex:1 0 auto;padding:.6rem .9rem;text-align:center;text-decoration:none;color:var(--muted);
border-bottom:3px solid transparent;margin-bottom:-2px;white-space:nowrap}
.tabs a[aria-current]{color:var(--fg);border-bottom-color:var(--accent);font-weight:700}
.rule{color:var(--muted);margin:.5rem 0 1rem}
table{width:100%;border-collapse:collapse;background:var(--card);border-radius:.5rem;overflow:hidden}
th,td{padding:.55rem .7rem;text-align:left;border-bottom:1px solid var(--line)}
th{font-size:.85rem;color:var(--muted);font-weight:600}
td.num,th.num{text-align:right;font-variant-numeric:tabular-nums}
td.rank{width:4.5rem}
td.name{overflow-wrap:anywhere}
.medal{display:inline-block;width:1.8rem;height:1.8rem;line-height:1.8rem;border-radius:50%;text-align:center;
font-weight:700;color:#222}
.medal-1{background:#f2c230}.medal-2{background:#c4c8cc}.medal-3{background:#d08a4e}
.empty{text-align:center;color:var(--muted);padding:2rem}
@media (max-width:30rem){body{font-size:15px}main{padding:.6rem}th,td{padding:.45rem .4rem}td.rank{width:3rem}}
)CSS";

}  // namespace

// Covers element content and quoted attribute values alike, which is why both quote characters are
// replaced. Working byte by byte cannot split a character, because the bytes of multi-byte UTF-8
// sequences are all 0x80 or above.
std::string HtmlEscape(std::string_view raw) {
  const std::string text = ValidUtf8(raw);
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      default: out += c;
    }
  }
  return out;
}

PageTexts::PageTexts(const std::filesystem::path& dataDir) {
  const auto file = dataDir / "localization.xml";
  pugi::xml_document doc;
  const auto result = doc.load_file(file.c_str());
  if (!result) throw std::runtime_error("cannot read " + file.string() + ": " + result.description());
  for (auto item : doc.child("root").children("item")) {
    std::array<std::string, 5> row;
    // A column that is absent yields an empty string, which Get takes as no translation.
    for (std::size_t i = 0; i < kColumns.size(); ++i) row[i] = item.child_value(kColumns[i]);
    // A repeated alias replaces the earlier row. A file that parses but has no root element leaves
    // the table empty without an exception, and Get then returns the keys.
    texts_[item.child_value("alias")] = std::move(row);
  }
}

std::string PageTexts::Get(const std::string& key, Language lang) const {
  auto it = texts_.find(key);
  if (it == texts_.end()) return key;
  // A value outside the five languages and an empty translation both end at the English text,
  // which may itself be empty.
  const auto i = static_cast<std::size_t>(lang);
  if (i < 5 && !it->second[i].empty()) return it->second[i];
  return it->second[1];
}

// An exact langParam wins outright; otherwise the header is scanned and the highest weight kept.
// With "fr, ja;q=0.8, en-GB;q=0.9", fr is not supported, ja sets bestQ to 0.8 and en-GB raises it
// to 0.9, so the result is English.
Language ChooseLanguage(const std::string& acceptLanguage, const std::string& langParam) {
  for (std::size_t i = 0; i < kTags.size(); ++i)
    if (Lower(langParam) == Lower(kTags[i])) return static_cast<Language>(i);
  std::optional<Language> best;
  // Together with the strict comparison below, a start of 0 drops entries with q=0, which is how a
  // client refuses a language.
  double bestQ = 0;
  std::string_view rest = acceptLanguage;
  while (!rest.empty()) {
    const auto comma = rest.find(',');
    // After the last comma find gives npos, so substr takes the remainder, and rest then becomes
    // empty and ends the loop.
    std::string_view item = rest.substr(0, comma);
    rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
    double q = 1;
    if (const auto semi = item.find(';'); semi != std::string_view::npos) {
      std::string params(item.substr(semi + 1));
      item = item.substr(0, semi);
      params.erase(std::remove(params.begin(), params.end(), ' '), params.end());
      if (params.rfind("q=", 0) == 0) {
        char* end = nullptr;
        q = std::strtod(params.c_str() + 2, &end);
        // A weight that is not a number or lies outside 0 to 1 counts as 0, so the entry is
        // ignored rather than given the full default of 1.
        if (end == params.c_str() + 2 || q < 0 || q > 1) q = 0;
      }
    }
    while (!item.empty() && item.front() == ' ') item.remove_prefix(1);
    while (!item.empty() && item.back() == ' ') item.remove_suffix(1);
    const auto lang = LanguageOfTag(item);
    // The first of equal weights wins, as the list is in preference order.
    if (lang && q > bestQ) {
      best = lang;
      bestQ = q;
    }
  }
  return best.value_or(Language::ENGLISH);
}

const char* LanguageTag(Language lang) {
  const auto i = static_cast<std::size_t>(lang);
  return i < kTags.size() ? kTags[i] : "en";
}

OperatorSite::OperatorSite(SiteSources sources, PageTexts texts, std::chrono::milliseconds cacheFor)
    : sources_(std::move(sources)), texts_(std::move(texts)), cacheFor_(cacheFor) {}

// Calls then within this call when the cached snapshot is younger than cacheFor_, otherwise from
// the callback of readRankings, on the thread that runs it. That callback holds this, so the site
// must outlive a pending read.
void OperatorSite::WithRankings(std::function<void(const std::optional<RankingSnapshot>&)> then) {
  {
    std::lock_guard lock(mutex_);
    if (cached_ && std::chrono::steady_clock::now() - cachedAt_ < cacheFor_) {
      auto copy = cached_;
      return then(copy);
    }
  }
  sources_.readRankings([this, then = std::move(then)](std::optional<RankingSnapshot> snapshot) {
    // A failed read leaves cached_ and cachedAt_ as they were and reaches the caller as nullopt,
    // not as an old snapshot. The age counts from the end of a successful read.
    if (snapshot) {
      std::lock_guard lock(mutex_);
      cached_ = snapshot;
      cachedAt_ = std::chrono::steady_clock::now();
    }
    then(snapshot);
  });
}

// Trailing slashes are dropped before matching, so /rankings/team/ equals /rankings/team, while a
// lone / is kept. Each branch returns once it has replied or passed reply on, so a request does
// not run into a second answer.
void OperatorSite::Handle(const Request& request, Reply reply) {
  std::string path = request.path;
  while (path.size() > 1 && path.back() == '/') path.pop_back();

  if (path == "/healthz") {
    // Without a healthy callback the answer is 503, not 200.
    if (sources_.healthy && sources_.healthy()) return reply(Text(200, "ok\n"));
    return reply(Text(503, "unavailable\n"));
  }
  if (path == "/metrics") {
    auto r = Text(200, sources_.metrics ? sources_.metrics() : std::string());
    r.contentType = "text/plain; version=0.0.4; charset=utf-8";
    return reply(std::move(r));
  }
  if (path == "/") {
    Response r = Text(302, "");
    // The query is carried over from the raw target: /?lang=ja leads to /rankings?lang=ja.
    const auto q = request.target.find('?');
    r.headers.emplace_back("Location", "/rankings" + (q == std::string::npos ? "" : request.target.substr(q)));
    return reply(std::move(r));
  }
  if (path == "/api/rankings" || path.rfind("/api/rankings/", 0) == 0) {
    // 14 is the length of "/api/rankings/". The bare path has 13 characters and gives an empty
    // slug, which stands for all rankings at once.
    const std::string slug = path.size() > 14 ? path.substr(14) : std::string();
    const View* view = slug.empty() ? nullptr : FindView(slug);
    if (!slug.empty() && !view) return reply(Text(404, "not found\n"));
    return WithRankings([reply, view](const std::optional<RankingSnapshot>& s) {
      if (!s) return reply(Text(503, "rankings unavailable\n"));
      if (!view) {
        nlohmann::json modes = nlohmann::json::object();
        for (std::size_t m = 0; m < 3; ++m) modes[kViews[m].slug] = ModeRows(s->modes[m]);
        return reply(Json({{"modes", modes}, {"total", TotalRows(s->total)}}));
      }
      // The numeric value of mode is the index into modes, so the GameMode values of the tabs must
      // match the order of that array.
      const auto rows = view->total ? TotalRows(s->total) : ModeRows(s->modes[static_cast<std::size_t>(view->mode)]);
      reply(Json({{"mode", view->slug}, {"rows", rows}}));
    });
  }
  if (path == "/rankings" || path.rfind("/rankings/", 0) == 0) {
    const std::string slug = path.size() > 10 ? path.substr(10) : std::string();
    // RankingPage dereferences FindView(slug) without a test, so unknown slugs have to be turned
    // away here.
    if (!slug.empty() && !FindView(slug)) return reply(Text(404, "not found\n"));
    // request and slug are captured by value because the callback may run after Handle has
    // returned.
    return WithRankings([this, reply, request, slug](const std::optional<RankingSnapshot>& s) {
      reply(RankingPage(request, s, slug));
    });
  }
  reply(Text(404, "not found\n"));
}

Response OperatorSite::RankingPage(const Request& request, const std::optional<RankingSnapshot>& snapshot,
                                   const std::string& slug) const {
  const std::string langParam = request.Query("lang");
  const Language lang = ChooseLanguage(request.Header("accept-language"), langParam);
  const View& view = slug.empty() ? DefaultView(lang) : *FindView(slug);
  auto t = [&](const std::string& key) { return HtmlEscape(texts_.Get(key, lang)); };
  // An explicit choice travels with the tabs; otherwise the browser's stays in charge.
  const bool chosen = std::any_of(kTags.begin(), kTags.end(), [&](const char* tag) { return Lower(tag) == Lower(langParam); });
  // With ?lang=JA the tabs link to ?lang=ja. An absent or unknown parameter leaves the links bare,
  // and the text of the parameter itself is not written into the page.
  const std::string keepLang = chosen ? std::string("?lang=") + LanguageTag(lang) : "";

  std::string h;
  h.reserve(8192);
  h += "<!DOCTYPE html>\n<html lang=\"";
  h += LanguageTag(lang);
  h += "\">\n<head>\n<meta charset=\"utf-8\">\n"
       "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n<title>";
  h += t("UI_RANKING_TITLE") + " · " + t(view.tabKey) + " · redzone";
  h += "</title>\n<style>";
  h += kStyle;
  h += "</style>\n</head>\n<body>\n<main>\n<header>\n<h1><span>redzone</span> ";
  h += t("UI_RANKING_TITLE");
  h += "</h1>\n<nav class=\"langs\" aria-label=\"" + t("UI_OPTION_LANGUAGE") + "\">\n";
  for (std::size_t i = 0; i < kTags.size(); ++i) {
    // The links name the current view in the path. Without it, a visitor on the bare /rankings
    // would land on another tab when switching language, since the default view depends on the
    // language.
    h += "<a href=\"/rankings/";
    h += view.slug;
    h += "?lang=";
    h += kTags[i];
    h += "\" hreflang=\"";
    h += kTags[i];
    h += "\" lang=\"";
    h += kTags[i];
    h += "\"";
    if (static_cast<std::size_t>(lang) == i) h += " aria-current=\"true\"";
    h += ">" + t(kLanguageKeys[i]) + "</a>\n";
  }
  h += "</nav>\n</header>\n<nav class=\"tabs\">\n";
  for (const auto& v : kViews) {
    h += "<a href=\"/rankings/";
    h += v.slug;
    h += keepLang + "\" id=\"tab-";
    h += v.slug;
    h += "\"";
    // Comparing addresses works because view refers to an element of kViews, whether it came from
    // DefaultView or FindView.
    if (&v == &view) h += " aria-current=\"page\"";
    h += ">" + t(v.tabKey) + "</a>\n";
  }
  h += "</nav>\n<p class=\"rule\">";
  h += t(view.total ? "CODE_RANKING_ALL_RULE" : "CODE_RANKING_RULE");
  h += "</p>\n";

  Response r;
  r.contentType = "text/html; charset=utf-8";
  r.headers.emplace_back("Cache-Control", "public, max-age=5");
  // One URL can yield different languages, so a shared cache must keep a copy per Accept-Language.
  r.headers.emplace_back("Vary", "Accept-Language");
  // Blocks loading of scripts, images and other resources, with inline style as the exception.
  // Adding such a resource to the page means widening this policy too.
  r.headers.emplace_back("Content-Security-Policy", "default-src 'none'; style-src 'unsafe-inline'");
  if (!snapshot) {
    r.status = 503;
    h += "<p class=\"empty\" id=\"unavailable\">" + t("UI_WEB_RANKING_UNAVAILABLE") + "</p>\n";
  } else {
    h += "<table id=\"ranking\" data-view=\"";
    h += view.slug;
    h += "\">\n<thead><tr><th class=\"rank\">" + t("UI_RANKING_RANK") + "</th><th>" + t("UI_RANKING_NAME") + "</th>";
    if (view.total)
      h += "<th class=\"num\">" + t("UI_RANKING_LEVEL") + "</th>";
    else
      h += "<th class=\"num\">" + t("UI_RANKING_WINS") + "</th><th class=\"num\">" + t("UI_RANKING_KILLS") + "</th>";
    h += "</tr></thead>\n<tbody>\n";
    const std::size_t n = view.total ? snapshot->total.size() : snapshot->modes[static_cast<std::size_t>(view.mode)].size();
    // Kept unescaped here, since the number is filled in first and the finished text is escaped
    // once per row.
    const std::string order = texts_.Get("CODE_RANKING_ORDER", lang);
    const std::string times = texts_.Get("CODE_RANKING_TIME", lang);
    for (std::size_t i = 0; i < n; ++i) {
      const std::string place = std::to_string(i + 1);
      h += "<tr><td class=\"rank\">";
      // A medal for the first three, the ordinal from the fourth on.
      if (i < 3)
        h += "<span class=\"medal medal-" + place + "\" title=\"" + HtmlEscape(WithValue(order, place)) + "\">" +
             place + "</span>";
      else
        h += HtmlEscape(WithValue(order, place));
      h += "</td>";
      if (view.total) {
        const auto& row = snapshot->total[i];
        h += "<td class=\"name\">" + HtmlEscape(row.name) + "</td><td class=\"num level\">" +
             std::to_string(row.level) + "</td>";
      } else {
        const auto& row = snapshot->modes[static_cast<std::size_t>(view.mode)][i];
        h += "<td class=\"name\">" + HtmlEscape(row.name) + "</td><td class=\"num wins\">" +
             HtmlEscape(WithValue(times, std::to_string(row.wins))) + "</td><td class=\"num kills\">" +
             HtmlEscape(WithValue(times, std::to_string(row.kills))) + "</td>";
      }
      h += "</tr>\n";
    }
    // The colspan below must equal the number of header cells: rank, name and level make three;
    // rank, name, wins and kills make four.
    if (n == 0)
      h += "<tr><td class=\"empty\" colspan=\"" + std::string(view.total ? "3" : "4") + "\">" +
           t("UI_WEB_RANKING_EMPTY") + "</td></tr>\n";
    h += "</tbody>\n</table>\n";
  }
  h += "</main>\n</body>\n</html>\n";
  r.body = std::move(h);
  return r;
}

}  // namespace RedzoneServer::Http
