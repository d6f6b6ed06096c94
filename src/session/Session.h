#pragma once
// The client's session: the one object of a scene that holds the client's
// services, handed out by the stage as a scene tree hands out its services.
// The scene creates it first and fills it as it builds; it dies with the
// scene. The services of the folders above this one are only declared here:
// whoever calls one of them includes its header.
#include <stdexcept>
#include <string>

#include "engine/Component.h"
#include "engine/Object.h"
#include "engine/Stage.h"
#include "model/Enums.h"

namespace Data {
class DataGame;
class DataText;
class KeyValueStore;
class MatchState;
class Profile;
}  // namespace Data
namespace Platform {
class AccountService;
class AdService;
class AnalyticsService;
class Notification;
}  // namespace Platform
namespace Protocol {
class IGameScreen;
class ITutorialOverlay;
class NetworkManager;
}  // namespace Protocol
namespace UI {
class ButtonCtrl;
class CanvasGame;
class CanvasLobby;
class ScrollCtrl;
class ObjectPool;
class SoundCtrl;
}  // namespace UI

namespace Redzone {

// An interface of a scene's component: reads as empty once the component that
// implements it is destroyed.
template <class I>
class Port {
 public:
  template <class C>
  void Set(C* component) {
    life_ = engine::Handle<engine::Object>(static_cast<engine::Object*>(component));
    ptr_ = component;
  }
  I* get() const { return life_ ? ptr_ : nullptr; }
  I* operator->() const { return get(); }
  explicit operator bool() const { return get() != nullptr; }

 private:
  engine::Handle<engine::Object> life_;
  I* ptr_ = nullptr;
};

class Session final : public engine::Component {
 public:
  // Adds the session to `holder` and hands it to the holder's stage, in
  // place of any earlier one.
  static Session& Create(engine::Node& holder);
  // The session of the stage that runs (engine::Stage::Current()); Current
  // throws std::logic_error when there is none, Find returns nullptr.
  static Session& Current();
  static Session* Find();

  // Owned by the caller for the whole run (the tables, texts and store
  // outlive every scene).
  Data::KeyValueStore* store = nullptr;
  Data::DataGame* game = nullptr;
  Data::DataText* text = nullptr;
  // Components of the scene; each reads as empty once destroyed.
  engine::Handle<Data::Profile> profile;
  engine::Handle<Data::MatchState> match;
  engine::Handle<Protocol::NetworkManager> network;
  engine::Handle<Platform::Notification> notices;
  engine::Handle<UI::SoundCtrl> sound;
  engine::Handle<UI::ObjectPool> pool;
  engine::Handle<UI::ButtonCtrl> pad;
  engine::Handle<Platform::AccountService> account;
  engine::Handle<Platform::AdService> ads;
  engine::Handle<Platform::AnalyticsService> analytics;
  engine::Handle<UI::CanvasLobby> lobby;
  // The screens as the scene built them: the game screen, the tutorial's
  // panel on it, and the two logs.
  engine::Handle<UI::CanvasGame> gameScreen;
  engine::Handle<engine::Node> tutorialPanel;
  engine::Handle<UI::ScrollCtrl> lobbyLog;
  engine::Handle<UI::ScrollCtrl> gameLog;
  // The game screen and the tutorial overlay as the handlers see them.
  Port<Protocol::IGameScreen> gameView;
  Port<Protocol::ITutorialOverlay> tutorial;

  // The lobby's log in LOBBY, the game log otherwise; without a state, the
  // player's (INTRO when there is no match state).
  UI::ScrollCtrl* Log(GameStruct::PlayerState state) const;
  UI::ScrollCtrl* Log() const;

  // The services a caller cannot do without: std::logic_error naming the
  // missing one.
  Data::DataGame& Tables() const { return Need(game, "tables"); }
  Data::DataText& Texts() const { return Need(text, "texts"); }
  Data::Profile& Profile() const { return Need(profile.get(), "profile"); }
  Data::MatchState& Match() const { return Need(match.get(), "match state"); }
  Protocol::NetworkManager& Network() const { return Need(network.get(), "network manager"); }
  Platform::Notification& Notices() const { return Need(notices.get(), "notice line"); }
  UI::SoundCtrl& Sound() const { return Need(sound.get(), "sound controller"); }
  UI::ObjectPool& Pool() const { return Need(pool.get(), "object pool"); }
  UI::ButtonCtrl& Pad() const { return Need(pad.get(), "direction pad"); }
  Platform::AccountService& Account() const { return Need(account.get(), "account service"); }
  Platform::AdService& Ads() const { return Need(ads.get(), "ad service"); }

 private:
  template <class T>
  static T& Need(T* service, const char* what) {
    if (!service) throw std::logic_error(std::string("no ") + what + " in this session");
    return *service;
  }
};

// The running session's service, or nullptr: for code that also runs
// without a scene (a screen's test, a helper called at start-up).
template <class T>
T* Find(engine::Handle<T> Session::*slot) {
  Session* s = Session::Find();
  return s ? (s->*slot).get() : nullptr;
}
template <class T>
T* Find(T* Session::*slot) {
  Session* s = Session::Find();
  return s ? s->*slot : nullptr;
}

}  // namespace Redzone
