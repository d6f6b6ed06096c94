#pragma once

// One running match: the players (people and bots), the creatures and the
// loot of every zone, the battles and the hazards. Requests come in as the
// client's packets; every answer and notice goes out through IMatchOutput as
// (player id, packet). Time only moves through Tick, so a match driven with
// a fixed step and a fixed seed plays the same way every time.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "model/Enums.h"
#include "model/Item.h"
#include "model/Player.h"
#include "model/Point.h"
#include "model/Protocol.h"
#include "messages/Messages.h"
#include "model/Records.h"
#include "server/match/MatchSettings.h"
#include "server/match/MatchWorld.h"
#include "server/match/NearRecords.h"
#include "server/match/Random.h"
#include "server/match/Rules.h"
#include "transport/CPacket.h"

namespace RedzoneMatch {

class Bot;

struct MatchEntrant {
  int32_t id = 0;  // the account id; positive
  std::string name;
  GameStruct::PlayerClassType playerClass = GameStruct::PlayerClassType::SPECIAL_FORCES;
  GameStruct::TeamType team = GameStruct::TeamType::RED;
  bool reward = false;  // starts with the reward items too
};

// Where a match is played and what LOBBY_MATCH_SUCCESS_NOTIFY tells.
struct MatchLayout {
  int32_t mapGroup = 0;
  int32_t startUsers = 0;  // people and bots
  GameStruct::Point roomOffset;
  std::vector<GameStruct::Point> closedZones;
};

struct MatchDescription {
  int64_t matchId = 0;
  GameStruct::GameMode mode = GameStruct::GameMode::SURVIVAL;
  bool practice = false;  // nobody but bots against the entrants
  bool teamsChosen = false;  // TEAM: keep the entrants' own team choices
  MatchLayout layout;
  std::vector<MatchEntrant> players;
  uint64_t seed = 1;
  // The scripted tutorial on the training map: the first entrant alone (as
  // a SNIPER) against one opponent; no hazards, no chance fights.
  bool tutorial = false;
};

struct PlayerResult {
  int32_t id = 0;
  std::string name;
  bool bot = false;
  bool win = false;
  int32_t kills = 0;
  int32_t exp = 0;
  double secondsAlive = 0.0;
  int32_t place = 0;  // 1 for the winner(s)
};

struct MatchSummary {
  int64_t matchId = 0;
  GameStruct::GameMode mode = GameStruct::GameMode::SURVIVAL;
  bool hasWinner = false;
  int16_t winKind = 0;  // LOBBY_WIN_NOTIFY kind: 0 survival, 1 team, 2 virus
  std::string winnerName;
  double seconds = 0.0;
  std::vector<PlayerResult> players;  // people only
};

class IMatchOutput {
 public:
  virtual ~IMatchOutput() = default;
  virtual void Send(int32_t playerId, Kestrel::CPacket packet) = 0;
  // The player's match is over (won, died or left): it belongs to the lobby
  // again. It may still be sent the match's deaths and counts until Detach.
  virtual void PlayerFinished(int64_t matchId, const PlayerResult& result) = 0;
  virtual void MatchEnded(const MatchSummary& summary) = 0;
};

// The city of each mode: Seoul for SURVIVAL, Tokyo for TEAM, New York for ZOMBIE.
int32_t MapGroupFor(GameStruct::GameMode mode);
// Layout of a match on its city: the room offset puts the grid's corner on
// the minimap's, and every minimap cell without a usable zone is closed.
MatchLayout PlanLayout(const MatchWorld& world, GameStruct::GameMode mode, int32_t startUsers);
// The same on a given map group (the tutorial's training map).
MatchLayout PlanLayoutOn(const MatchWorld& world, int32_t mapGroup, GameStruct::GameMode mode, int32_t startUsers);
// The tutorial's layout: the player and its opponent on the training map.
MatchLayout PlanTutorialLayout(const MatchWorld& world);

// The failure answer to a match request (every request gets its answer);
// nullopt for ids that are not match requests or have no failure form.
std::optional<Kestrel::CPacket> FailureAnswer(PROTOCOL request);

class Match {
 public:
  struct Fighter {
    bool creature = false;
    int32_t index = -1;
    friend bool operator==(const Fighter&, const Fighter&) = default;
  };
  struct Battle {
    Fighter side[2];
    // Each side's next blow on the battle's own clock, which runs behind
    // the match's by `stretch` once the reading pace has held blows back.
    double nextBlow[2] = {0.0, 0.0};
    double stretch = 0.0;
    double lastAt = 0.0;  // match time of the start or the last exchange
    int32_t slot = -1;
    bool over = false;
  };
  // What a listener hears from one zone near it, loudest first.
  enum class Sound : uint8_t { NONE, STEPS, ENGINE, FIGHT };
  struct Heard {
    Sound sound = Sound::NONE;
    double toldAt = 0.0;
  };
  struct Member {
    std::unique_ptr<GameStruct::Player> body;
    bool bot = false;
    bool alive = true;
    bool finished = false;  // won, died or left: results sent
    bool detached = false;  // no more output
    int32_t slot = -1;
    int32_t kills = 0;
    double diedAt = -1.0;
    int32_t place = 0;
    bool reward = false;
    // travel
    bool moving = false;
    int32_t moveTo = -1;
    double moveDoneAt = 0.0;
    // fights
    int32_t battle = -1;
    double escapeReadyAt = 0.0;
    double standoffAt = -1.0;
    // timed things
    std::map<GameStruct::ConsumableType, double> effects;  // running effect -> end
    double coolDoneAt = -1.0;
    double skillEndsAt = -1.0;    // car racer boost, special forces rush
    double repairDoneAt = -1.0;   // welder or mechanic repair
    bool repairByWelder = false;
    double vaccineUntil = -1.0;
    double searchDoneAt = -1.0;
    double sniperReadyAt = 0.0;
    std::vector<GameStruct::SniperTarget> sniperTargets;  // the last search
    // fire bomb burning this player
    int32_t burnLeft = 0;
    double burnNextAt = 0.0;
    int32_t burnDamage = 0;
    int32_t burnBy = -1;
    std::unique_ptr<Bot> brain;
    // What this player was last told about the zones around it (by zone
    // slot), and where it stood then; moving makes every sentence new.
    std::map<int32_t, Heard> heard;
    int32_t heardFrom = -1;
  };
  struct Creature {
    std::unique_ptr<GameStruct::Player> body;
    int32_t npcId = 0;
    int32_t slot = -1;
    bool alive = true;
    bool zombie = false;
    int32_t battle = -1;
    int32_t weaponId = 0;
    int32_t bulletId = 0;
    float dodge = 0.0f;
  };

