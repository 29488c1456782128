// Sound-pack descriptors from the fuzzer through the descriptor reader, then
// every event resolved a few times and every sound's records asked for. Any
// input is refused or builds tables whose every index stays inside them.
#include <cstddef>
#include <cstdint>
#include <string>

#include "FuzzSupport.h"
#include "aulo/engine/AuloSoundPackXML.h"
#include "aulo/engine/DataSourceParams.h"
#include "aulo/engine/EmitterParams.h"
#include "aulo/engine/GroupParams.h"
#include "aulo/engine/PriorityBankParams.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    zkfuzz::ContinueOnAssertions();
    const std::string text(reinterpret_cast<const char*>(data), size);
    aulo::AuloSoundPackXML pack;
    if (!pack.LoadXMLText(text.c_str())) {
        return 0;
    }
    for (int32_t event = 0; event < pack.GetEventCount(); ++event) {
        for (int round = 0; round < 4; ++round) {
            int32_t sound = -1;
            if (pack.ResolveEvent(event, sound) && sound != -1 && (sound < 0 || sound >= pack.GetSoundCount())) {
                __builtin_trap();
            }
        }
    }
    for (int32_t sound = 0; sound < pack.GetSoundCount(); ++sound) {
        aulo::DataSourceParams source;
        aulo::EmitterParams emitter;
        pack.GetDataSourceParams(sound, source);
        pack.GetEmitterParams(sound, emitter);
    }
    for (int32_t group = 0; group < pack.GetGroupCount(); ++group) {
        aulo::GroupParams params;
        pack.GetGroupParams(group, params);
    }
    for (int32_t bank = 0; bank < pack.GetBankCount(); ++bank) {
        aulo::PriorityBankParams params;
        pack.GetBankParams(bank, params);
    }
    int32_t sound = -1;
    pack.GetSoundIndexFromEvent("ev_sfx_collect_coin", sound);
    return 0;
}
