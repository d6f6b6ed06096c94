// Every message kind against bytes laid out by hand, field by field.

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <iterator>
#include <set>
#include <sstream>

#include "messages/Catalogue.h"
#include "messages/RoundTrip.h"

namespace {

using namespace Messages;
using GameStruct::ConsumableType;
using GameStruct::Direction;
using GameStruct::ItemType;
using Bytes = std::vector<std::uint8_t>;

// Reads the whole file through stream iterators, where the empty braces stand for the
// end-of-stream iterator. A file that can't be opened gives an empty vector instead of an error,
// so a misspelt name only shows later, as a mismatch in the test that uses it.
Bytes FixtureFile(const std::string& name) {
  // Binary mode matters because the fixtures are compressed data; text mode could translate line
  // ends on some platforms and change the bytes.
  std::ifstream in(std::string(REDZONE_FIXTURES_DIR) + "/nrbf/" + name, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), {});
}

// "@name" is an object<T> field: its int32 count, then the DEFLATE fixture.
Bytes FieldBytes(const std::string& hex) {
  // An empty string is valid and gives no bytes at all. The '@' test runs before the hex parser,
  // which would otherwise try to read the fixture's name as a number.
  if (!hex.empty() && hex[0] == '@') {
    const Bytes body = FixtureFile(hex.substr(1) + ".deflate");
    const auto n = static_cast<std::uint32_t>(body.size());
    // The count is laid out little-endian by hand, lowest byte first, so it does not depend on the
    // host's byte order. A body of 300 bytes (0x12C) is preceded by 2C 01 00 00.
    Bytes out{static_cast<std::uint8_t>(n), static_cast<std::uint8_t>(n >> 8), static_cast<std::uint8_t>(n >> 16),
              static_cast<std::uint8_t>(n >> 24)};
    out.insert(out.end(), body.begin(), body.end());
    return out;
  }
  // Tokens are split on any run of whitespace, so a test may use wider gaps to group fields. Each
  // token is one byte in base 16: "2C" becomes 44. A token that doesn't start with a hex digit
  // makes std::stoul throw, and a value above FF would lose its upper bits in the cast.
  Bytes out;
  std::istringstream in(hex);
  std::string byte;
  while (in >> byte) out.push_back(static_cast<std::uint8_t>(std::stoul(byte, nullptr, 16)));
  return out;
}

// One piece of the expected payload. The order of fields within a case is the order on the wire,
// since the bytes are simply joined. A list contributes one field for its count and then further
// fields for its entries.
struct Field {
  std::string path;  // as a read error names it
  std::string hex;
};

// One filled message with its expected layout. The message type is hidden behind the three
// functions, which lets cases of different types share one vector and lets the tests loop over
// them without templates.
struct Case {
  std::string label;
  std::string name;
  std::vector<Field> fields;
  std::function<Bytes()> write;
  // Reads a frame into a fresh message; `equal` tells whether it matches the filled one.
  std::function<ReadResult(Kestrel::CPacket&, bool& equal)> read;
  std::function<RoundTripOutcome(std::span<const std::uint8_t>)> roundTrip;

  // Joins the fields in order into the expected payload. Nothing is cached: each call parses the
  // hex again and rereads any fixture file, so the tests keep the result in a local.
  Bytes bytes() const {
    Bytes out;
    for (const auto& f : fields) {
      const Bytes b = FieldBytes(f.hex);
      out.insert(out.end(), b.begin(), b.end());
    }
    return out;
  }
};

// Builds a case from a filled message. The context is for messages whose layout depends on more
// than their own fields, such as the game mode; left out, it is a default Context. Members the
// layout doesn't carry must keep their default in the filled message, because the message read
// back starts from defaults and is compared with it.
template <class M> Case Make(std::string label, M filled, std::vector<Field> fields, Context context = {}) {
  // This has to happen before the lambdas below are made, because they capture copies of the
  // message. Set later, the context would be absent from both the written bytes and the
  // comparison.
  SetContext(filled, context);
  Case c{std::move(label), std::string(M::Name), std::move(fields), {}, {}, {}};
  // The closure owns its copy of the message, so it stays valid after Make returns. The payload is
  // copied into a Bytes while the built packet is still alive.
  c.write = [filled] {
    const auto built = filled.Build();
    const auto payload = Payload(built);
    return Bytes(payload.begin(), payload.end());
  };
  // The fresh message gets the same context before reading, since the context can decide which
  // fields to expect. The comparison is made whether or not the read succeeded, so callers must
  // check the result as well as the flag.
  c.read = [filled, context](Kestrel::CPacket& p, bool& equal) {
    M fresh{};
    SetContext(fresh, context);
    const ReadResult r = fresh.Read(p);
    equal = fresh == filled;
    return r;
  };
  // Only the type and the context are kept here, not the filled message: the round trip is judged
  // from the bytes it is handed.
  c.roundTrip = [context](std::span<const std::uint8_t> payload) { return RoundTrip<M>(context, payload); };
  return c;
}

// The decoded counterpart of nearzone_3.deflate. The two are paired in the
// ZonePlayerMoveSuccessRes case, where the record read from the fixture must equal this one, so a
// change to either needs the same change in the other.
GameStruct::NearZone NearZone3() {
  GameStruct::NearZone z;
  z.Near = {{Direction::LEFT, 101}, {Direction::DOWN, 205}, {Direction::UP, 3}};
  return z;
}

// The decoded counterpart of item_weapon.deflate, tied to it in the same way by the pickup and
// start-item cases. The fractions 12.5 and 3.25 have exact binary forms, so comparing them with ==
// is reliable.
GameStruct::Item ItemWeapon() {
  GameStruct::Item item;
  item.Index = 4242;
  item.Type = ItemType::WEAPON;
  item.ConsumType = ConsumableType::NONE;
  item.BulletID = 3;
  item.ID = 17;
  item.Count = 1;
  item.Durability = 12.5f;
  item.Weight = 3.25f;
  item.IsSupply = true;
  return item;
}