  Match(WorldPtr world, MatchSettings settings, MatchDescription description, IMatchOutput& output);
  ~Match();
  Match(const Match&) = delete;
  Match& operator=(const Match&) = delete;

  // Sends the opening messages and drops everybody into their start zones.
  void Start();
  // A request of the match phase from one of its players. Bad or untimely
  // requests get their failure answer; nothing here throws.
  void OnRequest(int32_t playerId, Kestrel::CPacket& packet);
  // Advances the match by dt seconds.
  void Tick(double dt);
  // The player left the match (disconnected or quit): it dies where it stands.
  void Leave(int32_t playerId);
  // Sends nothing more to this player.
  void Detach(int32_t playerId);

  bool Over() const { return over_; }
  double Now() const { return now_; }
  int64_t Id() const { return desc_.matchId; }
  GameStruct::GameMode Mode() const { return desc_.mode; }
  const MatchDescription& Description() const { return desc_; }
  const MatchSettings& Settings() const { return settings_; }
  const MatchWorld& World() const { return *world_; }
  const MapGroup& Map() const { return *map_; }
  const std::vector<Member>& Members() const { return members_; }
  const std::vector<Creature>& Creatures() const { return creatures_; }
  const std::vector<Battle>& Battles() const { return battles_; }
  const std::vector<std::shared_ptr<GameStruct::Item>>& ZoneItems(int32_t slot) const {
    return zoneItems_[static_cast<size_t>(slot)];
  }
  int32_t MemberIndex(int32_t playerId) const;
  bool InRedZone(int32_t slot) const;
  const SafeArea& Safe() const { return safe_; }
  GameStruct::Point FinalCell() const { return finalCell_; }
  bool AerialTarget(int32_t slot) const;
  int32_t AliveCount() const;
  bool Enemies(int32_t a, int32_t b) const;
  bool VirusReleased() const { return virusReleased_; }
  bool Tutorial() const { return desc_.tutorial; }
  // The tutorial step last sent and not yet reported, kNoTutorialStep when
  // none is (a step leading on waits for its goal, or the script is over).
  int32_t TutorialAwaiting() const;

