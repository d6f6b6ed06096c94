// The scene "Main" stepped headless against the real server started in this
// process on loopback, and against a scripted one where the real server
// cannot be made to misbehave.
#include "LobbyFixture.h"
#include "session/Session.h"

namespace {

using namespace lobby_test;

TEST_F(LobbyScene, FirstStartTitleNameEntryMenuAndProfile) {
  auto c = NewClient();
  EXPECT_TRUE(c->Shows(c->T("UI_TITLE_PRESS_KEY")));
  EXPECT_FALSE(c->Active("Main/Lobby/Top/Battery")) << "the status line waits for the menu";
  // The connection is awaited before the title is touched, because a touch during the lookup takes
  // another path, with the loading overlay, that has its own test below.
  ASSERT_TRUE(c->Connected());

  // With no name in the store, a key on the title leads to name entry; with a saved one it logs in
  // directly.
  c->stage.PressChar(U'x');
  EXPECT_TRUE(c->Shows(c->T("UI_NEWGAME_TITLE")));
  c->stage.Type("   ");
  c->stage.Press(Key::Enter);
  // A refusal gives no sign to wait for, so a few frames pass in which a wrongly accepted name
  // would have been stored.
  c->stage.Step(5);
  EXPECT_FALSE(c->store.HasKey("name")) << "white space is refused silently";

  // The flag decides whether the menu offers the tutorial, so it has to be clear before the login
  // brings the menu up.
  c->profile().record.Tutorial = false;
  c->stage.Type("Alice");
  c->stage.Press(Key::Enter);
  ASSERT_TRUE(c->StepUntil([&] { return c->Active("Main/Lobby/Pages/Menu"); }));
  // The exact comparison also shows that none of the refused spaces ended up in the saved name.
  EXPECT_EQ(c->store.GetString("name"), "Alice");
  // A missing guid is turned into an empty text by value_or, so one check covers both a missing
  // and an empty one.
  EXPECT_FALSE(c->store.GetString("guid").value_or("").empty());
  EXPECT_EQ(c->match().player->State, PlayerState::LOBBY);
  EXPECT_TRUE(c->Shows("Alice"));
  EXPECT_TRUE(c->Shows("Lv1"));
  EXPECT_TRUE(c->Shows("0 / 100"));
  EXPECT_TRUE(c->Shows("42%"));
  EXPECT_TRUE(c->Shows(CanvasLobby::ClockText(c->now)));
  // The count starts at 1, not 0, on the day the account begins; the day count test at the end of
  // the file has the numbers.
  EXPECT_TRUE(c->Shows(c->text.GetTextValue("CODE_SURVIVAL_DAY", {"1"})));
  EXPECT_TRUE(c->Shows("[S] " + c->T("UI_MENU_START")));
  // A first player is offered the tutorial; its answer is kept.
  EXPECT_TRUE(c->Shows(c->T("CODE_POPUP_TUTORIAL")));
  c->stage.Press(Key::Enter);
  EXPECT_TRUE(c->Active("Global/Loading")) << "the tutorial request waits for its answer";
  // No frame has passed since the overlay was checked, so the flag is set and saved while the
  // tutorial request is still waiting, not after its answer.
  EXPECT_TRUE(c->profile().record.Tutorial);
  EXPECT_TRUE(c->store.GetRecord("record")->Tutorial);
}

TEST_F(LobbyScene, TheTutorialPromptClosedWithEscapeIsNotAskedAgainThatRun) {
  auto c = NewClient();
  // The last argument leaves the tutorial flag false, which the prompt needs in order to appear
  // and which the final check reads again.
  FirstLogin(*c, "Erin", false);
  ASSERT_TRUE(c->StepUntil([&] { return c->Active("Main/Lobby/Pages/Menu"); }));
  const std::string prompt = c->T("CODE_POPUP_TUTORIAL");
  ASSERT_TRUE(c->Shows(prompt));
  c->stage.Press(Key::Escape);
  c->stage.Step(2);
  EXPECT_FALSE(c->Shows(prompt));
  // Before, every way back to the menu asked again: the rankings and back, twice.
  for (int i = 0; i < 2; ++i) {
    // The rankings replace the menu, unlike a popup, so each round is a real return to the menu,
    // the moment at which the prompt could come up again.
    c->stage.PressChar(U'k');
    ASSERT_TRUE(c->StepUntil([&] { return !c->Active("Main/Lobby/Pages/Menu"); })) << i;
    c->stage.Press(Key::Escape);
    ASSERT_TRUE(c->StepUntil([&] { return c->Active("Main/Lobby/Pages/Menu"); })) << i;
    // The prompt might follow the menu by a frame, so two more are stepped before its absence is
    // checked.
    c->stage.Step(2);
    EXPECT_FALSE(c->Shows(prompt)) << i;
  }
  // Closing it answered nothing: the next run asks again.
  EXPECT_FALSE(c->profile().record.Tutorial);
}

TEST_F(LobbyScene, SavedNameLogsInAgainWithoutAsking) {
  {
    // The first client has to be gone before the second one opens the same save file, so it lives
    // in a block of its own.
    auto first = NewClient();
    FirstLogin(*first, "Bob");
    ASSERT_TRUE(first->StepUntil([&] { return first->Active("Main/Lobby/Pages/Menu"); }));
  }
  auto again = NewClient();
  // Read before the login, so the comparison at the end would notice a login that replaced it with
  // a new account.
  const auto guid = again->store.GetString("guid");
  ASSERT_TRUE(again->Connected());
  again->stage.PressChar(U'x');
  ASSERT_TRUE(again->StepUntil([&] { return again->Active("Main/Lobby/Pages/Menu"); }));
  EXPECT_FALSE(again->Active("Main/Lobby/Pages/NewGame"));
  EXPECT_EQ(again->match().player->Name, "Bob");
  EXPECT_EQ(again->store.GetString("guid"), guid) << "the same account";
}

TEST_F(LobbyScene, TakenNameShowsTheNewGamePageAgain) {
  {
    // This client uses its own save file and is therefore another account. It is gone before the
    // second one starts, yet the name stays taken: the server ties it to the account, not to an
    // open connection.
    auto other = NewClient("other.db");
    FirstLogin(*other, "Carol");
    ASSERT_TRUE(other->StepUntil([&] { return other->Active("Main/Lobby/Pages/Menu"); }));
  }
  auto c = NewClient();
  FirstLogin(*c, "Carol");
  ASSERT_TRUE(c->WaitFor(c->T("CODE_NAME_REWRITE")));
  EXPECT_TRUE(c->Active("Main/Lobby/Pages/NewGame"));
  EXPECT_FALSE(c->Active("Main/Lobby/Pages/Menu"));
  EXPECT_TRUE(c->Active("Main/Lobby/Top/Battery"));
  // A refused name does not log the player in, so the state stays INTRO and another name can be
  // entered.
  EXPECT_EQ(c->match().player->State, PlayerState::INTRO);
}

TEST_F(LobbyScene, StoppedServerShowsTheLossPopupAndTheTitleAgain) {
  auto c = NewClient();
  FirstLogin(*c, "Dave");
  ASSERT_TRUE(c->StepUntil([&] { return c->Active("Main/Lobby/Pages/Menu"); }));
  server->Stop();
  const std::string notice = c->T("CODE_POPUP_DISCONNECT");
  // The notice is compared by its first line only. Should the text have no line break, find
  // returns npos and substr gives the whole of it.
  ASSERT_TRUE(c->WaitFor(notice.substr(0, notice.find('\n'))));
  // The scene was reloaded under the popup, which outlived it.
  ASSERT_TRUE(c->StepUntil([&] { return c->Active("Main/Lobby/Pages/Touch"); }));
  EXPECT_FALSE(c->Active("Main/Lobby/Pages/Menu"));
  EXPECT_TRUE(c->Shows(notice.substr(0, notice.find('\n'))));
  c->stage.Press(Key::Enter);  // OK reloads once more
  c->stage.Step(2);
  EXPECT_FALSE(c->Shows(notice.substr(0, notice.find('\n'))));
  EXPECT_TRUE(c->Shows(c->T("UI_TITLE_PRESS_KEY")));

  // Touching the title with no server asks to quit.
  ASSERT_TRUE(c->StepUntil([] { return !Redzone::Session::Current().Network().LookupRunning(); }));
  // The lookup must have ended before this touch. While one is running, a touch waits behind the
  // loading overlay and does not bring up the popup.
  c->stage.PressChar(U'x');
  EXPECT_TRUE(c->Shows(c->T("CODE_POPUP_SERVER"))) << c->stage.Screen();
}

// The title shows before the lookup has answered; a touch then waits for the
// connection under way, and only a lookup that fails ends in the popup.
TEST_F(LobbyScene, TouchWhileTheLookupIsUnderWayWaitsForTheConnection) {
  // The three ways the held lookup can end: an answer for a player without a name, an answer for
  // one with a saved name, and a closed connection.
  enum class Then { NewPlayer, SavedName, LookupFails };
  for (const Then then : {Then::NewPlayer, Then::SavedName, Then::LookupFails}) {
    SCOPED_TRACE(static_cast<int>(then));
    // The test plays the lookup server by hand, so the answer is held back until the touches have
    // been checked.
    RawServer lookup;
    // A file for each case, held0.db to held2.db, so that a name saved in one does not turn the
    // next into a returning player.
    const std::string save = "held" + std::to_string(static_cast<int>(then)) + ".db";
    auto c = std::make_unique<Client>(lookup.port(), dir.path() / save);
    // Marks the tutorial as answered so that its prompt does not come up over the menu.
    c->profile().record.Tutorial = true;
    if (then == Then::SavedName) c->store.SetString("name", "Ivan");
    ASSERT_TRUE(Redzone::Session::Current().Network().LookupRunning());
    c->stage.PressChar(U'x');
    c->stage.Step(3);
    // Only the first ten bytes are compared, enough to recognise the popup by the start of its
    // text.
    EXPECT_FALSE(c->Shows(c->T("CODE_POPUP_SERVER").substr(0, 10))) << c->stage.Screen();
    EXPECT_TRUE(c->Active("Main/Lobby/Pages/Touch"));
    EXPECT_TRUE(c->Active("Global/Loading"));
    c->stage.PressChar(U'y');  // a second touch while waiting changes nothing
    c->stage.Step();

    // The query is taken up only now, after both touches, so everything checked above happened
    // with no answer from the lookup.
    auto query = lookup.accept();
    ASSERT_TRUE(query);
    // Nine bytes is the length of "server ip", the first key the client asks for; the 11 read
    // below is the length of "server port".
    ASSERT_TRUE(query->read_exact(9));
    if (then == Then::LookupFails) {
      // Closing without an answer makes the lookup fail, and the touch that was waiting then ends
      // in the popup.
      query->close();
      ASSERT_TRUE(c->WaitFor(c->T("CODE_POPUP_SERVER").substr(0, 10))) << c->stage.Screen();
      EXPECT_FALSE(c->Active("Global/Loading"));
      continue;
    }
    query->send_all(Bytes{'1', '2', '7', '.', '0', '.', '0', '.', '1'});
    ASSERT_TRUE(query->read_exact(11));
    const std::string port = std::to_string(server->GamePort());
    // The port goes out as decimal text and belongs to the real server, so from here on the client
    // talks to that one and the login is genuine.
    query->send_all(Bytes(port.begin(), port.end()));
    // Only a player without a name has more to do. With a saved name the first touch is remembered
    // and the login follows without another key.
    if (then == Then::NewPlayer) {
      ASSERT_TRUE(c->StepUntil([&] { return c->Active("Main/Lobby/Pages/NewGame"); }));
      EXPECT_FALSE(c->Active("Global/Loading"));
      c->stage.Type("Judy");
      c->stage.Press(Key::Enter);
    }
    ASSERT_TRUE(c->StepUntil([&] { return c->Active("Main/Lobby/Pages/Menu"); })) << c->stage.Screen();
    EXPECT_EQ(c->match().player->Name, then == Then::NewPlayer ? "Judy" : "Ivan");
    EXPECT_FALSE(c->Shows(c->T("CODE_POPUP_SERVER").substr(0, 10)));
  }
}

TEST_F(LobbyScene, LoadingOverlayShownWhileARequestWaits) {
  auto c = NewClient();
  FirstLogin(*c, "Erin");
  ASSERT_TRUE(c->StepUntil([&] { return c->Active("Main/Lobby/Pages/Menu"); }));
  // Sent straight through the session, not from a page, so the overlay must come from the waiting
  // request and not from something the page does.
  Redzone::Session::Current().Network().Send(
      Messages::LobbyRankingReq{.mode = GameStruct::GameMode::SURVIVAL, .total = 1}.Build());
  c->stage.Step();
  EXPECT_TRUE(c->Active("Global/Loading"));
  EXPECT_TRUE(c->Shows(c->T("UI_LOADING")));
  // The overlay goes away by itself once the ranking has been answered; no key is pressed.
  ASSERT_TRUE(c->StepUntil([&] { return !c->Active("Global/Loading"); }));
}

TEST_F(LobbyScene, PageTableAndTheBackKey) {
  auto c = NewClient();
  FirstLogin(*c, "Frank");
  ASSERT_TRUE(c->StepUntil([&] { return c->Active("Main/Lobby/Pages/Menu"); }));
  // The theme popup opens on top of the options, which gives two layers for the back key to close
  // one at a time.
  c->stage.PressChar(U'o');
  c->stage.PressChar(U't');
  EXPECT_TRUE(c->Active("Main/Lobby/Pages/PopupSkin"));
  c->stage.Press(Key::Escape);  // closes the topmost popup only
  EXPECT_FALSE(c->Active("Main/Lobby/Pages/PopupSkin"));
  EXPECT_TRUE(c->Active("Main/Lobby/Pages/PopupOption"));
  c->stage.Press(Key::Escape);

  struct Row {
    const char* key;
    std::vector<const char*> shown, hidden;
  };
  // The rows build on each other and their order matters: "g" expects the manual that "h" opened
  // to be still there, and "m" then hides all three.
  const std::vector<Row> rows = {
      {"h", {"Manual", "Menu"}, {}},           // an overlay on the menu
      {"g", {"Mode", "Manual", "Menu"}, {}},   // and another one on top
      {"m", {"Messenger"}, {"Menu", "Manual", "Mode"}},
  };
  for (const auto& row : rows) {
    // Only the first character of the key text is pressed, so a row can name just one key.
    c->stage.PressChar(static_cast<char32_t>(row.key[0]));
    for (const char* page : row.shown)
      EXPECT_TRUE(c->Active((std::string("Main/Lobby/Pages/") + page).c_str())) << row.key << " " << page;
    for (const char* page : row.hidden)
      EXPECT_FALSE(c->Active((std::string("Main/Lobby/Pages/") + page).c_str())) << row.key << " " << page;
  }
  EXPECT_FALSE(c->Active("Main/Lobby/Top/Battery")) << "the messenger hides the status line";
  c->stage.Press(Key::Escape);  // back from the messenger
  EXPECT_TRUE(c->Active("Main/Lobby/Pages/Menu"));
  EXPECT_TRUE(c->Active("Main/Lobby/Top/Time"));

  c->stage.PressChar(U'o');
  EXPECT_TRUE(c->Active("Main/Lobby/Pages/PopupOption"));
  c->stage.Press(Key::Escape);
  EXPECT_FALSE(c->Active("Main/Lobby/Pages/PopupOption")) << "the back key closes the popup";
  EXPECT_TRUE(c->Active("Main/Lobby/Pages/Menu"));

  // With no popup open on the menu, the back key asks whether to quit. A second Escape declines,
  // so the popup has to be opened once more before Enter can confirm.
  c->stage.Press(Key::Escape);
  EXPECT_TRUE(c->Shows(c->T("CODE_POPUP_QUIT")));
  c->stage.Press(Key::Escape);
  EXPECT_FALSE(c->Shows(c->T("CODE_POPUP_QUIT")));
  EXPECT_FALSE(c->stage.stage().quitRequested());
  c->stage.Press(Key::Escape);
  c->stage.Press(Key::Enter);
  EXPECT_TRUE(c->stage.stage().quitRequested());
}

TEST_F(LobbyScene, OptionsThemeAndLanguageAreSaved) {
  auto c = NewClient();
  FirstLogin(*c, "Grace");
  ASSERT_TRUE(c->StepUntil([&] { return c->Active("Main/Lobby/Pages/Menu"); }));
  c->stage.PressChar(U'o');
  c->stage.PressChar(U'v');
  // Read from the store while the popup is still open, so the setting is written on the key press
  // and not when the popup closes.
  EXPECT_EQ(c->store.GetBool("opt_vibration"), false);
  c->stage.PressChar(U'n');
  EXPECT_EQ(c->store.GetBool("opt_notify"), false);

  // A copy of the colour, not a reference, since the same image is repainted below and then
  // compared with it.
  const auto panelBefore = c->stage.root().Find("Main")->GetComponent<engine::Image>()->color;
  c->stage.PressChar(U't');
  c->stage.PressChar(U'd');
  EXPECT_EQ(c->store.GetBool("opt_black"), true);
  EXPECT_TRUE(c->Active("Main/Lobby/Pages/PopupSkin/Black/Mark"));
  EXPECT_FALSE(c->Active("Main/Lobby/Pages/PopupSkin/White/Mark"));
  EXPECT_FALSE(c->stage.root().Find("Main")->GetComponent<engine::Image>()->color == panelBefore)
      << "the whole client is repainted";
  c->stage.Press(Key::Escape);

  // The dropdown's index is the numeric value of the language, so its entries must stay in the
  // order of the enum.
  c->lobby().options().langDropdown->SetValue(static_cast<int>(GameStruct::Language::JAPANESE));
  c->stage.Step();
  Data::KeyValueStoreLanguage saved(c->store);
  EXPECT_EQ(saved.LoadLanguage(), GameStruct::Language::JAPANESE);
  const std::string restart = c->T("CODE_POPUP_LANG_RESTART");
  EXPECT_TRUE(c->Shows(restart.substr(0, restart.find('\n'))));
  // The language is read when a client starts, so confirming the notice quits, and the choice
  // takes effect on the next start.
  c->stage.Press(Key::Enter);
  EXPECT_TRUE(c->stage.stage().quitRequested());
}

TEST_F(LobbyScene, TheSessionKnowsTheScreensAndTheirLogs) {
  auto c = NewClient();
  // The first frame builds only what the title shows; the next one the rest.
  EXPECT_TRUE(c->Active("Main/Lobby/Pages/Touch"));
  // A null result means that the object has not been built at all, which is more than being
  // hidden.
  EXPECT_EQ(c->stage.root().Find("Main/Lobby/Pages/Messenger"), nullptr);
  EXPECT_EQ(c->stage.root().Find("Main/Game"), nullptr);
  EXPECT_FALSE(Redzone::Session::Current().gameScreen);
  c->stage.Step();
  // The search has to reach hidden objects too: the game screen is built but inactive here, as the
  // last check shows, and its log must still be found.
  auto* lobbyLog = c->stage.root().Find("Main/Lobby/Pages/Messenger")->GetComponentInChildren<UI::ScrollCtrl>(true);
  auto* gameLog = c->stage.root().Find("Main/Game")->GetComponentInChildren<UI::ScrollCtrl>(true);
  ASSERT_TRUE(lobbyLog && gameLog);
  // The lobby writes to the messenger's log; the three other states tried below share the one on
  // the game screen.
  EXPECT_EQ(Redzone::Session::Current().Log(PlayerState::LOBBY), lobbyLog);
  for (auto state : {PlayerState::INTRO, PlayerState::ZONE, PlayerState::BATTLE})
    EXPECT_EQ(Redzone::Session::Current().Log(state), gameLog);
  EXPECT_EQ(Redzone::Session::Current().lobby.get(), &c->lobby());
  EXPECT_TRUE(c->Active("Main/Lobby"));
  EXPECT_FALSE(c->Active("Main/Game"));
}

// The real server always speaks this client's version, so a scripted one
// plays the outdated server.
TEST(LobbySceneScripted, VersionMismatchShowsTheUpdatePopup) {
  RawServer game;
  ScriptedLookup lookup({{"server ip", "127.0.0.1"}, {"server port", std::to_string(game.port())}});
  TempDir dir;
  Client c(lookup.port(), dir.path() / "save.db");
  // With a saved name the touch sends the login at once, without the name page.
  c.store.SetString("name", "Heidi");
  // The client learns the game server's port from the lookup, so there is no connection to accept
  // until that has ended.
  ASSERT_TRUE(c.StepUntil([] { return !Redzone::Session::Current().Network().LookupRunning(); }));
  auto peer = game.accept();
  ASSERT_TRUE(peer);
  ASSERT_TRUE(c.Connected());
  c.stage.PressChar(U'x');
  c.stage.Step(2);
  // The client speaks first, so its request is read before the scripted answer goes out.
  ASSERT_TRUE(peer->read_frame());
  // Only the version matters here: it differs from the client's own, while the name matches the
  // saved one, so a refusal cannot be put down to the login data.
  peer->send_all(Frame(
      Messages::ConnectRes{.name = "Heidi", .id = 4, .version = "0.80", .chatChannel = 1, .guid = "g", .exp = 0}));
  const std::string update = c.T("CODE_POPUP_UPDATE");
  ASSERT_TRUE(c.WaitFor(update.substr(0, update.find('\n'))));
  EXPECT_FALSE(c.Active("Main/Lobby/Pages/Menu"));
  c.stage.Press(Key::Enter);
  // Comparing the whole list shows that the store page was opened exactly once and nothing else
  // was.
  EXPECT_EQ(c.opened, std::vector<std::string>{"https://store.example/redzone"});
  EXPECT_TRUE(c.stage.stage().quitRequested());
}

TEST(LobbyShell, StatusLineAndDayCount) {
  // A negative level is shown as full. Other values are cut, not rounded: 0.999 gives 99%, where
  // rounding would give 100%.
  EXPECT_EQ(CanvasLobby::BatteryText(-1), "100%");
  EXPECT_EQ(CanvasLobby::BatteryText(0.999f), "99%");
  // The seconds are dropped, so 59 of them do not push the minute on to 08.
  EXPECT_EQ(CanvasLobby::ClockText(Data::MakeDateTime(2026, 1, 2, 23, 7, 59)), "23 : 07");
  const auto start = Data::MakeDateTime(2026, 1, 1, 10, 0, 0);
  // The first day counts as 1: ten hours later it is still 1, and two full days later it is 2 + 1
  // = 3.
  EXPECT_EQ(CanvasLobby::SurvivalDay(start, start), 1);
  EXPECT_EQ(CanvasLobby::SurvivalDay(start, Data::MakeDateTime(2026, 1, 1, 20, 0, 0)), 1);
  EXPECT_EQ(CanvasLobby::SurvivalDay(start, Data::MakeDateTime(2026, 1, 3, 10, 0, 0)), 3);
}

}  // namespace

