/*
 * Works out four numbers that stand for this machine and derives a short client code and a seed
 * string from them. ReadDeviceIdentity takes the numbers from the first Ethernet adapter, else
 * from a file in the home folder, else from a fixed text, and passes the chosen text through
 * ParseClientNumbers. DeviceIdentity does this once per process and then hands out copies of the
 * shared record. That record is read and written under gIdentityMutex.
 */
#include "tolmar/DeviceIdentity.h"

#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <random>
#include <vector>

#include "platform/DeviceCalls.h"
#include "zkwebtools/NetworkAdapters.h"

namespace tolmar {

const char* const kIdentityFileName = ".tolmar_identity";

namespace {

// Stands in only when the home folder can be neither read nor written.
const char* const kFixedNumbersText = "3 1 4 1";

uint32_t LittleEndian16(const uint8_t* bytes)
{
    return static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8;
}

std::string NumbersText(const std::array<uint32_t, 4>& numbers)
{
    // Four 32-bit numbers take at most ten digits each, so with three spaces and the terminator
    // the text needs 44 bytes at most.
    char text[64];
    std::snprintf(text, sizeof(text), "%u %u %u %u", numbers[0], numbers[1], numbers[2], numbers[3]);
    return text;
}

// The numbers of the first Ethernet adapter; false when there is none.
bool AdapterNumbersText(std::string& text)
{
    std::vector<zkwebtools::SystemAdapter> adapters;
    if (!zkwebtools::ReadSystemAdapters(adapters)) {
        return false;
    }
    for (const zkwebtools::SystemAdapter& adapter : adapters) {
        if (adapter.kind != zkwebtools::AdapterKind::kEthernet) {
            continue;
        }
        // Zero-filled, so a short address reads as if padded with zeros; bytes past the eighth are
        // ignored.
        uint8_t field[8] = {};
        for (size_t i = 0; i < adapter.address.size() && i < sizeof(field); ++i) {
            field[i] = adapter.address[i];
        }
        // The pairs overlap and their order is part of the identity, so changing either gives the
        // same machine new numbers. The address 01 02 03 04 05 06 (hex) gives "513 1541 6 770";
        // the third number pairs 06 with a padding zero.
        text = NumbersText({LittleEndian16(field + 0), LittleEndian16(field + 4), LittleEndian16(field + 5),
                            LittleEndian16(field + 1)});
        return true;
    }
    return false;
}

// Four decimal numbers and nothing else.
bool IsNumbersText(const std::string& text)
{
    unsigned values[4];
    int used = 0;
    // %n stores how many characters were read and does not count towards the 4. It is set only
    // when all four numbers matched, so the tail check must come second. "1 2 3 4\n" passes, "1 2
    // 3 4 5" does not.
    return std::sscanf(text.c_str(), "%u %u %u %u%n", &values[0], &values[1], &values[2], &values[3], &used) == 4 &&
           text.find_first_not_of(" \n", static_cast<size_t>(used)) == std::string::npos;
}

// The kept numbers of a machine without an Ethernet adapter, drawn on the
// first run; empty when the home folder cannot keep them.
std::string StoredNumbersText()
{
    const std::string home = platform::HomeFolder();
    if (home.empty()) {
        return {};
    }
    const std::string path = home + "/" + kIdentityFileName;
    std::string text;
    // A file that reads but holds no numbers is replaced.
    const bool exists = platform::ReadSmallFile(path, text);
    if (exists && IsNumbersText(text)) {
        return text;
    }
    std::random_device device;
    // The same range as the two-byte numbers an adapter gives.
    std::uniform_int_distribution<uint32_t> draw(0, 0xFFFF);
    const std::string drawn = NumbersText({draw(device), draw(device), draw(device), draw(device)}) + "\n";
    if (!platform::WritePrivateFile(path, drawn, exists)) {
        // Another process may have written it first; its numbers win.
        if (platform::ReadSmallFile(path, text) && IsNumbersText(text)) {
            return text;
        }
        return {};
    }
    return drawn;
}

// Callers hold gIdentityMutex for as long as they use the reference.
ClientRecord& ProcessIdentity()
{
    static ClientRecord identity;
    return identity;
}

std::once_flag gIdentityMade;
std::mutex gIdentityMutex;

}  // namespace

void ParseClientNumbers(ClientRecord& record, const char* text)
{
    const char* cursor = text;
    for (uint32_t& number : record.numbers) {
        char* end = nullptr;
        const unsigned long value = std::strtoul(cursor, &end, 10);
        // strtoul leaves end at the start when it finds no digits; this number and those after it
        // then keep the values they had.
        if (end == cursor) {
            return;
        }
        number = static_cast<uint32_t>(value);
        cursor = end;
    }
}

ClientRecord ReadDeviceIdentity()
{
    std::string text;
    if (!AdapterNumbersText(text)) {
        text = StoredNumbersText();
        if (text.empty()) {
            text = kFixedNumbersText;
        }
    }
    ClientRecord record;
    ParseClientNumbers(record, text.c_str());
    return record;
}

std::string ClientCodeFor(const ClientRecord& record)
{
    std::string code;
    for (const uint32_t number : record.numbers) {
        // The remainder runs from 0 to 24, so the letters are 'a' to 'y'. The numbers 513, 1541, 6
        // and 770 give "nqgu".
        code += static_cast<char>('a' + number % 25u);
    }
    return code;
}

void MakeClientCode()
{
    const std::lock_guard<std::mutex> lock(gIdentityMutex);
    ProcessIdentity().code = ClientCodeFor(ProcessIdentity());
}

ClientRecord DeviceIdentity()
{
    std::call_once(gIdentityMade, [] {
        {
            // This inner scope must close before MakeClientCode runs, because that function locks
            // the same non-recursive mutex and would otherwise deadlock.
            const std::lock_guard<std::mutex> lock(gIdentityMutex);
            ProcessIdentity() = ReadDeviceIdentity();
        }
        MakeClientCode();
    });
    const std::lock_guard<std::mutex> lock(gIdentityMutex);
    return ProcessIdentity();
}

std::string BuildAnonymousSeed(const ClientRecord& record)
{
    std::string seed = "win32_";
    for (const uint32_t number : record.numbers) {
        // Adds four raw bytes per number, lowest first: 513 becomes 01 02 00 00. The seed can hold
        // zero bytes, so use its size and not a C string length.
        for (int shift = 0; shift < 32; shift += 8) {
            seed += static_cast<char>((number >> shift) & 0xFFu);
        }
    }
    return seed;
}

}  // namespace tolmar
