#pragma once

#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "tessel/core/rect.h"
#include "tessel/video/CMaterial.h"
#include "tessel/video/CMaterialVertexAttributeMap.h"
#include "tessel/video/CVertexStreams.h"
#include "tessel/video/IShaderProgram.h"
#include "tessel/video/SIndexStream.h"
#include "tessel/video/SRenderPass.h"
#include "tessel/video/SRenderState.h"
#include "tessel/video/opengl/CCommonGLDriver.h"
#include "tessel/video/opengl/CGLEngineMatrices.h"
#include "tessel/video/opengl/CGLTexCoordDecode.h"

namespace tessel::video {

class CGLSLShaderManager;

// The GLSL level of the GL driver: the GLSL version and entry points, the
// start-up every window system shares and the re-sending of cached state.
class CProgrammableGLDriver : public CCommonGLDriver {
public:
    CProgrammableGLDriver(CZkfDevice* device, const gl::SDispatch& entries);
    ~CProgrammableGLDriver() override;

    u32 getDriverType() const override { return 248; }

    // The driver's shader manager, which getShaderManager also returns.
    CGLSLShaderManager* getGLSLShaderManager() const { return m_glslShaderManager; }

    // Reads the GLSL version; false below GL 2.0 (version number 200) or
    // GLSL 1.00 (100).
    bool checkGLSLVersion(u32 glVersion);
    u32 getGLSLVersion() const { return m_glslVersion; }
    u32 getMaxVertexAttributes() const { return m_maxVertexAttributes; }

    // Fills the GLSL entries through `lookup` and reads the attribute count.
    bool loadGLSLEntryPoints(gl::ProcAddressLookup lookup);

    // Everything from the version check to the first shadow-state restore,
    // for a window of `windowSize`; false when GL is too old.
    bool startUp(const core::dimension2di& windowSize, gl::ProcAddressLookup lookup);

    void restoreShadowState() override;

    // ---- Engine matrices and 2D mode (CProgrammableGLDriverMatrices.cpp) ----
    // The matrix of shader parameter semantic 77 to 104 as GL must see it.
    const core::matrix4& getEngineMatrix(u32 semantic) { return m_engineMatrices.get(semantic); }
    CGLEngineMatrices& getEngineMatrices() { return m_engineMatrices; }
    // 2D drawing: pixel coordinates of the current target's viewport, view
    // and world identity, dynamic batching on. The end puts the transforms
    // and the batching option back as they were. Calls do not nest.
    bool begin2DMode() override;
    bool end2DMode() override;
    bool is2DMode() const { return m_renderMode == 1; }
    // The orthographic projection of the viewport, shifted three eighths of
    // a pixel so that texel centres fall on pixel centres.
    void rebuild2DProjection();
    // Quantised positions: the model matrix takes the decode of the
    // position stream (scale, then offset) while a pass's values are sent;
    // the end puts the world transform back.
    void beginPositionDecode(const core::vector3df& scale, const core::vector3df& offset);
    void endPositionDecode();
    // The factor that maps integer vertex data of `componentType`
    // (E_COMPONENT_TYPE) onto -1..1 or 0..1; 1 for floats and unknown types.
    static f32 getNormalisationFactor(u32 componentType);
    // Texture coordinates (s0, t0, s1, t1) of the texel rectangle `source`
    // of a texture of `textureSize`.
    static void getImageTextureCoordinates(const core::rectf& source, const core::dimension2di& textureSize,
                                           f32 out[4]);
    // Near and far planes of a GL projection matrix.
    static void getCameraNearFar(const core::matrix4& projection, f32 out[2]);
    // Engine time in seconds; the milliseconds count is unsigned and wraps
    // only after 49 days.
    static f32 getTimeSeconds(u32 milliseconds) { return static_cast<f32>(milliseconds) / 1000.0f; }

    // ---- Material binding and the draw path (CProgrammableGLDriverDraw.cpp) ----
    // Material binding itself is the base's; these are the GL halves.
    // The program GL runs; null before the first pass is bound.
    IShaderProgram* getCurrentProgram() const { return m_currentProgram.get(); }
    // Binds pass 0's program of the bound material and sends its static
    // parameters.
    void rebindMaterialPass() override;
    // Draws `primitives` from `streams` with the bound material, pass after
    // pass. False, and nothing drawn, without a bound material.
    bool drawImpl(const boost::intrusive_ptr<CVertexStreams>& streams, const SIndexStream& primitives,
                  u32 argument = 0) override;
    // The four values a light's position or direction parameter (`semantic`
    // 28 to 31) sends, from the light's type and absolute transformation
    // and the model-inverse matrix; false for another semantic. An object-
    // space direction is the xyz part normalised with w 0, so a shader reads
    // a unit direction whatever the light's distance.
    static bool getLightVector(u32 semantic, u16 lightType, const core::matrix4& light,
                               const core::matrix4& inverseModel, f32 out[4]);
    // ---- end of material binding and the draw path ----

    // ---- Stencil shadows (CProgrammableGLDriverStencilShadow.cpp) ----
    // Darkens the pixels whose stencil the shadow volumes left unlike the
    // cleared value: one quad over the whole target in the corner colours,
    // blended by their alpha, neither depth-tested nor culled. A window
    // without a stencil buffer draws nothing.
    void drawStencilShadow(const SColor (&corners)[4]) override;
    // The material of that quad, made at its first use; null when its
    // program cannot be built (logged once).
    CMaterial* getStencilShadowMaterial();
    // ---- end of stencil shadows ----

