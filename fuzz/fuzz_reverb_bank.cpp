// Hostile bytes for the reverb's preset bank reader, written to a file (the
// bank is read through the engine's file system): the header checks, counts
// that promise more programs than the file holds, damaged programs and
// parameters outside their range. Each bank that loads has its presets looked
// up and applied, and a block runs through the reverb with them.
#include <unistd.h>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "FuzzSupport.h"
#include "aulo/engine/ReverbHQ.h"
#include "aulo/engine/ReverbHQC.h"
#include "aulo/engine/ReverbHQPresetBank.h"
#include "aulo/io/FileSystemInterface.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    zkfuzz::ContinueOnAssertions();
    // One file per process, removed when the run ends.
    static const struct InputFile {
        std::string path = "/tmp/fuzz_reverb_bank." + std::to_string(getpid());
        ~InputFile() { std::remove(path.c_str()); }
    } input;
    FILE* file = std::fopen(input.path.c_str(), "wb");
    if (!file) {
        return 0;
    }
    std::fwrite(data, 1, size, file);
    std::fclose(file);

    static aulo::ReverbHQ* reverb = [] {
        auto* made = new aulo::ReverbHQ();
        made->Init(44100.0f, 2, 0);
        return made;
    }();
    if (reverb->LoadBank(input.path.c_str())) {
        const aulo::ReverbHQPresetBank& bank = reverb->GetCore()->GetBank();
        for (uint32_t i = 0; i < bank.GetCount() && i < 4; ++i) {
            reverb->SelectPreset(bank.GetPresets()[i].name, 0.0f);
            int32_t block[2 * 64] = {};
            block[0] = block[1] = INT32_MAX;
            reverb->Process(block, block, 64);
        }
        reverb->SelectPreset("outside", 1.0f);
    }
    aulo::DestroyFileSystem();
    return 0;
}
