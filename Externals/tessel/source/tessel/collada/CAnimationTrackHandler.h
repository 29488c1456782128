/*
 * Turns stored animation keys into values, blends such values and writes them to scene objects,
 * through handlers that add no fields of their own. A call by time searches the track for a key,
 * decodes or interpolates it into a fixed-size array, then either copies that array to the
 * caller's bytes or passes it to the target's apply(). Blending reads tightly packed arrays of the
 * same value type and ends in the same two ways. Differences between kinds are settled by
 * compile-time branches, so the order of those branches matters. A track is decoded only by the
 * handler object it points to; for another handler the output stays untouched.
 */
#pragma once

// The handler kinds as one template over the value, the key layout, the key
// encoding and the target, instantiated from TESSEL_TRACK_HANDLERS.
#include <array>
#include <cmath>
#include <cstring>
#include <type_traits>

#include "tessel/collada/CAnimationTrackHandlerBase.h"
#include "tessel/collada/CMorphingMesh.h"
#include "tessel/collada/TrackHandlers.h"
#include "tessel/collada/animation/CAnimationTrack.h"
#include "tessel/collada/animation/SAnimationChannel.h"
#include "tessel/collada/animation/SAnimationTrackBinding.h"
#include "tessel/core/quaternion.h"
#include "tessel/core/vector2d.h"
#include "tessel/core/vector4d.h"
#include "tessel/scene/ICameraSceneNode.h"
#include "tessel/scene/ISceneNode.h"
#include "tessel/video/CLight.h"
#include "tessel/video/CMaterial.h"
#include "tessel/video/SColor.h"

