// Names and chat lines reach the particle rule and the placeholder filling:
// arbitrary bytes must come back without a crash or an out-of-bounds read.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "data/DataText.h"

namespace {
const Data::DataText& Holder() {
  static const auto holder = std::make_unique<Data::DataText>(
      GameStruct::Language::KOREAN, std::filesystem::path(REDZONE_SOURCE_DIR) / "assets/Data");
  return *holder;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  (void)Data::DataText::ReplaceJosa(input);

  // Split the input into values at NUL bytes and fill a few shipped texts.
  std::vector<std::string> values;
  std::string current;
  for (char c : input) {
    if (c == '\0') {
      values.push_back(current);
      current.clear();
    } else {
      current.push_back(c);
    }
  }
  values.push_back(current);
  const auto& text = Holder();
  for (const char* key : {"CODE_ZONE_CANT", "CODE_NAME_INFO", "CODE_REMAIN_NOTIFY"})
    (void)text.GetTextValue(key, values);
  return 0;
}
