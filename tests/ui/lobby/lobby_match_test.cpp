// The lobby's way into a match against the real server and its bots: the
// city page, the class popup, the wait popup, practice, and the custom rooms.
#include "LobbyFixture.h"

namespace {

using namespace lobby_test;
using GameStruct::GameMode;
using GameStruct::PlayerClassType;
using GameStruct::TeamType;

// Bots fill a queue after a second; a full match is four players.
struct MatchScene : LobbyScene {
  // Later checks depend on these values: tempStartUser is expected to be 4 because matchSize is 4,
  // and the cancel test steps 1800 ms because the bots come after one second. Change them
  // together.
  void Configure() override {
    settings.match.fast = true;
    settings.match.matchSize = 4;
    settings.match.botWait = 1;
    settings.match.seed = 5;
  }
  static constexpr const char* PAGES = "Main/Lobby/Pages/";
  // Builds the full path of a lobby page, so Page("Nation/Info") gives
  // "Main/Lobby/Pages/Nation/Info".
  static std::string Page(const char* name) { return std::string(PAGES) + name; }
};

TEST_F(MatchScene, QuickMatchFromCityAndClassToTheGameScreen) {
  auto c = AtMenu("Quick");
  c->stage.PressChar(U's');
  ASSERT_TRUE(c->Active(Page("Nation")));
  EXPECT_FALSE(c->match().isPractice);
  // A city's information, then back to the cities.
  c->stage.PressChar(U'6');
  EXPECT_TRUE(c->Shows(c->T("CODE_NATION_INFO_NEWYORK")));
  c->stage.Press(Key::Escape);
  EXPECT_FALSE(c->Active(Page("Nation/Info")));
  EXPECT_TRUE(c->Active(Page("Nation")));

  // The meaning of a digit depends on the page that is up. This 3 picks New York, which sets the
  // mode to ZOMBIE at once; the next 3 goes to the class popup and picks the sniper.
  c->stage.PressChar(U'3');
  EXPECT_EQ(c->match().player->Mode, GameMode::ZOMBIE);
  ASSERT_TRUE(c->Active(Page("PopupClass")));
  // One entry per class, in the table's order, with its figures.
  const auto& classes = SharedGame().classData;
  auto* list = c->lobby().classPopup().list.get();
  // An ASSERT, because the lines below read child 2 and would have nothing to look at in a shorter
  // list.
  ASSERT_EQ(list->childCount(), static_cast<int>(classes.size()));
  const auto& sniper = classes.at(PlayerClassType::SNIPER);
  EXPECT_EQ(list->GetChild(2)->name, "SNIPER");
  const auto* desc = list->GetChild(2)->Find("Desc")->GetComponent<engine::Text>();
  // The cast drops any fraction before the search, so a value of 2.5 would be looked for as "2".
  // The description only has to contain the figure somewhere.
  EXPECT_NE(desc->text().find(std::to_string(static_cast<int>(sniper.Value1))), std::string::npos) << desc->text();
  EXPECT_TRUE(c->Shows(c->T(sniper.NameAlias.c_str())));

  c->stage.PressChar(U'3');  // SNIPER: the rewarded start
  EXPECT_EQ(c->match().player->Class, PlayerClassType::SNIPER);
  ASSERT_TRUE(c->StepUntil([&] { return c->Active(Page("PopupWait")); }));
  EXPECT_TRUE(c->Active(Page("PopupWait/Title/Newyork")));
  EXPECT_FALSE(c->Active(Page("PopupWait/Title/Seoul")));
  // The city's name is itself a translated text, so it is looked up first and then put into the
  // wait message.
  ASSERT_TRUE(c->WaitFor(c->TV("CODE_LOBBY_MATCH_WAIT", {c->T("UI_NATION_NEWYORK_NAME"), "1"}))) << c->stage.Screen();

  // The bots need about a second to fill the queue, so the limit of ten seconds leaves room for a
  // slow run. Reaching ZONE is the sign that the match has begun.
  ASSERT_TRUE(c->StepUntil([&] { return c->match().player->State == PlayerState::ZONE; }, 10s)) << "no match";
  EXPECT_FALSE(c->Active("Main/Lobby"));
  EXPECT_TRUE(c->Active("Main/Game"));
  EXPECT_FALSE(c->Active(Page("PopupWait")));
  auto& profile = c->profile();
  auto& match = c->match();
  // One real player and three bots make the configured match size of 4.
  EXPECT_EQ(match.tempStartUser, 4) << "bots filled the match";
  EXPECT_GT(match.currentZone.Group, 0);
  EXPECT_EQ(match.player->Health, 100);
  EXPECT_EQ(match.player->EscapeCount, 3);
  EXPECT_FALSE(match.isDeath);
  // The count is checked in the profile held in memory and then read back from the store, so a
  // start that is counted but never written fails on the second check.
  EXPECT_EQ(profile.record.ModeClassCount[GameMode::ZOMBIE][PlayerClassType::SNIPER], 1);
  EXPECT_EQ(c->store.GetRecord("record")->ModeClassCount[GameMode::ZOMBIE][PlayerClassType::SNIPER], 1)
      << "the start is saved";
  // The practice test searches for this same text, with the same 60, and expects not to find it.
  // Keep the two alike: a search for outdated wording would find nothing there and still pass.
  EXPECT_TRUE(c->LogHas(Redzone::Session::Current().Log(), c->TV("CODE_VIRUS_WARNING", {"60"})));
}

TEST_F(MatchScene, CancelLeavesTheQueue) {
  auto c = AtMenu("Patient");
  c->stage.PressChar(U's');
  // The first 1 is the city, Seoul, and the second is the class. Together they give the SURVIVAL
  // and SPECIAL_FORCES pair whose count is read at the end.
  c->stage.PressChar(U'1');
  c->stage.PressChar(U'1');
  // Escape acts on whatever is open, so the wait popup has to be up before the key is pressed;
  // otherwise the key would cancel something else.
  ASSERT_TRUE(c->StepUntil([&] { return c->Active(Page("PopupWait")); }));
  EXPECT_TRUE(c->Active(Page("PopupWait/Title/Seoul")));
  c->stage.Press(Key::Escape);  // the back key is the wait popup's cancel
  EXPECT_FALSE(c->Active(Page("PopupWait")));
  // Longer than the bots' wait: no match comes.
  c->StepFor(1800ms);
  EXPECT_EQ(c->match().player->State, PlayerState::LOBBY);
  EXPECT_TRUE(c->Active("Main/Lobby"));
  // Choosing a class does not count as playing it. The count rises when a match starts, so an
  // abandoned queue leaves it at 0.
  EXPECT_EQ(c->profile().record.ModeClassCount[GameMode::SURVIVAL][PlayerClassType::SPECIAL_FORCES], 0);
}

TEST_F(MatchScene, PracticeStartsAtOnceWithTheChosenClass) {
  auto c = AtMenu("Trainee");
  c->stage.PressChar(U'p');
  ASSERT_TRUE(c->Active(Page("Nation")));
  EXPECT_TRUE(c->match().isPractice);
  c->stage.PressChar(U'2');
  c->stage.PressChar(U'4');  // MECHANIC
  // Unlike the quick match test, this one does not look for the wait popup on the way; it goes
  // from the class key straight to waiting for ZONE.
  ASSERT_TRUE(c->StepUntil([&] { return c->match().player->State == PlayerState::ZONE; }, 5s));
  EXPECT_EQ(c->match().player->Mode, GameMode::TEAM);
  EXPECT_EQ(c->match().tempStartUser, 4);
  // A practice start is counted in the record just as a queued one is.
  EXPECT_EQ(c->profile().record.ModeClassCount[GameMode::TEAM][PlayerClassType::MECHANIC], 1);
  EXPECT_FALSE(c->LogHas(Redzone::Session::Current().Log(), c->TV("CODE_VIRUS_WARNING", {"60"})));
}

// These rules are static functions of CanvasLobby, so they are tested without a server or a scene.
TEST(RoomRules, SizeLimitsAndRoomNumber) {
  struct Case {
    GameMode mode;
    int32_t size, shown;
  };
  // The lowest size is 2 in the modes tried here, and the highest depends on the mode: 21 comes
  // down to 20 in SURVIVAL, 20 stays in TEAM but becomes 12 in ZOMBIE, and both 1 and -5 are
  // raised to 2.
  for (const Case& k : {Case{GameMode::SURVIVAL, 21, 20}, Case{GameMode::TEAM, 20, 20}, Case{GameMode::ZOMBIE, 20, 12},
                        Case{GameMode::ZOMBIE, 1, 2}, Case{GameMode::SURVIVAL, -5, 2}})
    EXPECT_EQ(CanvasLobby::ClampRoomSize(k.mode, k.size), k.shown) << static_cast<int>(k.mode) << " " << k.size;
  // An empty field is read as room 0, not refused like the bad texts below.
  EXPECT_EQ(CanvasLobby::ParseRoomNumber(""), 0);
  EXPECT_EQ(CanvasLobby::ParseRoomNumber("17"), 17);
  // A letter after a digit, a leading space and a text without digits are refused whole, with no
  // partial number taken. The last one has eleven digits, more than a 32-bit integer can hold.
  for (const char* bad : {"1a", " 3", "abc", "99999999999"}) EXPECT_FALSE(CanvasLobby::ParseRoomNumber(bad)) << bad;
}

TEST_F(LobbyScene, JapaneseCityListsStartWithTokyo) {
  {
    // The language has to be in the file before the client starts. The block also ends this
    // store's life before NewClient opens the same jp.db.
    Data::KeyValueStore saved(dir.path() / "jp.db");
    Data::KeyValueStoreLanguage(saved).SaveLanguage(GameStruct::Language::JAPANESE);
  }
  auto c = NewClient("jp.db");
  c->stage.Step();  // the pages behind the title
  ASSERT_EQ(c->text.lang, GameStruct::Language::JAPANESE);
  const auto& lists = c->lobby().CityLists();
  ASSERT_EQ(lists.size(), 4u) << "cities, room creation, ranking tabs, statistics tabs";
  for (const auto& list : lists) {
    EXPECT_EQ(list->GetChild(0)->name, "TOKYO");
    EXPECT_EQ(list->GetChild(1)->name, "SEOUL");
  }
  // The default mode goes with the city at the head of the list: TEAM is Tokyo's mode, SURVIVAL is
  // Seoul's.
  EXPECT_EQ(CanvasLobby::DefaultMode(GameStruct::Language::JAPANESE), GameMode::TEAM);
  EXPECT_EQ(CanvasLobby::DefaultMode(GameStruct::Language::KOREAN), GameMode::SURVIVAL);
  EXPECT_EQ(CanvasLobby::DefaultMode(GameStruct::Language::CHINESE_SIMPLIFIED), GameMode::SURVIVAL);
}

// The scene owns the room; a scripted player joins, changes team and leaves.
TEST_F(MatchScene, RoomCreateJoinTeamsStartRulesAndTheOwnerLeaving) {
  auto c = AtMenu("Owner");
  c->stage.PressChar(U'r');
  ASSERT_TRUE(c->Active(Page("Room/Create")));
  EXPECT_FALSE(c->Active(Page("Room/Join")));
  // Twenty players in Seoul, then New York lowers it to twelve.
  for (int i = 0; i < 25; ++i) c->stage.PressChar(U'+');
  // Going from the smallest size, 2, to 20 takes eighteen steps of one, so 25 presses reach the
  // limit from any starting size and also show that further presses are ignored.
  EXPECT_EQ(c->lobby().roomMaxUser, 20);
  c->stage.PressChar(U'3');
  // Changing the city applies the new mode's limit to the size already chosen, so 20 drops to 12
  // without a press of the minus key.
  EXPECT_EQ(c->lobby().roomMaxUser, 12);
  EXPECT_TRUE(c->Active(Page("Room/Create/Cities/NEWYORK/Mark")));
  EXPECT_FALSE(c->Active(Page("Room/Create/Cities/SEOUL/Mark")));
  // Ten steps lead from 12 to 2; the other five presses must leave the size at the lower limit.
  for (int i = 0; i < 15; ++i) c->stage.PressChar(U'-');
  EXPECT_EQ(c->lobby().roomMaxUser, 2);
  c->stage.PressChar(U'2');  // Tokyo, a team room of two
  c->lobby().room().passwordInput->SetText("s3cret");
  c->stage.Press(Key::F5);
  ASSERT_TRUE(c->StepUntil([&] { return c->Active(Page("Room/Lobby")); }));
  ASSERT_TRUE(c->StepUntil([&] { return c->lobby().room().userList->childCount() == 1; }));
  EXPECT_TRUE(c->match().inRoom);
  // The first room on this test's server gets number 1, which is why the scripted players below
  // join roomId 1.
  EXPECT_TRUE(c->Shows(c->TV("CODE_ROOM_ID", {"1"})));
  // One player of two: the size chosen under New York is kept when the city changes to Tokyo.
  EXPECT_TRUE(c->Shows(c->TV("CODE_ROOM_USER", {"1", "2"})));
  EXPECT_TRUE(c->Active(Page("Room/Lobby/Buttons/Team")));
  EXPECT_TRUE(c->Active(Page("Room/Lobby/Buttons/Start")));
  EXPECT_EQ(c->lobby().room().teamLabel->text(), "Red");
  EXPECT_EQ(c->lobby().room().teamImage->sprite, c->lobby().sprites().roomTeamButton[0]);
  // The team button: RED to BLUE.
  c->stage.PressChar(U't');
  ASSERT_TRUE(c->StepUntil([&] { return c->match().player->TeamType == TeamType::BLUE; }));
  // The label for BLUE reads "White", so the text cannot be compared with the enum's name. It is
  // waited for separately from the player's own TeamType.
  ASSERT_TRUE(c->StepUntil([&] { return c->lobby().room().teamLabel->text() == "White"; }));
  EXPECT_EQ(c->lobby().room().teamImage->sprite, c->lobby().sprites().roomTeamButton[1]);

  // Alone, the owner cannot start.
  c->stage.PressChar(U's');
  ASSERT_TRUE(c->WaitFor(c->T("CODE_POPUP_ROOM_START_SINGLE")));
  // Closes the popup so that the keys that follow reach the room page again.
  c->stage.Press(Key::Enter);

  // A wrong password, then the right one.
  int32_t otherId = 0;
  auto other = Other("Guest", nullptr, &otherId);
  // Sends a join request over the scripted connection and returns the result code. In this test 0
  // means joined, 2 a wrong password and 3 a full room.
  auto join = [&](const std::string& password) {
    other->Send(Messages::LobbyRoomJoinReq{.roomId = 1, .password = password});
    return Skip<Messages::LobbyRoomJoinRes>(*other).result;
  };
  EXPECT_EQ(join("wrong"), 2);
  EXPECT_EQ(join("s3cret"), 0);
  ASSERT_TRUE(c->StepUntil([&] { return c->lobby().room().userList->childCount() == 2; }));
  EXPECT_TRUE(c->WaitFor(c->TV("CODE_ROOM_USER", {"2", "2"})));
  EXPECT_TRUE(c->Shows("Guest"));
  // Badges by team: the owner BLUE, the guest on the emptier RED.
  auto badge = [&](int row) {
    return c->lobby()
        .room()
        .userList->GetChild(row)
        ->Find("Badge")
        ->GetComponent<engine::Image>()
        ->sprite;
  };
  // The badge sprites are indexed one higher than the team button's: 0 is the badge without a
  // team, used in the Seoul room, 1 is RED and 2 is BLUE.
  EXPECT_EQ(badge(0), c->lobby().sprites().roomTeamUser[2]);
  EXPECT_EQ(badge(1), c->lobby().sprites().roomTeamUser[1]);
  EXPECT_TRUE(c->lobby().room().userList->GetChild(0)->Find("Owner")->activeSelf());
  EXPECT_FALSE(c->lobby().room().userList->GetChild(1)->Find("Owner")->activeSelf());

  // A class change in the room goes to the room, not to matchmaking.
  c->stage.PressChar(U'c');
  ASSERT_TRUE(c->Active(Page("PopupClass")));
  EXPECT_FALSE(c->Active(Page("PopupClass/Match")));
  c->stage.PressChar(U'2');
  EXPECT_FALSE(c->Active(Page("PopupClass")));
  ASSERT_TRUE(c->WaitFor(c->T("UI_CLASS_CAR_RACER_NAME")));
  // Nothing signals that a popup will not come, so the scene is given 100 ms in which a mistaken
  // queue request could bring up the wait popup.
  c->StepFor(100ms);
  EXPECT_FALSE(c->Active(Page("PopupWait")));
  EXPECT_TRUE(c->match().inRoom);

  // The guest may not start the room.
  other->Send(Messages::LobbyRoomStartReq{});
  EXPECT_EQ(Skip<Messages::LobbyRoomStartRes>(*other).result, 2);

  // A third player finds it full.
  auto third = Other("Third");
  third->Send(Messages::LobbyRoomJoinReq{.roomId = 1, .password = "s3cret"});
  // The password is right, so the refusal can only come from the two places being taken.
  EXPECT_EQ(Skip<Messages::LobbyRoomJoinRes>(*third).result, 3);

  // The owner leaves: the room is gone for the guest too.
  c->stage.Press(Key::Escape);
  EXPECT_TRUE(c->Active(Page("Menu")));
  // The menu page returns with the key press itself, but inRoom may clear some frames later, so it
  // is waited for.
  ASSERT_TRUE(c->StepUntil([&] { return !c->match().inRoom; }));
  Skip<Messages::LobbyRoomDestroyNotify>(*other);
  c->stage.PressChar(U's');
  EXPECT_TRUE(c->Active(Page("Nation"))) << "out of the room the start entry leads to the cities";
}

// The scene joins a scripted player's room: the refusals as popups, then the
// owner's start takes the scene into the match.
TEST_F(MatchScene, RoomJoinRefusalsAndTheOwnersStart) {
  auto owner = Other("Host");
  owner->Send(Messages::LobbyRoomCreateReq{.mode = GameMode::SURVIVAL, .password = "pw", .max = 2});
  // Taking the answer before going on makes sure that room 1 exists when the scene tries to join
  // it.
  Skip<Messages::LobbyRoomCreateRes>(*owner);

  auto c = AtMenu("Joiner");
  c->stage.PressChar(U'r');
  c->stage.Press(Key::F2);
  ASSERT_TRUE(c->Active(Page("Room/Join")));
  struct Case {
    const char* number;
    const char* password;
    const char* popup;
  };
  // Each row has one wrong field: room 7 does not exist though the password is right, and room 1
  // exists but the password is wrong. So each popup is tied to a single cause.
  for (const Case& k : {Case{"7", "pw", "CODE_POPUP_ROOM_FAIL_FIND"}, Case{"1", "nope", "CODE_POPUP_ROOM_FAIL_PASSWORD"}}) {
    c->lobby().room().numberInput->SetText(k.number);
    c->lobby().room().joinPasswordInput->SetText(k.password);
    c->stage.Press(Key::F5);
    ASSERT_TRUE(c->WaitFor(c->T(k.popup))) << k.popup;
    c->stage.Press(Key::Enter);
    EXPECT_FALSE(c->match().inRoom);
  }
  // Not a number: nothing is sent.
  c->lobby().room().numberInput->SetText("x1");
  c->stage.Press(Key::F5);
  c->StepFor(100ms);
  // The loading overlay shows while a request waits for its answer, so its absence is the sign
  // that nothing went out.
  EXPECT_FALSE(c->Active("Global/Loading"));
  EXPECT_FALSE(c->match().inRoom);

  c->lobby().room().numberInput->SetText("1");
  c->lobby().room().joinPasswordInput->SetText("pw");
  c->stage.Press(Key::F5);
  // Both conditions are tested in the same frame, so the checks below start with the page shown
  // and the flag set.
  ASSERT_TRUE(c->StepUntil([&] { return c->Active(Page("Room/Lobby")) && c->match().inRoom; }));
  ASSERT_TRUE(c->WaitFor("Host"));
  EXPECT_FALSE(c->Active(Page("Room/Lobby/Buttons/Start"))) << "only the owner starts";
  EXPECT_FALSE(c->Active(Page("Room/Lobby/Buttons/Team"))) << "no teams in Seoul";
  EXPECT_EQ(
      c->lobby().room().userList->GetChild(1)->Find("Badge")->GetComponent<engine::Image>()->sprite,
      c->lobby().sprites().roomTeamUser[0]);
  // The Start button is hidden for a guest, so the method is called directly to show that it
  // refuses by itself as well.
  c->lobby().RoomStart();
  ASSERT_TRUE(c->WaitFor(c->T("CODE_POPUP_ROOM_OWNER")));
  c->stage.Press(Key::Enter);

  // The owner starts; both answer with the room's match start.
  owner->Send(Messages::LobbyRoomStartReq{});
  EXPECT_EQ(Skip<Messages::LobbyRoomStartRes>(*owner).result, 0);
  Skip<Messages::LobbyRoomStartNotify>(*owner);
  // The scripted owner has no scene to react to the start notice, so the test sends by hand the
  // match request that a real client would send.
  owner->Send(Messages::LobbyMatchStartReq{.reward = 1,
                                           .playerClass = GameStruct::PlayerClassType::SPECIAL_FORCES,
                                           .mode = GameMode::SURVIVAL,
                                           .team = 1,
                                           .teamType = GameStruct::TeamType::RED,
                                           .practice = 0});
  ASSERT_TRUE(c->StepUntil([&] { return c->match().player->State == PlayerState::ZONE; }, 10s)) << "no match";
  // The start of the match ends the stay in the room, though nobody pressed a key to leave.
  EXPECT_FALSE(c->match().inRoom);
  EXPECT_TRUE(c->Active("Main/Game"));
}

}  // namespace
