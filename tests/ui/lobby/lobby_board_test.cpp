// The lobby's rankings, statistics, win banner, chat with its reports and the
// cloud copy of the record, against the real server in this process.
#include "LobbyFixture.h"
#include "session/Session.h"
#include "ui/toolkit/ObjectPool.h"

namespace {

using namespace lobby_test;
using GameStruct::GameMode;
using GameStruct::PlayerClassType;

// Path from the scene root, also used as the prefix for the nodes under the page's Body.
constexpr const char* RANKING = "Main/Lobby/Pages/Ranking";

// The results go straight into the server's lobby, so no match is played. The client then reads
// them back through the page, which covers the request, the sorting and the drawing of the rows
// together.
TEST_F(LobbyScene, RankingsPerModeWithMedalsAndTotalAndAnEmptyOne) {
  std::vector<std::unique_ptr<ScriptedClient>> others;
  std::vector<RedzoneServer::MatchRecord> results;
  for (int i = 0; i < 5; ++i) {
    int32_t id = 0;
    // Other hands back the account id the server gave in its ConnectRes, and the results below are
    // keyed by it. Keeping the clients in the vector leaves their sockets open until the test
    // ends.
    others.push_back(Other("Rank" + std::to_string(i), nullptr, &id));
    // Kills fall with i, from 10 for Rank0 to 6 for Rank4, so the expected order of rows is the
    // order of creation.
    results.push_back({id, GameMode::ZOMBIE, true, 10 - i, 100 * (5 - i)});
    // The extra win carries no kills, so Rank0 still shows 10 kills beside 2 wins, while Rank4
    // stays at 1 win.
    if (i < 4) results.push_back({id, GameMode::ZOMBIE, true, 0, 0});  // a second win for the first four
  }
  server->Call([&](RedzoneServer::Lobby& lobby) { lobby.RecordResults(results); });

  auto c = AtMenu("Viewer");
  c->stage.PressChar(U'k');  // English opens on New York
  // The page is waited for because its rows come from the server. The row count is read right
  // after, so the page must not turn active before it is filled.
  ASSERT_TRUE(c->StepUntil([&] { return c->Active(RANKING); }));
  EXPECT_FALSE(c->Active("Main/Lobby/Pages/Menu"));
  auto& lobby = c->lobby();
  auto* list = lobby.ranking().list.get();
  // Five rows and not six: the viewer is logged in but has no result in this mode.
  ASSERT_EQ(list->childCount(), 5);
  for (int i = 0; i < 5; ++i) {
    engine::Node* row = list->GetChild(i);
    // Row 0 shows only Medal0, row 1 only Medal1, row 2 only Medal2. Rows 3 and 4 show none and
    // carry a number instead.
    for (int m = 0; m < 3; ++m)
      EXPECT_EQ(row->Find("Rank/Medal" + std::to_string(m))->activeSelf(), i == m) << i << " " << m;
    // The place is written as i + 1 only from the fourth row on; the first three leave the text
    // empty because the medal stands for it.
    EXPECT_EQ(row->Find("Rank")->GetComponent<engine::Text>()->text(),
              i < 3 ? "" : c->TV("CODE_RANKING_ORDER", {std::to_string(i + 1)}));
    EXPECT_EQ(row->Find("Name")->GetComponent<engine::Text>()->text(), "Rank" + std::to_string(i));
  }
  EXPECT_EQ(list->GetChild(0)->Find("Wins")->GetComponent<engine::Text>()->text(), c->TV("CODE_RANKING_TIME", {"2"}));
  EXPECT_EQ(list->GetChild(0)->Find("Kills")->GetComponent<engine::Text>()->text(), c->TV("CODE_RANKING_TIME", {"10"}));
  EXPECT_EQ(list->GetChild(4)->Find("Wins")->GetComponent<engine::Text>()->text(), c->TV("CODE_RANKING_TIME", {"1"}));
  EXPECT_TRUE(c->Shows("#5"));
  // A tab counts as selected when it wears the second of the two tab sprites. Keys 1 to 4 choose
  // tabs 0 to 3.
  const auto selected = [&](std::size_t tab) {
    return lobby.ranking().tabs[tab]->sprite == lobby.sprites().tab[1];
  };
  EXPECT_TRUE(selected(2));
  EXPECT_FALSE(selected(0) || selected(1) || selected(3));
  EXPECT_TRUE(c->Active(std::string(RANKING) + "/Body/ModeTitles"));
  EXPECT_FALSE(c->Active(std::string(RANKING) + "/Body/TotalTitles"));
  EXPECT_TRUE(c->Shows(c->T("CODE_RANKING_RULE")));

  // Total: every account by level, the viewer last.
  c->stage.PressChar(U'4');
  ASSERT_TRUE(c->StepUntil([&] { return selected(3); }));
  EXPECT_TRUE(c->Active(std::string(RANKING) + "/Body/TotalTitles"));
  EXPECT_FALSE(c->Active(std::string(RANKING) + "/Body/ModeTitles"));
  EXPECT_TRUE(c->Shows(c->T("CODE_RANKING_ALL_RULE")));
  // The total also lists accounts without any result, so the viewer joins the five ranked players.
  ASSERT_EQ(list->childCount(), 6);
  EXPECT_EQ(list->GetChild(5)->Find("Name")->GetComponent<engine::Text>()->text(), "Viewer");
  EXPECT_EQ(list->GetChild(5)->Find("Level")->GetComponent<engine::Text>()->text(), "1");

  // Seoul was never played: titles and rule, no rows.
  c->stage.PressChar(U'1');
  ASSERT_TRUE(c->StepUntil([&] { return selected(0); }));
  EXPECT_EQ(list->childCount(), 0);
  EXPECT_TRUE(c->Active(std::string(RANKING) + "/Body/ModeTitles"));
  EXPECT_TRUE(c->Shows(c->T("UI_RANKING_WINS")));
  EXPECT_TRUE(c->Shows(c->T("CODE_RANKING_RULE")));
  EXPECT_TRUE(c->Shows(c->T("UI_RANKING_EMPTY"))) << "an empty page says so";

  // The rows come back from the pool instead of being made again.
  c->stage.PressChar(U'3');
  // This waits for the rows and not for the tab, since the list was empty just before and five
  // children prove it was filled again.
  ASSERT_TRUE(c->StepUntil([&] { return list->childCount() == 5; }));
  EXPECT_FALSE(c->Active(std::string(RANKING) + "/Body/Empty"));
  // Five rows were made on the first visit and the same five serve this one; making them anew
  // would give 10. The six rows of the total cannot be counted under this key, or the figure would
  // be at least 6.
  EXPECT_EQ(Redzone::Session::Current().Pool().CreatedCount(CanvasLobby::GAME_RANKING_LIST), 5);
  c->stage.Press(Key::Escape);
  EXPECT_TRUE(c->Active("Main/Lobby/Pages/Menu"));
}

// Statistics is a static function of a record, a mode and a time, so no server or scene is needed.
// A fixed time keeps the seven-day limit exact to the hour.
TEST(LobbyStatistics, FiguresOfOneModeFromTheRecord) {
  const auto now = Data::MakeDateTime(2026, 3, 20, 12, 0, 0);
  Data::Record never;
  // A record with no entry for the mode must give zeros, with no average taken over an empty list.
  // The favourite still comes back as SNIPER, so a caller has to look at the matches played before
  // naming it.
  const auto none = CanvasLobby::Statistics(never, GameMode::TEAM, now);
  EXPECT_EQ(none.bestTime, 0);
  EXPECT_EQ(none.averageTime, 0);
  EXPECT_EQ(none.liveAll, 0);
  EXPECT_EQ(none.liveRecent, 0);
  EXPECT_EQ(none.favourite, PlayerClassType::SNIPER);

  Data::Record r;
  // The best time is the longest, 90, placed in the middle so that taking the first or last entry
  // fails. The average is (30 + 90 + 60) / 3 = 60.
  r.ModeSurvivalTimes[GameMode::SURVIVAL] = {30, 90, 60};
  auto& live = r.ModeLiveProb[GameMode::SURVIVAL];
  live[now - std::chrono::days(6) - std::chrono::hours(23)] = 80;  // six whole days: recent
  live[now - std::chrono::days(7)] = 20;                            // seven: not
  // The four counts all differ, so a figure read from the wrong map shows up.
  r.ModeKill[GameMode::SURVIVAL] = 7;
  r.ModePlay[GameMode::SURVIVAL] = 3;
  r.ModeMaxKill[GameMode::SURVIVAL] = 4;
  r.ModeWin[GameMode::SURVIVAL] = 1;
  const auto s = CanvasLobby::Statistics(r, GameMode::SURVIVAL, now);
  EXPECT_EQ(s.bestTime, 90);
  EXPECT_EQ(s.averageTime, 60);
  // Both entries count here, (80 + 20) / 2 = 50, while the recent figure below keeps only the 80.
  EXPECT_FLOAT_EQ(s.liveAll, 50);
  EXPECT_FLOAT_EQ(s.liveRecent, 80);
  EXPECT_EQ(s.kills, 7);
  EXPECT_EQ(s.plays, 3);
  EXPECT_EQ(s.maxKill, 4);
  EXPECT_EQ(s.wins, 1);

  // The favourite class: the most played; a tie keeps SNIPER if it is among
  // the highest, otherwise the first met.
  struct Case {
    std::map<PlayerClassType, int32_t> counts;
    PlayerClassType favourite;
  };
  // The second case ties two classes at 3 and SNIPER is one of them. In the third, SNIPER has 1
  // against a tie at 2, so the first met wins; std::map walks by key, so the order written in the
  // braces does not decide it.
  const std::vector<Case> cases = {
      {{{PlayerClassType::MECHANIC, 2}}, PlayerClassType::MECHANIC},
      {{{PlayerClassType::SPECIAL_FORCES, 3}, {PlayerClassType::SNIPER, 3}}, PlayerClassType::SNIPER},
      {{{PlayerClassType::CAR_RACER, 2}, {PlayerClassType::SNIPER, 1}, {PlayerClassType::MECHANIC, 2}},
       PlayerClassType::CAR_RACER},
  };
  for (const auto& k : cases) {
    Data::Record counted;
    // Each case gets a new record, so no counts carry over from the one before.
    counted.ModeClassCount[GameMode::ZOMBIE] = k.counts;
    EXPECT_EQ(CanvasLobby::Statistics(counted, GameMode::ZOMBIE, now).favourite, k.favourite);
  }
}

// The figures come from the client's own profile and not from the server, so the page is checked
// right after the key without waiting.
TEST_F(LobbyScene, StatisticsPageForAModeNeverPlayedAndOnePlayed) {
  auto c = AtMenu("Stats");
  // A reference into the live profile: the edits below are what the page reads when it opens.
  auto& record = c->profile().record;
  record.ModeSurvivalTimes[GameMode::SURVIVAL] = {125};
  record.ModePlay[GameMode::SURVIVAL] = 1;
  record.ModeKill[GameMode::SURVIVAL] = 3;
  record.ModeClassCount[GameMode::SURVIVAL][PlayerClassType::MECHANIC] = 1;
  c->stage.PressChar(U'l');  // English opens on New York, never played
  ASSERT_TRUE(c->Active("Main/Lobby/Pages/Leaderboard"));
  auto& lobby = c->lobby();
  EXPECT_EQ(lobby.leaderboard().tabs[2]->sprite, lobby.sprites().tab[1]);
  EXPECT_EQ(lobby.leaderboard().timeText->text(),
            c->TV("CODE_LOBBY_LEADERBOARD_TIME", {"0s", "0s"}));
  EXPECT_EQ(lobby.leaderboard().liveText->text(),
            c->TV("CODE_LOBBY_LEADERBOARD_LIVE", {"0.0", "0.0"}));
  EXPECT_EQ(lobby.leaderboard().killText->text(), c->TV("CODE_LOBBY_LEADERBOARD_KILL", {"0", "0"}));
  // No match played: no class is named the favourite.
  EXPECT_EQ(lobby.leaderboard().classText->text(),
            c->TV("CODE_LOBBY_LEADERBOARD_CLASS", {c->T("CODE_ITEM_NONE")}));
  // Statistics would name SNIPER here, so the page must leave out the picture as well as the name.
  EXPECT_FALSE(lobby.leaderboard().classImage->sprite);

  c->stage.PressChar(U'1');
  EXPECT_EQ(lobby.leaderboard().tabs[0]->sprite, lobby.sprites().tab[1]);
  EXPECT_EQ(lobby.leaderboard().tabs[2]->sprite, lobby.sprites().tab[0]);
  // 125 seconds is 2 * 60 + 5. With a single match the best and the average are the same.
  EXPECT_EQ(lobby.leaderboard().timeText->text(),
            c->TV("CODE_LOBBY_LEADERBOARD_TIME", {"2m 5s", "2m 5s"}));
  EXPECT_EQ(lobby.leaderboard().killText->text(), c->TV("CODE_LOBBY_LEADERBOARD_KILL", {"3", "1"}));
  // The class name sits inside a longer formatted text, so it is searched for and not compared
  // whole.
  EXPECT_NE(lobby.leaderboard().classText->text().find(
                c->T(SharedGame().classData.at(PlayerClassType::MECHANIC).NameAlias.c_str())),
            std::string::npos);
}

TEST_F(LobbyScene, WinBannerRestartsWithTheLatestAndHonoursTheOption) {
  auto c = AtMenu("Watcher");
  // The kind picks the text: 0 the plain winner, 1 the team, 2 the virus winner.
  auto announce = [&](int16_t kind, const std::string& name) {
    server->Call([&](RedzoneServer::Lobby& lobby) { lobby.AnnounceWinner(kind, name); });
  };
  announce(0, "Bob");
  ASSERT_TRUE(c->WaitFor(c->TV("CODE_LOBBY_WINNER", {"Bob"})));
  // Lets the first clip get under way, so the second announcement arrives while the banner is
  // still showing.
  c->StepFor(50ms);
  announce(2, "Zed");
  ASSERT_TRUE(c->StepUntil(
      [&] { return c->lobby().win().text->text() == c->TV("CODE_LOBBY_VIRUS_WINNER", {"Zed"}); }));
  EXPECT_TRUE(
      c->lobby().win().banner->GetComponent<engine::Animation>()->IsPlaying(CanvasLobby::WIN_CLIP));
  // Long enough to run past the end of the clip, counted from the restart.
  c->stage.StepSeconds(6.5);
  EXPECT_FALSE(c->Active("Main/Lobby/WinNotify")) << "the banner goes after its clip";

  c->profile().optNotify = false;
  announce(1, "Team");
  // Something that must not happen cannot be waited for by a condition, so the announcement gets a
  // fixed time to arrive.
  c->StepFor(150ms);
  EXPECT_FALSE(c->Active("Main/Lobby/WinNotify"));
  // The text is left alone too, so the announcement was dropped and not merely hidden.
  EXPECT_NE(c->lobby().win().text->text(), c->TV("CODE_LOBBY_TEAM_WINNER", {"Team"}));
}

TEST_F(LobbyScene, ChatBetweenTwoPlayersReportsAndTheReportList) {
  std::string eveGuid;
  auto eve = Other("Eve", &eveGuid);
  auto say = [&](const std::string& text) { eve->Send(Messages::LobbyChatReq{.form = 0, .message = text}); };
  // What Eve receives: the next chat line's text.
  auto heard = [&] {
    // Takes one chat message per call, and the server sends Eve her own lines as well. A message
    // with no entry or several gives an empty string.
    const auto chat = Skip<Messages::LobbyChatRes>(*eve);
    if (chat.entries.size() != 1) return std::string();
    return chat.entries[0].message;
  };
  say("before you came");
  // Eve's own line coming back proves the server has handled it before the second player logs in,
  // so it is among the recent lines the menu fetches.
  heard();

  auto c = AtMenu("Me");
  // The menu fetched the recent lines: unread until the messenger shows them.
  ASSERT_TRUE(c->StepUntil([&] { return c->Active("Main/Lobby/Pages/Menu/Entries/Messenger/New"); }));
  c->stage.PressChar(U'm');
  auto* log = c->LobbyLog();
  EXPECT_TRUE(c->LogHas(log, "Eve : before you came"));
  c->stage.Press(Key::Escape);
  c->StepFor(20ms);
  EXPECT_FALSE(c->Active("Main/Lobby/Pages/Menu/Entries/Messenger/New"));

  c->stage.PressChar(U'm');
  const auto again = c->LogTexts(log);
  EXPECT_EQ(std::count(again.begin(), again.end(), "Eve : before you came"), 1) << "the menu again repeats nothing";
  // The page opened with its field focused: the keys typed land in it.
  auto* input = c->lobby().messenger().input.get();
  c->stage.Type("   ");
  c->stage.Press(Key::Enter);
  EXPECT_EQ(input->text(), "   ") << "nothing sent, the field as typed";
  // Without this the three spaces would stay in front of the next line typed.
  input->SetText("");
  c->stage.Type("hi fuck Eve");
  c->stage.Press(Key::Enter);
  EXPECT_EQ(input->text(), "");
  // The filter cuts out the word alone, so the spaces on both sides of it remain and the result
  // has two.
  EXPECT_EQ(heard(), "hi  Eve") << "sent through the insult filter";
  // The own line comes back with the own guid: on the right.
  ASSERT_TRUE(c->StepUntil([&] { return c->LogHas(log, "Me : hi  Eve"); }));
  // Finds the text, then climbs its parents to the nearest node with Chat in its name, which is
  // the row. The row's name tells the side; the result is empty if the text is not in the log.
  auto rowOf = [&](const std::string& text) -> std::string {
    for (auto* t : log->node().GetComponentsInChildren<engine::Text>(true))
      if (t->text() == text)
        for (engine::Node* n = &t->node(); n; n = n->parent())
          if (n->name.find("Chat") != std::string::npos) return n->name;
    return {};
  };
  EXPECT_EQ(rowOf("Me : hi  Eve"), "Text Right Chat");
  EXPECT_EQ(rowOf("Eve : before you came"), "Text Left Chat");

  // Eve's line has its report button; reporting her hides her later lines.
  say("first");
  ASSERT_TRUE(c->StepUntil([&] { return c->LogHas(log, "Eve : first"); }));
  engine::Node* report = nullptr;
  // The loop does not stop at the first match, so the last Report button in the tree is used. The
  // name in the popup then confirms whose line it belongs to.
  for (auto* b : log->node().GetComponentsInChildren<engine::Button>(true))
    if (b->node().name == "Report") report = &b->node();
  ASSERT_TRUE(report);
  c->stage.ClickOn(*report);
  ASSERT_TRUE(c->Active("Main/Lobby/Pages/Messenger/ReportPopup"));
  EXPECT_EQ(c->lobby().messenger().reportName->text(), "Eve");
  c->stage.Press(Key::Enter);
  EXPECT_FALSE(c->Active("Main/Lobby/Pages/Messenger/ReportPopup"));
  EXPECT_EQ(c->profile().chatReportList, std::vector<std::string>{"Eve"});
  // The list is written to the save store at the moment of the report, not only kept in the
  // profile.
  EXPECT_EQ(c->store.GetStrings("chat_report"), std::vector<std::string>{"Eve"});
  // Opened directly, without a button, to report a name that is already listed.
  c->lobby().ShowReportPopup("Eve");
  c->stage.Press(Key::Enter);
  EXPECT_EQ(c->profile().chatReportList.size(), 1u) << "reported twice, listed once";

  say("second");
  heard();
  c->StepFor(100ms);
  EXPECT_FALSE(c->LogHas(log, "Eve : second"));
  EXPECT_TRUE(c->LogHas(log, "Eve : first")) << "earlier lines stay";

  // The report list: remove without a choice changes nothing, then Eve.
  c->stage.Press(Key::F2);
  ASSERT_TRUE(c->Active("Main/Lobby/Pages/Messenger/ReportList"));
  EXPECT_FALSE(c->Active("Main/Lobby/Pages/Messenger/ReportList/Empty"));
  EXPECT_TRUE(c->Shows("Eve"));
  c->stage.PressChar(U'd');
  EXPECT_EQ(c->profile().chatReportList.size(), 1u);
  engine::Node* names = c->lobby().messenger().reportListNames.get();
  ASSERT_EQ(names->childCount(), 1);
  c->stage.ClickOn(*names->GetChild(0));
  EXPECT_EQ(c->lobby().selectReportUser, "Eve");
  c->stage.PressChar(U'd');
  EXPECT_TRUE(c->profile().chatReportList.empty());
  // The profile changes with the key press; the rows are counted after one more step.
  c->stage.Step();
  EXPECT_EQ(names->childCount(), 0);
  EXPECT_TRUE(c->Active("Main/Lobby/Pages/Messenger/ReportList/Empty"));
  c->stage.PressChar(U'd');  // a name no longer listed
  EXPECT_TRUE(c->profile().chatReportList.empty());
  c->stage.Press(Key::Escape);

  say("third");
  ASSERT_TRUE(c->StepUntil([&] { return c->LogHas(log, "Eve : third"); })) << "shown again";
}

// The two clients have separate save files and share only the account with its cloud folder, so
// whatever the second one gains must have come through the cloud copy.
TEST_F(LobbyScene, CloudSaveFromTheOptionsLoadsIntoASecondProfile) {
  Platform::AccountSettings account{"acct-7", "Tester", dir.path() / "cloud"};
  std::string firstGuid;
  {
    // This client lives only inside the block: one scene may exist at a time, so it must be gone
    // before the second is made.
    auto first = NewClient("first.db", account);
    FirstLogin(*first, "Saver");
    ASSERT_TRUE(first->StepUntil([&] { return first->Active("Main/Lobby/Pages/Menu"); }));
    first->profile().record.ModePlay[GameMode::TEAM] = 9;
    first->profile().record.Exp = 420;
    // Copied out now because the session ends with the block, and the guid is compared with the
    // second store at the end.
    firstGuid = first->match().player->Guid;
    first->stage.PressChar(U'o');
    first->stage.PressChar(U's');
    ASSERT_TRUE(first->WaitFor(first->T("CODE_POPUP_SUCCESS_CLOUDSAVE"))) << first->stage.Screen();
    first->stage.Press(Key::Enter);
  }
  auto second = NewClient("second.db", account);
  FirstLogin(*second, "Loader");
  ASSERT_TRUE(second->StepUntil([&] { return second->Active("Main/Lobby/Pages/Menu"); }));
  // The starting point: the new profile has none of the first one's matches, so the 9 found later
  // can only come from the load.
  EXPECT_EQ(second->profile().record.ModePlay[GameMode::TEAM], 0);
  second->stage.PressChar(U'o');
  second->stage.PressChar(U'l');
  ASSERT_TRUE(second->WaitFor(second->T("CODE_POPUP_SUCCESS_CLOUDLOAD"))) << second->stage.Screen();
  EXPECT_EQ(second->profile().record.ModePlay[GameMode::TEAM], 9);
  EXPECT_EQ(second->profile().record.Exp, 420);
  // Read from the store and not from the profile, since the restart that follows would lose
  // anything held only in memory.
  const auto stored = second->store.GetRecord("record");
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->ModePlay.at(GameMode::TEAM), 9) << "stored at once";
  // The load replaces the identity as well as the record: this client logged in as Loader, and its
  // store now holds the first player's name and guid.
  EXPECT_EQ(second->store.GetString("name"), "Saver");
  EXPECT_EQ(second->store.GetString("guid"), firstGuid);
  second->stage.Press(Key::Enter);
  EXPECT_TRUE(second->stage.stage().quitRequested()) << "OK restarts the game with the loaded profile";
}

}  // namespace
