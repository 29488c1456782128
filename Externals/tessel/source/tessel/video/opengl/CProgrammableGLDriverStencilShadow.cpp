#include "tessel/os/Printer.h"
#include "tessel/video/CMaterial.h"
#include "tessel/video/CMaterialRenderer.h"
#include "tessel/video/CMaterialRendererManager.h"
#include "tessel/video/E_VIDEO_DRIVER_FEATURE.h"
#include "tessel/video/SScopedDriverOption.h"
#include "tessel/video/opengl/CGLSLShaderManager.h"
#include "tessel/video/opengl/CProgrammableGLDriver.h"

namespace tessel::video {

namespace glstencilshadow {

constexpr char kRendererName[] = "Stencil Shadow";

// The quad is drawn with identity transforms; the matrix is still applied
// so that the render-to-texture orientation flips it like any other draw.
constexpr char kVertexText[] =
    "attribute highp vec4 Position;\n"
    "attribute lowp vec4 Color0;\n"
    "uniform mediump mat4 WorldViewProjectionMatrix;\n"
    "varying lowp vec4 vColor;\n"
    "void main(void)\n{\n"
    "    vColor = Color0;\n"
    "    gl_Position = WorldViewProjectionMatrix * Position;\n}\n";
constexpr char kFragmentText[] =
    "varying lowp vec4 vColor;\n"
    "void main(void)\n{\n    gl_FragColor = vColor;\n}\n";

// Only where a shadow volume left the stencil unlike `cleared`, and
// leaving it so: the quad neither reads nor writes depth, and the volumes'
// counts stay for whatever draws after it.
SRenderState quadState(u8 cleared)
{
    SRenderState state;
    state.setBlendEnable(true);
    state.setBlendFactors(EBF_SRC_ALPHA, EBF_ONE_MINUS_SRC_ALPHA);
    state.setCullFaceEnable(false);
    state.setDepthTestEnable(false);
    state.setDepthMask(false);
    state.setStencilTestEnable(true);
    state.setStencilFunc(ECFN_NOTEQUAL);
    state.setStencilFuncRef(cleared);
    state.setStencilFuncMask(0xFF);
    state.setStencilOpFail(ESO_KEEP);
    state.setStencilOpZFail(ESO_KEEP);
    state.setStencilOpZPass(ESO_KEEP);
    return state;
}

}  // namespace glstencilshadow

CMaterial* CProgrammableGLDriver::getStencilShadowMaterial()
{
    if (m_stencilShadowMaterial || m_stencilShadowMaterialFailed) {
        return m_stencilShadowMaterial.get();
    }
    CMaterialRendererManager* renderers = getMaterialRendererManager();
    boost::intrusive_ptr<IShaderProgram> program =
        m_glslShaderManager != nullptr
            ? m_glslShaderManager->getProgramFromSources(glstencilshadow::kRendererName, "StencilShadowVS.glsl",
                                                         glstencilshadow::kVertexText, "StencilShadowFS.glsl",
                                                         glstencilshadow::kFragmentText)
            : nullptr;
    boost::intrusive_ptr<CMaterialRenderer> renderer;
    if (renderers != nullptr && program && (program->getFlags() & IShaderProgram::FLAG_LINKED) != 0) {
        CMaterialRendererManager::SCreationContext context;
        renderer = renderers->beginMaterialRenderer(this, glstencilshadow::kRendererName, nullptr, true, context);
        if (!renderer && context.isOpen()) {
            context.beginTechnique("shadow", true);
            context.beginPass(program.get(), glstencilshadow::quadState(0));
            context.endTechnique(true, 0);
            renderer = renderers->endMaterialRenderer(context);
        }
    }
    if (!renderer) {
        os::Printer::log("the stencil shadow's program could not be built: stencil shadows are not drawn", ELL_ERROR);
        m_stencilShadowMaterialFailed = true;
        return nullptr;
    }
    m_stencilShadowMaterial = new CMaterial(renderer.get());
    return m_stencilShadowMaterial.get();
}

void CProgrammableGLDriver::drawStencilShadow(const SColor (&corners)[4])
{
    if (!queryFeature(EVDF_STENCIL_BUFFER)) {
        return;
    }
    CMaterial* material = getStencilShadowMaterial();
    if (material == nullptr) {
        return;
    }
    // The quad's state is set directly below: batching would bind the
    // batch material in its place.
    const SScopedDriverOption noBatching(this, EDO_DYNAMIC_BATCHING, false);
    setMaterial(material);
    // The reference follows the clear value, which the caller may have
    // changed since the material was made.
    setRequestedRenderState(glstencilshadow::quadState(getClearStencil()));
    // Ours run top left, top right, bottom right, bottom left; the quad
    // takes bottom left, top left, bottom right, top right.
    const SColor quad[4] = {corners[3], corners[0], corners[2], corners[1]};
    drawFullScreenQuad(quad, true);
}

}  // namespace tessel::video
