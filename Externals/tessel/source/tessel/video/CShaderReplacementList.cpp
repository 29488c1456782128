/*
 * Keeps character ranges and their expansions in the order added; clear gives the expansions added
 * as owned back to the process buffers before dropping the records.
 */
#include "tessel/video/CShaderReplacementList.h"

#include "tessel/core/ProcessBuffer.h"

namespace tessel::video {

void CShaderReplacementList::add(const char* start, const char* end, char* expansion, bool owned)
{
    m_replacements.push_back({start, end, expansion, owned});
}

void CShaderReplacementList::clear()
{
    for (const SReplacement& replacement : m_replacements) {
        if (replacement.owned) {
            core::releaseProcessBuffer(replacement.expansion);
        }
    }
    m_replacements.clear();
}

}  // namespace tessel::video
