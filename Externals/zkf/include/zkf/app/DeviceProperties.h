#pragma once

#include <cstdint>
#include <string>

namespace zkf {

class Properties;

// The facts of this machine that the framework records in the property store
// at start-up, all with flags 0. None of them needs a window; the OpenGL
// strings are recorded by the platform once its context exists.
class DeviceProperties {
public:
    // "hw.ncpu" (processors online, at least 1) and "hw.pageSize".
    static void SetHardware(Properties& properties);

    // "device.wifiMacAddress" (first non-loopback interface; unset when there
    // is none), "device.name", "device.systemName", "device.systemVersion",
    // "device.machine", "device.model", "device.localizedModel",
    // "hw.platform".
    static void SetDevice(Properties& properties);

    // "locale.languageCode" and "locale.countryCode" from the locale name
    // (unset when the name has none, as "C" and "POSIX"), and the currency
    // symbol, grouping and decimal separators of that locale ("C" values when
    // it is not installed). The process's own locale is left untouched. The
    // first form reads the name from LC_ALL, else LANG.
    static void SetLocale(Properties& properties);
    static void SetLocale(Properties& properties, const char* localeName);

    // Major, minor and build numbers from a release text such as
    // "6.1.0-18-amd64"; numbers that are missing stay 0. Returns how many
    // were read.
    static int ParseVersion(const char* release, int32_t version[3]);

    // Splits "language_COUNTRY.codeset@modifier". False when no language
    // code is present; `country` is empty when the name has none.
    static bool ParseLocaleName(const char* localeName, std::string& language, std::string& country);
};

}  // namespace zkf
