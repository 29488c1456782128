#pragma once

#include "tessel/core/tessel_types.h"
#include "tessel/video/SColor.h"

namespace tessel::io {
class IAttributes;
}

namespace tessel::video {

// 15 is the name table's "separate" marker and never a stored factor.
enum E_BLEND_FACTOR : u32 {
    EBF_ZERO = 0,
    EBF_ONE = 1,
    EBF_SRC_COLOR = 2,
    EBF_ONE_MINUS_SRC_COLOR = 3,
    EBF_SRC_ALPHA = 4,
    EBF_ONE_MINUS_SRC_ALPHA = 5,
    EBF_DST_COLOR = 6,
    EBF_ONE_MINUS_DST_COLOR = 7,
    EBF_DST_ALPHA = 8,
    EBF_ONE_MINUS_DST_ALPHA = 9,
    EBF_CONSTANT_COLOR = 10,
    EBF_ONE_MINUS_CONSTANT_COLOR = 11,
    EBF_CONSTANT_ALPHA = 12,
    EBF_ONE_MINUS_CONSTANT_ALPHA = 13,
    EBF_SRC_ALPHA_SATURATE = 14,
};

enum E_BLEND_EQUATION : u32 {
    EBE_ADD = 0,
    EBE_SUBTRACT = 1,
    EBE_REVERSE_SUBTRACT = 2,
    EBE_MIN = 3,
    EBE_MAX = 4,
};

enum E_CULL_FACE : u32 {
    ECF_BACK = 0,
    ECF_FRONT = 1,
    ECF_FRONT_AND_BACK = 2,
};

enum E_FRONT_FACE : u32 {
    EFF_CCW = 0,
    EFF_CW = 1,
};

enum E_COMPARE_FUNC : u32 {
    ECFN_NEVER = 0,
    ECFN_LESS = 1,
    ECFN_EQUAL = 2,
    ECFN_LEQUAL = 3,
    ECFN_GREATER = 4,
    ECFN_NOTEQUAL = 5,
    ECFN_GEQUAL = 6,
    ECFN_ALWAYS = 7,
};

enum E_POLYGON_MODE : u32 {
    EPM_FILL = 0,
    EPM_LINE = 1,
    EPM_POINT = 2,
};

enum E_STENCIL_OP : u32 {
    ESO_KEEP = 0,
    ESO_ZERO = 1,
    ESO_REPLACE = 2,
    ESO_INCR = 3,
    ESO_INCR_WRAP = 4,
    ESO_DECR = 5,
    ESO_DECR_WRAP = 6,
    ESO_INVERT = 7,
};

// Display names of the enumerations above, in value order and followed by a
// null. The blend factor, blend equation, comparison and stencil operation
// lists end with "Separate", which names no stored value.
const char* const* getBlendFactorNames();
const char* const* getBlendEquationNames();
const char* const* getCullFaceNames();
const char* const* getFrontFaceNames();
const char* const* getCompareFuncNames();
const char* const* getPolygonModeNames();
const char* const* getStencilOpNames();

// The packed fields of the two state words: X(name, type, word, first bit, bit count).
// Bits 28-31 of word 1 are never written.
#define TESSEL_RENDER_STATE_FIELDS(X)              \
    X(BlendFactorSrc, E_BLEND_FACTOR, 0, 0, 4)     \
    X(BlendFactorDest, E_BLEND_FACTOR, 0, 4, 4)    \
    X(StencilFuncRef, u8, 0, 8, 8)                 \
    X(StencilFuncMask, u8, 0, 16, 8)               \
    X(BlendEquation, E_BLEND_EQUATION, 0, 24, 3)   \
    X(DepthFunc, E_COMPARE_FUNC, 0, 27, 3)         \
    X(CullFace, E_CULL_FACE, 0, 30, 2)             \
    X(StencilFunc, E_COMPARE_FUNC, 1, 0, 3)        \
    X(StencilOpFail, E_STENCIL_OP, 1, 3, 3)        \
    X(StencilOpZFail, E_STENCIL_OP, 1, 6, 3)       \
    X(StencilOpZPass, E_STENCIL_OP, 1, 9, 3)       \
    X(PolygonModeFront, E_POLYGON_MODE, 1, 12, 2)  \
    X(PolygonModeBack, E_POLYGON_MODE, 1, 14, 2)   \
    X(BlendEnable, bool, 1, 16, 1)                 \
    X(CullFaceEnable, bool, 1, 17, 1)              \
    X(FrontFace, E_FRONT_FACE, 1, 18, 1)           \
    X(DepthTestEnable, bool, 1, 19, 1)             \
    X(DepthMask, bool, 1, 20, 1)                   \
    X(PolygonOffsetFillEnable, bool, 1, 21, 1)     \
    X(PolygonOffsetLineEnable, bool, 1, 22, 1)     \
    X(PolygonOffsetPointEnable, bool, 1, 23, 1)    \
    X(SampleAlphaToCoverageEnable, bool, 1, 24, 1) \
    X(SampleCoverageEnable, bool, 1, 25, 1)        \
    X(SampleCoverageInvert, bool, 1, 26, 1)        \
    X(StencilTestEnable, bool, 1, 27, 1)

// The fixed-function state a material pass applies before drawing. The
// record is copied as a unit; its layout is what the attribute form and the
// driver read, so it stays a plain aggregate.
struct SRenderState {
    u32 Words[2] = {0, 0};
    SColor BlendColor;
    f32 LineWidth = 1.0f;
    f32 PointSize = 1.0f;
    f32 PolygonOffsetFactor = 0.0f;
    f32 PolygonOffsetUnits = 1.0f;
    f32 SampleCoverageValue = 1.0f;

