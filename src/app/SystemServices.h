#pragma once
// What the client asks of the system: the battery, opening an address.
#include <filesystem>
#include <functional>
#include <string>

namespace App {

// The capacity of the first battery under `powerSupply` as 0..1; -1 when the
// system has none.
float BatteryLevel(const std::filesystem::path& powerSupply = "/sys/class/power_supply");

// Only web addresses leave the game: http and https, no control characters.
bool IsWebAddress(const std::string& address);

// Runs xdg-open on the address (never through a shell, output discarded)
// when it is installed; false when it is not or the address is no web
// address, so the caller shows the address instead.
bool OpenWithSystem(const std::string& address);

}  // namespace App
