#pragma once

#include <atomic>
#include <boost/intrusive_ptr.hpp>
#include <cfloat>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "tessel/collada/ps/CPForce.h"
#include "tessel/collada/ps/CParticleSystemCore.h"
#include "tessel/core/aabbox3d.h"
#include "tessel/scene/IMesh.h"
#include "tessel/video/CVertexProcessor.h"
#include "tessel/video/CVertexStreams.h"
#include "tessel/video/SIndexStream.h"

namespace tessel::video {
class CMaterial;
class IVideoDriver;
}  // namespace tessel::video

namespace tessel::scene {
class CMeshBuffer;
class IMesh;
}  // namespace tessel::scene

namespace tessel::collada::ps {

class CParticleSystemBufferManager;
class IParticleSystemBaker;
class IParticleEmitterShape;

// The parts of a particle system. Switch parameters that resources write
// as whole words get a word of their own (alignas(4)). Each owns the parameters of one aspect of
// the particles and answers their ids with `getComponentParameterPointer`
// (null for the ids of other parts); the assembled system asks them in turn.

// Birth of new particles (ids 8 to 15 and 100).
class CParticleEmissionModel : public virtual CParticleSystemCore {
public:
    void* getComponentParameterPointer(u32 id);
    // Books storage when the system has none, appends the newborn records
    // and answers the index of the first (the list's size when none).
    u32 generateParticles();

    f32 rateFactor = 1.0f;                      // 8
    SParticleTrack emissionTrack = nullptr;     // 9
    s32 syncToTimeline = 0;                     // 10
    f32 emissionRate = 1.0f;                    // 11
    f32 emissionRateVariation = 0.0f;           // 12
    f32 emissionRateNoiseFrequency = 0.0f;      // 13
    s32 maxParticles = 1;                       // 14, 0: no limit
    s32 bookedParticles = 1;                    // 15, written by the manager
    SParticleTrack emissionLodCurve = nullptr;  // 100
    // Fraction of a particle carried to the next update.
    f32 emissionCarry = 0.0f;

private:
    // The emission track's rate factor at the timeline's time; false when
    // the track has no running timeline to follow.
    bool followEmissionTrack();
};

// Where particles are born (ids 38 to 43), from the emitter shape of
// `shapeType`.
class CParticlePositionModel : public virtual CParticleSystemCore {
public:
    CParticlePositionModel();
    ~CParticlePositionModel() override;

    void* getComponentParameterPointer(u32 id);
    void initPPosition(u32 first);

    // Replaces the shape by a new one of `shapeType` (a point, with a
    // warning, for an unknown type) under the node's matrix.
    void rebuildShape();
    // Takes the node's matrix into the shape and forgets its motion.
    void refreshShape();
    // Keeps the emitter mesh and its name; a mesh shape takes it at once.
    void setShapeMesh(const boost::intrusive_ptr<scene::IMesh>& mesh, const char* name);
    IParticleEmitterShape* getShape() const { return shape.get(); }

    s32 shapeType = 0;                             // 38
    f32 shapeSizeA = 2.0f;                         // 39
    f32 shapeSizeB = 2.0f;                         // 40
    f32 shapeSizeC = 2.0f;                         // 41
    boost::intrusive_ptr<scene::IMesh> shapeMesh;  // 42
    alignas(4) bool interpolateEmission = true;    // 43
    std::unique_ptr<IParticleEmitterShape> shape;
    std::string shapeMeshName;
};

// Life time and ageing (ids 72 to 74).
class CParticleLifeModel : public virtual CParticleSystemCore {
public:
    void* getComponentParameterPointer(u32 id);
    void initPLife(u32 first);
    void applyPLife();

    f32 lifeTimeValue = 0.0f;           // 72
    f32 lifeTimeVariation = 0.0f;       // 73
    f32 lifeTimeNoiseFrequency = 0.0f;  // 74
};

// Size at birth and over life (ids 16 to 22 and 101).
class CParticleSizeModel : public virtual CParticleSystemCore {
public:
    void* getComponentParameterPointer(u32 id);
    void initPSize(u32 first);
    void applyPSize();

    core::vector3df baseSize{1.0f, 1.0f, 1.0f};            // 16
    s32 uniformSizeVariation = 0;                          // 17
    core::vector3df sizeVariation{0.0f, 0.0f, 0.0f};       // 18
    core::vector3df sizeNoiseFrequency{0.0f, 0.0f, 0.0f};  // 19
    core::vector3df sizeMultiplier{1.0f, 1.0f, 1.0f};      // 20
    SParticleTrack sizeCurve = nullptr;                    // 21
    s32 sizeCurveEnabled = 1;                              // 22
    SParticleTrack sizeLodCurve = nullptr;                 // 101
};

// Direction, speed and turbulence (ids 44 to 54 and 75 to 85).
class CParticleMotionModel : public virtual CParticleSystemCore {
public:
    void* getComponentParameterPointer(u32 id);
    void initPMotion(u32 first);
    void applySpeedScale();
    void applyPMotion();

