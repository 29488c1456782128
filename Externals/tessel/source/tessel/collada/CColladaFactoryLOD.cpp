// The factory's default level selectors of LOD mesh descriptions.
#include "tessel/collada/CColladaDatabase.h"
#include "tessel/collada/CColladaFactory.h"
#include "tessel/collada/ILODSelector.h"
#include "tessel/core/loadBytes.h"
#include "tessel/os/Printer.h"

namespace tessel::collada {

boost::intrusive_ptr<ILODSelector> CColladaFactory::createLODSelector(const CColladaDatabase& db, const u8* record)
{
    // The description's LOD data: {kind, level count, arrays block}; the
    // arrays block holds the thresholds at 4 and the hysteresis values at
    // 12, one fewer than the levels each.
    const u8* data = record != nullptr && db.contains(record, 12) ? db.getSelfRelative(record + 8, 12) : nullptr;
    if (data == nullptr) {
        os::Printer::logf(ELL_ERROR, "database %s: LOD description without its data", db.getFileName());
        return nullptr;
    }
    const auto kind = core::loadBytes<u32>(data);
    if (kind != 0 && kind != 1) {
        return nullptr;
    }
    const auto levels = core::loadBytes<u32>(data + 4);
    // No level at all would make the threshold count wrap around; a count
    // whose arrays' size overflows cannot lie in the file either.
    if (levels == 0 || levels - 1 > 0x3FFFFFFFu) {
        os::Printer::logf(ELL_ERROR, "database %s: LOD description with %u levels", db.getFileName(), levels);
        return nullptr;
    }
    const u32 count = levels - 1;
    const u8* arrays = db.getSelfRelative(data + 8, 16);
    const u8* thresholds = arrays != nullptr && count > 0 ? db.getSelfRelative(arrays + 4, count * 4) : nullptr;
    const u8* hysteresis = arrays != nullptr && count > 0 ? db.getSelfRelative(arrays + 12, count * 4) : nullptr;
    if (count > 0 && (thresholds == nullptr || hysteresis == nullptr)) {
        os::Printer::logf(ELL_ERROR, "database %s: LOD thresholds of %u levels lie outside the file", db.getFileName(),
                          levels);
        return nullptr;
    }
    std::vector<f32> thresholdValues(count);
    std::vector<f32> hysteresisValues(count);
    for (u32 i = 0; i < count; ++i) {
        thresholdValues[i] = core::loadBytes<f32>(thresholds + 4 * i);
        hysteresisValues[i] = core::loadBytes<f32>(hysteresis + 4 * i);
    }
    if (kind == 0) {
        return new CDistanceLODSelector(thresholdValues.data(), hysteresisValues.data(), count);
    }
    return new CProjectedAreaLODSelector(thresholdValues.data(), hysteresisValues.data(), count);
}

}  // namespace tessel::collada
