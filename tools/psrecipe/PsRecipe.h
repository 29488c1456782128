#pragma once

#include <memory>
#include <string>
#include <vector>

#include "tessel/collada/animation/CAnimationTrack.h"
#include "tessel/collada/ps/IColladaParticleSystem.h"

// Particle effect recipes: small text files that set a particle system's
// parameters by id, for tests and sample effects.
//
//   # a comment
//   11 40            parameter 11 (a float) = 40
//   16 0.5 0.5 0.5   parameter 16 (three floats)
//   27 255 128 0 255 parameter 27 (a colour: red, green, blue, alpha)
//   curve 51 0:1 1000:0   parameter 51 (a curve): keys at milliseconds
//   curve 21 0:1,1,1 1000:2,2,2           a curve of three floats a key
//   curve 25 0:255,0,0,255 1000:0,0,255,0 a colour curve (bytes 0 to 255)
//
// Every value is checked against the kind of its parameter, and every key
// of a curve against the value its parameter reads.
namespace psrecipe {

enum class EKind { None, Float, Float2, Int, Byte, Vec3, Vec4, Colour, Track };

// The kind of parameter `id`; None for ids a recipe cannot set.
EKind kindOf(tessel::u32 id);

struct SValue {
    tessel::u32 id = 0;
    std::vector<double> values;
};

struct SCurveKey {
    tessel::s32 timeMs = 0;
    std::vector<float> values;  // as many as the parameter reads
};

struct SCurve {
    tessel::u32 id = 0;
    std::vector<SCurveKey> keys;  // times strictly increasing
};

struct SRecipe {
    std::vector<SValue> values;
    std::vector<SCurve> curves;
};

// Reads a recipe; false with a message naming the line on bad input.
bool parse(const std::string& text, SRecipe& out, std::string& error);
bool load(const std::string& path, SRecipe& out, std::string& error);

// The tracks of a recipe's curves: each curve becomes a channel of the value
// its parameter reads (floats, or colour bytes for the colour), keyed in
// milliseconds and read linearly between keys, laid out as a resource
// file's channel with its key data beside it, so the system reads it through
// the same track handlers and key search as an exported curve. The tracks
// live as long as this object.
class CRecipeCurves {
public:
    // Replaces the tracks with one per curve; false with a message naming the
    // curve when one does not build.
    bool build(const std::vector<SCurve>& curves, std::string& error);
    // The track built for parameter `id`; null when the recipe has no curve
    // for it.
    const tessel::collada::CAnimationTrack* track(tessel::u32 id) const;

private:
    struct SChannel {
        tessel::u32 id = 0;
        std::vector<tessel::u32> record;   // channel, sampler and target
        std::vector<tessel::u32> keyData;  // buffer table, times, values
        std::unique_ptr<tessel::collada::CAnimationTrack> track;
    };
    std::vector<std::unique_ptr<SChannel>> m_Channels;
};

// Writes every value of `recipe` into `system` through its parameter
// lookup; its curves are left alone.
bool apply(const SRecipe& recipe, tessel::collada::ps::IColladaParticleSystem& system, std::string& error);
// The values, then the recipe's curves built into `curves` and set as the
// system's tracks. `curves` must outlive the system's use of them, and the
// system reads curves only while its curve data (parameter 0, the block its
// effect is bound with) is set, which stays the caller's.
bool apply(const SRecipe& recipe, tessel::collada::ps::IColladaParticleSystem& system, CRecipeCurves& curves,
           std::string& error);

}  // namespace psrecipe