namespace tessel::collada::trackhandler {

// ---- values ----
template <class C, int N, s32 Code, bool Rotation = false>
struct SValue {
    using Component = C;
    static constexpr int Count = N;
    // Goes to the base constructor together with Count. Quaternion and the Floats types share code
    // 6, so code and count together cannot tell a quaternion from Floats4; IsRotation makes that
    // distinction at compile time.
    static constexpr s32 TypeCode = Code;
    static constexpr bool IsRotation = Rotation;
    static constexpr bool IsColour = std::is_same_v<C, u8>;
    using Type = std::array<C, N>;
};
using Quaternion = SValue<f32, 4, 6, true>;
using Floats1 = SValue<f32, 1, 6>;
using Floats2 = SValue<f32, 2, 6>;
using Floats3 = SValue<f32, 3, 6>;
using Floats4 = SValue<f32, 4, 6>;
using Floats5 = SValue<f32, 5, 6>;
using Colours3 = SValue<u8, 3, 0>;
using Colours4 = SValue<u8, 4, 0>;
using Visibility = SValue<s32, 1, 4>;

// ---- key layouts: the whole value, one component, or an angle about the
// axis stored as the default components ----
enum ELayout : int { OnlyX = 0, OnlyY = 1, OnlyZ = 2, OnlyW = 3, Whole = 4, Axis = 5 };

enum EEncoding : int { Int8 = EKE_INT8, Int16 = EKE_INT16, Float = EKE_FLOAT };

inline core::quaternion toQuaternion(const std::array<f32, 4>& v)
{
    // Index 3 is W wherever a rotation is held as an array: neutral(), conjugate() and
    // axisRotation() all depend on this order.
    return {v[0], v[1], v[2], v[3]};
}
inline std::array<f32, 4> fromQuaternion(const core::quaternion& q)
{
    return {q.X, q.Y, q.Z, q.W};
}

// A float sum stored into a byte: truncated toward zero, low 8 bits kept.
inline u8 toByte(f32 value)
{
    // Written as a negated range test so that NaN, which fails both comparisons, also gives 0;
    // casting such values to s32 would be undefined. Inside the range the byte wraps instead of
    // clamping: 300.7 becomes 300 and then 44, and -1.5 becomes -1 and then 255.
    if (!(value > -2147483648.0f && value < 2147483648.0f)) {
        return 0;
    }
    return static_cast<u8>(static_cast<s32>(value));
}

// Brings a float result back to the component type of the value: 12.7 stays 12.7 for floats and
// becomes 12 for bytes and for s32. Blending and interpolation work in floats and convert once at
// the end through this.
template <class V>
typename V::Component fromFloat(f32 value)
{
    if constexpr (V::IsColour) {
        return toByte(value);
    } else if constexpr (std::is_same_v<typename V::Component, s32>) {
        return static_cast<s32>(value);
    } else {
        return value;
    }
}

// ---- targets ----
struct NodeRotation {
    // Reported by getKind(). Several targets below share 57, so the number alone does not identify
    // a target type.
    static constexpr s32 Kind = 64;
    static void apply(const std::array<f32, 4>& v, void* target, const SAnimationTrackBinding*)
    {
        // A cast from void* neither checks the type nor adjusts the address, so the caller must
        // have formed `target` from an ISceneNode pointer. A pointer to a derived class with
        // several bases may hold a different address. The camera, light, mesh and material targets
        // need a pointer to their own class in the same way.
        static_cast<scene::ISceneNode*>(target)->setRotation(toQuaternion(v));
    }
    static bool read(const void* target, std::array<f32, 4>& out)
    {
        out = fromQuaternion(static_cast<const scene::ISceneNode*>(target)->getRotation());
        return true;
    }
};

inline std::array<f32, 3> fromVector(const core::vector3df& v)
{
    return {v.X, v.Y, v.Z};
}
inline core::vector3df toVector(const std::array<f32, 3>& v)
{
    return {v[0], v[1], v[2]};
}

struct NodePosition {
    static constexpr s32 Kind = 7;
    static void apply(const std::array<f32, 3>& v, void* target, const SAnimationTrackBinding*)
    {
        static_cast<scene::ISceneNode*>(target)->setPosition(toVector(v));
    }
    static bool read(const void* target, std::array<f32, 3>& out)
    {
        out = fromVector(static_cast<const scene::ISceneNode*>(target)->getPosition());
        return true;
    }
};

struct NodeScale {
    static constexpr s32 Kind = 56;
    static void apply(const std::array<f32, 3>& v, void* target, const SAnimationTrackBinding*)
    {
        static_cast<scene::ISceneNode*>(target)->setScale(toVector(v));
    }
    static bool read(const void* target, std::array<f32, 3>& out)
    {
        out = fromVector(static_cast<const scene::ISceneNode*>(target)->getScale());
        return true;
    }
};

struct NodeVisibility {
    static constexpr s32 Kind = 57;
    static void apply(const std::array<s32, 1>& v, void* target, const SAnimationTrackBinding*)
    {
        static_cast<scene::ISceneNode*>(target)->setVisible(v[0] != 0);
    }
    static bool read(const void* target, std::array<s32, 1>& out)
    {
        out[0] = static_cast<const scene::ISceneNode*>(target)->isVisible() ? 1 : 0;
        return true;
    }
};

// The setter and getter are template arguments, so each alias below is a type of its own and
// yields a separate handler class, with nothing to store at run time.
template <void (scene::ICameraSceneNode::*Set)(f32), f32 (scene::ICameraSceneNode::*Get)() const>
struct CameraValue {
    static constexpr s32 Kind = 57;
    static void apply(const std::array<f32, 1>& v, void* target, const SAnimationTrackBinding*)
    {
        (static_cast<scene::ICameraSceneNode*>(target)->*Set)(v[0]);
    }
    static bool read(const void* target, std::array<f32, 1>& out)
    {
        out[0] = (static_cast<const scene::ICameraSceneNode*>(target)->*Get)();
        return true;
    }
};
using CameraFov = CameraValue<&scene::ICameraSceneNode::setFOV, &scene::ICameraSceneNode::getFOV>;
using CameraOrtho =
    CameraValue<&scene::ICameraSceneNode::setOrthoHalfHeight, &scene::ICameraSceneNode::getOrthoHalfHeight>;
using CameraNear = CameraValue<&scene::ICameraSceneNode::setNearValue, &scene::ICameraSceneNode::getNearValue>;
using CameraFar = CameraValue<&scene::ICameraSceneNode::setFarValue, &scene::ICameraSceneNode::getFarValue>;

// Reading back gets no binding, so no weight index: the output is left as
// it was.
struct MorphWeight {
    static constexpr s32 Kind = 57;
    static void apply(const std::array<f32, 1>& v, void* target, const SAnimationTrackBinding* binding)
    {
        // Without a binding, weight 0 is the one that is set.
        static_cast<CMorphingMesh*>(target)->setWeight(binding != nullptr ? binding->MorphWeightIndex : 0, v[0]);
    }
    static bool read(const void*, std::array<f32, 1>&) { return false; }
};

struct LightDiffuse {
    static constexpr s32 Kind = 57;
    static void apply(const std::array<u8, 3>& v, void* target, const SAnimationTrackBinding*)
    {
        // Bytes 0 to 255 map to 0 to 1, so 51 becomes 0.2. The value carries three components,
        // which is why alpha is fixed at 1.
        static_cast<video::CLight*>(target)->setDiffuseColor(
            video::SColorf(v[0] / 255.0f, v[1] / 255.0f, v[2] / 255.0f, 1.0f));
    }
    static bool read(const void* target, std::array<u8, 3>& out)
    {
        const video::SColorf& c = static_cast<const video::CLight*>(target)->getDiffuseColor();
        // Truncated, not rounded: a component of 0.5 gives 127.5 and reads back as 127.
        out = {toByte(c.r * 255.0f), toByte(c.g * 255.0f), toByte(c.b * 255.0f)};
        return true;
    }
};

struct LightScalar {
    static constexpr s32 Kind = 57;
    static void apply(const std::array<f32, 1>& v, void* target, const SAnimationTrackBinding*)
    {
        static_cast<video::CLight*>(target)->setIntensity(v[0]);
    }
    static bool read(const void* target, std::array<f32, 1>& out)
    {
        out[0] = static_cast<const video::CLight*>(target)->getIntensity();
        return true;
    }
};

// The value's bytes at the target address.
struct Plain {
    static constexpr s32 Kind = 57;
    template <class A>
    static void apply(const A& v, void* target, const SAnimationTrackBinding*)
    {
        // The target must have room for the whole array, 12 bytes for Floats3 or 4 for Colours4,
        // but needs no particular alignment.
        std::memcpy(target, v.data(), sizeof(A));
    }
    template <class A>
    static bool read(const void* target, A& out)
    {
        std::memcpy(out.data(), target, sizeof(A));
        return true;
    }
};
// The values the animation subsystem animates itself: plain copies too, with
// handler objects of their own.
struct Animated : Plain {};

// Element 0 of the binding's material parameter; a refused value leaves the
// material as it was. Nothing is read back.
struct Material {
    static constexpr s32 Kind = 57;
    template <class A>
    static void apply(const A& v, void* target, const SAnimationTrackBinding* binding)
    {
        auto* material = static_cast<video::CMaterial*>(target);
        const u16 id = binding != nullptr ? binding->MaterialParameterId : 0;
        using C = typename A::value_type;
        constexpr size_t n = std::tuple_size_v<A>;
        if constexpr (std::is_same_v<C, u8>) {
            // Alpha is last in the value but first in SColor. Three components have no alpha and
            // get 255; the index n - 1 keeps the unused branch inside the array for them.
            material->setParameterColor(id, 0, video::SColor(n == 4 ? v[n - 1] : 255u, v[0], v[1], v[2]));
        } else if constexpr (n == 1) {
            material->setParameter(id, 0, v[0]);
        } else if constexpr (n == 2) {
            material->setParameter(id, 0, core::vector2df(v[0], v[1]));
        } else if constexpr (n == 3) {
            material->setParameter(id, 0, core::vector3df(v[0], v[1], v[2]));
        } else {
            material->setParameterColor(id, 0, core::vector4df(v[0], v[1], v[2], v[3]));
        }
    }
    template <class A>
    static bool read(const void*, A&)
    {
        return false;
    }
};

// ---- the handler ----
template <class V, ELayout L, EEncoding E, class T>
class CAnimationTrackHandler final : public CAnimationTrackHandlerBase {
public:
    using C = typename V::Component;
    using Value = typename V::Type;
    static constexpr int N = V::Count;
    // A single-component layout doubles as an index into the value, so OnlyZ with Floats2 is
    // refused here. Whole and Axis are not indices and are exempt.
    static_assert(L == Whole || L == Axis || static_cast<int>(L) < N);