    // ---- Repeated draws ----
    // Draws `primitives` once more with exactly the GL state the last draw
    // left: no material, program, parameter or attribute work. Counted as a
    // draw; always true.
    bool redrawImpl(const SIndexStream& primitives, u32 argument = 0) override;
    // ---- end of repeated draws ----

protected:
    // Keeps the engine matrices: the projection flipped for render-to-texture
    // and turned with the target, and its compensation alike.
    void applyTransform(E_TRANSFORMATION_STATE slot, const core::matrix4& matrix) override;
    // Adds "Projection Compensation" to the driver's matrices.
    void serializeDriverAttributes(io::IAttributes* out) const override;
    // In 2D mode a viewport of another size rebuilds the 2D projection.
    void setViewportImpl(const core::recti& viewport) override;
    void onMaterialUnbound() override { m_currentProgram = nullptr; }
    // ---- end of engine matrices and 2D mode ----

    // ---- pixel transfer (CProgrammableGLDriverPixels.cpp) ----
    // Writes with no program in use: the fixed pipeline draws the pixels.
    bool writePixels(const core::recti& rect, u32 pixelFormat, u32 pitch, u32 rowOrder, const void* source) override;
    // ---- end of pixel transfer ----

private:
    void deriveFeatures(const char* renderer);

    // Owned by the base, as its shader manager.
    CGLSLShaderManager* m_glslShaderManager = nullptr;
    u32 m_glslVersion = 0;
    u32 m_dynamicLightCount = 8;
    u32 m_maxVertexAttributes = 0;
    SDriverLimits m_startLimits;
    // Engine matrices and 2D mode.
    CGLEngineMatrices m_engineMatrices;
    core::matrix4 m_transformsBefore2D[ETS_COUNT];
    bool m_batchingBefore2D = false;
    // 1 in 2D mode, 2 in 3D.
    u32 m_renderMode = 2;
    // The viewport size the 2D projection was built for.
    core::dimension2di m_2DSize;
    void build2DProjection(const core::recti& viewport);

    // Material binding and the draw path.
    void bindPassProgram(u8 pass);
    void commitRequestedRenderState();
    // Sends bound entries [first, end) of `pass` from the material's values;
    // samplers take texture units from `unit` on. Answers the next free unit.
    u32 uploadMaterialBindings(const SRenderPass& pass, u32 first, u32 end, u32 unit);
    // Sends the global group of the pass's bound entries (ending at entry
    // `end`) from the driver's global parameters, samplers from `unit` on.
    u32 uploadGlobalBindings(const SRenderPass& pass, u32 end, u32 unit);
    // Sends one parameter of `valueType` read at `values` to `target`.
    u32 sendParameter(const SShaderParameterDef& target, u8 valueType, const u8* values, u32 unit);
    u32 bindSampler(const SShaderParameterDef& target, ITexture* texture, u32 unit);
    // Lights are read and their lookup tables refreshed on the way.
    void uploadLightParameter(CLight* light, const SShaderParameterDef& target);
    // A sampler parameter whose semantic asks for a property of its texture
    // (size, alpha channel, scale...); answers the next free unit.
    u32 sendTextureSemantic(const SShaderParameterDef& target, ITexture* texture, u32 unit);
    void uploadEngineParameters(const SRenderPass& pass, const CVertexStreams& streams);
    // One parameter the driver's own state supplies: a matrix, camera,
    // viewport, time, point size or the normaliser of a stream
    // (CProgrammableGLDriverEngineParameters.cpp).
    void uploadEngineParameter(const IShaderProgram& program, u32 stage, u32 index, const CVertexStreams& streams);
    void setupAttributes(const IShaderProgram& program, const CVertexStreams& streams);
    void drawPrimitives(const SIndexStream& primitives);
    boost::intrusive_ptr<IShaderProgram> m_currentProgram;

    // Values tied to quantised texture coordinates (semantics 3 and 55 to
    // 57) are sent decoded for the streams of the pass being uploaded.
    // Answers false, leaving `out` alone, when the rule does not apply.
    bool decodeTexCoordValue(const SShaderParameterDef& target, u8 valueType, const f32* value, f32* out);
    const CVertexStreams* m_uploadStreams = nullptr;
    CGLTexCoordDecode m_texCoordDecode;

    // Where the last draw's vertex attributes came from, one bit per GL
    // location: client memory or buffer objects. Draws that feed GL from
    // client memory show as performance warnings in profiler captures.
    u64 m_clientAttributeMask = 0;
    u64 m_bufferAttributeMask = 0;

    // The lighting values of the engine parameters, asked of the driver at
    // most once per upload of a pass's engine parameters.
    const SIrradianceValues& uploadIrradiance();
    const SGlobalIlluminationValues& uploadGlobalIllumination();
    SIrradianceValues m_uploadIrradiance;
    SGlobalIlluminationValues m_uploadGlobalIllumination;
    bool m_uploadIrradianceValid = false;
    bool m_uploadGlobalIlluminationValid = false;

    // The stencil-shadow quad's material and whether making it failed.
    boost::intrusive_ptr<CMaterial> m_stencilShadowMaterial;
    bool m_stencilShadowMaterialFailed = false;

    // ---- Program substitutes while drawing (CProgrammableGLDriverSubstitutes.cpp) ----
    // The pass as it is drawn: `pass` itself, or, when the process-wide
    // substitute mode and the program's request choose a substitute that
    // exists (built here on first use), a copy running the substitute with
    // binding lists rewritten for it. `globalEnd` receives where the global
    // group of its bound entries ends.
    const SRenderPass& resolveDrawnPass(const SRenderPass& pass, u32& globalEnd);
    SRenderPass m_substitutePass;
    IShaderProgram::SSubstituteBindings m_substituteBindings[2];
    std::vector<u32> m_substituteEntries;
    std::vector<u16> m_substituteReferences;
    // ---- end of program substitutes while drawing ----
};

}  // namespace tessel::video
