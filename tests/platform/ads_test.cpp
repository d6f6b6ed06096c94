// The ads component keeps only its start-up contract.
#include <gtest/gtest.h>

#include "engine/Headless.h"
#include "platform/AdService.h"

using Platform::AdService;
using Platform::AdSettings;

// Builds the component once per mode on a fresh headless stage: test mode must select the second
// pair of identifiers, and asking for an interstitial that isn't loaded must leave the close
// callback uncalled.
TEST(AdService, StartsWithTheModesIdentifiersAndNeverShowsAnything) {
  const AdSettings ids{"app", "unit", "test-app", "test-unit"};
  for (bool testMode : {false, true}) {
    engine::HeadlessStage h;
    auto* node = h.root().AddChild("Ads");
    auto* ads = node->AddComponent<AdService>(ids, testMode);
    EXPECT_EQ(ads->appId(), testMode ? "test-app" : "app");
    ASSERT_NE(ads->interstitial(), nullptr);
    EXPECT_EQ(ads->interstitial()->unitId(), testMode ? "test-unit" : "unit");
    EXPECT_FALSE(ads->interstitial()->IsLoaded());
    int closed = 0;
    ads->interstitial()->onAdClosed = [&] { ++closed; };
    ads->ShowInterstitial();  // nothing loaded: nothing shown, nothing closed
    // Runs one frame so that a close reported late, not inside the call, would be counted too.
    h.Step();
    EXPECT_EQ(closed, 0);
  }
}
