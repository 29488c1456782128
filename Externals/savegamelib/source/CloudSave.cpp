/*
 * Collects a save's container piece by piece, keeping the byte total and piece count in step.
 */
#include "savegamelib/CloudSave.h"

namespace savegamelib {

void CloudSave::Append(const void* bytes, size_t size)
{
    const auto* first = static_cast<const uint8_t*>(bytes);
    containerBytes.insert(containerBytes.end(), first, first + size);
    totalBytes = static_cast<int32_t>(containerBytes.size());
    ++chunkCount;
}

}  // namespace savegamelib
