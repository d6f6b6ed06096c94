// The client's scene "Main", headless, fed server messages through the
// bridge's own queue (no sockets: the lookup goes to port 0 and fails at
// once). Input: [setup] then frames until the input ends:
//   0x00-0x7f  raw message: [id lo][id hi][length][payload]
//   0x80-0xbf  message built from fields: [id choice][field count]
//              [kind][value bytes]... (see Field)
//   0xc0-0xdf  (op & 0x1f) + 1 frames
//   0xe0-0xe7  (op & 3) + 1 seconds of frames
//   0xe8-0xeb  the connection is lost
//   0xec-0xfb  a key: Enter, Escape, Tab, the arrows, or a letter
//   0xfc-0xff  paint the screen
// setup: bits 0-2 where the client starts: on the title page, in the lobby,
// in a match of each mode (as the real match engine opens it, up to the
// first battle), in a battle in a survival or team match, or in the
// tutorial; bits 3-4 the class for a match.
// A message is handled in the frame it arrives, as the bridge hands it over;
// the work of an input is bounded (operations, frames), and a fresh scene
// over a fresh save store starts each input.

#include <spdlog/spdlog.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "data/DataGame.h"
#include "data/MatchState.h"
#include "data/Profile.h"
#include "data/DataText.h"
#include "data/KeyValueStore.h"
#include "engine/Headless.h"
#include "model/Protocol.h"
#include "nrbf/Codecs.h"
#include "protocol/NetworkManager.h"
#include "server/match/Match.h"
#include "server/match/WorldFromData.h"
#include "session/Session.h"
#include "ui/scene/MainScene.h"