    CAnimationTrackHandler() : CAnimationTrackHandlerBase(V::TypeCode, static_cast<u8>(N)) {}

    static constexpr STrackHandlerShape shape()
    {
        // Describes the bytes that decode() will read. For Floats3 with OnlyX and Int16 that is
        // one component of 2 bytes per key and 12 default bytes that supply the other components;
        // with Whole it is three components and no defaults. Changing the layout branches of
        // decode() means changing this too.
        STrackHandlerShape s;
        s.KeyComponents = L == Whole ? N : 1;
        s.KeyComponentSize = E == Float ? sizeof(C) : E == Int16 ? 2 : 1;
        s.DefaultBytes = L == Whole ? 0 : L == Axis ? 3 * sizeof(f32) : sizeof(Value);
        s.Quantized = E != Float;
        return s;
    }

    // A flag: visibility, whose blends let a hidden value win (plain) or a
    // shown one (additive) rather than weighing them.
    static constexpr bool IsFlag = std::is_same_v<C, s32>;
    // The values the animation subsystem keeps for itself are weighed
    // whatever their count, and their additive blend starts from the neutral
    // value (for five floats the texture transform 0, 0, 0, 1, 1, since its
    // inputs are differences from it).
    static constexpr bool IsOwn = std::is_same_v<T, Animated>;

