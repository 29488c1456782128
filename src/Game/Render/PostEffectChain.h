#pragma once

#include <cstdint>
#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "Game/Render/DepthRenderTarget.h"
#include "tessel/core/vector2d.h"

namespace tessel::video {
class CMaterial;
}

// Blurs the rendered scene for screen effects: the scene is drawn into a
// screen-sized target, reduced into a chain of half-size levels, blended
// back up with weights from a Gaussian kernel, and combined with the sharp
// scene (the race's blur, the town view's tilt-shift). Its drawing steps are
// full-target bit-blits through eight shared shader materials.
class PostEffectChain {
public:
    struct Level {
        tessel::core::vector2di size;
        boost::intrusive_ptr<tessel::video::IRenderTarget> renderTarget;
        boost::intrusive_ptr<tessel::video::ITexture> texture;
    };

    static constexpr uint32_t kBlurTableSize = 32;
    // The weights of the blur: entries 0 to 15 the per-level factors
    // (floats), 16 the base weight and 16 + q the blend weight of level q
    // (integers in 1/128 units).
    union BlurEntry {
        float factor;
        int32_t weight;
    };
    using BlurTable = BlurEntry[kBlurTableSize];

    PostEffectChain();
    ~PostEffectChain();

    PostEffectChain(const PostEffectChain&) = delete;
    PostEffectChain& operator=(const PostEffectChain&) = delete;

    // ---- The shared bit-blit materials ----
    static void InitShaders(tessel::video::IVideoDriver* driver);
    static void ReleaseShaders();
    // The material of a renderer name ("bitblit_copy" ...), null before
    // InitShaders or when it did not build.
    static tessel::video::CMaterial* GetSharedMaterial(const char* rendererName);

    // ---- Bit-blits into `target`, or the current target when none ----
    static void BlitAt(tessel::video::IVideoDriver* driver,
                       const boost::intrusive_ptr<tessel::video::IRenderTarget>& target,
                       tessel::video::ITexture* texture, float alpha, const tessel::core::vector2di& position);
    static void Blit(tessel::video::IVideoDriver* driver,
                     const boost::intrusive_ptr<tessel::video::IRenderTarget>& target, tessel::video::ITexture* texture,
                     float alpha);
    static void BlitDown2(tessel::video::IVideoDriver* driver,
                          const boost::intrusive_ptr<tessel::video::IRenderTarget>& target,
                          tessel::video::ITexture* texture, float alpha);
    static void BlitUp2(tessel::video::IVideoDriver* driver,
                        const boost::intrusive_ptr<tessel::video::IRenderTarget>& target,
                        tessel::video::ITexture* texture, float alpha);
    static void TiltShiftVariable(tessel::video::IVideoDriver* driver,
                                  const boost::intrusive_ptr<tessel::video::IRenderTarget>& target,
                                  tessel::video::ITexture* base, tessel::video::ITexture* blend,
                                  tessel::video::ITexture* blur0, tessel::video::ITexture* blur1,
                                  tessel::video::ITexture* blur2, float scale);
    static void TiltShiftUniform(tessel::video::IVideoDriver* driver,
                                 const boost::intrusive_ptr<tessel::video::IRenderTarget>& target,
                                 tessel::video::ITexture* base, tessel::video::ITexture* blend,
                                 tessel::video::ITexture* blur, float scale);
    // The name of the material a blit of that alpha uses: "_copy" for
    // exactly 1.0, else "_blend".
    static bool BlitBlends(float alpha) { return alpha != 1.0f; }

    // ---- Targets ----
    static boost::intrusive_ptr<tessel::video::ITexture> CreateTargetTexture(tessel::video::IVideoDriver* driver,
                                                                             uint32_t pixelFormat,
                                                                             const tessel::core::vector2di& size,
                                                                             const char* prefix);
    static boost::intrusive_ptr<tessel::video::IRenderTarget> CreateTextureTarget(tessel::video::IVideoDriver* driver,
                                                                                  tessel::video::ITexture* texture);
    static void ClearTarget(tessel::video::IVideoDriver* driver, bool color, bool depth);

    // ---- The chain ----
    void Init(tessel::video::IVideoDriver* driver, bool createLevels);
    void CreateLevels();
    void Release();
    void BeginCapture(bool clear);
    void BeginCaptureCleared() { BeginCapture(true); }
    void EndCapture();
    void Downsample();
    // Blends the levels up with the weights for `radius`; answers the base
    // weight.
    float Blur(float radius);
    void Composite(float amount);
    // The variable blur needs three levels; with one or two the uniform
    // blur is used, with none the captured scene is copied.
    void Apply(tessel::video::ITexture* blend, float scale, float radius, bool variable);
    void DrawLevels();

    const std::vector<Level>& GetLevels() const { return m_Levels; }
    const DepthRenderTarget& GetSceneTarget() const { return m_SceneTarget; }

    // The sizes of the levels of a chain at this screen size: halves down
    // to the last whose smaller side is at least 8.
    static std::vector<tessel::core::vector2di> LevelSizes(int32_t width, int32_t height);
    static void ComputeBlurTable(BlurTable& table, int32_t width, int32_t height, float radius);
    // The Gaussian kernel's length for `radius`: ceil(4 sigma), sigma being
    // (radius + 1) / 4; 0 for sigma 0 or less.
    static uint32_t BlurKernelSize(float radius);

    // How Apply combines the levels it has.
    enum class ApplyMode { CopyScene, UniformBlur, VariableBlur };
    static ApplyMode ChooseApplyMode(size_t levelCount, bool variable);

private:
    tessel::video::IVideoDriver* m_Driver = nullptr;
    int32_t m_Width = 0;
    int32_t m_Height = 0;
    DepthRenderTarget m_SceneTarget;
    std::vector<Level> m_Levels;
};