// A bandage lying in a zone: ID 9, Index 300, CONSUMABLE, BANDAGE, 2 units,
// durability 1.5, weight 0.25, no ammunition, from a supply drop.
std::vector<Field> kBandage(const std::string& at) {
  // The prefix turns the names into full paths such as "items[0].ID". Nine fields of four bytes
  // make 36 bytes per item. Worked values: 300 is 0x12C, so 2C 01 00 00; 1.5f is 0x3FC00000, so 00
  // 00 C0 3F; 0.25f is 0x3E800000, so 00 00 80 3E.
  return {{at + ".ID", "09 00 00 00"},       {at + ".Index", "2C 01 00 00"},     {at + ".Type", "06 00 00 00"},
          {at + ".ConsumType", "0A 00 00 00"}, {at + ".Count", "02 00 00 00"},   {at + ".Durability", "00 00 C0 3F"},
          {at + ".Weight", "00 00 80 3E"},   {at + ".BulletID", "00 00 00 00"}, {at + ".IsSupply", "01 00 00 00"}};
}
// The same item as a message value, initialised by position in the order of the fields above. It
// must agree with those bytes, because the cases put this in the message and the bytes in the
// expected payload.
const ZoneItem kBandageItem{9, 300, ItemType::CONSUMABLE, ConsumableType::BANDAGE, 2, 1.5f, 0.25f, 0, 1};