    SRenderState() { setDefaults(); }

    // Setters write only their own bits (values are cut to the field's
    // width) and answer whether the stored value changed.
#define TESSEL_RENDER_STATE_ACCESSORS(name, type, word, shift, bits) \
    type get##name() const                                           \
    {                                                                \
        return static_cast<type>(getBits<word, shift, bits>());      \
    }                                                                \
    bool set##name(type value)                                       \
    {                                                                \
        return setBits<word, shift, bits>(static_cast<u32>(value));  \
    }
    TESSEL_RENDER_STATE_FIELDS(TESSEL_RENDER_STATE_ACCESSORS)
#undef TESSEL_RENDER_STATE_ACCESSORS

    // One reference and one mask serve both faces; the face is accepted for
    // callers written against per-face stencil state.
    u8 getStencilFuncRef(E_CULL_FACE /*face*/) const
    {
        return getStencilFuncRef();
    }
    u8 getStencilFuncMask(E_CULL_FACE /*face*/) const
    {
        return getStencilFuncMask();
    }

    bool setBlendFactors(E_BLEND_FACTOR src, E_BLEND_FACTOR dst)
    {
        return setBits<0, 0, 8>((static_cast<u32>(src) & 0xF) | ((static_cast<u32>(dst) & 0xF) << 4));
    }

    // Adds the 31 fields to the current group of `out`, enumerations by
    // their display names (a value without a name is written as the empty
    // text).
    void serializeAttributes(io::IAttributes* out) const;
    // Reads back what serializeAttributes wrote. A missing attribute, an
    // enumeration text that names no value this field can hold (the empty
    // text among them) and a stencil reference or mask outside 0 to 255
    // leave their field as it is and are reported; the answer is false when
    // any field was left so.
    bool deserializeAttributes(const io::IAttributes* in);

    void setDefaults()
    {
        BlendColor = SColor(0, 0, 0, 0);
        LineWidth = 1.0f;
        PointSize = 1.0f;
        PolygonOffsetFactor = 0.0f;
        PolygonOffsetUnits = 1.0f;
        SampleCoverageValue = 1.0f;
        Words[0] = 0;
        Words[1] = 0;
        setBlendEnable(false);
        setBlendEquation(EBE_ADD);
        setBlendFactors(EBF_ONE, EBF_ZERO);
        setCullFaceEnable(false);
        setCullFace(ECF_BACK);
        setFrontFace(EFF_CCW);
        setDepthTestEnable(true);
        setDepthFunc(ECFN_LEQUAL);
        setDepthMask(true);
        setPolygonModeFront(EPM_FILL);
        setPolygonModeBack(EPM_FILL);
        setPolygonOffsetFillEnable(false);
        setPolygonOffsetLineEnable(false);
        setPolygonOffsetPointEnable(false);
        setSampleAlphaToCoverageEnable(false);
        setSampleCoverageEnable(false);
        setSampleCoverageInvert(false);
        setStencilTestEnable(false);
        setStencilFunc(ECFN_ALWAYS);
        setStencilFuncRef(0);
        setStencilFuncMask(255);
        setStencilOpFail(ESO_KEEP);
        setStencilOpZFail(ESO_KEEP);
        setStencilOpZPass(ESO_KEEP);
    }

private:
    template <u32 Word, u32 Shift, u32 Bits>
    static constexpr u32 kMask = ((Bits == 32 ? 0u : (1u << Bits)) - 1u) << Shift;

    template <u32 Word, u32 Shift, u32 Bits>
    u32 getBits() const
    {
        return (Words[Word] & kMask<Word, Shift, Bits>) >> Shift;
    }

    template <u32 Word, u32 Shift, u32 Bits>
    bool setBits(u32 value)
    {
        // A boolean field stores 1 for any true argument, which the bool
        // parameter of its setter has already made of it.
        const u32 mask = kMask<Word, Shift, Bits>;
        const u32 word = (Words[Word] & ~mask) | ((value << Shift) & mask);
        if (word == Words[Word]) {
            return false;
        }
        Words[Word] = word;
        return true;
    }
};

static_assert(sizeof(SRenderState) == 32, "two state words, a colour and five floats");

}  // namespace tessel::video
