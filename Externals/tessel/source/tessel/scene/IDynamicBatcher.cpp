/*
 * Supplies defaults that decline batching: canBatch and append answer false, no semantics are
 * excluded and no batch material is created. The constructor looks through the parameters of both
 * program stages and sets m_hasInstanceParameters once one of them has the lowest flag bit set,
 * whichever stage it is in.
 */
#include "tessel/scene/IDynamicBatcher.h"

#include "tessel/video/CMaterial.h"
#include "tessel/video/IShaderProgram.h"

namespace tessel::video {

IDynamicBatcher::IDynamicBatcher(const IShaderProgram& program) : m_program(&program)
{
    for (u32 stage = 0; stage < 2; ++stage) {
        const IShaderProgram::SStage& table = program.getStage(stage);
        for (u32 i = 0; i < table.count; ++i) {
            if ((table.parameters[i].flags & 1) != 0) {
                m_hasInstanceParameters = true;
            }
        }
    }
}

IDynamicBatcher::~IDynamicBatcher() = default;

bool IDynamicBatcher::canBatch(const CMaterial& /*material*/, u8 /*technique*/)
{
    return false;
}

u64 IDynamicBatcher::getExcludedSemantics() const
{
    return 0;
}

bool IDynamicBatcher::append(const SBatchSource& /*source*/, SBatchTarget& /*target*/, IVideoDriver& /*driver*/)
{
    return false;
}

boost::intrusive_ptr<CMaterial> IDynamicBatcher::createBatchMaterial(CMaterial& /*material*/, u8 /*technique*/)
{
    return nullptr;
}

}  // namespace tessel::video
