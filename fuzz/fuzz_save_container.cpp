// Hostile container files through the cloud save library's reader: every
// object is read under a fixed key until one fails, then the load is closed.
// Size fields that do not fit the file must be refused before anything is
// allocated, and every object handed out must have the size it claims.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "savegamelib/SaveGameManager.h"
#include "tolmar/ClientRecord.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const std::string path = [] {
        const char* folder = std::getenv("TMPDIR");
        return std::string(folder != nullptr ? folder : "/tmp") + "/fuzz_save_container.lsf";
    }();
    FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) {
        return 0;
    }
    std::fwrite(data, 1, size, file);
    std::fclose(file);

    // The all-zero key, as the seeds are written (lsftool write ... 000...0).
    const tolmar::ClientRecord key;
    savegamelib::SaveGameManager* manager = savegamelib::SaveGameManager::GetInstance();
    if (manager->BeginLoad(path.c_str()) != 0) {
        return 0;
    }
    for (int i = 0; i < 64; ++i) {
        uint8_t* object = nullptr;
        uint32_t objectSize = 0;
        if (manager->ReadObject(&object, &objectSize, key) != 0) {
            if (object != nullptr || objectSize != 0) {
                __builtin_trap();
            }
            break;
        }
        if (objectSize > savegamelib::SaveGameManager::kMaxObjectSize) {
            __builtin_trap();
        }
        // Touch every byte handed out: an overread shows under ASan.
        volatile uint8_t sum = 0;
        for (uint32_t b = 0; b < objectSize; ++b) {
            sum = static_cast<uint8_t>(sum + object[b]);
        }
        std::free(object);
    }
    manager->EndLoad();
    return 0;
}
