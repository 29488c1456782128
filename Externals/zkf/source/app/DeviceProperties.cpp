/*
 * Collects facts about the machine and the user's locale and writes them to the property store.
 * The setters query the system through the posix helpers, while ParseVersion and ParseLocaleName
 * work on text alone. When the host name, address or locale formats cannot be read, their
 * properties are left as they were; the processor count, page size and system version get fallback
 * values instead.
 */
#include "zkf/app/DeviceProperties.h"

#include "platform/posix/SystemCalls.h"
#include "zkf/app/Properties.h"
#include "zkf/core/StringUtils.h"

#include <cstdlib>
#include <cstring>

namespace zkf {

namespace {

// The longest code the store keeps, as the desktop locale query allowed.
constexpr size_t kMaxLocaleCode = 31;
constexpr long kFallbackPageSize = 4096;

bool IsLetter(char c)
{
    // Only ASCII letters count, whatever the process's locale is, so a name with other bytes ends
    // the run there.
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// Length of the run of letters at `s`.
size_t LetterRun(const char* s)
{
    size_t n = 0;
    while (IsLetter(s[n]))
        ++n;
    return n;
}

bool EndsLocalePart(char c)
{
    return c == '\0' || c == '.' || c == '@';
}

// "C" and "POSIX", with or without a codeset, name no language.
bool IsPortableLocale(const char* name, size_t letters)
{
    // The character after the letters must end the name part, so "POSIX.UTF-8" matches but
    // "POSIX_x" does not.
    if (!EndsLocalePart(name[letters]))
        return false;
    return (letters == 1 && name[0] == 'C') || (letters == 5 && std::strncmp(name, "POSIX", 5) == 0);
}

void SetMacAddress(Properties& properties)
{
    std::string text;
    if (posix::GetMacAddress(text))
        properties.SetProperty("device.wifiMacAddress", text.c_str(), 0);
}

// The separators come through a locale object of their own, so the
// process's locale (the "C" numbers are printed and parsed in) never changes.
void SetLocaleFormats(Properties& properties, const char* localeName)
{
    posix::LocaleFormats formats;
    if (!posix::GetLocaleFormats(localeName, formats))
        return;
    properties.SetProperty("locale.currencySymbol", formats.currencySymbol.c_str(), 0);
    properties.SetProperty("locale.groupingSeparator", formats.groupingSeparator.c_str(), 0);
    properties.SetProperty("locale.decimalSeparator", formats.decimalSeparator.c_str(), 0);
}

void SetLocaleCodes(Properties& properties, const char* name)
{
    std::string language;
    std::string country;
    if (!DeviceProperties::ParseLocaleName(name, language, country))
        return;
    properties.SetProperty("locale.languageCode", language, 0);
    // A name without a country leaves any country code stored earlier in place.
    if (!country.empty())
        properties.SetProperty("locale.countryCode", country, 0);
}

const char* EnvironmentValue(const char* variable)
{
    const char* value = std::getenv(variable);
    // A variable that is set but empty counts as unset, so an empty LC_ALL falls through to LANG.
    return value && value[0] ? value : nullptr;
}

}  // namespace

void DeviceProperties::SetHardware(Properties& properties)
{
    const long processors = posix::GetProcessorCount();
    const long pageSize = posix::GetPageSize();
    properties.SetProperty("hw.ncpu", static_cast<int32_t>(processors >= 1 ? processors : 1), 0);
    properties.SetProperty("hw.pageSize", static_cast<int32_t>(pageSize > 0 ? pageSize : kFallbackPageSize), 0);
}

void DeviceProperties::SetDevice(Properties& properties)
{
    SetMacAddress(properties);

    std::string host;
    if (posix::GetHostName(host))
        properties.SetProperty("device.name", host.c_str(), 0);

    // The zeros remain if the release cannot be read, giving "0.0.0". A release of
    // "6.5.0-14-generic" gives "6.5.0" and the machine name "pc-linux-6.5.0".
    int32_t version[3] = {0, 0, 0};
    std::string release;
    if (posix::GetSystemRelease(release))
        ParseVersion(release.c_str(), version);
    // Each number is between 0 and INT32_MAX, so the longest text is three times ten digits, two
    // dots and the terminator, 33 bytes in all.
    char versionText[48];
    FormatString(versionText, sizeof(versionText), "%d.%d.%d", version[0], version[1], version[2]);
    char machine[64];
    FormatString(machine, sizeof(machine), "pc-linux-%s", versionText);

    properties.SetProperty("device.systemName", "linux", 0);
    properties.SetProperty("device.systemVersion", versionText, 0);
    properties.SetProperty("device.machine", machine, 0);
    properties.SetProperty("device.model", "PC", 0);
    properties.SetProperty("device.localizedModel", "PC", 0);
    properties.SetProperty("hw.platform", "linux", 0);
}

void DeviceProperties::SetLocale(Properties& properties)
{
    const char* name = EnvironmentValue("LC_ALL");
    if (!name)
        name = EnvironmentValue("LANG");
    if (name)
        SetLocaleCodes(properties, name);
    // The empty name lets the C library apply the per-category variables.
    SetLocaleFormats(properties, "");
}

void DeviceProperties::SetLocale(Properties& properties, const char* localeName)
{
    // The "C" name carries no language, so a null argument updates the separators and currency
    // symbol but not the language or country code.
    if (!localeName)
        localeName = "C";
    SetLocaleCodes(properties, localeName);
    SetLocaleFormats(properties, localeName);
}

// Reads up to three dot-separated numbers and returns how many it found; the rest stay 0. Parsing
// stops at the first character that fits neither a number nor a dot after one, so "5.10-rc1" gives
// 5, 10, 0 and returns 2.
int DeviceProperties::ParseVersion(const char* release, int32_t version[3])
{
    version[0] = version[1] = version[2] = 0;
    if (!release)
        return 0;
    const char* p = release;
    int count = 0;
    while (count < 3 && *p >= '0' && *p <= '9') {
        int64_t number = 0;
        while (*p >= '0' && *p <= '9') {
            // Clamped rather than overflowing on an absurd release text.
            if (number < INT32_MAX)
                number = number * 10 + (*p - '0');
            ++p;
        }
        // The loop stops adding digits once the value reaches INT32_MAX, but the last step can
        // overshoot it by about a factor of ten. That still fits in 64 bits and is cut back here.
        version[count++] = static_cast<int32_t>(number < INT32_MAX ? number : INT32_MAX);
        if (*p != '.')
            break;
        ++p;
    }
    return count;
}

// Splits "en_US.UTF-8" into en and US. Both outputs are cleared first, so a failed call leaves
// them empty. The language decides the result: "en-US" fails because a dash may not follow it,
// while "en_419" succeeds with an empty country, since digits are not letters.
bool DeviceProperties::ParseLocaleName(const char* localeName, std::string& language, std::string& country)
{
    language.clear();
    country.clear();
    if (!localeName)
        return false;
    size_t letters = LetterRun(localeName);
    if (letters < 2 || letters > kMaxLocaleCode || IsPortableLocale(localeName, letters))
        return false;
    const char* rest = localeName + letters;
    if (*rest != '_' && !EndsLocalePart(*rest))
        return false;
    language.assign(localeName, letters);
    if (*rest != '_')
        return true;
    ++rest;
    size_t countryLetters = LetterRun(rest);
    if (countryLetters >= 2 && countryLetters <= kMaxLocaleCode && EndsLocalePart(rest[countryLetters]))
        country.assign(rest, countryLetters);
    return true;
}

}  // namespace zkf