// Flattens groups of fields in order, so that literal fields can stand before and after a
// generated group like the bandage's.
std::vector<Field> Join(std::vector<std::vector<Field>> parts) {
  std::vector<Field> out;
  for (auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// The shared table behind the looping tests, built on the first call and then returned by
// reference for the rest of the run. A new message kind needs at least one entry here or the
// coverage test fails; a kind whose layout varies gets one labelled entry per variant.
const std::vector<Case>& Cases() {
  // The lambda is called on the spot, which allows the vector to be filled step by step and still
  // be const.
  static const std::vector<Case> cases = [] {
    std::vector<Case> c;
    // Modes that alter a layout. Cases that name neither of these, nor a context of their own, run
    // with the default one.
    const Context team{GameMode::TEAM, 0};
    const Context zombie{GameMode::ZOMBIE, 0};

    // Connect and tutorial.
    c.push_back(Make("", ConnectReq{.name = "Kim", .guid = "", .language = Language::ENGLISH},
                     {{"name", "03 00 4B 69 6D"}, {"guid", "00 00"}, {"language", "01 00"}}));
    // Shows the basic encodings. A text is a two-byte little-endian length and then its bytes, so
    // "0.81" is 04 00 30 2E 38 31. Integers take four bytes, so exp 300 is 2C 01 00 00, while
    // enums such as the language above take two.
    c.push_back(Make("", ConnectRes{.name = "Kim", .id = 7, .version = "0.81", .chatChannel = 2, .guid = "g", .exp = 300},
                     {{"name", "03 00 4B 69 6D"},
                      {"id", "07 00 00 00"},
                      {"version", "04 00 30 2E 38 31"},
                      {"chatChannel", "02 00 00 00"},
                      {"guid", "01 00 67"},
                      {"exp", "2C 01 00 00"}}));
    // A message without fields expects an empty payload. It still checks that nothing is written
    // and that a following byte is left alone, but it offers no position at which to cut.
    c.push_back(Make("", TutorialStartReq{}, {}));
    c.push_back(Make("", TutorialStartRes{}, {}));
    c.push_back(Make("", TutorialProgressReq{.progress = 27}, {{"progress", "1B 00 00 00"}}));
    c.push_back(Make("", TutorialProgressRes{.index = 1000}, {{"index", "E8 03 00 00"}}));

    // Lobby.
    c.push_back(Make("add", LobbyChatReq{.form = 0, .message = "hi"}, {{"form", "00 00 00 00"}, {"message", "02 00 68 69"}}));
    // With form 1 the payload ends after the form: not even a zero length is written for the
    // message, unlike the empty texts in the next case.
    c.push_back(Make("fetch", LobbyChatReq{.form = 1, .message = ""}, {{"form", "01 00 00 00"}}));
    // The path "entries" stands for the count alone, and each entry's members follow under their
    // index. The second entry has two empty texts, each still taking the two bytes of a zero
    // length.
    c.push_back(Make("", LobbyChatRes{.entries = {{0, "g", "hi", "Kim"}, {1, "", "", "x"}}},
                     {{"entries", "02 00 00 00"},
                      {"entries[0].kind", "00 00"},
                      {"entries[0].senderGuid", "01 00 67"},
                      {"entries[0].message", "02 00 68 69"},
                      {"entries[0].senderName", "03 00 4B 69 6D"},
                      {"entries[1].kind", "01 00"},
                      {"entries[1].senderGuid", "00 00"},
                      {"entries[1].message", "00 00"},
                      {"entries[1].senderName", "01 00 78"}}));
    c.push_back(Make("", LobbyChatReportReq{.name = "Kim"}, {{"name", "03 00 4B 69 6D"}}));
    c.push_back(Make("", LobbyChatReportRes{.result = 1}, {{"result", "01 00 00 00"}}));
    c.push_back(Make("", LobbyRankingReq{.mode = GameMode::ZOMBIE, .total = 1}, {{"mode", "02 00"}, {"total", "01 00 00 00"}}));
    // The member is called levels here and modes in the next case, but on the wire and in read
    // errors both lists are "entries". Their entries differ: a name and a level here, a name with
    // wins and kills there.
    c.push_back(Make("levels", LobbyRankingRes{.result = 1, .mode = GameMode::SURVIVAL, .total = 1, .levels = {{"Kim", 12}}},
                     {{"result", "01 00 00 00"},
                      {"mode", "00 00"},
                      {"total", "01 00 00 00"},
                      {"entries", "01 00 00 00"},
                      {"entries[0].name", "03 00 4B 69 6D"},
                      {"entries[0].level", "0C 00 00 00"}}));
    c.push_back(Make("modes", LobbyRankingRes{.result = 1, .mode = GameMode::TEAM, .total = 0, .modes = {{"ab", 5, 40}}},
                     {{"result", "01 00 00 00"},
                      {"mode", "01 00"},
                      {"total", "00 00 00 00"},
                      {"entries", "01 00 00 00"},
                      {"entries[0].name", "02 00 61 62"},
                      {"entries[0].wins", "05 00 00 00"},
                      {"entries[0].kills", "28 00 00 00"}}));
    // A result of 0 ends the payload after four bytes, so mode, total and both lists stay at their
    // defaults.
    c.push_back(Make("failed", LobbyRankingRes{.result = 0}, {{"result", "00 00 00 00"}}));
    // Paths are the names a read error uses, not the C++ members: playerClass is reported as
    // "class".
    c.push_back(Make("", LobbyMatchStartReq{.reward = 1, .playerClass = PlayerClassType::SNIPER, .mode = GameMode::TEAM,
                                            .team = 1, .teamType = TeamType::BLUE, .practice = 0},
                     {{"reward", "01 00 00 00"},
                      {"class", "02 00"},
                      {"mode", "01 00"},
                      {"team", "01 00 00 00"},
                      {"teamType", "01 00"},
                      {"practice", "00 00 00 00"}}));
    c.push_back(Make("", LobbyMatchStartRes{.result = 1}, {{"result", "01 00 00 00"}}));
    c.push_back(Make("", LobbyMatchCancelReq{}, {}));
    c.push_back(Make("", LobbyMatchCancelRes{.result = 1}, {{"result", "01 00 00 00"}}));
    c.push_back(Make("", LobbyMatchWaitNotify{.count = 4}, {{"count", "04 00 00 00"}}));
    // The offset of -1 covers a negative integer, which is FF FF FF FF in two's complement.
    c.push_back(Make("", LobbyMatchSuccessNotify{.startUsers = 20, .offsetX = -1, .offsetY = 2, .mapGroup = 1000,
                                                 .deactiveZones = {{3, 4}}},
                     {{"startUsers", "14 00 00 00"},
                      {"offsetX", "FF FF FF FF"},
                      {"offsetY", "02 00 00 00"},
                      {"mapGroup", "E8 03 00 00"},
                      {"deactiveZones", "01 00 00 00"},
                      {"deactiveZones[0].x", "03 00 00 00"},
                      {"deactiveZones[0].y", "04 00 00 00"}}));
    c.push_back(Make("", LobbyWinNotify{.kind = 2, .name = "Kim"}, {{"kind", "02 00"}, {"name", "03 00 4B 69 6D"}}));
    c.push_back(Make("", LobbyRoomCreateReq{.mode = GameMode::TEAM, .password = "pw", .max = 8},
                     {{"mode", "01 00"}, {"password", "02 00 70 77"}, {"max", "08 00 00 00"}}));
    // Here 0 is the result that brings more data, and 3 ends the payload. LobbyRankingRes and
    // ZonePickupItemRes are the other way round, continuing after 1 and stopping after 0.
    c.push_back(Make("made", LobbyRoomCreateRes{.result = 0, .roomId = 5}, {{"result", "00 00 00 00"}, {"roomId", "05 00 00 00"}}));
    c.push_back(Make("refused", LobbyRoomCreateRes{.result = 3}, {{"result", "03 00 00 00"}}));
    c.push_back(Make("", LobbyRoomLeaveReq{}, {}));
    c.push_back(Make("", LobbyRoomLeaveRes{.result = 0}, {{"result", "00 00 00 00"}}));
    c.push_back(Make("", LobbyRoomJoinReq{.roomId = 5, .password = ""}, {{"roomId", "05 00 00 00"}, {"password", "00 00"}}));
    c.push_back(Make("joined", LobbyRoomJoinRes{.result = 0, .team = TeamType::BLUE}, {{"result", "00 00 00 00"}, {"team", "01 00"}}));
    c.push_back(Make("wrong password", LobbyRoomJoinRes{.result = 2}, {{"result", "02 00 00 00"}}));
    c.push_back(Make("", LobbyRoomClassReq{.playerClass = PlayerClassType::MECHANIC}, {{"class", "03 00"}}));
    c.push_back(Make("", LobbyRoomClassRes{.result = 0}, {{"result", "00 00 00 00"}}));
    c.push_back(Make("", LobbyRoomTeamReq{.team = TeamType::BLUE}, {{"team", "01 00"}}));
    // The team is given as a bare number through a cast. It must come out as 02 00 and read back
    // as the same value, neither clamped nor refused.
    c.push_back(Make("changed", LobbyRoomTeamRes{.result = 0, .team = static_cast<TeamType>(2)},
                     {{"result", "00 00 00 00"}, {"team", "02 00"}}));
    c.push_back(Make("refused", LobbyRoomTeamRes{.result = 1}, {{"result", "01 00 00 00"}}));
    c.push_back(Make("", LobbyRoomStartReq{}, {}));
    c.push_back(Make("", LobbyRoomStartRes{.result = 2}, {{"result", "02 00 00 00"}}));
    c.push_back(Make("", LobbyRoomStartNotify{}, {}));
    c.push_back(Make("", LobbyRoomUpdateNotify{.roomId = 5, .ownerId = 7, .mode = GameMode::ZOMBIE, .max = 12,
                                               .members = {{7, "Kim", PlayerClassType::CAR_RACER, TeamType::BLUE}}},
                     {{"roomId", "05 00 00 00"},
                      {"ownerId", "07 00 00 00"},
                      {"mode", "02 00"},
                      {"max", "0C 00 00 00"},
                      {"members", "01 00 00 00"},
                      {"members[0].ID", "07 00 00 00"},
                      {"members[0].Name", "03 00 4B 69 6D"},
                      {"members[0].Class", "01 00"},
                      {"members[0].Team", "01 00"}}));
    c.push_back(Make("", LobbyRoomDestroyNotify{}, {}));

    // Zone.
    c.push_back(Make("", ZonePlayerMoveReq{.zoneId = 201}, {{"zoneId", "C9 00 00 00"}}));
    {
      // An object field holds the decoded record and its compressed body. Supplying the fixture as
      // the body lets the written bytes match it exactly; with an empty body the record would be
      // deflated afresh, and those bytes need not equal the fixture's.
      ZonePlayerMoveSuccessRes m{.zoneId = 201, .near = {NearZone3(), FixtureFile("nearzone_3.deflate")}, .clearLog = 0,
                                 .redZone = 1};
      c.push_back(Make("", m,
                       {{"zoneId", "C9 00 00 00"}, {"near", "@nearzone_3"}, {"clearLog", "00 00 00 00"},
                        {"redZone", "01 00 00 00"}}));
    }
    c.push_back(Make("", ZonePlayerMoveCancelRes{}, {}));
    c.push_back(Make("", ZonePlayerExistNotify{.zoneIds = {101, 3}},
                     {{"zoneIds", "02 00 00 00"}, {"zoneIds[0]", "65 00 00 00"}, {"zoneIds[1]", "03 00 00 00"}}));
    c.push_back(Make("", ZoneDataReq{.zoneId = 101}, {{"zoneId", "65 00 00 00"}}));
    // Covers three lists in one message, each with its own count: items made of nested fields,
    // bare integers, and battles that mix texts with integers. A reader that misjudged the size of
    // one would misplace those after it.
    c.push_back(Make("", ZoneDataRes{.zoneId = 101, .redZone = 0, .items = {kBandageItem}, .npcKinds = {4},
                                     .battles = {{"NPC_A", 0, "Kim", 1}}},
                     Join({{{"zoneId", "65 00 00 00"}, {"redZone", "00 00 00 00"}, {"items", "01 00 00 00"}},
                           kBandage("items[0]"),
                           {{"npcKinds", "01 00 00 00"},
                            {"npcKinds[0]", "04 00 00 00"},
                            {"battles", "01 00 00 00"},
                            {"battles[0].firstName", "05 00 4E 50 43 5F 41"},
                            {"battles[0].firstIsPlayer", "00 00 00 00"},
                            {"battles[0].secondName", "03 00 4B 69 6D"},
                            {"battles[0].secondIsPlayer", "01 00 00 00"}}})));
    c.push_back(Make("", ZonePickupItemReq{.zoneId = 101, .index = 300}, {{"zoneId", "65 00 00 00"}, {"index", "2C 01 00 00"}}));
    c.push_back(Make("picked", ZonePickupItemRes{.result = 1, .item = {ItemWeapon(), FixtureFile("item_weapon.deflate")}},
                     {{"result", "01 00 00 00"}, {"item", "@item_weapon"}}));
    c.push_back(Make("refused", ZonePickupItemRes{.result = 0}, {{"result", "00 00 00 00"}}));
    c.push_back(Make("", ZoneDropItemReq{.zoneId = 101, .index = 300}, {{"zoneId", "65 00 00 00"}, {"index", "2C 01 00 00"}}));
    c.push_back(Make("dropped", ZoneDropItemRes{.result = 1, .index = 300}, {{"result", "01 00 00 00"}, {"index", "2C 01 00 00"}}));
    c.push_back(Make("refused", ZoneDropItemRes{.result = 2}, {{"result", "02 00 00 00"}}));
    c.push_back(Make("", ZoneMapReq{}, {}));
    {
      ZoneMapRes m{.result = 1};
      std::vector<Field> f{{"result", "01 00 00 00"}};
      // The 25 values are written without a count in front, so the paths run from values[0] to
      // values[24] directly after the result.
      for (int i = 0; i < 25; ++i) {
        // Each value equals its index except the middle one. The hex is built from two digits: the
        // first is 0 below 16 and 1 from there on, the second is the index modulo 16. Index 20
        // gives "14 00 00 00". This works only for indices below 32.
        m.values[static_cast<std::size_t>(i)] = i == 12 ? 10101 : i;
        // 10101 = 0x2775: a zone inside the red zone.
        f.push_back({"values[" + std::to_string(i) + "]",
                     i == 12 ? "75 27 00 00" : (i < 16 ? "0" : "1") + std::string("0123456789ABCDEF").substr(i % 16, 1) + " 00 00 00"});
      }
      c.push_back(Make("map", m, f));
    }
    c.push_back(Make("refused", ZoneMapRes{.result = 0}, {{"result", "00 00 00 00"}}));
    c.push_back(Make("", ZoneNpcBattleReq{.id = 4}, {{"id", "04 00 00 00"}}));
    c.push_back(Make("", ZoneNpcBattleRes{.result = 1}, {{"result", "01 00 00 00"}}));
    c.push_back(Make("", ZoneSniperSearchReq{}, {}));
    c.push_back(Make("", ZoneSniperSearchRes{.result = 1, .targets = {{"Kim", 7, 0, 201}}},
                     {{"result", "01 00 00 00"},
                      {"targets", "01 00 00 00"},
                      {"targets[0].name", "03 00 4B 69 6D"},
                      {"targets[0].id", "07 00 00 00"},
                      {"targets[0].subId", "00 00 00 00"},
                      {"targets[0].zone", "C9 00 00 00"}}));
    c.push_back(Make("", ZoneSniperAttackReq{.id = 7, .subId = 0, .zone = 201},
                     {{"id", "07 00 00 00"}, {"subId", "00 00 00 00"}, {"zone", "C9 00 00 00"}}));
    // The outcome selects the layout. Outcome 1 carries all five fields; 3 leaves out damage and
    // killed but keeps the name and isCreature; 4 stops after the outcome. The damage 12.5f is
    // 0x41480000, hence 00 00 48 41.
    c.push_back(Make("hit", ZoneSniperAttackRes{.outcome = 1, .damage = 12.5f, .name = "Kim", .isCreature = 0, .killed = 1},
                     {{"outcome", "01 00 00 00"},
                      {"damage", "00 00 48 41"},
                      {"name", "03 00 4B 69 6D"},
                      {"isCreature", "00 00 00 00"},
                      {"killed", "01 00 00 00"}}));
    c.push_back(Make("hidden", ZoneSniperAttackRes{.outcome = 3, .name = "ab", .isCreature = 1},
                     {{"outcome", "03 00 00 00"}, {"name", "02 00 61 62"}, {"isCreature", "01 00 00 00"}}));
    c.push_back(Make("dodged", ZoneSniperAttackRes{.outcome = 4}, {{"outcome", "04 00 00 00"}}));
    c.push_back(Make("", ZonePlayerEquipReq{.index = 300, .slot = 2, .equip = 1},
                     {{"index", "2C 01 00 00"}, {"slot", "02 00 00 00"}, {"equip", "01 00 00 00"}}));
    c.push_back(Make("done", ZonePlayerEquipRes{.result = 1, .idx = 300, .slot = 1, .equip = 0},
                     {{"result", "01 00 00 00"}, {"idx", "2C 01 00 00"}, {"slot", "01 00 00 00"}, {"equip", "00 00 00 00"}}));
    c.push_back(Make("refused", ZonePlayerEquipRes{.result = 0}, {{"result", "00 00 00 00"}}));
    c.push_back(Make("", ZonePlayerStopReq{.vehicleIdx = 300}, {{"vehicleIdx", "2C 01 00 00"}}));
    c.push_back(Make("", ZonePlayerStopRes{.result = 1, .stopped = 1}, {{"result", "01 00 00 00"}, {"stopped", "01 00 00 00"}}));
    c.push_back(Make("", ZonePlayerHideReq{}, {}));
    c.push_back(Make("", ZonePlayerHideRes{.result = 1, .hidden = 0}, {{"result", "01 00 00 00"}, {"hidden", "00 00 00 00"}}));
    c.push_back(Make("", ZoneNearBattleNotify{.zoneId = 3}, {{"zoneId", "03 00 00 00"}}));
    // The same values are written under two contexts. The default one ends at playerId; in TEAM
    // mode two bytes for the team follow. The bytes themselves don't say which layout applies, so
    // the reader must be given the context.
    c.push_back(Make("survival", ZonePlayerEnter{.fromZone = 101, .toZone = 201, .name = "Kim", .playerId = 7},
                     {{"fromZone", "65 00 00 00"}, {"toZone", "C9 00 00 00"}, {"name", "03 00 4B 69 6D"},
                      {"playerId", "07 00 00 00"}}));
    c.push_back(Make("team", ZonePlayerEnter{.fromZone = 101, .toZone = 201, .name = "Kim", .playerId = 7, .team = TeamType::BLUE},
                     {{"fromZone", "65 00 00 00"}, {"toZone", "C9 00 00 00"}, {"name", "03 00 4B 69 6D"},
                      {"playerId", "07 00 00 00"}, {"team", "01 00"}},
                     team));
    c.push_back(Make("", ZoneItemUpdateNotify{.items = {kBandageItem}}, Join({{{"items", "01 00 00 00"}}, kBandage("items[0]")})));

    // Battle.
    c.push_back(Make("player", BattleStartNotify{.name = "Kim", .targetId = 7, .weaponId = 17, .armorId = 0, .vehicleId = 2},
                     {{"name", "03 00 4B 69 6D"}, {"targetId", "07 00 00 00"}, {"weaponId", "11 00 00 00"},
                      {"armorId", "00 00 00 00"}, {"vehicleId", "02 00 00 00"}},
                     zombie));
    c.push_back(Make("zombie creature",
                     BattleStartNotify{.name = "ab", .targetId = 0, .weaponId = 17, .armorId = 0, .vehicleId = 0,
                                       .health = 12.5f, .dodge = 1.5f},
                     {{"name", "02 00 61 62"}, {"targetId", "00 00 00 00"}, {"weaponId", "11 00 00 00"},
                      {"armorId", "00 00 00 00"}, {"vehicleId", "00 00 00 00"}, {"health", "00 00 48 41"},
                      {"dodge", "00 00 C0 3F"}},
                     zombie));
    c.push_back(Make("", BattleInfoNotify{.effect = BattleEffect::CRITICAL, .weaponId = 17, .damage = 12.5f,
                                          .attackerName = "ab", .attackerId = 0, .bulletId = 3, .defenderName = "Kim",
                                          .defenderHealth = 1.5f, .defenderId = 7},
                     {{"effect", "01 00"},
                      {"weaponId", "11 00 00 00"},
                      {"damage", "00 00 48 41"},
                      {"attackerName", "02 00 61 62"},
                      {"attackerId", "00 00 00 00"},
                      {"bulletId", "03 00 00 00"},
                      {"defenderName", "03 00 4B 69 6D"},
                      {"defenderHealth", "00 00 C0 3F"},
                      {"defenderId", "07 00 00 00"}}));
    // A WIN ends after the id, whereas the ESCAPE below adds the zone as a last field.
    c.push_back(Make("won", BattleResultNotify{.result = BattleResult::WIN, .name = "Kim", .id = 7},
                     {{"result", "00 00"}, {"name", "03 00 4B 69 6D"}, {"id", "07 00 00 00"}}));
    c.push_back(Make("escaped", BattleResultNotify{.result = BattleResult::ESCAPE, .name = "ab", .id = 0, .zoneId = 201},
                     {{"result", "02 00"}, {"name", "02 00 61 62"}, {"id", "00 00 00 00"}, {"zoneId", "C9 00 00 00"}}));
    c.push_back(Make("", BattleEscapeReq{}, {}));
    c.push_back(Make("escaped", BattleEscapeRes{.result = 1, .dropAll = 1, .escapeCount = 2},
                     {{"result", "01 00 00 00"}, {"dropAll", "01 00 00 00"}, {"escapeCount", "02 00 00 00"}}));
    c.push_back(Make("refused", BattleEscapeRes{.result = 0}, {{"result", "00 00 00 00"}}));
    c.push_back(Make("", BattleEscapeCooltimeNotify{}, {}));

    // Match events.
    c.push_back(Make("", GameTeamSelectNotify{.team = TeamType::BLUE}, {{"team", "01 00"}}));
    c.push_back(Make("", GameTeamZoneNotify{.zoneIds = {201}}, {{"zoneIds", "01 00 00 00"}, {"zoneIds[0]", "C9 00 00 00"}}));
    c.push_back(Make("", GameZombieVirusAlertNotify{.number = 60}, {{"number", "3C 00 00 00"}}));
    c.push_back(Make("", GameZombieVirusStartNotify{}, {}));
    c.push_back(Make("", GameZombieSupplyNotify{.zoneIds = {}}, {{"zoneIds", "00 00 00 00"}}));
    c.push_back(Make("", GameZombieVaccineAlertNotify{}, {}));
    // One message kind with two unrelated layouts: a single count by default, or separate red and
    // blue counts in TEAM mode.
    c.push_back(Make("survival", GameRemainingPlayer{.count = 20}, {{"count", "14 00 00 00"}}));
    c.push_back(Make("team", GameRemainingPlayer{.red = 3, .blue = 4}, {{"red", "03 00 00 00"}, {"blue", "04 00 00 00"}}, team));
    c.push_back(Make("", GameWinNotify{.exp = 300}, {{"exp", "2C 01 00 00"}}));
    // A death of type USER goes on to describe the killer; the AERIAL one below ends with
    // deathType.
    c.push_back(Make("by a player", GameDeathNotify{.victimId = 7, .victimName = "Kim", .deathType = DeathType::USER,
                                                    .killerIsPlayer = 0, .killerName = "ab"},
                     {{"victimId", "07 00 00 00"},
                      {"victimName", "03 00 4B 69 6D"},
                      {"deathType", "00 00"},
                      {"killerIsPlayer", "00 00 00 00"},
                      {"killerName", "02 00 61 62"}}));
    c.push_back(Make("by bombing", GameDeathNotify{.victimId = 7, .victimName = "Kim", .deathType = DeathType::AERIAL},
                     {{"victimId", "07 00 00 00"}, {"victimName", "03 00 4B 69 6D"}, {"deathType", "02 00"}}));
    // A list of object fields has two levels of counts: the number of items first, then for each
    // item the byte length of its own compressed body.
    c.push_back(Make("", GameStartItemNotify{.items = {{ItemWeapon(), FixtureFile("item_weapon.deflate")}}},
                     {{"items", "01 00 00 00"}, {"items[0]", "@item_weapon"}}));
    c.push_back(Make("hit", GameSniperNotify{.hit = 1, .damage = 12.5f, .zoneId = 3},
                     {{"hit", "01 00 00 00"}, {"damage", "00 00 48 41"}, {"zoneId", "03 00 00 00"}}));
    c.push_back(Make("missed", GameSniperNotify{.hit = 0}, {{"hit", "00 00 00 00"}}));
    // With kind 0 the value is followed by a name. The context's 7 plays no part in these bytes;
    // it matters for the two cases below.
    c.push_back(Make("vehicle", GameVehicleDestroyNotify{.kind = 0, .value = 7, .name = "Kim"},
                     {{"kind", "00 00 00 00"}, {"value", "07 00 00 00"}, {"name", "03 00 4B 69 6D"}}, Context{{}, 7}));
    // With kind 1 the indices have no count of their own: value gives their number, here 2. They
    // are present because playerId equals the 7 in the context.
    c.push_back(Make("my items", GameVehicleDestroyNotify{.kind = 1, .value = 2, .playerId = 7, .indices = {300, 3}},
                     {{"kind", "01 00 00 00"},
                      {"value", "02 00 00 00"},
                      {"playerId", "07 00 00 00"},
                      {"indices[0]", "2C 01 00 00"},
                      {"indices[1]", "03 00 00 00"}},
                     Context{{}, 7}));
    // The value is still 2, but playerId 8 differs from the context's 7, so no indices follow and
    // the payload ends there.
    c.push_back(Make("another's items", GameVehicleDestroyNotify{.kind = 1, .value = 2, .playerId = 8},
                     {{"kind", "01 00 00 00"}, {"value", "02 00 00 00"}, {"playerId", "08 00 00 00"}}, Context{{}, 7}));

    // Hazards.
    c.push_back(Make("", RedzoneReduceNotify{.redZone = 1, .number = 60, .left = 1, .right = 5, .top = 0, .down = 4},
                     {{"redZone", "01 00 00 00"},
                      {"number", "3C 00 00 00"},
                      {"left", "01 00 00 00"},
                      {"right", "05 00 00 00"},
                      {"top", "00 00 00 00"},
                      {"down", "04 00 00 00"}}));
    c.push_back(Make("", RedzoneDamageNotify{.damage = 2.5f}, {{"damage", "00 00 20 40"}}));
    c.push_back(Make("", AerialMinimapNotify{.active = 1, .centre = 201, .zoneIds = {101}},
                     {{"active", "01 00 00 00"}, {"centre", "C9 00 00 00"}, {"zoneIds", "01 00 00 00"},
                      {"zoneIds[0]", "65 00 00 00"}}));
    c.push_back(Make("", AerialWarningNotify{.number = 12.5f}, {{"number", "00 00 48 41"}}));
    c.push_back(Make("", AerialDamageNotify{.damage = 1.5f}, {{"damage", "00 00 C0 3F"}}));
    c.push_back(Make("", AerialMissNotify{}, {}));
    c.push_back(Make("", RainDropNotify{}, {}));
    c.push_back(Make("", RainStopNotify{}, {}));

    // Skills.
    c.push_back(Make("", SkillUseReq{.type = 1, .index = 300}, {{"type", "01 00 00 00"}, {"index", "2C 01 00 00"}}));
    // A used skill reports its kind, type and user; the refused one below stops after the result.
    c.push_back(Make("used", SkillUseRes{.result = 1, .kind = 1, .type = 2, .userName = "Kim", .userId = 7},
                     {{"result", "01 00 00 00"}, {"kind", "01 00 00 00"}, {"type", "02 00 00 00"},
                      {"userName", "03 00 4B 69 6D"}, {"userId", "07 00 00 00"}}));
    c.push_back(Make("refused", SkillUseRes{.result = 0}, {{"result", "00 00 00 00"}}));
    c.push_back(Make("", SkillBoxReq{}, {}));
    c.push_back(Make("", SkillBoxRes{.result = 1}, {{"result", "01 00 00 00"}}));
    // In these cases the fields after kind and type depend on both numbers, and a type means
    // something only within its kind: type 1 is the grenade under kind 1 and the boost under kind
    // 0. The wire order follows the layout, not the order of the initialisers.
    c.push_back(Make("smoke over", SkillEffectNotify{.kind = 1, .type = 2, .userId = 7, .userName = "Kim"},
                     {{"kind", "01 00 00 00"}, {"type", "02 00 00 00"}, {"userId", "07 00 00 00"}, {"userName", "03 00 4B 69 6D"}}));
    // State comes before the name here and there is no userId, so the message leaves that member
    // at its default.
    c.push_back(Make("box left", SkillEffectNotify{.kind = 1, .type = 11, .userName = "Kim", .state = 1},
                     {{"kind", "01 00 00 00"}, {"type", "0B 00 00 00"}, {"state", "01 00 00 00"}, {"userName", "03 00 4B 69 6D"}}));
    c.push_back(Make("bandage", SkillEffectNotify{.kind = 1, .type = 10, .userId = 7, .userName = "Kim"},
                     {{"kind", "01 00 00 00"}, {"type", "0A 00 00 00"}, {"userId", "07 00 00 00"}, {"userName", "03 00 4B 69 6D"}}));
    c.push_back(Make("grenade", SkillEffectNotify{.kind = 1, .type = 1, .targetId = 0, .targetName = "ab", .damage = 30},
                     {{"kind", "01 00 00 00"}, {"type", "01 00 00 00"}, {"targetId", "00 00 00 00"},
                      {"targetName", "02 00 61 62"}, {"damage", "1E 00 00 00"}}));
    c.push_back(Make("welder done", SkillEffectNotify{.kind = 1, .type = 12, .userName = "Kim", .state = 2},
                     {{"kind", "01 00 00 00"}, {"type", "0C 00 00 00"}, {"state", "02 00 00 00"}, {"userName", "03 00 4B 69 6D"}}));
    c.push_back(Make("vaccine", SkillEffectNotify{.kind = 1, .type = 13}, {{"kind", "01 00 00 00"}, {"type", "0D 00 00 00"}}));
    // For kind 0 an event number follows the type, ahead of the user. Type 3 also ends with an
    // outcome, which the boost in the next case lacks.
    c.push_back(Make("repair", SkillEffectNotify{.kind = 0, .type = 3, .userId = 7, .userName = "Kim", .event = 1, .outcome = 1},
                     {{"kind", "00 00 00 00"}, {"type", "03 00 00 00"}, {"event", "01 00 00 00"}, {"userId", "07 00 00 00"},
                      {"userName", "03 00 4B 69 6D"}, {"outcome", "01 00 00 00"}}));
    c.push_back(Make("boost over", SkillEffectNotify{.kind = 0, .type = 1, .userId = 7, .userName = "Kim", .event = 1},
                     {{"kind", "00 00 00 00"}, {"type", "01 00 00 00"}, {"event", "01 00 00 00"}, {"userId", "07 00 00 00"},
                      {"userName", "03 00 4B 69 6D"}}));
    // Type 2 under kind 0 names no user. Event 1 ends the payload, while event 0 in the next case
    // is followed by cooling.
    c.push_back(Make("sniper event", SkillEffectNotify{.kind = 0, .type = 2, .event = 1},
                     {{"kind", "00 00 00 00"}, {"type", "02 00 00 00"}, {"event", "01 00 00 00"}}));
    c.push_back(Make("cooled", SkillEffectNotify{.kind = 0, .type = 2, .event = 0, .cooling = 0},
                     {{"kind", "00 00 00 00"}, {"type", "02 00 00 00"}, {"event", "00 00 00 00"}, {"cooling", "00 00 00 00"}}));
    // A kind with no layout of its own is still a valid message: reading stops after the type and
    // succeeds.
    c.push_back(Make("unknown kind", SkillEffectNotify{.kind = 5, .type = 1}, {{"kind", "05 00 00 00"}, {"type", "01 00 00 00"}}));
    return c;
  }();
  return cases;
}

// Names a case in failure traces: the message name alone, or with the variant in brackets, as in
// "NAME (refused)".
std::string Label(const Case& c) { return c.label.empty() ? c.name : c.name + " (" + c.label + ")"; }

// Guards the table itself. The other tests loop over the cases, so a message kind without one
// would go untested without any failure; this walks the full list of kinds instead.
TEST(Catalogue, EveryMessageHasItsNameAndAFixture) {
  std::set<std::string> covered;
  for (const auto& c : Cases()) covered.insert(c.name);
  // The message is taken by value so that decltype gives the plain type, through which the static
  // Name and Id are reached. The names are gathered in a set because several variants share one.
  ForEachMessage([&](auto m) {
    using M = decltype(m);
    EXPECT_EQ(M::Name, ProtocolName(M::Id));
    EXPECT_TRUE(covered.count(std::string(M::Name))) << M::Name << " has no fixture";
  });
}

TEST(Catalogue, WritesTheLaidOutBytesAndReadsThemBack) {
  for (const auto& c : Cases()) {
    SCOPED_TRACE(Label(c));
    const Bytes bytes = c.bytes();
    EXPECT_EQ(c.write(), bytes);
    // Trailing bytes are not the message's: they stay unread.
    Bytes longer = bytes;
    // Any byte would do. A reader that ran on past its last field would take it in and end at the
    // wrong position.
    longer.push_back(0xEE);
    auto frame = ReceivedFrame(0, longer);
    bool equal = false;
    const ReadResult r = c.read(frame, equal);
    // A failed assertion leaves the whole test, so the cases after the first unreadable one are
    // not tried in that run.
    ASSERT_TRUE(r.ok) << r.description;
    EXPECT_TRUE(equal);
    // Reading starts at position 6, where the payload begins. A message of one integer must
    // therefore end at 10, with the extra byte still ahead.
    EXPECT_EQ(frame.position, static_cast<std::int32_t>(6 + bytes.size()));
  }
}

// Tries each shorter length of each payload. Besides failing, the read must blame the field in
// which the data ran out, which ties the paths in the table to the reader's own error texts.
TEST(Catalogue, EveryCutFailsNamingTheMessageAndTheField) {
  for (const auto& c : Cases()) {
    SCOPED_TRACE(Label(c));
    const Bytes bytes = c.bytes();
    // The field that holds each byte.
    std::vector<std::string> owner;
    // Repeats each path once per byte of its field, so that owner[i] names the field holding byte
    // i. In the ConnectReq case indices 0 to 4 are "name", 5 and 6 "guid", 7 and 8 "language".
    for (const auto& f : c.fields) owner.insert(owner.end(), FieldBytes(f.hex).size(), f.path);
    ASSERT_EQ(owner.size(), bytes.size());
    // A cut keeps the bytes before it, so the byte at that index is the first one absent and its
    // owner is the field to be named. Cutting ConnectReq at 5 leaves the name whole and must
    // report "guid". The full size is excluded because that read succeeds.
    for (std::size_t cut = 0; cut < bytes.size(); ++cut) {
      auto frame = ReceivedFrame(0, std::span(bytes).first(cut));
      bool equal = false;
      const ReadResult r = c.read(frame, equal);
      ASSERT_FALSE(r.ok) << "cut at " << cut;
      // Searching backwards from position 0 can match only at the very start, so this tests a
      // prefix. The wording after the field's name is left open.
      EXPECT_EQ(r.description.rfind(c.name + ": " + owner[cut] + ": ", 0), 0u) << "cut at " << cut << ": " << r.description;
      // The position must be back at the start of the payload even when several fields were read
      // before the failure.
      EXPECT_EQ(frame.position, 6) << "a failed read moves the packet";
    }
  }
}

TEST(Catalogue, FixturesSurviveTheFuzzRoundTrip) {
  for (const auto& c : Cases()) {
    SCOPED_TRACE(Label(c));
    Bytes bytes = c.bytes();
    // The size is taken before the extra bytes are added, because the round trip must report only
    // the message's own bytes as consumed.
    const std::size_t size = bytes.size();
    bytes.insert(bytes.end(), {0x01, 0x02, 0x03});
    const RoundTripOutcome out = c.roundTrip(bytes);
    EXPECT_TRUE(out.decoded);
    EXPECT_EQ(out.consumed, size);
    EXPECT_EQ(out.problem, "");
  }
}

TEST(Catalogue, AFailedReadLeavesTheMessageAsItWas) {
  // The starting values differ from the incoming ones, 9 against 101 and 1 against 0, and the list
  // isn't empty. Had the read stored fields as it went, the comparison at the end would show it.
  ZoneDataRes before{.zoneId = 9, .redZone = 1, .items = {kBandageItem}};
  ZoneDataRes m = before;
  // zoneId and redZone read, then the item count is cut.
  auto frame = ReceivedFrame(0, FieldBytes("65 00 00 00 00 00 00 00 01 00"));
  EXPECT_FALSE(m.Read(frame).ok);
  EXPECT_EQ(m, before);
}

// Counts are signed on the wire. A negative one has to be refused before it serves as a size,
// where conversion to an unsigned type would make it enormous.
TEST(Catalogue, ANegativeCountIsRefused) {
  ZonePlayerExistNotify m;
  auto frame = ReceivedFrame(0, FieldBytes("FF FF FF FF"));
  const ReadResult r = m.Read(frame);
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.description, "ZONE_PLAYER_EXIST_NOTIFY: zoneIds: negative count -1");
}

TEST(Catalogue, ARecordThatDoesNotDecodeIsTheDefaultAndKeepsTheFieldsInStep) {
  // A body of three bytes that are no DEFLATE stream, then clearLog and redZone.
  auto frame = ReceivedFrame(0, FieldBytes("C9 00 00 00  03 00 00 00 FF FF FF  01 00 00 00  01 00 00 00"));
  ZonePlayerMoveSuccessRes m;
  ASSERT_TRUE(m.Read(frame).ok);
  // The stated length of 3 must be skipped in full even though the body can't be decoded. Only
  // then do the next two integers read as 1 and 1, which is why both are checked after the empty
  // record.
  EXPECT_TRUE(m.near.value.Near.empty());
  EXPECT_EQ(m.clearLog, 1);
  EXPECT_EQ(m.redZone, 1);
  // Zone, body length, body, clearLog and redZone add up to 19 bytes: the three undecodable bytes
  // are written back, not dropped or replaced.
  EXPECT_EQ(Payload(m.Build()).size(), 4u + 4 + 3 + 4 + 4);
  // An empty body is kept empty, not replaced by a deflated default record.
  auto empty = ReceivedFrame(0, FieldBytes("C9 00 00 00  00 00 00 00  00 00 00 00  00 00 00 00"));
  // The same message is read into again while it still holds the three bytes from before. A size
  // of 16, four integers and no body, shows that the old body was replaced.
  ASSERT_TRUE(m.Read(empty).ok);
  EXPECT_EQ(Payload(m.Build()).size(), 16u);
}

// Here the body next to each record is empty, so Build has to compress the record itself. The
// result is checked by reading it back, not against fixed bytes, since compressed output may
// differ between encoders.
TEST(Catalogue, RecordsWithoutAKeptBodyAreDeflatedOnWrite) {
  ZonePlayerMoveSuccessRes move{.zoneId = 1, .near = {NearZone3(), {}}};
  GameStartItemNotify start{.items = {{ItemWeapon(), {}}}};
  const auto moveFrame = move.Build();
  const auto startFrame = start.Build();
  auto a = ReceivedFrame(0, Payload(moveFrame));
  auto b = ReceivedFrame(0, Payload(startFrame));
  ZonePlayerMoveSuccessRes moveBack;
  GameStartItemNotify startBack;
  ASSERT_TRUE(moveBack.Read(a).ok);
  ASSERT_TRUE(startBack.Read(b).ok);
  // The sent message has no body while the frame it was read from does, so this equality has to
  // rest on the decoded records.
  EXPECT_EQ(moveBack, move);
  EXPECT_EQ(startBack, start);
}

TEST(Catalogue, TextsThatAreNotUtf8ReadLenientlyButNotExactly) {
  // A text of length 2 whose bytes are not UTF-8: C3 opens a two-byte sequence, but 28 is no
  // continuation byte.
  const Bytes bytes = FieldBytes("02 00 C3 28");
  LobbyChatReportReq lenient, exact;
  auto a = ReceivedFrame(0, bytes);
  auto b = ReceivedFrame(0, bytes);
  EXPECT_TRUE(lenient.Read(a, Text::Lenient).ok);
  const ReadResult r = exact.Read(b, Text::Exact);
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.description, "LOBBY_CHAT_REPORT_REQ: name: text is not valid UTF-8");
  // The round trip sides with the exact reading and reports such a text as not decoded.
  EXPECT_FALSE(RoundTrip<LobbyChatReportReq>({}, bytes).decoded);
}

TEST(Catalogue, ACountThatDisagreesWithItsEntriesIsNotWritten) {
  // The two equal ids mean the indices belong in the payload, and value is the only count a reader
  // gets. Saying 3 with one index present would make it read past the end, so Build throws instead
  // of producing the packet.
  GameVehicleDestroyNotify m{.localId = 7, .kind = 1, .value = 3, .playerId = 7, .indices = {1}};
  EXPECT_THROW(m.Build(), Kestrel::PacketError);
}

}  // namespace