    static Value neutral()
    {
        // Only the value type decides, not the target: the identity for rotations, shown for
        // flags, zeros for the rest. An empty non-additive blend of ordinary values returns this
        // as well.
        Value v{};
        if constexpr (V::IsRotation) {
            v[3] = 1.0f;
        } else if constexpr (IsFlag) {
            v[0] = 1;
        }
        return v;
    }

    static Value additiveStart()
    {
        Value v{};
        if constexpr (IsOwn && N == 5) {
            v[3] = 1.0f;
            v[4] = 1.0f;
        }
        return v;
    }

    void getDefaultValue(void* out) const override { store(out, neutral()); }

    void blend(const void* values, const f32* weights, s32 count, void* out) const override
    {
        // The result is finished in a local before it is stored, so `out` may overlap `values`.
        store(out, blendValues(values, weights, count));
    }

    void blendAdditive(const void* values, const f32* weights, s32 count, void* out) const override
    {
        store(out, blendAdditiveValues(values, weights, count));
    }

    void blendAndApply(const void* values, const f32* weights, s32 count, void* target,
                       const SAnimationTrackBinding* binding) const override
    {
        T::apply(blendValues(values, weights, count), target, binding);
    }

    void blendAdditiveAndApply(const void* values, const f32* weights, s32 count, void* target,
                               const SAnimationTrackBinding* binding) const override
    {
        T::apply(blendAdditiveValues(values, weights, count), target, binding);
    }

    void combine(const void* values, s32 count, void* out) const override
    {
        // Rotations are left to combineMasked(); here `out` keeps what it held.
        if constexpr (V::IsRotation) {
            return;
        } else {
            // Only one pair or two pairs can be combined. Any other count leaves `out` alone, and
            // the limit also keeps loadValues() within the four elements of x.
            if (count != 2 && count != 4) {
                return;
            }
            Value x[4];
            loadValues(values, count, x);
            Value r;
            for (int i = 0; i < N; ++i) {
                r[i] = difference(x, count, i);
            }
            store(out, r);
        }
    }

    void combineMasked(const void* values, s32 count, u32 mask, void* out) const override
    {
        if (count != 2 && count != 4) {
            return;
        }
        Value x[4];
        loadValues(values, count, x);
        if constexpr (V::IsRotation) {
            // The mask plays no part for rotations. Multiplying by the conjugate removes the
            // second rotation from the first, and a second pair is appended on the right; the
            // order matters because quaternion products do not commute.
            core::quaternion r = toQuaternion(x[0]) * conjugate(x[1]);
            if (count == 4) {
                r = r * toQuaternion(x[2]) * conjugate(x[3]);
            }
            store(out, fromQuaternion(r));
        } else {
            // `out` is an input here too: components in mode 2 or 3 keep the value it had on
            // entry, so it must hold a valid one.
            Value r = load(out);
            for (int i = 0; i < N; ++i) {
                // Each component has two mask bits, lowest component first. Mode 0 copies the
                // first value of the last pair and mode 1 takes the difference. With a mask of 4,
                // component 0 has mode 0 and is copied, while component 1 has mode 1 and is
                // subtracted. Components from index 4 on have no bits and are copied.
                const u32 mode = i < 4 ? (mask >> (2 * i)) & 3u : 0u;
                if (mode == 0) {
                    r[i] = count == 2 ? x[0][i] : x[2][i];
                } else if (mode == 1) {
                    r[i] = difference(x, count, i);
                }
            }
            store(out, r);
        }
    }

    // Key indices come from callers: one outside the track's keys (or a track
    // that failed its checks) leaves the output as it was.
    void getKeyValue(const CAnimationTrack& track, s32 key, void* out) const override
    {
        if (hasKeys(track, key, key)) {
            store(out, decode(track, key));
        }
    }

    void getInterpolatedValue(const CAnimationTrack& track, s32 keyA, s32 keyB, f32 t, void* out) const override
    {
        if (hasKeys(track, keyA, keyB)) {
            store(out, interpolate(track, keyA, keyB, t));
        }
    }

    void applyKeyValue(const CAnimationTrack& track, s32 key, void* target,
                       const SAnimationTrackBinding* binding) const override
    {
        if (hasKeys(track, key, key)) {
            T::apply(decode(track, key), target, binding);
        }
    }

