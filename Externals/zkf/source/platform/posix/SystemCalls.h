#pragma once

#include <string>

// What the device properties ask of the system (processors, page size, host
// name, kernel release, network address, locale separators), as plain
// functions so that the application layer includes no system header.
namespace zkf::posix {

// Processors online; 0 when unknown.
long GetProcessorCount();
// Bytes per memory page; 0 when unknown.
long GetPageSize();
bool GetHostName(std::string& name);
// The kernel's release text ("6.1.0-13-amd64").
bool GetSystemRelease(std::string& release);
// The hardware address of the first network interface that is not the
// loopback, as "AA:BB:CC:DD:EE:FF".
bool GetMacAddress(std::string& text);

struct LocaleFormats {
    std::string currencySymbol;
    std::string groupingSeparator;
    std::string decimalSeparator;
};
// The separators of the locale `localeName` ("" applies the per-category
// environment variables), read through a locale object of its own so the
// process's locale never changes; the "C" locale's when that one does not
// exist, false when neither can be made.
bool GetLocaleFormats(const char* localeName, LocaleFormats& formats);

}  // namespace zkf::posix