namespace {

using Kestrel::CPacket;
using GameStruct::GameMode;
using GameStruct::PlayerClassType;
using Frames = std::vector<CPacket>;

constexpr int32_t kMe = 7;
constexpr size_t kMaxOps = 300;
constexpr int kMaxFrames = 1500;

Data::DataGame& Game() {
  static Data::DataGame game(REDZONE_SOURCE_DIR "/assets/Data");
  return game;
}

Data::DataText& Texts() {
  static Data::DataText text(GameStruct::Language::ENGLISH, REDZONE_SOURCE_DIR "/assets/Data");
  return text;
}

// The save folder of this process, removed when it exits.
const std::filesystem::path& Dir() {
  struct Folder {
    std::filesystem::path path =
        std::filesystem::temp_directory_path() / ("redzone-fuzz-client-" + std::to_string(::getpid()));
    Folder() { std::filesystem::create_directories(path); }
    ~Folder() {
      std::error_code ignored;
      std::filesystem::remove_all(path, ignored);
    }
  };
  static const Folder folder;
  return folder.path;
}

CPacket AsReceived(const CPacket& sent) {
  CPacket copy = sent;
  copy.record_size();
  CPacket::Bytes bytes(copy.buffer().begin(), copy.buffer().begin() + copy.position);
  return CPacket(std::move(bytes), nullptr);
}

CPacket Raw(int16_t id, const uint8_t* payload, size_t n) {
  CPacket p = CPacket::create(id);
  for (size_t i = 0; i < n; ++i) p.push_byte(payload[i]);
  return AsReceived(p);
}

CPacket Connected() {
  return AsReceived(Messages::ConnectRes{.name = "Tester",
                                         .id = kMe,
                                         .version = std::string(Data::DataGame::VERSION),
                                         .chatChannel = 1,
                                         .guid = "guid-of-tester",
                                         .exp = 120}
                        .Build());
}

// A fight against another player, for the starts that begin in a battle.
CPacket BattleStart() {
  return AsReceived(Messages::BattleStartNotify{.name = "Rival", .targetId = 9001}.Build());
}

// What the real match engine tells its one person from the lobby's notice
// up to its first battle (or a minute of match time).
struct Capture final : RedzoneMatch::IMatchOutput {
  Frames frames;
  bool battle = false;
  void Send(int32_t playerId, CPacket packet) override {
    if (playerId != kMe || battle) return;
    battle = packet.protocol_id == static_cast<int16_t>(PROTOCOL::BATTLE_START_NOTIFY);
    frames.push_back(AsReceived(packet));
  }
  void PlayerFinished(int64_t, const RedzoneMatch::PlayerResult&) override {}
  void MatchEnded(const RedzoneMatch::MatchSummary&) override {}
};

Frames Opening(int mode, PlayerClassType cls) {
  static const RedzoneMatch::WorldPtr world = RedzoneMatch::WorldFromData(Game());
  RedzoneMatch::MatchDescription d;
  d.matchId = 1;
  d.practice = true;
  d.seed = 1;
  d.tutorial = mode == 3;
  d.mode = d.tutorial ? GameMode::SURVIVAL : static_cast<GameMode>(mode);
  d.layout.startUsers = 6;
  d.players.push_back({kMe, "Tester", cls, GameStruct::TeamType::RED, true});
  Capture out;
  RedzoneMatch::Match match(world, RedzoneMatch::MatchSettings::Fast(), d, out);
  const auto& layout = match.Description().layout;
  Messages::LobbyMatchSuccessNotify notify{.startUsers = layout.startUsers,
                                           .offsetX = layout.roomOffset.X,
                                           .offsetY = layout.roomOffset.Y,
                                           .mapGroup = layout.mapGroup};
  for (const auto& z : layout.closedZones) notify.deactiveZones.push_back({z.X, z.Y});
  Frames frames;
  if (d.tutorial) frames.push_back(AsReceived(Messages::TutorialStartRes{}.Build()));
  frames.push_back(AsReceived(notify.Build()));
  match.Start();
  for (int tick = 0; tick < 600 && !out.battle && !match.Over(); ++tick) match.Tick(match.Settings().tickSeconds);
  for (auto& f : out.frames) frames.push_back(std::move(f));
  return frames;
}

const Frames& OpeningOf(int mode, PlayerClassType cls) {
  static std::map<std::pair<int, PlayerClassType>, Frames> cache;
  auto key = std::make_pair(mode, cls);
  auto it = cache.find(key);
  if (it == cache.end()) it = cache.emplace(key, Opening(mode, cls)).first;
  return it->second;
}

struct Reader {
  const uint8_t* data;
  size_t size;
  size_t at = 1;
  uint8_t Byte() { return at < size ? data[at++] : 0; }
  uint32_t U32() {
    uint32_t v = 0;
    for (int b = 0; b < 4; ++b) v |= static_cast<uint32_t>(Byte()) << (8 * b);
    return v;
  }
  std::string Text() {
    const size_t n = std::min<size_t>(Byte() % 48, size - std::min(at, size));
    std::string s(reinterpret_cast<const char*>(data + at), n);
    at += n;
    return s;
  }
};

// Ids a server sends; raw frames reach the others.
constexpr PROTOCOL kServerMessages[] = {
    PROTOCOL::CONNECT_RES, PROTOCOL::LOBBY_CHAT_RES, PROTOCOL::LOBBY_RANKING_RES, PROTOCOL::LOBBY_MATCH_START_RES,
    PROTOCOL::LOBBY_MATCH_WAIT_NOTIFY, PROTOCOL::LOBBY_MATCH_SUCCESS_NOTIFY, PROTOCOL::LOBBY_WIN_NOTIFY,
    PROTOCOL::LOBBY_ROOM_CREATE_RES, PROTOCOL::LOBBY_ROOM_LEAVE_RES, PROTOCOL::LOBBY_ROOM_JOIN_RES,
    PROTOCOL::LOBBY_ROOM_TEAM_RES, PROTOCOL::LOBBY_ROOM_START_RES, PROTOCOL::LOBBY_ROOM_START_NOTIFY,
    PROTOCOL::LOBBY_ROOM_UPDATE_NOTIFY, PROTOCOL::LOBBY_ROOM_DESTROY_NOTIFY, PROTOCOL::LOBBY_ROOM_CLASS_RES,
    PROTOCOL::LOBBY_MATCH_CANCEL_RES, PROTOCOL::TUTORIAL_START_RES, PROTOCOL::TUTORIAL_PROGRESS_RES,
    PROTOCOL::ZONE_DATA_RES, PROTOCOL::ZONE_PICKUP_ITEM_RES, PROTOCOL::ZONE_DROP_ITEM_RES,
    PROTOCOL::ZONE_NPC_BATTLE_RES, PROTOCOL::ZONE_SNIPER_SEARCH_RES, PROTOCOL::ZONE_SNIPER_ATTACK_RES,
    PROTOCOL::ZONE_PLAYER_HIDE_RES, PROTOCOL::ZONE_NEAR_BATTLE_NOTIFY, PROTOCOL::BATTLE_START_NOTIFY,
    PROTOCOL::BATTLE_INFO_NOTIFY, PROTOCOL::BATTLE_RESULT_NOTIFY, PROTOCOL::BATTLE_ESCAPE_RES,
    PROTOCOL::ZONE_PLAYER_MOVE_SUCCESS_RES, PROTOCOL::ZONE_PLAYER_MOVE_CANCEL_RES,
    PROTOCOL::ZONE_PLAYER_EXIST_NOTIFY, PROTOCOL::ZONE_MAP_RES, PROTOCOL::ZONE_PLAYER_STOP_RES,
    PROTOCOL::ZONE_PLAYER_ENTER, PROTOCOL::ZONE_PLAYER_EQUIP_RES, PROTOCOL::ZONE_ITEM_UPDATE_NOTIFY,
    PROTOCOL::GAME_TEAM_SELECT_NOTIFY, PROTOCOL::GAME_TEAM_ZONE_NOTIFY, PROTOCOL::GAME_REMAINING_PLAYER,
    PROTOCOL::GAME_WIN_NOTIFY, PROTOCOL::GAME_DEATH_NOTIFY, PROTOCOL::GAME_START_ITEM_NOTIFY,
    PROTOCOL::GAME_VEHICLE_DESTROY_NOTIFY, PROTOCOL::GAME_ZOMBIE_VIRUS_ALERT_NOTIFY,
    PROTOCOL::GAME_ZOMBIE_VIRUS_START_NOTIFY, PROTOCOL::GAME_ZOMBIE_SUPPLY_NOTIFY,
    PROTOCOL::GAME_ZOMBIE_VACCINE_ALERT_NOTIFY, PROTOCOL::GAME_SNIPER_NOTIFY, PROTOCOL::REDZONE_REDUCE_NOTIFY,
    PROTOCOL::REDZONE_DAMAGE_NOTIFY, PROTOCOL::AERIAL_MINIMAP_NOTIFY, PROTOCOL::AERIAL_WARNING_NOTIFY,
    PROTOCOL::AERIAL_DAMAGE_NOTIFY, PROTOCOL::AERIAL_MISS_NOTIFY, PROTOCOL::RAIN_DROP_NOTIFY,
    PROTOCOL::RAIN_STOP_NOTIFY, PROTOCOL::SKILL_USE_RES, PROTOCOL::SKILL_EFFECT_NOTIFY, PROTOCOL::SKILL_BOX_RES,
};

// Values that mean something to the client now: its own id, the zone it is
// in and its neighbours, its items.
std::vector<int32_t> Pool() {
  std::vector<int32_t> pool = {0, 1, 2, 3, -1, kMe, 100, 1000};
  if (!Redzone::Find(&Redzone::Session::match)) return pool;
  auto& match = Redzone::Session::Current().Match();
  if (!match.player) return pool;
  pool.push_back(match.player->ZoneID);
  pool.push_back(match.currentZone.Group);
  if (match.player->Inventory)
    for (const auto& item : match.player->Inventory->ItemList) {
      pool.push_back(item->Index);
      pool.push_back(item->ID);
    }
  return pool;
}

// One field: [kind] then its bytes.
//   0 int32 from the pool, 1 raw int32, 2 raw int16, 3 raw float,
//   4 text, 5 an item record, 6 a neighbour record.
void Field(Reader& in, CPacket& p, const std::vector<int32_t>& pool) {
  const auto pick = [&] { return pool[in.Byte() % pool.size()]; };
  switch (in.Byte() % 7) {
    case 0: p.push(pick()); break;
    case 1: p.push(static_cast<int32_t>(in.U32())); break;
    case 2: p.push_int16(static_cast<int16_t>(in.Byte() | (in.Byte() << 8))); break;
    case 3: {
      const uint32_t bits = in.U32();
      float f;
      std::memcpy(&f, &bits, sizeof f);
      p.push_float(f);
      break;
    }
    case 4: p.push(in.Text()); break;
    case 5: {
      GameStruct::Item item;
      item.ID = pick();
      item.Index = pick();
      item.Type = static_cast<GameStruct::ItemType>(in.Byte() % 6);
      item.ConsumType = static_cast<GameStruct::ConsumableType>(in.Byte() % 16);
      item.Count = pick();
      item.Durability = static_cast<float>(static_cast<int8_t>(in.Byte()));
      item.Weight = static_cast<float>(in.Byte() % 16);
      p.push_object(item);
      break;
    }
    default: {
      GameStruct::NearZone near;
      for (int n = in.Byte() % 5; n > 0; --n) near.Near[static_cast<GameStruct::Direction>(in.Byte() % 4)] = pick();
      p.push_object(near);
      break;
    }
  }
}

class Client {
 public:
  Client() : store_(StorePath()), stage_(80, 24) {
    UI::MainSceneConfig config;
    config.store = &store_;
    config.game = &Game();
    config.text = &Texts();
    config.network.NODEJS_IP = "127.0.0.1";
    config.network.NODEJS_PORT = 0;  // nothing listens there: the lookup fails at once
    config.network.lookupTimeout = std::chrono::milliseconds(200);
    config.services.batteryLevel = [] { return 0.5f; };
    config.services.clock = [] { return Data::DateTime{}; };
    config.services.openAddress = [](const std::string&) {};
    config.account.slotDirectory = Dir() / "slots";
    UI::RegisterMainScene(stage_.stage(), std::move(config));
    stage_.stage().LoadScene("Main");
    stage_.Step();
  }