    void applyInterpolatedValue(const CAnimationTrack& track, s32 keyA, s32 keyB, f32 t, void* target,
                                const SAnimationTrackBinding* binding) const override
    {
        if (hasKeys(track, keyA, keyB)) {
            T::apply(interpolate(track, keyA, keyB, t), target, binding);
        }
    }

    // One virtual call per evaluation: the key search, then this kind's own
    // decoding without going back through the table.
    void getValueAtTime(const CAnimationTrack& track, f32 time, void* out, s32* hint, bool interpolate) const override
    {
        // The key index comes from the track's own search and not from the caller, so only the
        // handler is checked here, without the range test of hasKeys().
        if (track.getHandler() == this) {
            store(out, valueAt(track, time, hint, interpolate));
        }
    }
    void getValueAtTime(const CAnimationTrack& track, f32 time, void* out, bool interpolate) const override
    {
        if (track.getHandler() == this) {
            store(out, valueAt(track, time, nullptr, interpolate));
        }
    }
    void applyValueAtTime(const CAnimationTrack& track, f32 time, void* target, const SAnimationTrackBinding* binding,
                          s32* hint, bool interpolate) const override
    {
        if (track.getHandler() == this) {
            T::apply(valueAt(track, time, hint, interpolate), target, binding);
        }
    }
    void applyValueAtTime(const CAnimationTrack& track, f32 time, void* target, const SAnimationTrackBinding* binding,
                          bool interpolate) const override
    {
        if (track.getHandler() == this) {
            T::apply(valueAt(track, time, nullptr, interpolate), target, binding);
        }
    }

    void applyValue(const void* value, void* target, const SAnimationTrackBinding* binding) const override
    {
        T::apply(load(value), target, binding);
    }

    s32 getKind() const override { return T::Kind; }

    void getTargetValue(const void* target, void* out) const override
    {
        // Left unset on purpose: MorphWeight and Material return false from read(), and then
        // neither `v` nor `out` is used.
        Value v;
        if (T::read(target, v)) {
            store(out, v);
        }
    }

    void getDifference(const void* values, void* out) const override
    {
        if constexpr (V::IsRotation) {
            Value x[2];
            loadValues(values, 2, x);
            // The caller's first value stays as it was: a copy is conjugated.
            core::quaternion d = conjugate(x[0]) * toQuaternion(x[1]);
            // For a unit quaternion 1 - W * W is the squared sine of half the angle, so half
            // angles up to about 0.001 radians snap to the identity, including those with W near
            // -1. Otherwise a negative W is flipped: q and -q are the same rotation, and the
            // positive form has the smaller angle.
            if (std::fabs(1.0f - d.W * d.W) <= 0.000001f) {
                d.set(0.0f, 0.0f, 0.0f, 1.0f);
            } else if (d.W < 0.0f) {
                d = -d;
            }
            store(out, fromQuaternion(d));
        } else {
            CAnimationTrackHandlerBase::getDifference(values, out);
        }
    }

private:
    static Value load(const void* bytes)
    {
        // Copied bytewise because callers pass untyped buffers, which need not be aligned for the
        // component type.
        Value v;
        std::memcpy(v.data(), bytes, sizeof(Value));
        return v;
    }
    static void store(void* out, const Value& v) { std::memcpy(out, v.data(), sizeof(Value)); }
    static void loadValues(const void* values, s32 count, Value* x)
    {
        // Does not check `count`: x must have room for it, so callers test the count first or pass
        // a constant.
        std::memcpy(static_cast<void*>(x), values, sizeof(Value) * static_cast<size_t>(count));
    }
    // A track that passed its checks for this kind, and keys inside it.
    bool hasKeys(const CAnimationTrack& track, s32 keyA, s32 keyB) const
    {
        // Compares handler addresses, so an equal-looking handler of another type does not pass.
        // Both keys are tested against the count, but keyA may come after keyB or equal it.
        return track.getHandler() == this && keyA >= 0 && keyB >= 0 && keyA < track.getKeyCount() &&
               keyB < track.getKeyCount();
    }
    static core::quaternion conjugate(const Value& v) { return {-v[0], -v[1], -v[2], v[3]}; }

    // x0 - x1, or (x2 - x3) + (x0 - x1); bytes wrap.
    static C difference(const Value* x, s32 count, int i)
    {
        if constexpr (V::IsColour) {
            // Worked out in s32 and cut to the low 8 bits at the end: 10 - 20 is -10, stored as
            // 246. Adding 246 to 20 gives 266, which wraps back to 10, so the difference can be
            // undone with byte arithmetic.
            s32 d = x[0][i] - x[1][i];
            if (count == 4) {
                d += x[2][i] - x[3][i];
            }
            return static_cast<u8>(d);
        } else {
            C d = x[0][i] - x[1][i];
            if (count == 4) {
                d = (x[2][i] - x[3][i]) + d;
            }
            return d;
        }
    }

