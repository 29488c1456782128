/*
 * Draws the scene manager's render lists pass by pass, from cameras and lights through opaque
 * nodes, sky and shadows to transparent nodes. renderLists and renderListsAlternate share
 * renderListsImpl, which sorts some of the lists and hands them to drawList; that walks one list
 * while keeping the current and the next entry in members. Shadow receivers stay out of this
 * sequence: drawShadowReceivers draws them through the projectors' cameras, using the stored
 * driver. A renderLists call that clears also empties the receiver list, so receivers have to be
 * drawn before it.
 */
#include <optional>

#include "tessel/debugger/EngineProfilerCategories.h"
#include "tessel/scene/CCameraSceneNode.h"
#include "tessel/scene/CSceneManager.h"
#include "tessel/scene/IShadowProjector.h"
#include "tessel/scene/RenderListOrder.h"
#include "tessel/video/CGlobalMaterialParameterManager.h"
#include "tessel/video/IRenderTarget.h"
#include "tessel/video/IVideoDriver.h"
#include "zkf/core/ProfilerScope.h"

namespace tessel::scene {

namespace {

zkf::debugger::ProfilerCategory& renderListCategory()
{
    return debugger::getProfilerCategory(debugger::EPC_SCENE);
}

// A profiler scope that the alternate drawing leaves out.
class CListScope {
public:
    CListScope(const char* label, bool on)
    {
        if (on) {
            m_scope.emplace(label, nullptr, renderListCategory());
        }
    }

private:
    // Stays empty when the scope is off. When on, it ends with the enclosing block, hence the
    // braces around the profiled passes in renderListsImpl.
    std::optional<zkf::debugger::ProfilerScope> m_scope;
};

void setColorWrite(video::IVideoDriver* driver, bool on)
{
    // The mask is part of the clear values, so they are read, changed and written back whole.
    // Switching on sets every channel and does not bring back a partial mask set earlier.
    video::SClearValues values = driver->getClearValues();
    for (u8& channel : values.ColorMask) {
        channel = on ? 1 : 0;
    }
    driver->setClearValues(values);
}

}  // namespace

void CSceneManager::drawList(std::vector<SRenderListEntry>& list, u32 pass, bool clearList, bool alternate)
{
    m_currentPass = pass;
    // Counted before the extra entry is pushed, which makes list[i + 1] exist for the last real
    // entry: with A and B in the list, B is drawn while m_nextEntry holds the empty entry. An
    // empty list never enters the loop.
    const size_t count = list.size();
    list.push_back(SRenderListEntry());
    auto drawnEntry = [pass](const SRenderListEntry& entry) {
        SDrawnEntry drawn;
        drawn.node = entry.node;
        drawn.part = entry.part;
        if (entry.node != nullptr) {
            // In the light pass the layer is asked of the node at draw time; other passes use the
            // layer stored in the entry.
            drawn.layer = pass == ESNRP_LIGHT ? entry.node->getRenderingLayer() : entry.layer;
        }
        return drawn;
    };
    m_nextEntry = drawnEntry(list[0]);
    for (size_t i = 0; i < count; ++i) {
        m_currentEntry = m_nextEntry;
        m_nextEntry = drawnEntry(list[i + 1]);
        if (m_currentEntry.node == nullptr) {
            continue;
        }
        IRenderable* renderable = m_currentEntry.node->getRenderable();
        if (alternate) {
            renderable->renderRenderable(m_currentEntry.part);
        } else {
            renderable->render(m_currentEntry.part);
        }
    }
    m_currentEntry = SDrawnEntry();
    m_nextEntry = SDrawnEntry();
    // Clearing drops the extra entry with the rest. Otherwise only that entry is popped, so the
    // list can be drawn again as it was.
    if (clearList) {
        list.clear();
    } else {
        list.pop_back();
    }
}

// Expects the transparent list to be sorted already, since a run is made of neighbours. An entry
// ends its batch unless the next one is a batchable particle system: for two batchable systems
// followed by a mesh, the first gets false and the second true.
void CSceneManager::markParticleRuns()
{
    std::vector<SRenderListEntry>& list = m_renderLists[ESNRP_TRANSPARENT];
    for (size_t i = 0; i < list.size(); ++i) {
        ISceneNode* node = list[i].node;
        if (node == nullptr || node->getType() != ESNT_PARTICLE_SYSTEM) {
            continue;
        }
        const ISceneNode* next = i + 1 < list.size() ? list[i + 1].node : nullptr;
        const bool joinsNext = next != nullptr && next->getType() == ESNT_PARTICLE_SYSTEM && next->isRenderBatchable();
        node->setRenderBatchEnd(list[i].part, !joinsNext);
    }
}

// Volumes are drawn with colour writes off, so they leave the colours alone; drawStencilShadow
// then applies m_shadowColors with writes on again. An empty list skips both steps.
void CSceneManager::drawShadowVolumes(video::IVideoDriver* driver, bool clearLists, bool alternate)
{
    std::vector<SRenderListEntry>& list = m_renderLists[ESNRP_SHADOW_VOLUME];
    if (list.empty()) {
        return;
    }
    CListScope scope("[Tessel] renderList ESNRP_SHADOW_VOLUME", !alternate);
    if (driver != nullptr) {
        setColorWrite(driver, false);
    }
    sortRenderList(list, ESNRP_SHADOW_VOLUME);
    drawList(list, ESNRP_SHADOW_VOLUME, clearLists, alternate);
    if (driver != nullptr) {
        setColorWrite(driver, true);
        driver->drawStencilShadow(m_shadowColors);
    }
}

void CSceneManager::renderListsImpl(video::IVideoDriver* driver, bool clearLists, bool alternate)
{
    // Kept after the call returns: drawShadowReceivers and writeSceneNode read it later.
    m_currentDriver = driver;
    // The alternate drawing neither draws nor clears this list.
    if (!alternate) {
        drawList(m_renderLists[ESNRP_FIRST], ESNRP_FIRST, clearLists);
    }
    drawList(m_renderLists[ESNRP_CAMERA], ESNRP_CAMERA, clearLists, alternate);
    if (driver != nullptr) {
        driver->unbindDynamicLights();
        if (video::CGlobalMaterialParameterManager* globals = driver->getGlobalMaterialParameterManager()) {
            globals->setParameter(driver->getSceneAmbientLightParameter(), 0, m_ambientLight);
        }
    }
    {
        CListScope scope("[Tessel] renderList ESNRP_LIGHT", !alternate);
        std::vector<SRenderListEntry>& lights = m_renderLists[ESNRP_LIGHT];
        sortRenderList(lights, ESNRP_LIGHT);
        // The cut has to follow the sort, because it drops whatever sorted last: with a limit of 8
        // and 11 lights, the last 3 go. Without a driver there is no limit.
        if (driver != nullptr && lights.size() > driver->getLimits().MaxDynamicLights) {
            lights.resize(driver->getLimits().MaxDynamicLights);
        }
        drawList(lights, ESNRP_LIGHT, clearLists, alternate);
    }
    {
        CListScope scope("[Tessel] renderList ESNRP_SOLID", !alternate);
        sortRenderList(m_renderLists[ESNRP_SOLID], ESNRP_SOLID);
        drawList(m_renderLists[ESNRP_SOLID], ESNRP_SOLID, clearLists, alternate);
    }
    {
        CListScope scope("[Tessel] renderList ESNRP_ALPHA_TEST", !alternate);
        sortRenderList(m_renderLists[ESNRP_ALPHA_TEST], ESNRP_ALPHA_TEST);
        drawList(m_renderLists[ESNRP_ALPHA_TEST], ESNRP_ALPHA_TEST, clearLists, alternate);
    }
    if (!m_renderLists[ESNRP_SKY_BOX].empty()) {
        CListScope scope("[Tessel] renderList ESNRP_SKY_BOX", !alternate);
        drawList(m_renderLists[ESNRP_SKY_BOX], ESNRP_SKY_BOX, clearLists, alternate);
    }
    drawShadowVolumes(driver, clearLists, alternate);
    {
        CListScope scope("[Tessel] renderList ESNRP_SHADOW", !alternate);
        sortRenderList(m_renderLists[ESNRP_SHADOW], ESNRP_SHADOW);
        drawList(m_renderLists[ESNRP_SHADOW], ESNRP_SHADOW, clearLists, alternate);
    }
    {
        CListScope scope("[Tessel] renderList ESNRP_TRANSPARENT", !alternate);
        sortRenderList(m_renderLists[ESNRP_TRANSPARENT], ESNRP_TRANSPARENT);
        // The alternate drawing too: a batching particle system draws only
        // what its batched bake wrote.
        markParticleRuns();
        drawList(m_renderLists[ESNRP_TRANSPARENT], ESNRP_TRANSPARENT, clearLists, alternate);
    }
    // Receivers are drawn by drawShadowReceivers only; without projectors
    // they would pile up from frame to frame.
    if (clearLists) {
        m_renderLists[ESNRP_SHADOW_RECEIVER].clear();
    }
    m_currentPass = ESNRP_NONE;
    processRemovalQueue();
}

void CSceneManager::renderLists(video::IVideoDriver* driver, bool clearLists)
{
    zkf::debugger::ProfilerScope scope("[Tessel] CSceneManager::renderLists", nullptr, renderListCategory());
    renderListsImpl(driver, clearLists, false);
}

void CSceneManager::renderListsAlternate(video::IVideoDriver* driver)
{
    renderListsImpl(driver, true, true);
}

// Shares ownership of the projector through the intrusive pointer. Null is ignored, and a
// projector added twice is kept twice.
void CSceneManager::addShadowProjector(IShadowProjector* projector)
{
    if (projector != nullptr) {
        m_shadowProjectors.emplace_back(projector);
    }
}

void CSceneManager::drawShadowReceivers()
{
    zkf::debugger::ProfilerScope scope("[Tessel] CSceneManager::drawShadowReceivers", nullptr, renderListCategory());
    std::vector<SRenderListEntry>& receivers = m_renderLists[ESNRP_SHADOW_RECEIVER];
    video::IVideoDriver* driver = m_currentDriver;
    if (m_shadowProjectors.empty() || receivers.empty() || driver == nullptr) {
        return;
    }
    // Holds a reference, so the camera survives while projector cameras take its place.
    const boost::intrusive_ptr<ICameraSceneNode> camera = m_activeCamera;
    const video::SColor clearColor = driver->getClearColor();
    constexpr u32 kClearColorAndDepth = 3;
    for (const boost::intrusive_ptr<IShadowProjector>& projector : m_shadowProjectors) {
        driver->setClearColor(projector->getClearColor());
        const u32 kind = projector->getKind();
        if (kind == IShadowProjector::EK_FACES || kind == IShadowProjector::EK_ONE_FACE) {
            // Read before begin, since the projector may switch targets or viewports until end; it
            // goes back onto whichever target is current afterwards.
            video::IRenderTarget* target = driver->getCurrentRenderTarget();
            const core::recti viewport = target != nullptr ? target->getViewport() : core::recti();
            projector->begin(driver);
            projector->prepare(driver);
            driver->setClearColor(video::SColor(255, 0, 0, 0));
            // One clear covers all faces here: begin, prepare and the clear run once, ahead of the
            // loop.
            driver->clearBuffers(kClearColorAndDepth);
            const u32 faces = kind == IShadowProjector::EK_ONE_FACE ? 1 : projector->getFaceCount();
            for (u32 face = 0; face < faces; ++face) {
                projector->selectFace(face);
                // Asked for after selectFace, so a camera that changes with the face is picked up.
                setActiveCamera(projector->getCamera());
                if (m_activeCamera) {
                    m_activeCamera->render(0);
                }
                drawList(receivers, ESNRP_SHADOW_RECEIVER, face + 1 == faces);
            }
            projector->end(driver);
            if (video::IRenderTarget* after = driver->getCurrentRenderTarget()) {
                after->setViewport(viewport);
            }
        } else if (kind == IShadowProjector::EK_MIRRORED || kind == IShadowProjector::EK_MIRRORED_OTHER) {
            setActiveCamera(projector->getCamera());
            const u32 faces = projector->getFaceCount();
            for (u32 face = 0; face < faces; ++face) {
                // Begun and ended around each face: a projector of several
                // faces is never ended more often than it was begun.
                projector->begin(driver);
                projector->selectFace(face);
                if (ICameraSceneNode* faceCamera = m_activeCamera.get()) {
                    faceCamera->updateAbsolutePositionRecursive(false, false);
                    if (auto* node = dynamic_cast<CCameraSceneNode*>(faceCamera)) {
                        node->updateView();
                    }
                    core::matrix4 projection = faceCamera->getProjectionMatrix();
                    // These four elements produce clip-space x, so negating them flips the picture
                    // left to right: an x of 0.25 becomes -0.25, while y, z and w stay.
                    for (u32 element : {0u, 4u, 8u, 12u}) {
                        projection[element] = -projection[element];
                    }
                    faceCamera->setProjectionMatrix(projection, false);
                    faceCamera->render(0);
                }
                projector->prepare(driver);
                driver->setClearColor(projector->getClearColor());
                driver->clearBuffers(kClearColorAndDepth);
                drawList(receivers, ESNRP_SHADOW_RECEIVER, face + 1 == faces);
                projector->end(driver);
            }
        }
    }
    // Clear colour and active camera go back to what they were on entry; setActiveCamera gets null
    // if there was none.
    driver->setClearColor(clearColor);
    setActiveCamera(camera.get());
}

}  // namespace tessel::scene
