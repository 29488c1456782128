/*
 * Issues tiny draws so that the driver uses a shader or texture ahead of its first real draw.
 * Calls from other threads do not draw; they are handed to m_forceCommitRequests. On the main
 * thread both paths turn dynamic batching off, draw, and then put the batching option back. The
 * shader path draws one degenerate triangle per technique variant, while the texture path draws a
 * single point from streams it builds once and keeps in the driver.
 */
#include <cstring>

#include "CForceCommitRequests.h"
#include "tessel/video/BufferTypes.h"
#include "tessel/video/CMaterialRenderer.h"
#include "tessel/video/CMaterialRendererManager.h"
#include "tessel/video/IBuffer.h"
#include "tessel/video/ITexture.h"
#include "tessel/video/IVideoDriver.h"
#include "tessel/video/SBufferDesc.h"
#include "zkf/core/Thread.h"
#include "zkf/core/ThreadManager.h"

namespace tessel::video {

namespace {

// Whether the application runs a main thread that pumps the graphics queue;
// without one (tools, tests) a queued request would never run and would keep
// its texture alive.
bool hasMainThread()
{
    zkf::ThreadManager* threads = zkf::ThreadManager::GetInstance();
    return threads != nullptr && threads->GetMainThread()->GetHandle() != nullptr;
}

// The default effect whose technique per texture type samples one texel.
constexpr u32 kForceCommitTextureEffect = 16;
// Its texture parameters, in the order of the texture types they take.
constexpr const char* kForceCommitTextureParameters[] = {"texture1d", "texture2d", "texture3d", "textureCube",
                                                         "textureRect"};

}  // namespace

void IVideoDriver::forceCommitShader(const boost::intrusive_ptr<CMaterial>& material)
{
    if (!material || material->getMaterialRenderer() == nullptr || !queryFeature(EVDF_FORCE_COMMIT_SHADER) ||
        !getOption(EDO_FORCE_COMMIT_SHADERS) || getDriverType() == 0) {
        return;
    }
    if (!zkf::Thread::IsMainThread()) {
        m_forceCommitRequests->postShader(material);
        return;
    }
    // Every variant is drawn on its own, never batched.
    const bool batching = getOption(EDO_DYNAMIC_BATCHING);
    if (batching) {
        setOption(EDO_DYNAMIC_BATCHING, false);
    }
    // The map index is a driver member that outlives this call, so it is saved here and put back
    // after the last draw.
    const s32 techniqueMap = m_techniqueMapIndex;
    m_techniqueMapIndex = -1;
    // The loop below overwrites the technique of the caller's own material, so the full technique
    // byte is kept for restoring it.
    const u8 technique = material->getTechniqueByte();

    // Three positions at the origin: a triangle that covers no pixel.
    constexpr u32 kBytes = 3 * 3 * sizeof(f32);
    auto* zeros = new u8[kBytes]();
    boost::intrusive_ptr<IBuffer> buffer = createBuffer(SBufferDesc(EBT_VERTEX, EBU_NONE, kBytes, zeros));
    boost::intrusive_ptr<CVertexStreams> triangle;
    if (buffer && createVertexStreams(triangle, 1u << EVA_POSITION)) {
        triangle->setVertexCount(3);
        triangle->setStream(0, SVertexStream(buffer, 0, ECT_FLOAT, 3, 12), false);
        const CMaterialRenderer& renderer = *material->getMaterialRenderer();
        // Each modifier bit doubles the variants: with 3 bits there are 8 per base technique, so 2
        // base techniques give 16 draws.
        const u32 combinations = 1u << renderer.getModifierBitCount();
        const SIndexStream primitives(nullptr, 0, 3, 0, 3, EIT_NONE, EPT_TRIANGLES);
        for (u8 base = 0; base < renderer.getBaseTechniqueCount(); ++base) {
            // The counter is wider than the u8 it is cast to, because with 8 modifier bits the
            // limit is 256, which a u8 counter would never reach.
            for (u32 modifiers = 0; modifiers < combinations; ++modifiers) {
                material->setBaseTechnique(base);
                material->setTechniqueModifiers(static_cast<u8>(modifiers));
                // The material is set again for each variant, after both technique calls, so that
                // the draw uses the combination just chosen.
                setMaterial(material, nullptr);
                draw(triangle, primitives);
            }
        }
    }
    // Unlike the texture path, this does not bring back the material that was set before the call,
    // so a caller has to set its own before drawing again.
    setMaterial(nullptr, nullptr);
    material->setTechnique(technique);
    m_techniqueMapIndex = techniqueMap;
    if (batching) {
        setOption(EDO_DYNAMIC_BATCHING, true);
    }
}

// Returns false only when the option is off. True does not mean that the texture was drawn: it
// also covers null and unsupported textures, queued requests and failed setup.
bool IVideoDriver::forceCommitTexture(ITexture* texture)
{
    if (!getOption(EDO_FORCE_COMMIT_TEXTURES)) {
        return false;
    }
    // A null texture is given the first excluded type, so one test turns away both null and the
    // types from ETT_SHADOW_2D upward.
    const u32 type = texture ? texture->getType() : ETT_SHADOW_2D;
    if (type >= ETT_SHADOW_2D) {
        return true;
    }
    if (!zkf::Thread::IsMainThread()) {
        if (hasMainThread()) {
            m_forceCommitRequests->postTexture(texture);
        }
        return true;
    }
    boost::intrusive_ptr<CMaterial> material =
        m_materialRendererManager->getDefaultSharedMaterial(this, kForceCommitTextureEffect, false);
    if (!material) {
        return true;
    }
    // Built on the first call that gets this far. The members are assigned only after the buffer
    // and streams exist, so a failed attempt leaves them unset and the next call tries again.
    if (!m_forceCommitStreams) {
        auto* zeros = new u8[12]();
        boost::intrusive_ptr<IBuffer> buffer = createBuffer(SBufferDesc(EBT_VERTEX, EBU_NONE, 12, zeros));
        boost::intrusive_ptr<CVertexStreams> streams;
        if (!buffer || !createVertexStreams(streams, 1u << EVA_POSITION)) {
            return true;
        }
        streams->setVertexCount(1);
        streams->setStream(0, SVertexStream(buffer, 0, ECT_FLOAT, 3, 12), false);
        m_forceCommitStreams = streams;
        // The attribute map and the parameter IDs are looked up once from this material and
        // reused, so later calls depend on getting a material with the same layout.
        m_forceCommitMap = CMaterialVertexAttributeMap::allocate(material->getMaterialRenderer(), streams.get());
        for (u32 i = 0; i < 5; ++i) {
            m_forceCommitTextureParameters[i] = material->getParameterID(kForceCommitTextureParameters[i]);
        }
    }
    // The type check above bounds this index, which needs the types below ETT_SHADOW_2D to match
    // the five names in order.
    const u16 parameter = m_forceCommitTextureParameters[type];
    if (parameter == CMaterialRenderer::INVALID_ID) {
        return true;
    }
    // The point is drawn on its own, never batched.
    const bool batching = getOption(EDO_DYNAMIC_BATCHING);
    if (batching) {
        setOption(EDO_DYNAMIC_BATCHING, false);
    }
    material->setParameterTexture(parameter, 0, texture);
    // These counted copies keep the current material and map alive while the members they come
    // from are replaced.
    const boost::intrusive_ptr<CMaterial> savedMaterial = m_drawMaterial;
    const boost::intrusive_ptr<CMaterialVertexAttributeMap> savedMap = m_currentAttributeMap;
    const u8 savedTechnique = m_drawTechnique;
    setMaterialInternal(material, static_cast<u8>(type), m_forceCommitMap);
    draw(m_forceCommitStreams, SIndexStream(nullptr, 0, 1, 0, 1, EIT_NONE, EPT_POINTS));
    // The material is shared, so the texture is taken out again rather than left set in it after
    // the draw.
    material->setParameterTexture(parameter, 0, nullptr);
    if (savedMaterial) {
        setMaterialInternal(savedMaterial, savedTechnique, savedMap);
    } else {
        bindDrawMaterial(nullptr, 255, nullptr);
    }
    if (batching) {
        setOption(EDO_DYNAMIC_BATCHING, true);
    }
    return true;
}

}  // namespace tessel::video
