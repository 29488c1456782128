// Hostile bytes for the audio engine's archive readers, written to a file
// (the readers go through the engine's file system): the "ZET_" trailer and
// its index, the zip scan, and the packed archive with its names and open
// flags. Every reader is asked for a few names; mounting runs through the
// file system so that members are opened and read too.
#include <unistd.h>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "FuzzSupport.h"
#include "aulo/io/ArchiveIndexTrailer.h"
#include "aulo/io/FileInterface.h"
#include "aulo/io/FileSystemInterface.h"
#include "aulo/io/PackedArchive.h"
#include "aulo/io/ZipArchive.h"

namespace {

const char* const kNames[] = {"a", "A.TXT", "sounds/engine.wav", "engine.wav", "dir/stored.txt", "readme.txt"};

void LookUp(const aulo::FileArchive& archive)
{
    for (const char* name : kNames) {
        uint32_t offset = 0;
        uint32_t size = 0;
        archive.FindEntry(name, &offset, &size);
    }
    archive.GetEntryCount();
    archive.GetName();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    zkfuzz::ContinueOnAssertions();
    // One file per process, removed when the run ends.
    static const struct InputFile {
        std::string path = "/tmp/fuzz_aulo_archives." + std::to_string(getpid());
        ~InputFile() { std::remove(path.c_str()); }
    } input;
    const std::string& path = input.path;
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) {
        return 0;
    }
    std::fwrite(data, 1, size, file);
    std::fclose(file);

    for (const bool fold : {false, true}) {
        aulo::ZipArchive zip(path.c_str(), fold, fold);
        LookUp(zip);
        aulo::PackedArchive packed(path.c_str(), fold, true, fold);
        LookUp(packed);
        for (int i = 0; i < static_cast<int>(packed.GetEntryCount()) && i < 8; ++i) {
            packed.GetEntryName(static_cast<uint32_t>(i));
        }
    }

    aulo::ArchiveIndexTrailer trailer;
    trailer.Open(path.c_str(), 0);
    uint32_t value = 0;
    while (trailer.GetState() == aulo::ArchiveIndexTrailer::kFound && trailer.ReadU32(&value)) {}

    aulo::FileSystemInterface* fileSystem = aulo::GetFileSystem();
    if (fileSystem && fileSystem->SetArchive(path.c_str(), true, true, true) == 0) {
        for (const char* name : kNames) {
            if (aulo::FileInterface* member = fileSystem->OpenFile(name, 6)) {
                char buffer[256];
                member->Read(buffer, 1, sizeof(buffer));
                member->Seek(-4, 2);
                member->Read(buffer, 2, 8);
                fileSystem->CloseFile(member);
            }
        }
    }
    aulo::DestroyFileSystem();
    return 0;
}