    core::vector3df emitDirection{0.0f, 0.0f, 0.0f};                // 44
    core::vector3df emitDirectionVariation{0.0f, 0.0f, 0.0f};       // 45
    core::vector3df emitDirectionNoiseFrequency{0.0f, 0.0f, 0.0f};  // 46
    f32 emitSpeed = 0.0f;                                           // 47
    f32 emitSpeedVariation = 0.0f;                                  // 48
    f32 emitSpeedNoiseFrequency = 0.0f;                             // 49
    f32 speedScaleValue = 0.0f;                                     // 50
    SParticleTrack speedScaleCurve = nullptr;                       // 51
    s32 speedScaleCurveEnabled = 1;                                 // 52
    f32 inheritEmitterVelocity = 0.0f;                              // 53
    alignas(4) bool directionInWorldSpace = false;                  // 54
    f32 turbulenceSpeedValue = 0.0f;                                // 75
    f32 turbulenceSpeedVariation = 0.0f;                            // 76
    f32 turbulenceStrength = 1.0f;                                  // 77
    SParticleTrack turbulenceStrengthCurve = nullptr;               // 78
    s32 turbulenceStrengthCurveEnabled = 1;                         // 79
    f32 turbulencePeriod = 0.0f;                                    // 80
    SParticleTrack turbulencePeriodCurve = nullptr;                 // 81
    s32 turbulencePeriodCurveEnabled = 1;                           // 82
    f32 turbulenceAmplitude = 0.0f;                                 // 83
    SParticleTrack turbulenceAmplitudeCurve = nullptr;              // 84
    s32 turbulenceAmplitudeCurveEnabled = 1;                        // 85
};

// Rotation and spin (ids 55 to 71); it carries the system's own interface.
class CParticleSpinModel : public virtual CParticleSystemCore {
public:
    virtual bool isSpinAxisInNodeSpace() const { return spinAxisInNodeSpace > 0; }
    void* getComponentParameterPointer(u32 id);
    void initPSpin(u32 first);
    void applyPSpin();

    f32 angularSpeed = 0.0f;                                   // 55
    f32 angularSpeedVariation = 0.0f;                          // 56
    f32 angularSpeedNoiseFrequency = 0.0f;                     // 57
    f32 angularSpeedFactor = 0.0f;                             // 58
    SParticleTrack angularSpeedCurve = nullptr;                // 59
    s32 angularSpeedCurveEnabled = 1;                          // 60
    f32 startAngle = 0.0f;                                     // 61
    s32 rotationMode = 0;                                      // 62
    f32 startAngleVariation = 0.0f;                            // 63
    f32 startAngleNoiseFrequency = 0.0f;                       // 64
    core::vector3df spinAxisValue{0.0f, 0.0f, 0.0f};           // 65
    core::vector3df spinAxisVariation{0.0f, 0.0f, 0.0f};       // 66
    core::vector3df spinAxisNoiseFrequency{0.0f, 0.0f, 0.0f};  // 67
    s32 spinAxisInNodeSpace = 0;                               // 68
    s32 alignToVelocity = 0;                                   // 69
    core::vector3df pivot{0.0f, 0.0f, 0.0f};                   // 70
    alignas(4) bool pivotScalesWithSize = true;                // 71
};

// What drawing needs of the particles (ids 2, 4, 86 to 97, 106 and 107):
// once per update it measures the live particles against the camera, fades
// them by distance, boxes and sorts them; it owns the system's baker and
// decides where the vertices live, in the system's own streams or in a
// slot of the shared particle buffers. The particle node drives the draw
// through the entry points below, all on the rendering thread.
class CParticleRenderDataModel : public virtual CParticleSystemCore {
public:
    static constexpr f32 MaxDistance = 1.8446743e19f;  // sqrt(FLT_MAX) - 1
    // beginRender's answer when drawing may go on.
    static constexpr u32 RenderReady = 4;

    CParticleRenderDataModel();
    ~CParticleRenderDataModel() override;

    void* getComponentParameterPointer(u32 id);
    // Distances, fade, box and sort of the list, after all updaters.
    void applyRenderData();
    // Makes the baker for the baker kind and clamps the far fade; releases
    // what the previous configuration held. A material must be set.
    void initialize();
    // Gives up the GPU-side storage. Off the rendering thread it is only
    // noted, and done at the next registration or beginRender.
    void releaseBuffers();
    // Prepares storage for the effective maximum particle count after the
    // booking changed. Off the rendering thread (an update on a worker) it
    // is only noted: buffer work belongs to the thread that owns the
    // graphics context.
    void onCapacityChanged();
    // Runs the buffer work noted off the rendering thread.
    void applyPendingRenderWork();
    bool hasPendingRenderWork() const { return m_PendingRelease.load() || m_PendingCapacity.load(); }
    // Pool `removed` was erased from the shared buffers: a slot above it
    // moves down by one.
    void onSharedSlotRemoved(s32 removed);
    void initializeRenderData() { initialize(); }

