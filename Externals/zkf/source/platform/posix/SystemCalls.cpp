/*
 * Reads facts about the machine: processor count, page size, host name, kernel release, a network
 * hardware address and a locale's number formats. Each function asks the system afresh, copies the
 * answer into the caller's strings and frees what it was lent.
 */
#include "platform/posix/SystemCalls.h"

#include <ifaddrs.h>
#include <langinfo.h>
#include <locale.h>
#include <net/if.h>
#include <netpacket/packet.h>
#include <sys/socket.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <cstdio>

namespace zkf::posix {

long GetProcessorCount()
{
    const long count = sysconf(_SC_NPROCESSORS_ONLN);
    // sysconf answers -1 on failure, which becomes 0 for "unknown".
    return count > 0 ? count : 0;
}

long GetPageSize()
{
    const long size = sysconf(_SC_PAGESIZE);
    return size > 0 ? size : 0;
}

bool GetHostName(std::string& name)
{
    char host[257] = {};
    // The last byte stays zero, so the name is terminated even when it fills the rest.
    if (gethostname(host, sizeof(host) - 1) != 0) {
        return false;
    }
    name.assign(host);
    return true;
}

bool GetSystemRelease(std::string& release)
{
    utsname system;
    if (uname(&system) != 0) {
        return false;
    }
    release.assign(system.release);
    return true;
}

bool GetMacAddress(std::string& text)
{
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) {
        return false;
    }
    bool found = false;
    for (const ifaddrs* entry = list; entry; entry = entry->ifa_next) {
        // An interface may have no address at all, and only its AF_PACKET entry carries the
        // hardware address.
        if (!entry->ifa_addr || entry->ifa_addr->sa_family != AF_PACKET) {
            continue;
        }
        if (entry->ifa_flags & IFF_LOOPBACK) {
            continue;
        }
        const auto* link = reinterpret_cast<const sockaddr_ll*>(entry->ifa_addr);
        // The format below reads six bytes, so shorter addresses are passed over.
        if (link->sll_halen < 6) {
            continue;
        }
        const unsigned char* a = link->sll_addr;
        char buffer[32];
        std::snprintf(buffer, sizeof(buffer), "%02X:%02X:%02X:%02X:%02X:%02X", a[0], a[1], a[2], a[3], a[4], a[5]);
        text.assign(buffer);
        found = true;
        break;
    }
    freeifaddrs(list);
    return found;
}

bool GetLocaleFormats(const char* localeName, LocaleFormats& formats)
{
    locale_t locale = newlocale(LC_ALL_MASK, localeName, static_cast<locale_t>(0));
    // An unknown locale name falls back to "C", which is always present.
    if (!locale) {
        locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
    }
    if (!locale) {
        return false;
    }
    // The strings belong to the locale object, so they are copied before freelocale.
    formats.currencySymbol.assign(nl_langinfo_l(CURRENCY_SYMBOL, locale));
    formats.groupingSeparator.assign(nl_langinfo_l(THOUSEP, locale));
    formats.decimalSeparator.assign(nl_langinfo_l(RADIXCHAR, locale));
    freelocale(locale);
    return true;
}

}  // namespace zkf::posix