    // Whether some value of a non-zero weight is `shown` (or hidden).
    static bool anyWeighted(const u8* bytes, const f32* weights, s32 count, bool shown)
    {
        for (s32 i = 0; i < count; ++i) {
            if (weights[i] != 0.0f && (load(bytes + i * sizeof(Value))[0] != 0) == shown) {
                return true;
            }
        }
        return false;
    }

    // The weighted sum onto `start`, in index order; the callers' values
    // stay as they were.
    static Value weightedSum(const u8* bytes, const f32* weights, s32 count, const Value& start)
    {
        // The weights are not normalised and no value is skipped for being alone. Starting from a
        // scale of 1, differences of 0.5 and 0.5 with weights 1 and 0.5 give 1 + 0.5 + 0.25 =
        // 1.75. A count of 0 returns `start`.
        Value sum = start;
        for (s32 i = 0; i < count; ++i) {
            const Value x = load(bytes + i * sizeof(Value));
            for (int c = 0; c < N; ++c) {
                sum[c] += weights[i] * x[c];
            }
        }
        return sum;
    }

    static Value blendValues(const void* values, const f32* weights, s32 count)
    {
        const auto* bytes = static_cast<const u8*>(values);
        if constexpr (IsFlag) {
            // One hidden value with a non-zero weight hides the result, however small the weight.
            // With no weighted value at all the answer is 1, as in neutral().
            return Value{anyWeighted(bytes, weights, count, false) ? 0 : 1};
        } else if constexpr (IsOwn) {
            // Must come before the shortcut for a single value: here a lone 2 with weight 0.5
            // gives 1, while the shortcut would return 2.
            return weightedSum(bytes, weights, count, Value{});
        }
        if (count <= 1) {
            // A single value is returned as it is and its weight is ignored.
            return count == 1 ? load(bytes) : neutral();
        }
        if constexpr (V::IsRotation) {
            // Folds the rotations in one at a time, each by its share of the weight seen so far.
            // Weights 0.5, 0.25 and 0.25 give slerp factors of 0.25 / 0.75 = 1/3 and then 0.25 / 1
            // = 1/4. Only the ratios count, so weights 2, 1, 1 give the same result, but the order
            // of the inputs can change it.
            core::quaternion r = toQuaternion(load(bytes));
            f32 sum = weights[0];
            for (s32 i = 1; i < count; ++i) {
                sum += weights[i];
                r.slerp(r, toQuaternion(load(bytes + i * sizeof(Value))), weights[i] / sum);
            }
            return fromQuaternion(r);
        } else {
            // Summed in floats so that bytes lose their fraction only once: 3 and 5 at weight 0.5
            // give 1.5 + 2.5 = 4, where truncating each term would give 3. The sum is not divided
            // by the total weight, so a true average needs weights that add up to 1.
            std::array<f32, N> sum{};
            for (s32 i = 0; i < count; ++i) {
                const Value x = load(bytes + i * sizeof(Value));
                for (int c = 0; c < N; ++c) {
                    sum[c] += weights[i] * static_cast<f32>(x[c]);
                }
            }
            Value r;
            for (int c = 0; c < N; ++c) {
                r[c] = fromFloat<V>(sum[c]);
            }
            return r;
        }
    }

    static Value blendAdditiveValues(const void* values, const f32* weights, s32 count)
    {
        if constexpr (V::IsRotation) {
            const auto* bytes = static_cast<const u8*>(values);
            // Starts from the identity, which is also the result for no inputs, and multiplies
            // each scaled rotation on the right. Inputs therefore apply in index order, and
            // reordering them can change the outcome.
            core::quaternion r(0.0f, 0.0f, 0.0f, 1.0f);
            for (s32 i = 0; i < count; ++i) {
                const core::quaternion x = toQuaternion(load(bytes + i * sizeof(Value)));
                // A weight of exactly 1 uses the rotation directly, avoiding the rounding of a
                // trip through acos, sin and cos.
                r = r * (weights[i] == 1.0f ? x : scaledRotation(x, weights[i]));
            }
            return fromQuaternion(r);
        } else if constexpr (IsFlag) {
            // The opposite of the plain blend: one weighted shown value is enough, and with
            // nothing weighted the result is hidden.
            return Value{anyWeighted(static_cast<const u8*>(values), weights, count, true) ? 1 : 0};
        } else if constexpr (IsOwn) {
            return weightedSum(static_cast<const u8*>(values), weights, count, additiveStart());
        } else {
            // Ordinary values have no additive form of their own, so a single input is again taken
            // without its weight.
            return blendValues(values, weights, count);
        }
    }

