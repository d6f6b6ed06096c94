#include "platform/AdService.h"

#include <spdlog/spdlog.h>

#include <stdexcept>

namespace Platform {

void Interstitial::Show() {
  if (!loaded_) return;
  loaded_ = false;
  // The handler may replace this object; run a copy of it.
  if (auto closed = onAdClosed) closed();
}

AdService::AdService(AdSettings settings, bool testMode)
    : appId_(testMode ? settings.testAppId : settings.appId),
      unitId_(testMode ? settings.testInterstitialUnit : settings.interstitialUnit) {}

AdService::~AdService() = default;

void AdService::Awake() {
  spdlog::info("ads: no ads network; app id \"{}\", interstitial unit \"{}\"", appId_, unitId_);
  RequestInterstitial();
}

void AdService::RequestInterstitial() {
  if (interstitial_) interstitial_->Destroy();
  interstitial_ = std::make_unique<Interstitial>(unitId_);
  // A closed advertisement is replaced by a fresh request.
  interstitial_->onAdClosed = [this] { RequestInterstitial(); };
  interstitial_->LoadAd();
}

void AdService::ShowInterstitial() {
  if (interstitial_ && interstitial_->IsLoaded()) interstitial_->Show();
}

void AdService::OnDestroy() {
  if (interstitial_) interstitial_->Destroy();
}

}  // namespace Platform
