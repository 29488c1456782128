#pragma once

#include <boost/intrusive_ptr.hpp>

#include "Game/Render/RenderTargetEffect.h"

namespace tessel::core {
class matrix4;
}

// The render-target effect under the names the race's blur uses, with its
// material's parameters set by name.
class MotionBlurPostEffect : public RenderTargetEffect {
public:
    void Init(tessel::video::IVideoDriver* driver, const char* targetName, const char* rendererName, const char* file,
              const char* vertexDefines, const char* fragmentDefines, tessel::video::SColor color)
    {
        Setup(driver, targetName, rendererName, file, vertexDefines, fragmentDefines, color);
    }
    void DrawPass(const boost::intrusive_ptr<tessel::video::IRenderTarget>& target = nullptr) { Draw(target); }

    // A name the shader does not declare leaves the material as it is; the
    // matrix setter answers whether it was set.
    void SetMaterialParameter(const char* name, tessel::video::ITexture* texture)
    {
        RenderUtils::SetMaterialParameter(GetDriver(), GetMaterial(), name, texture);
    }
    bool SetMaterialParameter(const char* name, const tessel::core::matrix4& matrix)
    {
        return RenderUtils::SetMaterialParameter(GetMaterial(), name, matrix);
    }
};
