// Hostile string tables: the first two bytes give the entry count the caller
// states, the rest is the table file. Every entry the table keeps is found
// by its key and read both as written and with the French capitals rule, so
// a length that runs past the file or a rule that writes past a text is
// caught by the sanitizers at once.
#include <cstddef>
#include <cstdint>
#include <string>

#include <boost/intrusive_ptr.hpp>

#include "FuzzSupport.h"
#include "Game/Flash/MenuStringManager.h"
#include "tessel/io/CMemoryReadFile.h"
#include "tessel/io/IReadFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool ready = [] {
        zkfuzz::ContinueOnAssertions();
        return true;
    }();
    (void)ready;
    if (size < 2 || size > 0x7FFFFFFF) {
        return 0;
    }
    const int32_t count = data[0] | data[1] << 8;
    boost::intrusive_ptr<tessel::io::IReadFile> file =
        tessel::io::createMemoryReadFile(data + 2, static_cast<int32_t>(size - 2), "fuzz", false);
    MenuStringTable table;
    table.Load(file.get(), count);
    if (table.GetLoadedCount() > static_cast<size_t>(count)) {
        __builtin_trap();  // never more entries than the caller asked for
    }
    for (size_t entry = 0; entry < table.GetLoadedCount(); ++entry) {
        const std::string key = table.GetKey(static_cast<int32_t>(entry));
        const int32_t found = table.Find(key);
        if (found < 0 || static_cast<size_t>(found) > entry) {
            __builtin_trap();  // a kept key is found, at its first entry
        }
        const std::string plain = table.GetText(static_cast<int32_t>(entry), false);
        const std::string french = table.GetText(static_cast<int32_t>(entry), true);
        if (french.size() > plain.size()) {
            __builtin_trap();  // the rule never makes a text longer
        }
    }
    return 0;
}