    static core::quaternion scaledRotation(const core::quaternion& x, f32 weight)
    {
        // Scales the angle about a fixed axis. For 90 degrees about Y, (0, 0.707, 0, 0.707), the
        // angle is 2 * acos(0.707) = 1.571; weight 0.5 gives h = 0.393 and the result (0, 0.383,
        // 0, 0.924), which is 45 degrees.
        const f32 length = std::sqrt(x.X * x.X + x.Y * x.Y + x.Z * x.Z);
        f32 angle = 0.0f;
        core::vector3df axis(0.0f, 1.0f, 0.0f);
        // A vector part near zero has no usable axis, and a W outside -1 to 1 would make acos
        // return NaN. In both cases the angle stays 0 and the result is the identity, whatever the
        // weight.
        if (length > 0.000001f && x.W >= -1.0f && x.W <= 1.0f) {
            angle = 2.0f * std::acos(x.W);
            axis = core::vector3df(x.X, x.Y, x.Z) / length;
        }
        const f32 h = weight * angle / 2.0f;
        const f32 s = std::sin(h);
        return {axis.X * s, axis.Y * s, axis.Z * s, std::cos(h)};
    }

    // ---- keys ----
    // Stored component i of the key at `p`; quantized components use scale i
    // and bias i.
    static auto component(const CAnimationTrack& track, const u8* p, int i)
    {
        if constexpr (E == Float) {
            return animation::load<C>(p + i * sizeof(C));
        } else {
            // Stored numbers are signed: the Int8 byte 0xFF is -1. An Int16 of 100 with scale 0.01
            // and bias 2 decodes to 3. Layouts that store one component call this with i = 0, so
            // they use the first scale and bias even when that component is Y, Z or W.
            const f32 stored = E == Int16 ? static_cast<f32>(animation::load<s16>(p + 2 * i))
                                          : static_cast<f32>(static_cast<s8>(p[i]));
            return stored * animation::load<f32>(track.getScale() + 4 * i) +
                   animation::load<f32>(track.getBias() + 4 * i);
        }
    }

    static Value defaults(const CAnimationTrack& track)
    {
        Value v;
        // There is no null test here. decodeComponents() tests before calling, while the
        // single-component layouts rely on the track having the default bytes that shape() asks
        // for.
        std::memcpy(v.data(), track.getDefaultComponents(), sizeof(Value));
        return v;
    }

    static Value axisRotation(const CAnimationTrack& track, f32 angle)
    {
        // The default components hold the axis as three floats and the key holds only the angle,
        // in radians. The axis is used as stored, so it must have unit length for the result to be
        // a unit quaternion. An angle of pi about (0, 1, 0) gives (0, 1, 0, 0) up to rounding.
        const u8* axis = track.getDefaultComponents();
        const f32 s = std::sin(angle / 2.0f);
        return {animation::load<f32>(axis) * s, animation::load<f32>(axis + 4) * s, animation::load<f32>(axis + 8) * s,
                std::cos(angle / 2.0f)};
    }

    // A texture transform over component samplers: the channel's defaults
    // (0, 0, 0, 1, 1 without them), each sampled component replaced.
    static Value decodeComponents(const CAnimationTrack& track, s32 key)
    {
        Value v = additiveStart();
        if (track.getDefaultComponents() != nullptr) {
            v = defaults(track);
        }
        for (s32 s = 0; s < track.getComponentSamplerCount(); ++s) {
            // Samplers can have different numbers of keys; one too short for this key leaves its
            // component at the default.
            if (key < track.getComponentKeyCount(s)) {
                v[track.getComponent(s)] = track.getComponentValue(s, key);
            }
        }
        return v;
    }

    static Value decode(const CAnimationTrack& track, s32 key)
    {
        // Texture transforms with component samplers have to branch off before getValueAddress(),
        // because their values are read sampler by sampler and not from one key address.
        if constexpr (IsOwn && N == 5) {
            if (track.getComponentSamplerCount() > 0) {
                return decodeComponents(track, key);
            }
        }
        const u8* p = track.getValueAddress(key);
        if constexpr (IsFlag) {
            // Keys are stored as floats; anything from 1 up shows.
            return Value{animation::load<f32>(p) >= 1.0f ? 1 : 0};
        } else if constexpr (L == Whole) {
            if constexpr (E == Float) {
                return load(p);
            } else {
                Value v;
                for (int i = 0; i < N; ++i) {
                    v[i] = static_cast<C>(component(track, p, i));
                }
                return v;
            }
        } else if constexpr (L == Axis) {
            return axisRotation(track, static_cast<f32>(component(track, p, 0)));
        } else {
            // The key replaces one component and the track's defaults fill the rest: with defaults
            // (1, 2, 3) and layout OnlyY, a key of 5 decodes to (1, 5, 3).
            Value v = defaults(track);
            v[L] = static_cast<C>(component(track, p, 0));
            return v;
        }
    }

