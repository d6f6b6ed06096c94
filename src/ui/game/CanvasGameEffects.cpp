// Full-screen effects, the sniper target list, the creature panels and the
// end of a match.
#include <cctype>

#include "data/DataGame.h"
#include "data/MatchState.h"
#include "data/Profile.h"
#include "data/RecordTime.h"
#include "engine/Layout.h"
#include "engine/Stage.h"
#include "platform/Notification.h"
#include "session/Session.h"
#include "ui/game/CanvasGame.h"
#include "ui/game/GameText.h"
#include "ui/game/GameWidgets.h"
#include "ui/log/LogLists.h"
#include "ui/log/ScrollCtrl.h"
#include "ui/toolkit/Popup.h"
#include "ui/toolkit/Presentation.h"
#include "ui/toolkit/SoundCtrl.h"

namespace UI {

using Data::DataGame;
using GameStruct::PlayerState;
namespace T = GameText;

namespace {

// Takes an empty handle too, so callers can hide views without checking that they were built.
void Hide(const engine::Handle<engine::Node>& n) {
  if (n) n->SetActive(false);
}

// Overwrites only the alpha, so each graphic under the node keeps its own red, green and blue.
void SetAlpha(engine::Node* n, float a) {
  if (!n) return;
  for (engine::Graphic* g : n->GetComponentsInChildren<engine::Graphic>(true)) g->color.a = a;
}

// "1.5", "-3", "20": shown as written; anything else is a text key.
bool IsDecimal(const std::string& s) {
  // At most one leading sign and one point are let through: "-3" skips the sign and then meets a
  // digit, while "1.5.2" fails at its second point.
  std::size_t i = 0;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
  bool digits = false, point = false;
  for (; i < s.size(); ++i) {
    if (std::isdigit(static_cast<unsigned char>(s[i]))) {
      digits = true;
    } else if (s[i] == '.' && !point) {
      point = true;
    } else {
      return false;
    }
  }
  // A sign or a point alone is no number: "", "-" and "." all end here with no digit seen, while
  // ".5" and "5." pass.
  return digits;
}

}  // namespace

// Closes the panels that share the middle of play. The creature panels are not among them and stay
// as they are.
void CanvasGame::AllPopupClose() {
  Hide(sniper_.sniperPanel);
  Hide(map_.mapPanel);
  Hide(inventory_.inventoryPanel);
  Hide(result_.resultPanel);
}

// `clear` matters only when stopping; with `play` set it is ignored.
void CanvasGame::ToggleParticles(engine::Node* effect, bool play, bool clear) {
  if (!effect) return;
  for (engine::Particles* p : effect->GetComponentsInChildren<engine::Particles>(true)) {
    if (play)
      p->Play();
    else
      p->Stop(clear);
  }
}

// An effect with a DelayDeactive goes through that component's own start. One without it is just
// switched on and stays until something else hides it.
void CanvasGame::RestartTimed(engine::Node* effect) {
  if (!effect) return;
  if (auto* timer = effect->GetComponent<DelayDeactive>())
    timer->Active();
  else
    effect->SetActive(true);
}

void CanvasGame::FlickOverlay(engine::Node* overlay) {
  if (!overlay) return;
  RestartTimed(overlay);
  if (auto* anim = overlay->GetComponent<engine::Animation>()) anim->Play("AlphaFlick");
}

// Called when the result shows, when the match is left and again on the way to the lobby, so it
// has to bear being run on effects that are already stopped.
void CanvasGame::EndEffects() {
  for (engine::Coroutine* pending : {&rainHide_, &radialHide_}) {
    // A delayed hide left running could fire later and switch off an effect that had started anew,
    // so both are cancelled before the nodes are hidden.
    if (*pending) StopCoroutine(*pending);
    *pending = {};
  }
  for (const NodeRef* e : {&effects_.radioEffect, &effects_.rainEffect, &effects_.grenadeEffect,
                           &effects_.fireEffect, &effects_.smokeEffect}) {
    ToggleParticles(e->get(), false, true);
    Hide(*e);
  }
  for (const NodeRef* e : {&effects_.redEffect, &effects_.flashEffect, &effects_.deathEffect}) {
    if (auto* anim = e->get() ? (*e)->GetComponent<engine::Animation>() : nullptr) anim->Stop();
    Hide(*e);
  }
}

void CanvasGame::ShowEffect(EffectType type, bool active) {
  // Once health is 0 or less only DEATH gets through, and that case has itself cleared the weather
  // and blasts. With no match in the session this check is passed over.
  if (type != EffectType::DEATH && Redzone::Find(&Redzone::Session::match) && Redzone::Session::Current().Match().player->Health <= 0) return;
  // A match that has ended shows no more weather or blasts.
  if (type != EffectType::DEATH && Ended()) return;
  switch (type) {
    // `active` decides only whether the death overlay shows; the other effects are cleared either
    // way.
    case EffectType::DEATH:
      if (effects_.deathEffect) effects_.deathEffect->SetActive(active);
      // The two overlays are made transparent here but stay switched on; EndEffects is what stops
      // their animations and hides them.
      SetAlpha(effects_.redEffect.get(), 0);
      SetAlpha(effects_.flashEffect.get(), 0);
      for (const NodeRef* e : {&effects_.radioEffect, &effects_.rainEffect, &effects_.grenadeEffect,
                               &effects_.fireEffect, &effects_.smokeEffect}) {
        ToggleParticles(e->get(), false, true);
        Hide(*e);
      }
      break;
    // The overlays and the blasts below are one-shot effects: they ignore `active` and start over
    // on every call. Only the weather is switched on and off.
    case EffectType::AERIAL:
      FlickOverlay(effects_.redEffect.get());
      break;
    case EffectType::FLASHBOMB:
      FlickOverlay(effects_.flashEffect.get());
      break;
    case EffectType::RADIO:
    case EffectType::RAIN: {
      const bool rain = type == EffectType::RAIN;
      engine::Node* effect = (rain ? effects_.rainEffect : effects_.radioEffect).get();
      engine::Coroutine& pending = rain ? rainHide_ : radialHide_;
      // Cancels the hide still waiting from an earlier stop. If rain stops at 0 s and starts again
      // at 2 s, the old hide would otherwise switch the new rain off at 3 s.
      if (pending) StopCoroutine(pending);
      pending = {};
      if (active) {
        if (effect) effect->SetActive(true);
        ToggleParticles(effect, true);
      } else {
        // Stopped without clearing, and the node stays on for HIDE_DELAY (3 s) until HideLater
        // hides it.
        ToggleParticles(effect, false);
        pending = StartCoroutine(HideLater(rain));
      }
      break;
    }
    case EffectType::FIREBOMB:
    case EffectType::GRENADE:
    case EffectType::SMOKE: {
      engine::Node* effect = (type == EffectType::FIREBOMB  ? effects_.fireEffect
                              : type == EffectType::GRENADE ? effects_.grenadeEffect
                                                            : effects_.smokeEffect)
                                 .get();
      RestartTimed(effect);
      // Stopping with clear before playing makes a second blast start from nothing, even while the
      // first one is still running.
      ToggleParticles(effect, false, true);
      ToggleParticles(effect, true);
      break;
    }
  }
}

// Forgets its own handle before hiding, so a later ShowEffect or EndEffects does not try to stop a
// routine that has already run out.
engine::Routine CanvasGame::HideLater(bool rain) {
  co_await engine::WaitForSeconds{HIDE_DELAY};
  (rain ? rainHide_ : radialHide_) = {};
  if (rain)
    RainHide();
  else
    RadialHide();
}

void CanvasGame::RadialHide() {
  Hide(effects_.radioEffect);
}
void CanvasGame::RainHide() {
  Hide(effects_.rainEffect);
}

// Rebuilds the list from scratch on every call. An empty list still opens the panel, with no
// entries and the focus left where it was.
void CanvasGame::ShowTargetList(const std::vector<GameStruct::SniperTarget>& list) {
  AllPopupClose();
  if (!sniper_.sniperPanel) return;
  sniper_.sniperPanel->SetActive(true);
  ClearList(sniper_.sniperList.get());
  engine::Button* first = nullptr;
  int n = 0;
  for (const GameStruct::SniperTarget& target : list) {
    engine::Node* entry = engine::Resources::Instantiate(SNIPER_ENTRY, sniper_.sniperList.get());
    if (!entry) continue;
    // Its letter: pressed alone while the list is open, it takes the shot.
    if (engine::Node* m = FindNamed(entry, "Mark"))
      if (auto* mark = m->GetComponent<engine::Text>()) mark->SetText(EntryMark(EntryLetter(n++)) + " ");
    if (engine::Node* t = FindNamed(entry, "Text"))
      if (auto* text = t->GetComponent<engine::Text>()) text->SetText(target.Name);
    if (auto* b = entry->GetComponent<engine::Button>()) {
      b->onClick.RemoveAllListeners();
      // The target is captured by value, because the caller's list may be gone by the time the
      // button is pressed.
      b->onClick.AddListener([this, target] { PressSniperTarget(target); });
      if (!first) first = b;
    }
  }
  if (sniper_.sniperList)
    engine::LayoutRebuilder::ForceRebuildLayoutImmediate(sniper_.sniperList.get());
  // The keyboard starts on the first target.
  if (first) first->Select();
}

bool CanvasGame::PressSniperEntry(char32_t letter) {
  if (!sniper_.sniperPanel || !sniper_.sniperPanel->activeSelf() || !sniper_.sniperList)
    return false;
  const int n = EntryOfLetter(letter);
  int at = 0;
  // Counts only live entries: old ones marked for destruction can still be among the children.
  // With two such leftovers, "b" (index 1) passes over both and presses the second new entry.
  for (engine::Node* child : sniper_.sniperList->children())
    if (!child->pendingDestroy() && at++ == n)
      if (auto* b = child->GetComponent<engine::Button>()) {
        b->Press();
        return true;
      }
  return false;
}

void CanvasGame::PressSniperTarget(const GameStruct::SniperTarget& target) {
  if (auto* sound = Redzone::Find(&Redzone::Session::sound)) sound->PlayClick();
  // Stays false when there is no match, no weapon record, no bullets or no request handler; all of
  // these end in the same ammo notice.
  bool sent = false;
  if (Redzone::Find(&Redzone::Session::match) && Redzone::Find(&Redzone::Session::game)) {
    auto inv = Redzone::Session::Current().Match().player->Inventory;
    auto weapon = inv ? inv->WeaponItem() : nullptr;
    if (!weapon) {
      // The weapon went away since the search: nothing to shoot with.
      Platform::Notification::Notify(T::Get("CODE_SNIPER_NONE"));
      Hide(sniper_.sniperPanel);
      return;
    }
    const auto* record = Redzone::Session::Current().Tables().FindWeapon(weapon->ID);
    // `inv` cannot be null here, since without an inventory `weapon` is null and the method has
    // returned. The bullet count is only read; nothing is deducted on this side.
    auto ammo = record ? inv->GetBullet(record->BulletID) : nullptr;
    if (ammo && ammo->Count > 0 && requests) {
      requests->SendSniperAttack(target.ID, target.SubID, target.Zone);
      sent = true;
    }
  }
  if (!sent) Platform::Notification::Notify(T::Get("CODE_SNIPER_AMMO"));
  Hide(sniper_.sniperPanel);
}

void CanvasGame::ShowNPCInfo(const GameStruct::NPC& npc) {
  if (!creature_.npcInfoPanel || !Redzone::Find(&Redzone::Session::game)) return;
  const auto& descs = Redzone::Session::Current().Tables().npcDescData;
  auto it = descs.find(npc.DescID);
  if (it == descs.end()) return;
  const GameStruct::NPCDesc& desc = it->second;
  // The description takes eight values, so `Parameter` must hold at least eight entries.
  std::vector<std::string> values(8);
  for (std::size_t i = 0; i < 8; ++i) {
    const std::string& p = desc.Parameter[i];
    // Most parameters are text keys. The one at index 5 may be empty and then stays blank; the one
    // at index 6 may be a plain number, so "1.5" is shown as it is.
    if (i == 5)
      values[i] = p.empty() ? std::string() : T::Get(p);
    else if (i == 6)
      values[i] = IsDecimal(p) ? p : T::Get(p);
    else
      values[i] = T::Get(p);
  }
  if (creature_.npcInfoText) creature_.npcInfoText->SetText(T::Value(desc.Desc, values));
  creature_.npcInfoPanel->SetActive(true);
  engine::LayoutRebuilder::ForceRebuildLayoutImmediate(creature_.npcInfoPanel.get());
}

void CanvasGame::ShowNPCWarning(int32_t id) {
  if (!creature_.npcWarningPanel) return;
  creature_.npcWarningPanel->SetActive(true);
  if (!creature_.npcTryButton) return;
  // Without this, a warning for creature 4 followed by one for 7 would leave both listeners on the
  // button, and one press would send two battles.
  creature_.npcTryButton->onClick.RemoveAllListeners();
  creature_.npcTryButton->onClick.AddListener([this, id] {
    Hide(creature_.npcWarningPanel);
    if (requests) requests->SendNPCBattle(id);
  });
  creature_.npcTryButton->Select();
}

void CanvasGame::ShowResultPopup(const std::string& detail, bool death, const std::string& cause) {
  // Taken now, because the result itself appears at least RESULT_STEP later.
  if (Redzone::Find(&Redzone::Session::match)) endTime_ = Redzone::Session::Current().Match().playTime;
  StartCoroutine(ResultRoutine(detail, death, cause));
}

// The strings are taken by value: the routine goes on after its caller has returned, when
// references to them could dangle. If there is no result panel or it has no AnyKey, it goes
// straight to the lobby, so the player is never left on a finished match.
engine::Routine CanvasGame::ResultRoutine(std::string detail, bool death, std::string cause) {
  AllPopupClose();
  // The wait runs in whole steps of 3 s: if the log finishes typing at 7 s, the checks fall at 3,
  // 6 and 9 s and the result shows at 9.
  co_await engine::WaitForSeconds{RESULT_STEP};
  while (scroll && scroll->Remaining() > 0) co_await engine::WaitForSeconds{RESULT_STEP};
  // Closed a second time, since the player may have opened a panel during the wait.
  AllPopupClose();
  // The result stands alone: no weather or overlay over it.
  EndEffects();
  // The log has typed everything by now: the record holds all of it.
  const auto file = WriteRecord(T::Get(death ? "UI_RESULT_DEATH_TITLE" : "UI_RESULT_WIN_TITLE"), death ? cause : "");
  // With no file written the line is set to empty text, which also wipes the path of an earlier
  // match.
  const std::string where = file.empty() ? std::string() : T::Value("UI_RESULT_RECORD", {file.string()});
  for (const TextRef* t : {&result_.resultDeathRecord, &result_.resultWinRecord})
    if (*t) (*t)->SetText(where);
  if (result_.resultPanel) result_.resultPanel->SetActive(true);
  if (death) {
    Hide(result_.resultWin);
    if (result_.resultDeath) result_.resultDeath->SetActive(true);
    if (result_.resultDeathText) result_.resultDeathText->SetText(detail);
  } else {
    Hide(result_.resultDeath);
    if (result_.resultWin) result_.resultWin->SetActive(true);
    if (result_.resultWinDetail) result_.resultWinDetail->SetText(detail);
    if (result_.resultWinContent) result_.resultWinContent->SetText(T::Get("CODE_GAME_WIN"));
  }
  if (result_.resultPanel) {
    // Over the tutorial's last speech box, and no button of the screen
    // under it keeps the focus.
    result_.resultPanel->SetAsLastSibling();
    stage().SetFocus(nullptr);
  }
  // It stays until a key: the keys of this frame were routed before it showed.
  if (auto* key = result_.resultPanel ? result_.resultPanel->GetComponent<AnyKey>() : nullptr)
    key->Arm([this] { ToLobby(0); });
  else
    ToLobby(0);
}

void CanvasGame::ToLobby(float time) { StartCoroutine(LobbyRoutine(time)); }

void CanvasGame::AskLeave() {
  // The question comes up only in a running match that is not the tutorial.
  if (!Redzone::Find(&Redzone::Session::match) || Ended() || Redzone::Session::Current().Match().isTutorial) return;
  // A handle instead of a bare `this`: the popup may still be open when the screen is gone, and
  // the handle then tests false.
  engine::Handle<CanvasGame> self(this);
  Popup::Show(T::Get("UI_POPUP_LEAVE_MATCH"), [self] {
    if (self) self->LeaveMatch();
  }, [] {});
}

void CanvasGame::LeaveMatch() {
  if (!Redzone::Find(&Redzone::Session::profile) || Ended()) return;
  auto& profile = Redzone::Session::Current().Profile();
  auto& match = Redzone::Session::Current().Match();
  if (requests) requests->SendLeaveMatch();
  // From here on the match's messages are not this player's any more.
  match.isDeath = true;
  match.isEnd = true;
  ChangeMode(UIMode::LOBBY);
  AllPopupClose();
  EndEffects();
  // The match's own file, as a finished match gets at its result.
  RecordLeftMatch();
  // Counted as a match played, as a death is.
  if (!match.isTutorial) profile.RecordMatchLost(match);
  // Set before the lobby routine starts, which reads it to keep the end flags raised and to skip
  // the review prompt.
  left_ = true;
  ToLobby(0);
}

engine::Routine CanvasGame::LobbyRoutine(float time) {
  co_await engine::WaitForSeconds{time};
  // The player's state changes before the screen is hidden and the lobby's hooks run, so they
  // already find the player in the lobby.
  if (auto* match = Redzone::Find(&Redzone::Session::match)) match->player->State = PlayerState::LOBBY;
  EndEffects();
  // Hiding the screen stops this routine once it returns; the rest runs now.
  node().SetActive(false);
  if (canvasLobby) canvasLobby->SetActive(true);
  // A match left early may still have news on the way: it stays over for
  // this player until the next one starts.
  if (Redzone::Find(&Redzone::Session::match) && !left_) {
    // After a finished match both flags are lowered, so the next one does not begin as already
    // over.
    Redzone::Session::Current().Match().isDeath = false;
    Redzone::Session::Current().Match().isEnd = false;
  }
  if (auto* notices = Redzone::Find(&Redzone::Session::notices)) notices->Clear();
  // A player who walked out is not asked for a review.
  if (lobbyReview && !left_) lobbyReview();
  // Reset only after both checks above have read it. Left set, it would make the next finished
  // match keep its end flags and skip the review.
  left_ = false;
  if (lobbyShowPageMenu) lobbyShowPageMenu();
}

}  // namespace UI