  // Handed over as the bridge hands over a received message: in the next
  // frame's update.
  void Deliver(CPacket packet) {
    if (!Redzone::Find(&Redzone::Session::network)) return Step(1);
    auto& manager = Redzone::Session::Current().Network();
    if (manager.kestrel) manager.kestrel->events()->enqueue_network_message(std::move(packet));
    Step(1);
  }
  // The opening in one burst, then one frame: it is the same for every
  // input, so the frames in between would only cost time.
  void DeliverAll(const Frames& frames) {
    if (!Redzone::Find(&Redzone::Session::network)) return;
    auto& manager = Redzone::Session::Current().Network();
    for (const auto& frame : frames) {
      CPacket packet = frame;
      try {
        manager.on_message(packet);
      } catch (const std::exception&) {
        // As the bridge: the message is logged and dropped.
      }
    }
    Step(1);
  }
  void Lose() {
    if (Redzone::Find(&Redzone::Session::network) && Redzone::Session::Current().Network().kestrel)
      Redzone::Session::Current().Network().kestrel->events()->enqueue_network_event(
          KestrelClient::NETWORK_EVENT::disconnected);
    Step(1);
  }
  void Step(int n) {
    for (; n > 0 && frames_ < kMaxFrames; --n, ++frames_) stage_.Step();
  }
  void Paint() { stage_.Paint(); }
  engine::HeadlessStage& stage() { return stage_; }