    // Each component sampler searched at the time; a component interpolates
    // only while every sampler so far was found between two keys. The hint
    // is neither read nor written: the samplers' keys differ.
    static Value componentsAt(const CAnimationTrack& track, f32 time, bool interpolateKeys)
    {
        // The loop overwrites each sampled component, so this call matters for the components that
        // have no sampler and keep their defaults.
        Value v = decodeComponents(track, 0);
        bool between = interpolateKeys;
        for (s32 s = 0; s < track.getComponentSamplerCount(); ++s) {
            const SAnimationKeySearch found = track.findComponentKey(s, time, between);
            between = found.Between;
            const f32 a = track.getComponentValue(s, found.Key);
            // The following key is read only when the search landed between two keys; otherwise
            // Key + 1 could lie past the end. Values 2 and 4 with factor 0.25 give 2.5.
            v[track.getComponent(s)] = between ? a + (track.getComponentValue(s, found.Key + 1) - a) * found.Factor : a;
        }
        return v;
    }

    static Value interpolate(const CAnimationTrack& track, s32 keyA, s32 keyB, f32 t)
    {
        if constexpr (std::is_same_v<C, s32>) {
            (void)keyB;
            (void)t;
            // Flags do not blend between keys: the earlier key holds until the next one is
            // reached.
            return decode(track, keyA);
        } else if constexpr (L == Axis) {
            // The angle is interpolated before the quaternion is built, so the turn follows the
            // stored angles even past half a circle: from 0 to 3 * pi, t = 0.5 gives 1.5 * pi.
            const f32 a = static_cast<f32>(component(track, track.getValueAddress(keyA), 0));
            const f32 b = static_cast<f32>(component(track, track.getValueAddress(keyB), 0));
            return axisRotation(track, a + (b - a) * t);
        } else if constexpr (L != Whole) {
            const f32 a = static_cast<f32>(component(track, track.getValueAddress(keyA), 0));
            const f32 b = static_cast<f32>(component(track, track.getValueAddress(keyB), 0));
            Value v = defaults(track);
            // Only the stored component moves; the others come from the defaults and are the same
            // at both keys. For bytes, 10 to 20 at t = 0.25 is 12.5, stored as 12.
            v[L] = fromFloat<V>((b - a) * t + a);
            return v;
        } else if constexpr (V::IsRotation) {
            const Value pair[2] = {decode(track, keyA), decode(track, keyB)};
            // These weights add up to 1, so blendValues() does a single slerp with factor t.
            const f32 weights[2] = {1.0f - t, t};
            return blendValues(pair, weights, 2);
        } else if constexpr (IsOwn) {
            const Value a = decode(track, keyA);
            const Value b = decode(track, keyB);
            Value v;
            for (int i = 0; i < N; ++i) {
                v[i] = a[i] + (b[i] - a[i]) * t;
            }
            return v;
        } else {
            const Value a = decode(track, keyA);
            const Value b = decode(track, keyB);
            Value v;
            for (int i = 0; i < N; ++i) {
                v[i] = fromFloat<V>((1.0f - t) * static_cast<f32>(a[i]) + t * static_cast<f32>(b[i]));
            }
            return v;
        }
    }

    static Value valueAt(const CAnimationTrack& track, f32 time, s32* hint, bool interpolateKeys)
    {
        // Component samplers are each searched separately, so this path passes over the shared
        // search and leaves the caller's hint unused.
        if constexpr (IsOwn && N == 5) {
            if (track.getComponentSamplerCount() > 0) {
                return componentsAt(track, time, interpolateKeys);
            }
        }
        // `hint` may be null, as the overloads without one pass it that way. Key + 1 is used only
        // when the search reports a position between two keys; otherwise the found key is decoded
        // alone.
        const SAnimationKeySearch found = track.findKey(time, hint, interpolateKeys);
        return found.Between ? interpolate(track, found.Key, found.Key + 1, found.Factor) : decode(track, found.Key);
    }
};

}  // namespace tessel::collada::trackhandler