 private:
  friend class MatchRequests;

  // output
  bool Wants(int32_t member) const;
  void SendTo(int32_t member, Kestrel::CPacket packet);
  void SendToAll(const Kestrel::CPacket& packet, bool includeFinished);
  template <class Build>
  void SendIf(int32_t member, Build&& build) {
    if (Wants(member)) SendTo(member, build());
  }

  // setup
  void AddBots();
  void AssignTeams();
  void ChooseStartZones();
  void SpawnLoot();
  void SpawnCreatures();
  void PlaceCreature(const GameStruct::NPC& npc, int32_t slot, float health, bool zombie);
  std::shared_ptr<GameStruct::Item> NewItem(GameStruct::ItemType type, int32_t id, int32_t count);
  std::shared_ptr<GameStruct::Item> NewConsumable(GameStruct::ConsumableType type, int32_t count);
  std::shared_ptr<GameStruct::Item> RandomLoot();
  std::vector<std::shared_ptr<GameStruct::Item>> StartItems(const Member& m);

  // zone
  void SendMoveSuccess(int32_t member, bool clearLog);
  void Arrive(int32_t member, int32_t slot);
  void NotifyEnter(int32_t member, int32_t fromSlot, int32_t toSlot);
  void StepAwareness();
  Sound SoundAt(int32_t listener, int32_t slot) const;
  void ForgetHeard(int32_t listener);
  void SendTeamZones(GameStruct::TeamType team);
  Kestrel::CPacket AerialMarks(bool active) const;
  void SendZoneItems(int32_t slot);
  Kestrel::CPacket ZoneData(int32_t member) const;
  Kestrel::CPacket MapView(int32_t member) const;
  void CancelMove(int32_t member);
  bool Hidden(int32_t member) const;
  bool InBox(int32_t member) const;
  bool VehicleRuns(const GameStruct::Player& p) const;
  float VehicleDodge(const GameStruct::Player& p) const;
  void CheckEncounters(int32_t slot);

  // battle
  void StartBattle(Fighter a, Fighter b);
  void SendBattleStart(int32_t member, Fighter opponent);
  void StepBattles();
  void Blow(int32_t battle, int side);
  void EndBattle(int32_t battle, int winnerSide, GameStruct::BattleResult loserResult);
  void ExitBattle(int32_t battle, int32_t leaver, GameStruct::BattleResult otherResult);
  GameStruct::Player& Body(Fighter f);
  const GameStruct::Player& Body(Fighter f) const;
  std::string NameOf(Fighter f) const;
  int32_t IdOf(Fighter f) const;
  int32_t WeaponOf(Fighter f) const;
  float DamagePercent(Fighter f) const;
  bool Alive(Fighter f) const;
  int32_t VehicleArmor(const GameStruct::Player& p) const;
  bool Hit(Fighter target, int32_t damage, bool direct);  // true when wrecked

  // death and the end
  void Kill(int32_t member, GameStruct::DeathType type, Fighter killer);
  void KillCreature(int32_t creature, int32_t killerMember);
  void DropEverything(GameStruct::Player& body, int32_t slot, bool keepVehicle);
  void SendRemaining(bool includeFinished);
  void CheckEnd();
  void Finish(int32_t member, bool win);
  void EndMatch();

  // hazards
  void StepHazards();
  void ShrinkRedZone();
  void SendRedZone(int32_t member, int32_t nextIn);
  void StartAerial();
  void StrikeAerial();
  void StepVirus();
  void DropSupplies();

