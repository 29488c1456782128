// Hostile bytes as the engine's scrambled file index: the first byte is the
// key (0 included, which must be refused), the rest the stored index.
#include <stdlib.h>

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <string>

#include <boost/intrusive_ptr.hpp>

#include "tessel/io/CFileSystem.h"
#include "zkf/io/CrcList.h"
#include "zkf/io/Fs.h"

namespace {

struct Setup {
    Setup()
    {
        const char* base = std::getenv("TMPDIR");
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/fuzz-index-XXXXXX";
        if (const char* made = ::mkdtemp(pattern.data())) {
            directory = made;
        }
        fs.SetDataDir(directory.c_str());
        std::ofstream(directory + "/index.crc") << "a.bin b.bin c.bin\n";
        fileSystem = new tessel::io::CFileSystem(&fs);
    }

    std::string directory;
    zkf::Fs fs;
    boost::intrusive_ptr<tessel::io::CFileSystem> fileSystem;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static Setup setup;
    if (size == 0) {
        return 0;
    }
    {
        std::ofstream index(setup.directory + "/index", std::ios::binary | std::ios::trunc);
        index.write(reinterpret_cast<const char*>(data + 1), static_cast<std::streamsize>(size - 1));
    }
    setup.fileSystem->loadCrcLists("index", data[0]);
    zkf::CrcList::Clear();
    return 0;
}
