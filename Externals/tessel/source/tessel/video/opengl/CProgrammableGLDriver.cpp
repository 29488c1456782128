/*
 * Brings up a GL 2.0 driver with GLSL and works out what it can do. startUp checks the version,
 * reads extensions and limits, has deriveFeatures turn them into feature flags, initialises the
 * base class and then loads the GLSL entry points. The two methods exchange limits through
 * m_startLimits. restoreShadowState sends the driver's cached state to GL, first at the end of
 * startUp and again when GL may no longer match the cache. The order inside startUp matters, as
 * later steps read what earlier ones stored.
 */
#include "tessel/video/opengl/CProgrammableGLDriver.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "tessel/CZkfDevice.h"
#include "tessel/os/Printer.h"
#include "tessel/video/opengl/CGLSLProgram.h"
#include "tessel/video/opengl/CGLSLShaderManager.h"
#include "tessel/video/opengl/CGLScreenRenderTarget.h"
#include "tessel/video/opengl/GLRenderStateValues.h"

namespace tessel::video {

CProgrammableGLDriver::CProgrammableGLDriver(CZkfDevice* device, const gl::SDispatch& entries)
    : CCommonGLDriver(device, entries)
{
// The GLSL entries are null from here until loadGLSLEntryPoints looks them up, so code that runs
// in between must not call them.
#define TESSEL_GL_CLEAR_GLSL_ENTRY(name, result, parameters) m_gl.name = nullptr;
    TESSEL_GLSL_ENTRIES(TESSEL_GL_CLEAR_GLSL_ENTRY)
#undef TESSEL_GL_CLEAR_GLSL_ENTRY
    auto manager = std::make_unique<CGLSLShaderManager>(device != nullptr ? device->getFileSystem() : nullptr);
    // This plain pointer owns nothing: ownership moves to the base on the next line, and the
    // destructor clears the pointer before it replaces the manager.
    m_glslShaderManager = manager.get();
    setShaderManager(std::move(manager));
    m_glslShaderManager->init(this, true);
    createLightVolumeManager();
}

// Programs and stages delete their GL objects through this driver's entry
// table, which must still be whole: the GLSL manager goes here, and the base
// keeps a plain one for the rest of its teardown.
CProgrammableGLDriver::~CProgrammableGLDriver()
{
    m_stencilShadowMaterial = nullptr;
    m_glslShaderManager = nullptr;
    setShaderManager(std::make_unique<IShaderManager>());
}

// Accepts GL 2.0 and up with GLSL 1.00 and up. Versions are numbers of the form major times 100
// plus minor, so GL 2.0 is 200 and passes the first test, while GL 1.5 is 105 and fails it. In
// that case m_glslVersion keeps its value; a missing version string sets it to 0.
bool CProgrammableGLDriver::checkGLSLVersion(u32 glVersion)
{
    if (glVersion <= 199) {
        return false;
    }
    const char* text = reinterpret_cast<const char*>(gl::call(m_gl.glGetString, gl::SHADING_LANGUAGE_VERSION));
    if (text == nullptr) {
        m_glslVersion = 0;
        return false;
    }
    // The version may follow some words, as in "OpenGL ES GLSL ES 3.00": parsing and the log line
    // both start at the first digit.
    while (*text != '\0' && (*text < '0' || *text > '9')) {
        ++text;
    }
    m_glslVersion = parseVersionNumber(text);
    if (m_glslVersion <= 99) {
        return false;
    }
    os::Printer::logf(ELL_INFORMATION, "    GLSL version: %s", text);
    return true;
}

bool CProgrammableGLDriver::loadGLSLEntryPoints(gl::ProcAddressLookup lookup)
{
    // Stays 0 when the query writes nothing; restoreShadowState then leaves the attribute arrays
    // alone.
    gl::GLint attributes = 0;
    gl::call(m_gl.glGetIntegerv, gl::MAX_VERTEX_ATTRIBS, &attributes);
#define TESSEL_GL_LOAD_GLSL_ENTRY(name, result, parameters) gl::loadEntry(m_gl.name, lookup, #name);
    TESSEL_GLSL_ENTRIES(TESSEL_GL_LOAD_GLSL_ENTRY)
#undef TESSEL_GL_LOAD_GLSL_ENTRY
    m_maxVertexAttributes = attributes > 0 ? static_cast<u32>(attributes) : 0;
    return true;
}

// Returns false when the GL or GLSL version is too low or the GLSL entry points cannot be loaded.
// In the first case neither the extensions have been scanned nor the base class initialised.
bool CProgrammableGLDriver::startUp(const core::dimension2di& windowSize, gl::ProcAddressLookup lookup)
{
    SDriverLimits limits;
    const char* version = reinterpret_cast<const char*>(gl::call(m_gl.glGetString, gl::VERSION));
    m_glVersion = parseVersionNumber(version);
    if (!checkGLSLVersion(m_glVersion)) {
        os::Printer::log("OpenGL driver version is not 2.0 or better.", ELL_ERROR);
        return false;
    }
    os::Printer::log("    OpenGL driver version is 2.0 or better.", ELL_INFORMATION);
    scanExtensions(reinterpret_cast<const char*>(gl::call(m_gl.glGetString, gl::EXTENSIONS)));
    if (hasExtension(EGLE_EXT_TEXTURE_FILTER_ANISOTROPIC)) {
        // The enum belongs to the extension, so asking for it without the extension would raise a
        // GL error.
        gl::call(m_gl.glGetFloatv, gl::MAX_TEXTURE_MAX_ANISOTROPY_EXT, &m_maxAnisotropy);
    }
    loadEntryPoints(lookup);

    gl::GLint value = 0;
    gl::call(m_gl.glGetIntegerv, gl::MAX_TEXTURE_IMAGE_UNITS, &value);
    // At most 8 units are used: a GPU that reports 32 gives 8, and a negative value gives 0.
    limits.MaxTextureUnits = static_cast<u32>(std::clamp(value, 0, 8));
    value = 0;
    gl::call(m_gl.glGetIntegerv, gl::MAX_TEXTURE_SIZE, &value);
    const u32 maxTextureSize = static_cast<u32>(std::max(value, 0));
    value = 0;
    gl::call(m_gl.glGetIntegerv, gl::STENCIL_BITS, &value);
    // The clamp keeps the value inside a u8; a plain cast would turn 256 into 0.
    limits.StencilBits = static_cast<u8>(std::clamp(value, 0, 255));

    // deriveFeatures reads the texture units and stencil bits from this copy, so it has to be
    // stored before the call.
    m_startLimits = limits;
    const char* renderer = reinterpret_cast<const char*>(gl::call(m_gl.glGetString, gl::RENDERER));
    deriveFeatures(renderer);
    // deriveFeatures writes these two limits into m_startLimits alone. They are copied back
    // because init receives the local structure.
    limits.MaxColorAttachments = m_startLimits.MaxColorAttachments;
    limits.MaxSamples = m_startLimits.MaxSamples;
    fillFormatTable();

    os::Printer::log("Driver informations:", ELL_INFORMATION);
    const char* versionText = version != nullptr ? version : "";
    // A bare version such as "3.3.0" becomes "OpenGL 3.3.0", while a text that already contains
    // "OpenGL", as ES versions do, is kept as it is.
    DriverName = std::strstr(versionText, "OpenGL") != nullptr ? versionText : std::string("OpenGL ") + versionText;
    os::Printer::logf(ELL_INFORMATION, "    Driver : %s", DriverName.c_str());
    const char* vendor = reinterpret_cast<const char*>(gl::call(m_gl.glGetString, gl::VENDOR));
    if (renderer != nullptr) {
        os::Printer::logf(ELL_INFORMATION, "    Renderer : %s", renderer);
        RendererName = renderer;
    }
    if (vendor != nullptr) {
        os::Printer::logf(ELL_INFORMATION, "    Vendor  %s", vendor);
        VendorName = vendor;
    }
    if (renderer != nullptr && std::strstr(renderer, "PowerVR") != nullptr) {
        setFeature(EVDF_BEST_WITH_FRONT_TO_BACK_SORTING, false);
    }

    limits.MaxDynamicLights = static_cast<u16>(std::min<u32>(m_dynamicLightCount, 8));
    limits.MaxTextureWidth = maxTextureSize;
    limits.MaxTextureHeight = maxTextureSize;
    // Depends on the feature flag set by deriveFeatures; without framebuffer objects no textures
    // can be attached, so the count is 0.
    limits.FramebufferTextureCount =
        queryFeature(EVDF_FRAMEBUFFER_OBJECT) ? static_cast<u8>(limits.MaxTextureUnits) : 0;

    setScreenArea(core::vector2di(windowSize.Width, windowSize.Height), core::vector2di(0, 0));
    init(createScreenRenderTarget(windowSize, 0), limits);
    // Rows read back from GL are then packed without padding: 5 pixels of 3 bytes take 15 bytes,
    // where GL's default alignment of 4 would make them 16.
    gl::call(m_gl.glPixelStorei, gl::PACK_ALIGNMENT, 1);
    // Has to come before restoreShadowState, which takes the number of attribute locations to
    // reset from m_maxVertexAttributes, set in this call.
    if (!loadGLSLEntryPoints(lookup)) {
        return false;
    }
    // Makes GL agree with the cache before the first clear, so that later changes can be judged
    // against the cached values.
    restoreShadowState();
    clearBuffers(1);
    createBatchesAndScratch();
    saveDetectedFeatures();
    return true;
}

// Sets the feature flags from the version number, the driver type and the extensions found, so
// these must be known first. It also fills MaxSamples and MaxColorAttachments of m_startLimits.
// Limits that belong to an extension are queried only after a check that GL knows them, since an
// unknown enum raises a GL error and leaves the variable at its initial 0.
void CProgrammableGLDriver::deriveFeatures(const char* renderer)
{
    (void)renderer;
    const u32 type = getDriverType();
    const u32 version = m_glVersion;
    const bool desktop = isDesktop();
    // True when the type has one of the bits in 0xF5. A type made of bits 1 and 3 alone, such as 2
    // or 8, does not count.
    const bool nonES = (type & 0xF5) != 0;
    auto has = [this](E_GL_EXTENSION extension) { return hasExtension(extension); };

    for (u32 feature :
         {EVDF_RENDER_TO_TARGET, EVDF_TEXTURE_1D, EVDF_TEXTURE_CUBE_MAP, EVDF_TEXTURE_NSQUARE,
          EVDF_TEXTURE_LINEAR_UNIFORM_PITCH, EVDF_TEXTURE_MIRROR, EVDF_MAP_TEXTURE_WHOLE, EVDF_VERTEX_BUFFER_OBJECT,
          EVDF_BLEND_EQUATION, EVDF_BLENDING_SEPARATE, EVDF_STENCIL_SEPARATE, EVDF_FORCE_COMMIT_TEXTURE,
          EVDF_FORCE_COMMIT_SHADER, EVDF_HW_MAP_BUFFER, EVDF_HW_MAP_BUFFER_READ}) {
        setFeature(feature, true);
    }
    // A window made without a stencil buffer has none, whatever the version:
    // the stencil techniques must then fall back to theirs without it.
    setFeature(EVDF_STENCIL_BUFFER, m_startLimits.StencilBits > 0);
    // Claimed only where the entry points exist: buffers rely on mapping
    // ranges once these say so.
    const bool mapRange = version >= 300 || has(EGLE_ARB_MAP_BUFFER_RANGE) || has(EGLE_EXT_MAP_BUFFER_RANGE);
    setFeature(EVDF_HW_MAP_BUFFER_RANGE, mapRange);
    setFeature(EVDF_HW_MAP_UNSYNCHRONIZED, mapRange);
    setFeature(EVDF_HW_MAP_EXPLICIT_FLUSH, mapRange);
    setFeature(EVDF_FRAMEBUFFER_WITH_TEXTURE_MIPMAP_LEVEL, version >= 300 || has(EGLE_ARB_FRAMEBUFFER_OBJECT));
    setFeature(EVDF_MULTIPLE_RENDER_TARGET, has(EGLE_DRAW_BUFFERS_AVAILABLE));

    // One unit alone is not multitexturing: the limit must be at least 2.
    setFeature(EVDF_MULTITEXTURE, m_startLimits.MaxTextureUnits > 1);
    setFeature(EVDF_TEXTURE_3D, has(EGLE_EXT_TEXTURE3D) || has(EGLE_OES_TEXTURE_3D));
    setFeature(EVDF_TEXTURE_RECTANGLE, has(EGLE_ARB_TEXTURE_RECTANGLE) || has(EGLE_NV_TEXTURE_RECTANGLE));
    // One answer serves three flags, so even an extension for limited use of such sizes turns on
    // mipmaps and repeat as well.
    const bool npot = has(EGLE_ARB_TEXTURE_NON_POWER_OF_TWO) || has(EGLE_APPLE_TEXTURE_2D_LIMITED_NPOT);
    setFeature(EVDF_TEXTURE_NPOT, npot);
    setFeature(EVDF_TEXTURE_NPOT_MIPMAP, npot);
    setFeature(EVDF_TEXTURE_REPEATED_NPOT, npot);
    setFeature(EVDF_ANISOTROPIC_TEXTURE_FILTER, has(EGLE_EXT_TEXTURE_FILTER_ANISOTROPIC));
    setFeature(EVDF_DEPTH_TEXTURE, has(EGLE_OES_DEPTH_TEXTURE) || has(EGLE_ARB_DEPTH_TEXTURE));
    setFeature(EVDF_DEPTH_TEXTURE_CUBE_MAP,
               (nonES && version >= 300) || has(EGLE_EXT_GPU_SHADER4) || has(EGLE_OES_DEPTH_TEXTURE_CUBE_MAP));
    setFeature(EVDF_FLOAT_TEXTURE, (nonES && version >= 300) || has(EGLE_OES_TEXTURE_FLOAT) ||
                                       has(EGLE_OES_TEXTURE_HALF_FLOAT) || has(EGLE_ARB_TEXTURE_FLOAT));
    if (has(EGLE_NV_COVERAGE_SAMPLE)) {
        gl::GLint coverage = 0;
        gl::GLint sampleBuffers = 0;
        gl::call(m_gl.glGetIntegerv, gl::COVERAGE_BUFFERS_NV, &coverage);
        gl::call(m_gl.glGetIntegerv, gl::SAMPLE_BUFFERS, &sampleBuffers);
        // The product is above 0 only if both counts are: 1 coverage buffer with 0 sample buffers
        // leaves the feature off.
        setFeature(EVDF_NV_COVERAGE_SAMPLE_AA, coverage * sampleBuffers > 0);
    }
    const bool fbo =
        has(EGLE_EXT_FRAMEBUFFER_OBJECT) || has(EGLE_ARB_FRAMEBUFFER_OBJECT) || has(EGLE_OES_FRAMEBUFFER_OBJECT);
    setFeature(EVDF_GENERATE_MIPMAPS, fbo);
    setFeature(EVDF_GENERATE_MIPMAPS_COMPRESSED, fbo);
    setFeature(EVDF_FRAMEBUFFER_OBJECT, fbo);

    const bool renderToTextureMultisample =
        has(EGLE_EXT_MULTISAMPLED_RENDER_TO_TEXTURE) || has(EGLE_IMG_MULTISAMPLED_RENDER_TO_TEXTURE);
    if (has(EGLE_APPLE_FRAMEBUFFER_MULTISAMPLE) || has(EGLE_ANGLE_FRAMEBUFFER_MULTISAMPLE) ||
        renderToTextureMultisample || has(EGLE_EXT_FRAMEBUFFER_MULTISAMPLE) || (desktop && version >= 300)) {
        gl::GLint samples = 0;
        gl::call(m_gl.glGetIntegerv, gl::MAX_SAMPLES, &samples);
        // Clamped to fit a u8; the feature test below uses the raw count, where 1 sample does not
        // yet count as multisampling.
        m_startLimits.MaxSamples = static_cast<u8>(std::clamp(samples, 0, 255));
        setFeature(EVDF_FRAMEBUFFER_MULTISAMPLE, samples >= 2);
        // Bit 0 marks multisampling that does not go through the render-to-texture extensions;
        // with either of those present it is not set here.
        if (!renderToTextureMultisample) {
            m_multisampleMode |= 1;
        }
    }

    setFeature(EVDF_QUERY_PREDICATE_CONSERVATIVE, has(EGLE_EXT_OCCLUSION_QUERY_BOOLEAN));
    setFeature(EVDF_QUERY_SAMPLE_COUNT, has(EGLE_ARB_OCCLUSION_QUERY));
    // Timer and primitive queries are core from GL 3.3 (version number 303).
    const bool modernQueries = desktop && version >= 303;
    setFeature(EVDF_QUERY_PRIMITIVES_GENERATED, modernQueries);
    setFeature(EVDF_QUERY_TRANSFORM_FEEDBACK_PRIMITIVES_WRITTEN, modernQueries);
    setFeature(EVDF_QUERY_TIME_ELAPSED, modernQueries);
    setFeature(EVDF_QUERY, has(EGLE_EXT_OCCLUSION_QUERY_BOOLEAN) || has(EGLE_ARB_OCCLUSION_QUERY) || modernQueries);
    bool predicate = modernQueries;
    // Where ARB_occlusion_query exists, ARB_occlusion_query2 alone decides; the EXT boolean query
    // is looked at only when the first is missing.
    if (!predicate) {
        predicate =
            has(EGLE_ARB_OCCLUSION_QUERY) ? has(EGLE_ARB_OCCLUSION_QUERY2) : has(EGLE_EXT_OCCLUSION_QUERY_BOOLEAN);
    }
    setFeature(EVDF_QUERY_PREDICATE, predicate);
    // Sync objects are core from GL 3.2 (version number 302).
    setFeature(EVDF_SYNC, (type != 0 && version >= 302) || (isES() && version >= 300) || has(EGLE_ARB_SYNC) ||
                              has(EGLE_APPLE_SYNC) || has(EGLE_OES_EGL_SYNC) || has(EGLE_NV_FENCE) ||
                              has(EGLE_APPLE_FENCE));
    setFeature(EVDF_TRANSFORM_FEEDBACK, type != 0 && version >= 400);

    m_startLimits.MaxColorAttachments = 1;
    if (fbo) {
        gl::GLint attachments = 0;
        gl::call(m_gl.glGetIntegerv, gl::MAX_COLOR_ATTACHMENTS, &attachments);
        // Between 1 and 4 attachments are used: a GPU that offers 8 gives 4, and a failed query
        // still leaves the one that each framebuffer object has.
        m_startLimits.MaxColorAttachments = static_cast<u8>(std::clamp(attachments, 1, 4));
    }
}

// Sends the cached values to GL without comparing them first, since the cache cannot tell what GL
// holds after others have used the context. The cached render state itself is not changed; only
// the record of texture units is dropped, and the material's pass 0 is bound again at the end.
void CProgrammableGLDriver::restoreShadowState()
{
    const SRenderState& c = m_shadowRenderState;
    const gl::SDispatch& g = m_gl;
    auto toggle = [&g](gl::GLenum capability, bool on) { gl::call(on ? g.glEnable : g.glDisable, capability); };
    toggle(gl::BLEND, c.getBlendEnable());
    if (queryFeature(EVDF_BLEND_EQUATION)) {
        gl::call(g.glBlendEquation, gl::kBlendEquations[c.getBlendEquation() & 7]);
    }
    gl::call(g.glBlendFunc, gl::kBlendFactors[c.getBlendFactorSrc() & 15],
             gl::kBlendFactors[c.getBlendFactorDest() & 15]);
    const SGLFramebufferShadow& f = m_shadowFramebufferState;
    gl::call(g.glColorMask, f.ColorMask[0], f.ColorMask[1], f.ColorMask[2], f.ColorMask[3]);
    // GL takes the clear colour as floats from 0 to 1, so the byte 51 becomes 0.2 and 255 becomes
    // 1.
    constexpr f32 kByte = 1.0f / 255.0f;
    gl::call(g.glClearColor, f.ClearColor.getRed() * kByte, f.ClearColor.getGreen() * kByte,
             f.ClearColor.getBlue() * kByte, f.ClearColor.getAlpha() * kByte);
    toggle(gl::CULL_FACE, c.getCullFaceEnable());
    gl::call(g.glCullFace, gl::kCullFaces[c.getCullFace() & 3]);
    // A flipped target mirrors the image and with it the winding: clockwise front faces are sent
    // as CCW when m_flipped is set, and the other way round.
    const bool clockwise = (c.getFrontFace() == EFF_CW) != m_flipped;
    gl::call(g.glFrontFace, clockwise ? gl::CW : gl::CCW);
    toggle(gl::DEPTH_TEST, c.getDepthTestEnable());
    gl::call(g.glDepthFunc, gl::kCompareFunctions[c.getDepthFunc() & 7]);
    gl::call(g.glDepthMask, static_cast<gl::GLboolean>(c.getDepthMask() ? 1 : 0));
    gl::call(g.glClearDepth, static_cast<gl::GLdouble>(f.ClearDepth));
    gl::call(g.glDepthRange, static_cast<gl::GLdouble>(f.DepthRangeNear), static_cast<gl::GLdouble>(f.DepthRangeFar));
    toggle(gl::DITHER, f.DitherEnable);
    gl::call(g.glLineWidth, c.LineWidth);
    gl::call(g.glPointSize, c.PointSize);
    gl::call(g.glPolygonMode, gl::FRONT, gl::kPolygonModes[c.getPolygonModeFront() & 3]);
    gl::call(g.glPolygonMode, gl::BACK, gl::kPolygonModes[c.getPolygonModeBack() & 3]);
    toggle(gl::POLYGON_OFFSET_FILL, c.getPolygonOffsetFillEnable());
    toggle(gl::POLYGON_OFFSET_LINE, c.getPolygonOffsetLineEnable());
    toggle(gl::POLYGON_OFFSET_POINT, c.getPolygonOffsetPointEnable());
    gl::call(g.glPolygonOffset, c.PolygonOffsetFactor, c.PolygonOffsetUnits);
    toggle(gl::SAMPLE_ALPHA_TO_COVERAGE, c.getSampleAlphaToCoverageEnable());
    toggle(gl::SAMPLE_COVERAGE, c.getSampleCoverageEnable());
    gl::call(g.glSampleCoverage, c.SampleCoverageValue,
             static_cast<gl::GLboolean>(c.getSampleCoverageInvert() ? 1 : 0));
    toggle(gl::SCISSOR_TEST, m_scissorTestOn);
    // The test's on or off state is sent in any case, but the rectangle only once one has been
    // cached.
    if (m_scissorCacheValid) {
        gl::call(g.glScissor, m_scissorCache[0], m_scissorCache[1], m_scissorCache[2], m_scissorCache[3]);
    }
    toggle(gl::STENCIL_TEST, c.getStencilTestEnable());
    gl::call(g.glStencilFunc, gl::kCompareFunctions[c.getStencilFunc() & 7],
             static_cast<gl::GLint>(c.getStencilFuncRef()), static_cast<gl::GLuint>(c.getStencilFuncMask()));
    gl::call(g.glStencilOp, gl::kStencilOperations[c.getStencilOpFail() & 7],
             gl::kStencilOperations[c.getStencilOpZFail() & 7], gl::kStencilOperations[c.getStencilOpZPass() & 7]);

    // Whatever GL now holds on the units, the next set binds again.
    forgetTextureUnits(0);
    // Sent even for slots that hold 0, so that a buffer bound by others does not stay behind.
    for (u32 slot = 0; slot < 4; ++slot) {
        gl::call(g.glBindBuffer, gl::kBufferTargets[slot], m_boundBuffers[slot]);
    }
    // GL may have had another program made current meanwhile: the one the
    // driver draws with goes back, and its arrays with it.
    if (m_currentProgram) {
        // A program that is not a linked GLSL one is replaced by 0, which unbinds whatever was
        // current.
        const auto* glsl = dynamic_cast<const CGLSLProgram*>(m_currentProgram.get());
        gl::call(g.glUseProgram, glsl != nullptr && glsl->isLinked() ? glsl->getGLProgram() : 0u);
    }
    // Arrays at locations the mask cannot name are never used, so they are
    // switched off. The arrays are re-sent with or without
    // a program: one left enabled behind the driver's back would otherwise
    // outlive the cache that says it is off, and a later draw would read
    // through its stale pointer.
    const u32 attributes = m_maxVertexAttributes;
    const u32 masked = std::min<u32>(attributes, kMaskedAttributeLocations);
    for (u32 location = 0; location < masked; ++location) {
        if ((m_enabledAttributeMask & (u64(1) << location)) != 0) {
            gl::call(g.glEnableVertexAttribArray, location);
        } else {
            gl::call(g.glDisableVertexAttribArray, location);
        }
    }
    for (u32 location = masked; location < attributes; ++location) {
        gl::call(g.glDisableVertexAttribArray, location);
    }
    // The bound material's pass 0 program gets its static values again:
    // the units they were bound on were forgotten above.
    rebindMaterialPass();
}

}  // namespace tessel::video
