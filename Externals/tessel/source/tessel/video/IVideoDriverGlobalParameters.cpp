/*
 * Maps one shader program parameter to the ID of a driver global parameter, with 0xFFFF meaning
 * that it stays unbound. Light semantics are tried first and become offsets into the dynamic light
 * slots. Fog, ambient, colour matrix and framebuffer semantics then use IDs the driver already
 * holds. What remains is matched by its name prefix and registered with the global parameter
 * manager.
 */
#include <cstring>

#include "tessel/os/Printer.h"
#include "tessel/video/CGlobalMaterialParameterManager.h"
#include "tessel/video/E_SHADER_PARAMETER_SEMANTIC.h"
#include "tessel/video/E_SHADER_PARAMETER_TYPE.h"
#include "tessel/video/IShaderProgram.h"
#include "tessel/video/IVideoDriver.h"

// Which of the driver's global parameters a program parameter reads.

namespace tessel::video {

namespace {

// The test is an inclusive range, so it relies on the light semantics being contiguous in the
// enum.
bool isDriverLightSemantic(u32 semantic)
{
    return semantic >= ESPS_LIGHT && semantic <= ESPS_LIGHT_SPOTLIGHT_LOOKUP_TABLE;
}

// The lowest light index among the program's light parameters.
u32 firstLightIndex(const IShaderProgram& program)
{
    u32 lowest = 255;
    // Both stages are searched so that they share one base, and a given light index resolves to
    // the same slot in either stage.
    for (u32 s = 0; s < 2; ++s) {
        const IShaderProgram::SStage& stage = program.getStage(s);
        for (u32 i = 0; i < stage.count; ++i) {
            const SShaderParameterDef& p = stage.parameters[i];
            if (isDriverLightSemantic(p.semantic) && p.subId < lowest) {
                lowest = p.subId;
            }
        }
    }
    return lowest;
}

}  // namespace

u16 IVideoDriver::resolveGlobalParameter(const IShaderProgram* program, u16 index, u32 stage, u32 lightsInInstance)
{
    const SShaderParameterDef* parameter = program != nullptr ? program->getParameter(stage, index) : nullptr;
    if (parameter == nullptr) {
        return 0xFFFF;
    }
    const u32 s = parameter->semantic;
    const u32 n = parameter->subId;
    // A missing name becomes an empty string, which can be logged and fails the prefix test below.
    const char* name = parameter->getName() != nullptr ? parameter->getName() : "";
    if (isDriverLightSemantic(s)) {
        if (m_firstDynamicLightParameter == 0xFFFF) {
            return 0xFFFF;
        }
        const u32 first = firstLightIndex(*program);
        // Light indices count from the program's lowest one, and the material instance's own
        // lights take the first places. With lowest index 2, one instance light and index 4, k is
        // 2 and the result is the second dynamic slot.
        const u32 k = n >= first ? n - first : 0;
        if (k < lightsInInstance) {
            os::Printer::logf(ELL_WARNING,
                              "binding dynamic light with ID value less than IDs of lights in material instance (%s)",
                              name);
            return m_firstDynamicLightParameter;
        }
        // Past the dynamic lights come the ambient light, the colour matrix
        // and fog: such a light is left unbound, as extra lights are
        // everywhere else.
        if (k - lightsInInstance >= m_limits.MaxDynamicLights) {
            os::Printer::logf(ELL_WARNING, "light parameter \"%s\" is beyond the %u dynamic lights; left unbound", name,
                              static_cast<u32>(m_limits.MaxDynamicLights));
            // The subtraction cannot wrap, because k below lightsInInstance has already returned.
            // With a maximum of 4 and one instance light, k of 5 is the first to be refused.
            return 0xFFFF;
        }
        return static_cast<u16>(m_firstDynamicLightParameter + (k - lightsInInstance));
    }
    switch (s) {
    case ESPS_FOG_COLOR:
    case ESPS_FOG_COLOR + 1:
    case ESPS_FOG_COLOR + 2:
        // Each fog index owns three consecutive parameters, so index 1 with semantic
        // ESPS_FOG_COLOR + 2 gives the first fog parameter plus 5.
        return m_firstFogParameter == 0xFFFF ? 0xFFFF
                                             : static_cast<u16>(m_firstFogParameter + 3 * n + (s - ESPS_FOG_COLOR));
    case ESPS_SCENE_AMBIENT_LIGHT:
        return m_sceneAmbientLightParameter;
    case ESPS_COLOR_MATRIX:
        return m_colorMatrixParameter;
    case ESPS_FRAMEBUFFER_COLOR:
    case ESPS_FRAMEBUFFER_DEPTH:
        // Framebuffer parameters come in pairs: the colour of index 2 is at the first one plus 4.
        return m_firstFramebufferParameter == 0xFFFF
                   ? 0xFFFF
                   : static_cast<u16>(m_firstFramebufferParameter + 2 * n + (s - ESPS_FRAMEBUFFER_COLOR));
    default:
        break;
    }
    // The prefix is seven characters long and is stripped before registering, so "global_tint" is
    // added as "tint".
    if (std::strncmp(name, "global_", 7) != 0) {
        return 0xFFFF;
    }
    const bool light = isDriverLightSemantic(s);
    return m_globalParameterManager
        ->addParameter(name + 7, light ? u8{ESPS_LIGHT} : static_cast<u8>(s),
                       light ? u8{ESPT_LIGHT} : parameter->valueType, parameter->arraySize, static_cast<u8>(n))
        .id;
}

}  // namespace tessel::video
