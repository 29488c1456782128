/*
 * Connects animation tracks to the parameters of a particle system. One path turns a track code
 * into a parameter through a range table and returns the address that the track's values go to.
 * The other looks up a particle node's curves by name in the database, checks that each gives the
 * kind of value its parameter takes, and stores a pointer to the track in the parameter. Both
 * reach the system's memory through getParameterPointer, and the second path ends with
 * applyParameters once its stores are done.
 */
#include "tessel/collada/animation/ParticleParameterAnimation.h"

#include <cstring>
#include <string>

#include "tessel/collada/CAnimationBlock.h"
#include "tessel/collada/CAnimationTrackHandlerBase.h"
#include "tessel/collada/CColladaAnimationStreamingManager.h"
#include "tessel/collada/animation/CAnimationTrack.h"
#include "tessel/collada/animation/CParticleSystemSceneNode.h"
#include "tessel/collada/ps/CParticleCurve.h"
#include "tessel/collada/ps/IColladaParticleSystem.h"
#include "tessel/os/Printer.h"

namespace tessel::collada {

namespace {

// First and Last are both inclusive. In Target, a negative Parameter stands for the animator
// itself instead of a parameter, and a negative Condition means that the track is bound
// unconditionally.
struct SParticleTrackRange {
    s32 First;
    s32 Last;
    SParticleTrackTarget Target;
};

// Track types by range; one type per component where a parameter has
// several values (the track handler writes its own component).
constexpr SParticleTrackRange ParticleTrackRanges[] = {
    {32, 32, {-1, -1}}, {33, 33, {12, -1}}, {34, 34, {72, -1}}, {35, 35, {73, -1}}, {36, 39, {16, -1}},
    {40, 43, {18, -1}}, {44, 47, {20, 22}}, {48, 48, {47, -1}}, {49, 49, {48, -1}}, {50, 50, {50, 52}},
    {51, 54, {44, -1}}, {55, 58, {45, -1}}, {59, 59, {53, -1}}, {60, 60, {39, -1}}, {61, 61, {40, -1}},
    {62, 62, {41, -1}}, {63, 63, {61, -1}}, {64, 64, {63, -1}}, {65, 65, {55, -1}}, {66, 66, {56, -1}},
    {67, 67, {58, 60}}, {68, 71, {70, -1}}, {72, 72, {75, -1}}, {73, 73, {76, -1}}, {74, 74, {77, 79}},
    {75, 75, {80, 82}}, {76, 76, {83, 85}}, {88, 92, {30, 32}},
};

// "3 floats", "4 colour bytes", for the refusal of a curve.
std::string describeValue(s32 valueType, u32 components)
{
    if (components == 0) {
        return "no value";
    }
    return std::to_string(components) + (valueType == ps::SCurveValue::ColourBytes ? " colour bytes" : " floats");
}

// Copies raw bytes and skips a parameter the system has no address for. Nothing here checks the
// size, so each caller must pass exactly the type that the parameter holds.
void storeParameter(ps::IColladaParticleSystem& system, u32 parameter, const void* bytes, size_t size)
{
    if (void* at = system.getParameterPointer(parameter)) {
        std::memcpy(at, bytes, size);
    }
}

}  // namespace

// The ranges do not overlap, so the order of the table does not matter. Code 45 falls in 44 to 47
// and gives parameter 20 with condition 22, while 77 to 87 lie in a gap and give null. The result
// points into the static table and stays valid.
const SParticleTrackTarget* getParticleTrackTarget(s32 code)
{
    for (const SParticleTrackRange& range : ParticleTrackRanges) {
        if (code >= range.First && code <= range.Last) {
            return &range.Target;
        }
    }
    return nullptr;
}

// A null result does not always mean failure: it also comes back when the animator was handed to
// the system, and when the condition parameter rules the track out.
void* bindParticleTrack(ps::IColladaParticleSystem& system, s32 code, scene::ISceneNodeAnimator* animator)
{
    const SParticleTrackTarget* target = getParticleTrackTarget(code);
    if (target == nullptr) {
        return nullptr;
    }
    if (target->Parameter < 0) {
        system.setAnimator(animator);
        return nullptr;
    }
    if (target->Condition >= 0) {
        const void* condition = system.getParameterPointer(static_cast<u32>(target->Condition));
        // Starts at 1 so that a condition without an address counts as set and refuses the track.
        // Only a condition that reads as zero lets the binding go on.
        u32 value = 1;
        if (condition != nullptr) {
            std::memcpy(&value, condition, sizeof value);
        }
        if (value != 0) {
            return nullptr;
        }
    }
    return system.getParameterPointer(static_cast<u32>(target->Parameter));
}

void bindParticleParameterCurves(CParticleSystemSceneNode& node, bool shareProcessBuffer,
                                 const SStreamDescriptor& options)
{
    ps::IColladaParticleSystem* system = node.getParticleSystem();
    if (system == nullptr) {
        return;
    }
    const CColladaDatabase& db = node.getDatabase();
    // Without a resource file there are no curves to bind, and only the material, sharing and
    // option parameters below are written.
    if (db.getResFile()) {
        if (CColladaAnimationStreamingManager* manager = CColladaAnimationStreamingManager::getInstance()) {
            CAnimationBlock* block = node.getAnimationBlock();
            manager->acquire(SAnimationBlockRequest::make(db, 0, 0.0f), block);
            node.setAnimationBlock(block);
        }
        const void* block = node.getAnimationBlock();
        // The address of the local pointer is passed, so the parameter receives the pointer itself
        // and not the block's contents.
        storeParameter(*system, ps::IColladaParticleSystem::ParameterAnimationSource, &block, sizeof block);

        const std::string uid = node.getUID();
        bool updateRateCurve = false;
        // Tracks made by an earlier binding go with the parameters they set.
        for (const SParticleCurve& curve : ParticleCurves) {
            // Every curve parameter is set to null before clearCurveTracks runs, so none keeps
            // pointing at a dropped track. A curve that is missing or refused below therefore
            // leaves its parameter null.
            const void* none = nullptr;
            storeParameter(*system, curve.Parameter, &none, sizeof none);
        }
        node.clearCurveTracks();
        for (const SParticleCurve& curve : ParticleCurves) {
            const std::string name = uid + curve.Suffix;
            const u8* channel = db.findAnimationTrack(name.c_str());
            if (channel == nullptr) {
                continue;
            }
            // The system reads a track over the channel and the block's key
            // data, never the channel record itself.
            const CAnimationTrack* track = node.makeCurveTrack(channel);
            if (track == nullptr) {
                continue;  // no block: no curve is read anyway
            }
            if (!track->isValid()) {
                os::Printer::logf(ELL_ERROR, "[%s] curve \"%s\" has no keys to read: not bound", uid.c_str(),
                                  name.c_str());
                continue;
            }
            // The stage writes what the track gives over its field: a track
            // of another value would write past it, or a float's bytes as a
            // colour.
            const CAnimationTrackHandlerBase* handler = track->getHandler();
            if (!ps::givesCurveValue(curve.Parameter, handler)) {
                const ps::SCurveValue wanted = ps::getCurveValue(curve.Parameter);
                os::Printer::logf(ELL_ERROR, "[%s] curve \"%s\" gives %s, parameter %u takes %s: not bound",
                                  uid.c_str(), name.c_str(),
                                  handler != nullptr
                                      ? describeValue(handler->getValueType(), handler->getComponentCount()).c_str()
                                      : "no value",
                                  curve.Parameter, describeValue(wanted.ValueType, wanted.Components).c_str());
                continue;
            }
            storeParameter(*system, curve.Parameter, &track, sizeof track);
            // The last entry of ParticleCurves is taken to be the update rate curve, so a new
            // entry must go before it. The flag is set only for a curve that was really bound.
            updateRateCurve =
                updateRateCurve || curve.Parameter == ParticleCurves[std::size(ParticleCurves) - 1].Parameter;
        }
        if (updateRateCurve && shareProcessBuffer) {
            os::Printer::logf(ELL_WARNING,
                              "[%s] shareProcessBuffer[true] is incompatible with update rate lod. Using "
                              "shareProcessBuffer[false].",
                              uid.c_str());
            shareProcessBuffer = false;
        }
    }
    video::CMaterial* material = node.getMaterial(0);
    storeParameter(*system, ps::IColladaParticleSystem::MaterialProperty, &material, sizeof material);
    // Stored as a single byte, after the update rate check above may have turned sharing off.
    const u8 sharing = shareProcessBuffer ? 1 : 0;
    storeParameter(*system, ps::IColladaParticleSystem::ParameterShareProcessBuffer, &sharing, sizeof sharing);
    // The three options go in as consecutive 32-bit words with one copy, so the parameter must
    // have room for 12 bytes.
    const u32 words[3] = {options.usage, options.second, options.flag ? 1u : 0u};
    storeParameter(*system, ps::IColladaParticleSystem::ParameterOptions, words, sizeof words);
    system->applyParameters();
}

}  // namespace tessel::collada
