/*
 * Gives counted access to one on-demand block: acquire counts a use and loads the data if needed,
 * get looks it up without loading, and release gives the count back.
 */
#include "tessel/collada/res/onDemandPointer.h"

#include "tessel/collada/CColladaResFile.h"
#include "tessel/collada/res/onDemandBlock.h"
#include "zkf/core/Assert.h"

namespace tessel::collada::res {

onDemandPointer::onDemandPointer(CColladaResFile* file, u32 record)
    : m_File(file), m_Fields(file != nullptr ? file->blockFields(record) : nullptr)
{
}

const u32* onDemandPointer::get() const
{
    if (!isSet()) {
        ZKF_ASSERT_MSG(false, "res::onDemandPointer::get(): not properly set up");
        return nullptr;
    }
    return m_File->getBlockDataAt(m_Fields);
}

const u32* onDemandPointer::acquire(CColladaOnDemandReader& reader)
{
    if (!isSet()) {
        ZKF_ASSERT_MSG(false, "res::onDemandPointer::get(): not properly set up");
        return nullptr;
    }
    // Counted before reading, so that a concurrent last release cannot free
    // the data between our read and our use.
    m_File->grabBlock(m_Fields);
    const u32* data = onDemandBlock::loadAt(*m_File, m_Fields, reader, false);
    if (data == nullptr) {
        // A failed load returns its count at once, so a caller must call release only after an
        // acquire that gave data.
        m_File->dropBlock(m_Fields);
    }
    return data;
}

void onDemandPointer::release()
{
    if (isSet()) {
        m_File->dropBlock(m_Fields);
    }
}

}  // namespace tessel::collada::res
