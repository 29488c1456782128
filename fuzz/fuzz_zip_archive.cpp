// Hostile bytes for the framework's zip archive, read twice: as an archive
// (the scan of its local headers and, for entries with data descriptors, its
// central directory), and as an index file loaded over that archive. Every
// entry found is looked up and listed; the index written back must load.
#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "zkf/io/MemoryStream.h"
#include "zkf/io/ZipArchive.h"

namespace {

void lookUpEverything(const zkf::ZipArchive& archive)
{
    std::vector<std::string> names;
    archive.List("", names);
    for (const std::string& name : names) {
        uint32_t offset = 0;
        uint32_t size = 0;
        archive.Find(name.c_str(), &offset, &size);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > std::numeric_limits<int32_t>::max()) {
        return 0;
    }
    zkfuzz::ContinueOnAssertions();
    // Streams read from memory they may write to; the fuzzer's bytes are const.
    std::vector<uint8_t> bytes(data, data + size);
    bytes.push_back(0);
    const uint32_t length = static_cast<uint32_t>(size);

    for (const bool lowerCase : {false, true}) {
        zkf::MemoryStream archiveStream(bytes.data(), length, false);
        zkf::ZipArchive scanned(&archiveStream, "fuzz.zip", lowerCase, lowerCase, true);
        lookUpEverything(scanned);

        // The scanned directory survives its own index.
        std::vector<uint8_t> index(64 * 1024);
        zkf::MemoryStream out(index.data(), static_cast<uint32_t>(index.size()), false);
        if (scanned.SaveIndex(out)) {
            zkf::MemoryStream in(index.data(), out.Tell(), false);
            zkf::ZipArchive reloaded(nullptr, "fuzz.zip", lowerCase, lowerCase, false);
            reloaded.LoadIndex(in);
        }
    }

    zkf::MemoryStream archiveStream(bytes.data(), length, false);
    zkf::MemoryStream indexStream(bytes.data(), length, false);
    zkf::ZipArchive indexed(&archiveStream, "fuzz.zip", false, true, false);
    indexed.LoadIndex(indexStream);
    lookUpEverything(indexed);
    return 0;
}
