// Moderation through `redzone-server admin` against a running server: the
// change reaches connected players within the poll, and logins after it.
#include <sstream>
#include <thread>

#include "OpsFixture.h"
#include "server/Admin.h"

using namespace std::chrono_literals;
using Kestrel::CPacket;

namespace {

// The fixture puts two helpers side by side: Admin runs an operator command inside the test
// process, giving it only the database path, and ChatUntil watches from the players' side until
// the running server acts on the change.
class ModerationTest : public OpsFixture {
 protected:
  int Admin(std::vector<std::string> args, std::string* output = nullptr) {
    std::vector<std::string> all = {"admin", "--db", settings.db.string()};
    all.insert(all.end(), args.begin(), args.end());
    // argv points into the strings of all, so it is filled only once all has its final size;
    // adding to all afterwards could move the strings and leave the pointers dangling.
    std::vector<const char*> argv;
    for (const auto& a : all) argv.push_back(a.c_str());
    std::ostringstream out, err;
    const int rc = RedzoneServer::RunAdmin(static_cast<int>(argv.size()), argv.data(), out, err);
    // Both streams are joined, so a test finds a message whichever one it went to. The string is
    // overwritten, so one variable can serve several calls.
    if (output) *output = out.str() + err.str();
    return rc;
  }

  static void Chat(ScriptedClient& c, const std::string& text) {
    c.Send(Messages::LobbyChatReq{.form = 0, .message = text});
  }
  // The sender's name of each line of a chat answer.
  static std::vector<std::string> Senders(CPacket p) {
    Messages::LobbyChatRes answer;
    const auto read = answer.Read(p);
    // EXPECT, because gtest's ASSERT macros cannot be used in a function that returns a value.
    EXPECT_TRUE(read.ok) << read.description;
    std::vector<std::string> names;
    for (const auto& e : answer.entries) names.push_back(e.senderName);
    return names;
  }
  // Says a line until the answer meets want (the change arrives within the
  // poll); every line that went out is also heard by the listener.
  template <class Want>
  bool ChatUntil(ScriptedClient& speaker, ScriptedClient& listener, Want want) {
    // At most 100 rounds with 100 ms between them, so about ten seconds of waiting before the
    // answer is false.
    for (int i = 0; i < 100; ++i) {
      Chat(speaker, "hello");
      const auto names = Senders(speaker.Expect(PROTOCOL::LOBBY_CHAT_RES));
      // An empty answer means the line was refused and nobody else hears it. Otherwise the
      // listener's copy is taken here, or a later Quiet or Expect on the listener would meet a
      // stale "hello".
      if (!names.empty()) listener.Expect(PROTOCOL::LOBBY_CHAT_RES);
      if (want(names)) return true;
      std::this_thread::sleep_for(100ms);
    }
    return false;
  }
};

TEST_F(ModerationTest, AMutedPlayersChatGetsTheFailureAnswerUntilUnmuted) {
  auto alice = Player("Alice");
  auto bob = Player("Bob");
  std::string out;
  ASSERT_EQ(Admin({"mute", "Alice", "--for", "1h", "--reason", "spam"}, &out), 0) << out;
  EXPECT_NE(out.find("muted 'Alice'"), std::string::npos) << out;
  EXPECT_TRUE(ChatUntil(*alice, *bob, [](const auto& names) { return names.empty(); }));
  // ChatUntil has already taken Bob's copy of each line that got through, so anything still
  // waiting here would be a line that was sent while muted.
  EXPECT_TRUE(bob->Quiet());
  // Bob is not muted.
  Chat(*bob, "still here");
  // A mute stops Alice from speaking, not from hearing others.
  EXPECT_EQ(Senders(alice->Expect(PROTOCOL::LOBBY_CHAT_RES)), std::vector<std::string>{"Bob"});
  // Bob receives his own line too. Left unread, it would be taken for Alice's first line in the
  // ChatUntil below.
  bob->Expect<Messages::LobbyChatRes>();

  ASSERT_EQ(Admin({"unmute", "Alice"}), 0);
  EXPECT_TRUE(ChatUntil(*alice, *bob, [](const auto& names) { return !names.empty(); }));
  // Only a lower bound: the number of refused lines depends on how many rounds pass before the
  // server notices the unmute.
  EXPECT_GE(Value(Metrics(), "redzone_chat_muted_total"), 1);
}

TEST_F(ModerationTest, ABanEndsTheSessionAndRefusesLoginsUntilLifted) {
  Login alice;
  auto session = Player("Alice", &alice);
  ASSERT_EQ(Admin({"ban", "alice", "--reason", "cheating"}), 0);  // names as the login compares them
  EXPECT_TRUE(session->ClosedWithin(10s));

  auto again = Connect();
  const auto refused = SendLogin(*again, "Alice", alice.guid);
  EXPECT_EQ(refused.id, 0);
  EXPECT_TRUE(again->ClosedWithin(10s));
  // Another name on the same identifier is the same account.
  auto other = Connect();
  EXPECT_EQ(SendLogin(*other, "Alicia", alice.guid).id, 0);
  // The two refused logins above, as Alice and as Alicia. Ending the running session does not
  // count as a refusal.
  EXPECT_EQ(Value(Metrics(), "redzone_login_refusals_total{reason=\"banned\"}"), 2);

  ASSERT_EQ(Admin({"unban", "Alice"}), 0);
  auto back = Connect();
  // There is no retry here, so the login itself has to see the lifted ban. The same id shows that
  // the ban left the account in place.
  EXPECT_EQ(SendLogin(*back, "Alice", alice.guid).id, alice.id);

  std::string log;
  ASSERT_EQ(Admin({"log"}, &log), 0);
  EXPECT_NE(log.find("ban Alice (account " + std::to_string(alice.id) + ") indefinitely: cheating"),
            std::string::npos)
      << log;
  EXPECT_LT(log.find("unban Alice"), log.find("ban Alice (account"));  // newest first
}

TEST_F(ModerationTest, ARenameReachesTheSessionAndOutlivesTheOldName) {
  Login alice;
  auto session = Player("Alice", &alice);
  auto bob = Player("Bob");
  std::string out;
  // The three refused renames exit with 1, whereas a command line that cannot be understood exits
  // with 2 (see AdminCommandLine).
  EXPECT_EQ(Admin({"rename", "Alice", "Bob"}, &out), 1);
  EXPECT_NE(out.find("taken"), std::string::npos) << out;
  EXPECT_EQ(Admin({"rename", "Alice", "x"}, &out), 1);
  EXPECT_NE(out.find("shorter"), std::string::npos) << out;
  EXPECT_EQ(Admin({"rename", "Nobody", "Someone"}, &out), 1);
  EXPECT_NE(out.find("no account"), std::string::npos) << out;

  // The blanks around the name are trimmed: " Alicia " becomes "Alicia" in the chat below.
  ASSERT_EQ(Admin({"rename", "Alice", " Alicia ", "--reason", "offensive"}, &out), 0) << out;
  EXPECT_TRUE(ChatUntil(*session, *bob, [](const auto& names) { return names == std::vector<std::string>{"Alicia"}; }));

  // The client still remembers the old name: the login keeps the new one.
  session->Close();
  auto again = Connect();
  // A player's login with a known identifier and another name normally renames the account, so
  // this checks that the remembered "Alice" does not undo the operator's rename.
  const auto l = SendLogin(*again, "Alice", alice.guid);
  EXPECT_EQ(l.id, alice.id);
  EXPECT_EQ(l.name, "Alicia");
  // The old name is free for someone else.
  EXPECT_GT(SendLogin(*Connect(), "Alice").id, 0);
}

TEST_F(ModerationTest, ReportsListTheMostReportedNamesWithTheirReporters) {
  auto ann = Player("Ann");
  auto ben = Player("Ben");
  auto report = [](ScriptedClient& c, const std::string& name) {
    c.Send(Messages::LobbyChatReportReq{.name = name});
    EXPECT_EQ(c.Expect<Messages::LobbyChatReportRes>().result, 1);
  };
  report(*ann, "Zed");
  report(*ann, "Ben");
  // Differs from the first report only in case, so both count for one name and give the "2
  // reports" below.
  report(*ben, "zed");

  // The same database through the settings file.
  const auto config = dir.path() / "server.toml";
  std::ofstream(config) << "db = \"" << settings.db.string() << "\"\n";
  std::vector<const char*> argv = {"admin", "--config", config.c_str(), "reports"};
  std::ostringstream out, err;
  ASSERT_EQ(RedzoneServer::RunAdmin(static_cast<int>(argv.size()), argv.data(), out, err), 0) << err.str();
  const std::string text = out.str();
  // rfind with position 0 can match only at the very start, so this also checks that the most
  // reported name comes first.
  EXPECT_EQ(text.rfind("zed (no account): 2 reports\n", 0), 0u) << text;
  EXPECT_NE(text.find("by Ann"), std::string::npos);
  // Ben stands as a reporter under zed, ahead of the heading for the report against himself.
  EXPECT_LT(text.find("by Ben"), text.find("Ben (account"));
  EXPECT_NE(text.find("Ben (account 2): 1 report\n"), std::string::npos) << text;
}

TEST(AdminCommandLine, DurationsAndUsage) {
  // Parts add up: "1d12h" is 86400 + 43200 = 129600. A number without a unit, a unit without a
  // number, zero, a sign and an unknown unit give no value. "99999999999d" is about 8.6e15
  // seconds, which int64_t could hold, so the accepted range is narrower than the type.
  const struct {
    const char* text;
    std::optional<int64_t> seconds;
  } cases[] = {
      {"90s", 90}, {"30m", 1800}, {"12h", 43200}, {"7d", 604800}, {"2w", 1209600}, {"1d12h", 129600},
      {"", std::nullopt}, {"10", std::nullopt}, {"h", std::nullopt}, {"0s", std::nullopt},
      {"5y", std::nullopt}, {"-3d", std::nullopt}, {"99999999999d", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(RedzoneServer::ParseDuration(c.text), c.seconds) << c.text;

  std::ostringstream out, err;
  // The database path does not exist either, yet the error has to be about the duration.
  const char* bad[] = {"admin", "--db", "/nonexistent/x.db", "mute", "Alice", "--for", "soon"};
  EXPECT_EQ(RedzoneServer::RunAdmin(7, bad, out, err), 2);
  EXPECT_NE(err.str().find("--for 'soon'"), std::string::npos);
  const char* none[] = {"admin"};
  EXPECT_EQ(RedzoneServer::RunAdmin(1, none, out, err), 2);
}

TEST(ModerationStorage, SanctionsEndWhenTheirTimeIsUp) {
  TempDir dir;
  RedzoneServer::SqliteStorage db(dir / "r.db");
  const int32_t id = db.CreateAccount("h", "Eve", "eve")->id;
  const int64_t now = 1'700'000'000;
  ASSERT_TRUE(db.Moderate({RedzoneServer::ModerationKind::Mute, id, now + 60, "flood", "", "", now}));
  ASSERT_TRUE(db.Moderate({RedzoneServer::ModerationKind::Ban, id, RedzoneServer::Sanction::kForever, "", "", "", now}));
  // A mute and a ban on the same account form one entry, not two.
  EXPECT_EQ(db.Sanctions(now).size(), 1u);
  const auto s = db.SanctionOf(id);
  ASSERT_TRUE(s);
  EXPECT_TRUE(s->MutedAt(now + 59));
  // The end is exclusive: a mute until now + 60 holds at now + 59 and is over at now + 60.
  EXPECT_FALSE(s->MutedAt(now + 60));
  EXPECT_EQ(s->muteReason, "flood");
  EXPECT_TRUE(s->BannedAt(now + 100'000'000));
  ASSERT_TRUE(db.Moderate({RedzoneServer::ModerationKind::Unban, id, 0, "", "", "", now}));
  // The ban was lifted and the mute ran out at now + 60. Asked for now instead, the mute would
  // still be listed.
  EXPECT_TRUE(db.Sanctions(now + 61).empty());
  // One step for each of the three Moderate calls above.
  EXPECT_EQ(db.ModerationVersion(), 3);
  EXPECT_EQ(db.ModerationLog(10).front().action, "unban");
}

}  // namespace