 private:
  static std::filesystem::path StorePath() {
    const auto path = Dir() / "save.db";
    for (const char* suffix : {"", "-wal", "-shm"}) std::filesystem::remove(path.string() + suffix);
    std::filesystem::remove_all(Dir() / "slots");
    return path;
  }

  Data::KeyValueStore store_;
  engine::HeadlessStage stage_;
  int frames_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool quiet = (spdlog::set_level(spdlog::level::off), true);
  (void)quiet;
  if (size < 1) return 0;
  const uint8_t setup = data[0];
  const int start = setup & 7;
  const auto cls = static_cast<PlayerClassType>((setup >> 3) & 3);

  Client client;
  if (start >= 1) client.Deliver(Connected());
  if (start >= 2) {
    const int mode = start == 7 ? 3 : (start - 2) % 3;
    auto& match = Redzone::Session::Current().Match();
    if (match.player) {
      // What the menu sets before it asks for a match.
      match.player->Mode = mode == 3 ? GameMode::SURVIVAL : static_cast<GameMode>(mode);
      match.player->Class = cls;
    }
    const Frames& opening = OpeningOf(mode, cls);
    client.DeliverAll(opening);
    const bool fighting =
        !opening.empty() && opening.back().protocol_id == static_cast<int16_t>(PROTOCOL::BATTLE_START_NOTIFY);
    if ((start == 5 || start == 6) && !fighting) client.Deliver(BattleStart());
  }

  Reader in{data, size};
  for (size_t ops = 0; in.at < size && ops < kMaxOps; ++ops) {
    const uint8_t op = in.Byte();
    if (op < 0x80) {
      const auto id = static_cast<int16_t>(in.Byte() | (in.Byte() << 8));
      const size_t n = std::min<size_t>(in.Byte(), size - std::min(in.at, size));
      client.Deliver(Raw(id, data + in.at, n));
      in.at += n;
    } else if (op < 0xc0) {
      const auto id = kServerMessages[in.Byte() % std::size(kServerMessages)];
      CPacket p = CPacket::create(static_cast<int16_t>(id));
      const auto pool = Pool();
      try {
        for (int n = in.Byte() % 12; n > 0; --n) Field(in, p, pool);
      } catch (const Kestrel::PacketError&) {
        // Full: send what fits.
      }
      client.Deliver(AsReceived(p));
    } else if (op < 0xe0) {
      client.Step((op & 0x1f) + 1);
    } else if (op < 0xe8) {
      client.Step(((op & 3) + 1) * 64);
    } else if (op < 0xec) {
      client.Lose();
    } else if (op < 0xfc) {
      using engine::Key;
      static const Key keys[] = {Key::Enter, Key::Escape, Key::Tab, Key::Up, Key::Down, Key::Left, Key::Right};
      const int k = op - 0xec;
      if (k < 7) client.stage().Press(keys[k]);
      else client.stage().PressChar(static_cast<char32_t>('a' + in.Byte() % 26));
    } else {
      client.Paint();
    }
  }
  client.Paint();
  return 0;
}
