#include "tessel/video/IShaderProgram.h"

#include "tessel/core/SSharedString.h"
#include "tessel/io/IAttributes.h"
#include "tessel/scene/IDynamicBatcher.h"
#include "tessel/video/EVertexAttribute.h"
#include "tessel/video/E_SHADER_PARAMETER_SEMANTIC.h"
#include "tessel/video/IShaderManager.h"
#include "tessel/video/IVideoDriver.h"

namespace tessel::video {

namespace {

constexpr u16 kNoParameter = 0xFFFF;
constexpr u32 kSkinAttributes = (1u << EVA_SKIN_WEIGHTS) | (1u << EVA_SKIN_INDICES);

static_assert(ESPS_IRRADIANCE_CAR == 134 && ESPS_IRRADIANCE_CAMERA == 143, "the irradiance semantics are one run");

bool isIrradianceSemantic(u8 semantic)
{
    return semantic >= ESPS_IRRADIANCE_CAR && semantic <= ESPS_IRRADIANCE_CAMERA;
}

}  // namespace

IShaderProgram::IShaderProgram(u16 id, const char* name, IVideoDriver* driver)
    : m_driver(driver), m_name(name != nullptr ? name : ""), m_id(id)
{
}

const IShaderProgram::SStage& IShaderProgram::getStage(u32 stage) const
{
    static const SStage sEmpty;
    return stage < 2 ? m_stages[stage] : sEmpty;
}

const SShaderParameterDef* IShaderProgram::getParameter(u32 stage, u32 index) const
{
    const SStage& table = getStage(stage);
    return index < table.count ? &table.parameters[index] : nullptr;
}

void IShaderProgram::setStage(u32 stage, const SShaderParameterDef* parameters, u16 firstBindable, u16 count)
{
    if (stage >= 2) {
        return;
    }
    m_stages[stage].parameters = parameters;
    m_stages[stage].count = parameters != nullptr ? count : 0;
    m_stages[stage].firstBindable = firstBindable < m_stages[stage].count ? firstBindable : m_stages[stage].count;
}

boost::intrusive_ptr<IDynamicBatcher> IShaderProgram::getProgramInstance() const
{
    IShaderManager* manager = m_driver != nullptr ? m_driver->getShaderManager() : nullptr;
    if (manager == nullptr || manager->getProgram(m_id).get() != this) {
        return nullptr;
    }
    return manager->getProgramInstance(m_id);
}

const u16* IShaderProgram::getAttributeLinks(u32 attribute, u32& count) const
{
    count = 0;
    if (m_attributeLinks == nullptr || attribute >= m_vertexAttributeCount) {
        return nullptr;
    }
    const u16 first = m_attributeLinks[attribute];
    const u16 end = m_attributeLinks[attribute + 1];
    count = end > first ? end - first : 0;
    return count != 0 ? m_attributeLinks + first : nullptr;
}

u16 IShaderProgram::getParameterIDBySemantic(u8 semantic, u32 stage, u16 start) const
{
    const SStage& table = getStage(stage);
    for (u32 i = start; i < table.count; ++i) {
        if (table.parameters[i].semantic == semantic) {
            return static_cast<u16>(i);
        }
    }
    return kNoParameter;
}

u16 IShaderProgram::findParameterByName(const char* name, u32 stage, u16 start) const
{
    // Only looked up: a text nobody interned names no parameter.
    const core::SSharedString key(name, false);
    if (key.isNull()) {
        return kNoParameter;
    }
    const SStage& table = getStage(stage);
    for (u32 i = start; i < table.count; ++i) {
        if (table.parameters[i].name == key) {
            return static_cast<u16>(i);
        }
    }
    return kNoParameter;
}

void IShaderProgram::updateFlags()
{
    const SStage& vertex = m_stages[0];
    bool bones = false;
    bool irradiance = false;
    for (u32 i = 0; i < vertex.count; ++i) {
        bones = bones || vertex.parameters[i].semantic == ESPS_BONE_MATRICES;
        irradiance = irradiance || isIrradianceSemantic(vertex.parameters[i].semantic);
    }
    const bool skinned = (m_vertexAttributeMask & kSkinAttributes) != 0 && bones;
    m_flags = static_cast<u16>(m_flags & ~(FLAG_SKINNED | FLAG_PLAIN));
    if (skinned) {
        m_flags |= FLAG_SKINNED;
    } else if (!irradiance) {
        m_flags |= FLAG_PLAIN;
    }
}

void IShaderProgram::serializeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions* /*options*/) const
{
    if (out == nullptr) {
        return;
    }
    out->addString("Name", m_name.c_str(), 1);
    out->addInt("Id", m_id, 1);
}

}  // namespace tessel::video