namespace lobby_test {

// The Korean and Japanese menus list the recommended games and the guide
// only where an address is set: with none set, as here, they are not shown
// (an entry that opens nothing would only mislead).
TEST_F(LobbyScene, MenuEntriesWithoutAnAddressAreNotShown) {
  for (const auto lang : {GameStruct::Language::KOREAN, GameStruct::Language::JAPANESE}) {
    const std::string save = "lang" + std::to_string(static_cast<int>(lang)) + ".db";
    {
      // The language is saved and the store closed before the client opens the same file, since
      // the menu is built for the language found at the start.
      Data::KeyValueStore store(dir.path() / save);
      Data::KeyValueStoreLanguage(store).SaveLanguage(lang);
    }
    auto c = AtMenu("Lang" + std::to_string(static_cast<int>(lang)), save);
    ASSERT_EQ(c->text.lang, lang);
    // An entry of the same menu that is shown, so the two missing ones below cannot be explained
    // by a menu that was never built.
    EXPECT_TRUE(c->Active("Main/Lobby/Pages/Menu/Entries/Review"));
    EXPECT_FALSE(c->Active("Main/Lobby/Pages/Menu/Entries/Recommand"));
    EXPECT_FALSE(c->Active("Main/Lobby/Pages/Menu/Entries/Wiki"));
  }
}

}  // namespace lobby_test
