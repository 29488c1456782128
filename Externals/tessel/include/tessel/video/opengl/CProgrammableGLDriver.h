#pragma once

#include "tessel/video/opengl/CCommonGLDriver.h"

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

private:
    void deriveFeatures(const char* renderer);

    // Owned by the base, as its shader manager.
    CGLSLShaderManager* m_glslShaderManager = nullptr;
    u32 m_glslVersion = 0;
    u32 m_dynamicLightCount = 8;
    u32 m_maxVertexAttributes = 0;
    SDriverLimits m_startLimits;
};

}  // namespace tessel::video
