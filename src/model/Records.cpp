#include "model/Records.h"

namespace GameStruct {

namespace {

// The integer sum is formed first (in 64 bits, so extreme table values cannot
// overflow) and only then converted; the mean is added to the minimum once more.
float DamageRate(int32_t minDamage, int32_t maxDamage, float speed, float accuracy,
                 float critical) {
  const auto sum = static_cast<float>(static_cast<int64_t>(minDamage) + maxDamage);
  const float x = (sum * 0.5f + static_cast<float>(minDamage)) / speed;
  return accuracy * (x + critical * x * 0.01f) * 0.01f;
}

}  // namespace

float Weapon::DPS() const { return DamageRate(MinDamage, MaxDamage, Speed, Accuracy, Critical); }

float Weapon::NoneDPS() const {
  return DamageRate(NonMinDamage, NonMaxDamage, NonSpeed, NonAccuracy, NonCritical);
}

}  // namespace GameStruct
