#include "ui/game/GameText.h"

#include <cmath>
#include <cstdio>

#include "data/DataText.h"

namespace UI::GameText {

std::string Get(std::string_view key) {
  if (!Data::DataText::HasInstance()) return std::string(key);
  return Data::DataText::Instance().GetText(key);
}

std::string Value(std::string_view key, const std::vector<std::string>& values) {
  if (!Data::DataText::HasInstance()) return std::string(key);
  return Data::DataText::Instance().GetTextValue(key, values);
}

namespace {
std::string Fixed(double v, int decimals) {
  if (!std::isfinite(v)) v = 0;
  const double scale = std::pow(10.0, decimals);
  double r = std::round(v * scale) / scale;
  if (r == 0) r = 0;  // no "-0"
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.*f", decimals, r);
  return buf;
}
}  // namespace

std::string F0(double v) { return Fixed(v, 0); }
std::string F1(double v) { return Fixed(v, 1); }
std::string F2(double v) { return Fixed(v, 2); }

double Within(double v, double low, double high) {
  if (std::isnan(v)) return low;
  if (high < low) high = low;
  return v < low ? low : (v > high ? high : v);
}

std::string Count(int64_t n) { return std::to_string(n < 0 ? 0 : n); }

}  // namespace UI::GameText