  // skills and effects
  void StepTimers();
  void EndEffect(int32_t member, GameStruct::ConsumableType type);
  void SendSkillEffectUser(int32_t member, GameStruct::ConsumableType type);
  void SendToZone(int32_t slot, const Kestrel::CPacket& packet, int32_t alsoMember = -1);

  // requests (MatchRequests.cpp)
  void OnMove(int32_t m, const Messages::ZonePlayerMoveReq& request);
  void OnZoneData(int32_t m, const Messages::ZoneDataReq& request);
  void OnPickup(int32_t m, const Messages::ZonePickupItemReq& request);
  void OnDrop(int32_t m, const Messages::ZoneDropItemReq& request);
  void OnMap(int32_t m);
  void OnNpcBattle(int32_t m, const Messages::ZoneNpcBattleReq& request);
  void OnSniperSearch(int32_t m);
  void OnSniperAttack(int32_t m, const Messages::ZoneSniperAttackReq& request);
  void OnEquip(int32_t m, const Messages::ZonePlayerEquipReq& request);
  void OnStop(int32_t m, const Messages::ZonePlayerStopReq& request);
  void OnHide(int32_t m);
  void OnEscape(int32_t m);
  void OnSkillUse(int32_t m, const Messages::SkillUseReq& request);
  void OnBoxLeave(int32_t m);
  void AnswerFailure(int32_t m, PROTOCOL id);
  void UseConsumable(int32_t m, const std::shared_ptr<GameStruct::Item>& item);
  void UseClassSkill(int32_t m);
  void SniperResult(int32_t m);

  // tutorial (MatchTutorial.cpp)
  void SetUpTutorial();
  void StartTutorial();
  void OnTutorialProgress(int32_t m, const Messages::TutorialProgressReq& request);
  void StepTutorial();
  void SendTutorialStep(int32_t step);
  void AdvanceTutorial();
  bool TutorialGoalReached();
  void TutorialOpponentDown();
  void TutorialPlayerFinished();
  int32_t TutorialCreature() const;

  WorldPtr world_;
  const MapGroup* map_ = nullptr;
  NearRecords nearRecords_;  // the zones' NearZone records, sent again as they are
  MatchSettings settings_;
  MatchDescription desc_;
  IMatchOutput& out_;
  Random rng_;
  double now_ = 0.0;
  bool started_ = false;
  bool over_ = false;
  int32_t nextItemIndex_ = 1;
  int32_t startUsers_ = 0;
  GameStruct::Point minimapShift_;

  std::vector<Member> members_;
  std::vector<Creature> creatures_;
  std::vector<Battle> battles_;
  std::vector<std::vector<std::shared_ptr<GameStruct::Item>>> zoneItems_;
  std::vector<int32_t> deadOrder_;

  // hazards
  SafeArea safe_;
  GameStruct::Point finalCell_;
  int32_t ring_ = 0;
  int32_t rings_ = 0;
  bool allRed_ = false;
  double nextRingAt_ = 0.0;
  double nextRedDamageAt_ = 0.0;
  double nextAerialAt_ = 0.0;
  double aerialStrikeAt_ = -1.0;
  int32_t aerialCentre_ = -1;
  std::vector<int32_t> aerialZones_;
  double rainAt_ = 0.0;
  double rainStopAt_ = -1.0;
  bool raining_ = false;
  double nextStandoffAt_ = 0.0;
  bool virusAlerted_ = false;
  bool virusReleased_ = false;
  double nextVirusDamageAt_ = 0.0;
  double nextSupplyAt_ = 0.0;
  bool vaccineAlerted_ = false;

  // tutorial: the position in the script, whether its step waits for the
  // player's report, or the report came and the answer waits for the goal.
  struct TutorialState {
    size_t at = 0;
    bool awaitingReport = false;
    bool pending = false;
    bool zoneDataServed = false;  // since the last arrival
    double arrivedAt = -1.0;
    double fightAt = -1.0;  // when the opponent comes at the player
  } tutorial_;
};

}  // namespace RedzoneMatch
