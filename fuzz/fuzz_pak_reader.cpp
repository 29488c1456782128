// PAK bytes from the fuzzer, read through a memory file: the directory scan,
// every lookup and every entry opened and read whole, with and without the
// case and path options.
#include <cstddef>
#include <cstdint>
#include <limits>

#include <boost/intrusive_ptr.hpp>

#include "FuzzSupport.h"
#include "tessel/io/CMemoryReadFile.h"
#include "tessel/io/CPakReader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > static_cast<size_t>(std::numeric_limits<tessel::s32>::max())) {
        return 0;
    }
    zkfuzz::ContinueOnAssertions();
    boost::intrusive_ptr<tessel::io::IReadFile> file =
        tessel::io::createMemoryReadFile(data, static_cast<tessel::s32>(size), "fuzz.pak", false);
    for (const bool ignore : {false, true}) {
        boost::intrusive_ptr<tessel::io::CPakReader> reader(new tessel::io::CPakReader(file, ignore, ignore));
        const tessel::u32 count = reader->getFileCount();
        for (tessel::u32 i = 0; i < count; ++i) {
            const tessel::io::SPakFileEntry* entry = reader->getFileInfo(static_cast<tessel::s32>(i));
            reader->findFile(entry->pakFileName.c_str());
            boost::intrusive_ptr<tessel::io::IReadFile> opened = reader->openFile(static_cast<tessel::s32>(i));
            if (!opened) {
                continue;
            }
            uint8_t buffer[4096];
            while (opened->read(buffer, sizeof buffer) > 0) {}
        }
    }
    return 0;
}