    // ---- The node's entry points, in frame order ----
    void acquireSharedSlot();
    void reserveSharedSpace();
    // RenderReady to draw; any other value comes from the driver.
    u32 beginRender();
    // True when at least one particle was written.
    bool bake();
    void finishSharedBake(bool close, bool wrote);
    void drawSharedBatches();
    void endRender();

    // The switches as resources write them: any non-zero byte is on (a
    // byte setter may store values other than 0 and 1).
    bool isSharing() const { return switchByte(shareProcessBuffer) != 0; }
    bool isWithoutVertexProcessing() const { return switchByte(noVertexProcessing) != 0; }
    bool isSkippingInvisible() const { return switchByte(skipInvisible) != 0; }

    const core::aabbox3df& getWorldBox() const { return boundingBox; }
    void setWorldBox(const core::aabbox3df& box) { boundingBox = box; }
    video::CVertexStreams* getVertexStreams() const { return vertexStreams.get(); }
    const video::SIndexStream& getPrimitiveStream() const { return primitiveStream; }
    video::CVertexProcessor* getVertexProcessor() const { return vertexProcessor.get(); }

    // 86 and 87: not held; the node that sets them keeps them alive.
    const scene::CMeshBuffer* particleMesh = nullptr;
    video::CMaterial* material = nullptr;
    IParticleSystemBaker* baker = nullptr;  // 93, owned
    boost::intrusive_ptr<video::CVertexStreams> vertexStreams;
    video::SIndexStream primitiveStream;
    alignas(4) bool noVertexProcessing = false;  // 89
    alignas(4) bool shareProcessBuffer = true;   // 90
    s32 sharedSlot = -1;
    s32 sharedKind = -1;
    CParticleSystemBufferManager* sharedBuffers = nullptr;
    s32 batchToDraw = -1;
    bool closeBatch = false;
    s32 vertexUsage = 2;  // 91
    s32 indexUsage = 2;
    bool processingFlag = false;
    boost::intrusive_ptr<video::CVertexProcessor> vertexProcessor;
    u32 vertexAttributes = 0;                                                              // 92
    core::aabbox3df boundingBox{FLT_MAX, FLT_MAX, FLT_MAX, -FLT_MAX, -FLT_MAX, -FLT_MAX};  // 88
    f32 maxDistance = MaxDistance;
    f32 fadeInStart = 0.0f;                      // 94
    f32 fadeInEnd = 0.0f;                        // 95
    f32 fadeOutStart = MaxDistance;              // 96
    f32 fadeOutEnd = MaxDistance;                // 97
    s32 sortMode = 1;                            // 2
    s32 stripSegmentParameter = 10;              // 107
    alignas(4) bool stripFlagParameter = false;  // 106
    alignas(4) bool skipInvisible = true;        // 4
    video::IVideoDriver* driver = nullptr;

private:
    static u8 switchByte(const bool& flag)
    {
        u8 byte = 0;
        std::memcpy(&byte, &flag, 1);
        return byte;
    }
    void releaseBuffersNow();
    void onCapacityChangedNow();
    // The effective maximum, limited to what the baker's index pattern
    // reaches.
    s32 getRenderedMaxParticles();

    // Written by an update on any thread, taken by the rendering thread.
    std::atomic<bool> m_PendingRelease{false};
    std::atomic<bool> m_PendingCapacity{false};
};

// Forces acting on the live particles (id 1).
class CParticleForceModel : public virtual CParticleSystemCore {
public:
    void* getComponentParameterPointer(u32 id) { return id == 1 ? &forces : nullptr; }
    // Appends `force` (owned from now on), marks the list for sorting and
    // answers the number of forces; a null force is not added.
    u32 addForce(CPForce* force);
    // The same, answering the new force's index (-1 for a null force).
    s32 addPForce(CPForce* force);
    // Sorts the forces by `order` when the list is marked, then clears the mark.
    void sortForces();
    // Runs every force once, in `order`, over the live particles.
    void applyPForces();
    bool hasPForces() const { return !forces.empty(); }
    u32 getPForceCount() const { return static_cast<u32>(forces.size()); }
    CPForce* getPForce(u32 index) const { return index < forces.size() ? forces[index].get() : nullptr; }

    std::vector<std::unique_ptr<CPForce>> forces;  // 1
    // Set by every added force: the list is sorted before it next runs.
    bool forcesUnsorted = false;
};

// The older names of the parts.
using CParticleEmitterComponent = CParticleEmissionModel;
using CParticleIds38To43Component = CParticlePositionModel;
using CParticleIds72To74Component = CParticleLifeModel;
using CParticleSizeComponent = CParticleSizeModel;
using CParticleMotionComponent = CParticleMotionModel;
using CParticleId1Component = CParticleForceModel;
using CParticleIds55To71Component = CParticleSpinModel;
using CParticleRenderDataComponent = CParticleRenderDataModel;

}  // namespace tessel::collada::ps
