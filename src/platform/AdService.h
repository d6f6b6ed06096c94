#pragma once
// The advertising component. Nothing in the game shows an advertisement and
// the terminal client has no ads network, so only the start-up contract is
// kept: the component is the Instance, picks its identifiers (the test ones
// in test mode) and keeps one interstitial requested. Without a network a
// request never loads, so ShowInterstitial never shows anything.
#include <functional>
#include <memory>
#include <string>

#include "engine/Component.h"

namespace Platform {

struct AdSettings {
  std::string appId;
  std::string interstitialUnit;
  std::string testAppId;
  std::string testInterstitialUnit;
};

// One full-screen advertisement slot.
class Interstitial {
 public:
  explicit Interstitial(std::string unitId) : unitId_(std::move(unitId)) {}
  const std::string& unitId() const { return unitId_; }
  // No ads source: the request ends unfilled, silently.
  void LoadAd() {}
  bool IsLoaded() const { return loaded_; }
  void Show();
  void Destroy() { loaded_ = false; }
  std::function<void()> onAdClosed;

 private:
  std::string unitId_;
  bool loaded_ = false;
};

class AdService : public engine::Behaviour {
 public:
  AdService(AdSettings settings, bool testMode);
  ~AdService() override;

  // Shows the current interstitial when it is loaded; otherwise nothing.
  void ShowInterstitial();

  const std::string& appId() const { return appId_; }
  const std::string& interstitialUnit() const { return unitId_; }
  Interstitial* interstitial() const { return interstitial_.get(); }

 protected:
  void Awake() override;
  void OnDestroy() override;
  bool NeedsFrames() const override { return false; }

 private:
  void RequestInterstitial();

  std::string appId_;
  std::string unitId_;
  std::unique_ptr<Interstitial> interstitial_;
};

}  // namespace Platform
