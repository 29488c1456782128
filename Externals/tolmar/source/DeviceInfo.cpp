/*
 * Collects a description of the device: host name, maker, language and country in English words,
 * and a hardware address. GetDeviceInfo fills the record afresh on each call. The language and
 * country come from splitting the user's locale name and looking both halves up in fixed tables,
 * and whatever cannot be found is left as empty text.
 */
#include "tolmar/DeviceInfo.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "platform/DeviceCalls.h"
#include "zkwebtools/NetworkAdapters.h"

namespace tolmar {

namespace {

struct CodeName {
    const char* code;
    const char* name;
};

// The languages of the game's string tables.
const CodeName kLanguages[] = {
    {"en", "English"},  {"fr", "French"}, {"de", "German"},  {"it", "Italian"},    {"es", "Spanish"},
    {"ja", "Japanese"}, {"ko", "Korean"}, {"zh", "Chinese"}, {"pt", "Portuguese"}, {"ru", "Russian"},
};

// The countries where those languages are spoken.
const CodeName kCountries[] = {
    {"US", "United States"}, {"GB", "United Kingdom"}, {"CA", "Canada"},      {"AU", "Australia"}, {"IE", "Ireland"},
    {"FR", "France"},        {"BE", "Belgium"},        {"CH", "Switzerland"}, {"DE", "Germany"},   {"AT", "Austria"},
    {"IT", "Italy"},         {"ES", "Spain"},          {"MX", "Mexico"},      {"AR", "Argentina"}, {"JP", "Japan"},
    {"KR", "Korea"},         {"CN", "China"},          {"TW", "Taiwan"},      {"HK", "Hong Kong"}, {"BR", "Brazil"},
    {"PT", "Portugal"},      {"RU", "Russia"},
};

// Compares case-sensitively and returns an empty string rather than null on a miss, so the result
// can be assigned to a std::string directly.
const char* Lookup(const CodeName* table, size_t count, const std::string& code)
{
    for (size_t i = 0; i < count; ++i) {
        if (code == table[i].code) {
            return table[i].name;
        }
    }
    return "";
}

// "ll_CC.charset@modifier": the language and country of a known language;
// both empty otherwise.
void ReadLocale(const std::string& locale, std::string& language, std::string& country)
{
    // Without a charset or modifier, end is npos and substr keeps the whole name. "fr_CA.UTF-8" is
    // cut to "fr_CA" and becomes French and Canada.
    const size_t end = locale.find_first_of(".@");
    const std::string name = locale.substr(0, end);
    const size_t separator = name.find('_');
    language = Lookup(kLanguages, std::size(kLanguages), name.substr(0, separator));
    // A bare "fr" keeps its language and gets no country. The npos test is needed because npos + 1
    // wraps to 0, which would look up the whole name as a country.
    if (language.empty() || separator == std::string::npos) {
        country.clear();
        return;
    }
    country = Lookup(kCountries, std::size(kCountries), name.substr(separator + 1));
}

std::string FirstAdapterAddress()
{
    std::vector<zkwebtools::SystemAdapter> adapters;
    if (!zkwebtools::ReadSystemAdapters(adapters)) {
        return {};
    }
    for (const zkwebtools::SystemAdapter& adapter : adapters) {
        // The loopback interface has no hardware of its own.
        if (adapter.kind == zkwebtools::AdapterKind::kLoopback || adapter.address.size() < 6) {
            continue;
        }
        const std::vector<uint8_t>& bytes = adapter.address;
        // Six hex pairs and five colons make 17 characters, plus the terminator.
        char text[18];
        std::snprintf(text, sizeof(text), "%.2X:%.2X:%.2X:%.2X:%.2X:%.2X", bytes[0], bytes[1], bytes[2], bytes[3],
                      bytes[4], bytes[5]);
        return text;
    }
    return {};
}

}  // namespace

DeviceInfo GetDeviceInfo()
{
    DeviceInfo info;
    info.computerName = platform::HostName();
    info.makerName = "Zerkanto";
    ReadLocale(platform::UserLocaleName(), info.language, info.country);
    info.networkAddress = FirstAdapterAddress();
    return info;
}

}  // namespace tolmar
