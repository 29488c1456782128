#pragma once

#include <string>

namespace tolmar {

// What the client tells the services about the device it runs on.
struct DeviceInfo {
    std::string computerName;
    std::string makerName;       // always "Zerkanto"
    std::string country;         // the user's locale's country, empty when unknown
    std::string language;        // the English name of the locale's language, empty when unknown
    std::string networkAddress;  // "XX:XX:XX:XX:XX:XX" of the first adapter, or empty
};

// The computer name, the maker, and the language and country of the user's
// locale (LC_ALL, LC_MESSAGES or LANG, among the languages the game's string
// tables know; "C" and unknown ones give empty texts), and the hardware
// address of the first non-loopback adapter of any type.
DeviceInfo GetDeviceInfo();

}  // namespace tolmar
