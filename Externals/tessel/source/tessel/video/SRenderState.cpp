/*
 * Converts a render state to named attributes and back, driven by one X-macro table that both
 * directions expand, so a field added there is written and read alike. Enum fields travel as
 * positions in the name lists, which the getters also hand out to callers. Reading looks up each
 * attribute by field name and checks enums and integers against the table's value count. A field
 * whose attribute is missing or out of range keeps its value, and the problem shows up in the log
 * and in the result.
 */
#include "tessel/video/SRenderState.h"

#include "tessel/io/IAttributes.h"
#include "tessel/os/Printer.h"

namespace tessel::video {

namespace {

// The position of a text is the value it stands for, so entries must keep the order of the enum.
// "Separate" sits at 15, right after the storable factors 0 to 14, and the null entry marks the
// end because no length is passed along.
constexpr const char* BLEND_FACTOR_NAMES[] = {"Zero",
                                              "One",
                                              "Source Color",
                                              "1 - Source Color",
                                              "Source Alpha",
                                              "1 - Source Alpha",
                                              "Destination Color",
                                              "1 - Destination Color",
                                              "Destination Alpha",
                                              "1 - Destination Alpha",
                                              "Constant Color",
                                              "1 - Constant Color",
                                              "Constant Alpha",
                                              "1 - Constant Alpha",
                                              "Source Alpha Saturate",
                                              "Separate",
                                              nullptr};
constexpr const char* BLEND_EQUATION_NAMES[] = {"Add",      "Subtract", "Reverse Subtract", "Min", "Max",
                                                "Separate", nullptr};
constexpr const char* CULL_FACE_NAMES[] = {"Back", "Front", "Front and Back", nullptr};
constexpr const char* FRONT_FACE_NAMES[] = {"Counterclockwise", "Clockwise", nullptr};
// The eight comparisons take 0 to 7 and "Separate" is 8, so the table's count of 8 shuts it out on
// reading.
constexpr const char* COMPARE_FUNC_NAMES[] = {
    "Never",  "Less",     "Equal", "Less or Equal", "Greater", "Not Equal", "Greater or Equal",
    "Always", "Separate", nullptr};
constexpr const char* POLYGON_MODE_NAMES[] = {"Fill", "Line", "Point", nullptr};
constexpr const char* STENCIL_OP_NAMES[] = {"Keep",      "Zero",           "Replace", "Increment", "Increment Wrap",
                                            "Decrement", "Decrement Wrap", "Invert",  "Separate",  nullptr};

// The attribute form, in writing order: X(field, kind, name list, number of
// values the field can hold). Every attribute is named after its field. The
// value counts leave out "Separate", which is never stored, and anything the
// field's bits cannot hold.
#define TESSEL_RENDER_STATE_ATTRIBUTES(X)            \
    X(BlendEnable, BOOL, nullptr, 2)                 \
    X(BlendColor, COLOR, nullptr, 0)                 \
    X(BlendEquation, ENUM, BLEND_EQUATION_NAMES, 5)  \
    X(BlendFactorSrc, ENUM, BLEND_FACTOR_NAMES, 15)  \
    X(BlendFactorDest, ENUM, BLEND_FACTOR_NAMES, 15) \
    X(CullFaceEnable, BOOL, nullptr, 2)              \
    X(CullFace, ENUM, CULL_FACE_NAMES, 3)            \
    X(FrontFace, ENUM, FRONT_FACE_NAMES, 2)          \
    X(DepthTestEnable, BOOL, nullptr, 2)             \
    X(DepthFunc, ENUM, COMPARE_FUNC_NAMES, 8)        \
    X(DepthMask, BOOL, nullptr, 2)                   \
    X(LineWidth, FLOAT, nullptr, 0)                  \
    X(PointSize, FLOAT, nullptr, 0)                  \
    X(PolygonModeFront, ENUM, POLYGON_MODE_NAMES, 3) \
    X(PolygonModeBack, ENUM, POLYGON_MODE_NAMES, 3)  \
    X(PolygonOffsetFillEnable, BOOL, nullptr, 2)     \
    X(PolygonOffsetLineEnable, BOOL, nullptr, 2)     \
    X(PolygonOffsetPointEnable, BOOL, nullptr, 2)    \
    X(PolygonOffsetFactor, FLOAT, nullptr, 0)        \
    X(PolygonOffsetUnits, FLOAT, nullptr, 0)         \
    X(SampleAlphaToCoverageEnable, BOOL, nullptr, 2) \
    X(SampleCoverageEnable, BOOL, nullptr, 2)        \
    X(SampleCoverageInvert, BOOL, nullptr, 2)        \
    X(SampleCoverageValue, FLOAT, nullptr, 0)        \
    X(StencilTestEnable, BOOL, nullptr, 2)           \
    X(StencilFunc, ENUM, COMPARE_FUNC_NAMES, 8)      \
    X(StencilFuncRef, INT, nullptr, 256)             \
    X(StencilFuncMask, INT, nullptr, 256)            \
    X(StencilOpFail, ENUM, STENCIL_OP_NAMES, 8)      \
    X(StencilOpZFail, ENUM, STENCIL_OP_NAMES, 8)     \
    X(StencilOpZPass, ENUM, STENCIL_OP_NAMES, 8)

// Returns a negative number, after logging a warning, when the attribute is absent; the caller
// must test for that before reading by index.
s32 findField(const io::IAttributes* in, const char* name)
{
    const s32 index = in->findAttribute(name);
    if (index < 0) {
        os::Printer::logf(ELL_WARNING, "Render state attribute \"%s\" is missing; the field keeps its value", name);
    }
    return index;
}

// Only logs; the caller has to mark the read as incomplete. Null text is swapped for an empty
// string because passing null to %s is undefined.
void reportValue(const char* name, const char* text)
{
    os::Printer::logf(ELL_WARNING,
                      "Render state attribute \"%s\" holds \"%s\", which the field cannot take; it keeps its value",
                      name, text != nullptr ? text : "");
}

}  // namespace

// Hands out the static list itself, so the pointer stays valid for the whole run and the null
// entry is the only sign of its length.
const char* const* getBlendFactorNames()
{
    return BLEND_FACTOR_NAMES;
}

// The list includes "Separate" at 5, one past the highest equation that deserializeAttributes
// accepts, so its length is not the number of storable values.
const char* const* getBlendEquationNames()
{
    return BLEND_EQUATION_NAMES;
}

const char* const* getCullFaceNames()
{
    return CULL_FACE_NAMES;
}

const char* const* getFrontFaceNames()
{
    return FRONT_FACE_NAMES;
}

const char* const* getCompareFuncNames()
{
    return COMPARE_FUNC_NAMES;
}

const char* const* getPolygonModeNames()
{
    return POLYGON_MODE_NAMES;
}

const char* const* getStencilOpNames()
{
    return STENCIL_OP_NAMES;
}

void SRenderState::serializeAttributes(io::IAttributes* out) const
{
    if (out == nullptr) {
        return;
    }
// Booleans, enums and integers come from their getters, while floats and colors are read as plain
// members. #field turns the member's spelling into the attribute name, so renaming a member
// changes the written form.
#define TESSEL_WRITE_BOOL(field, names) out->addBool(#field, get##field(), 0);
#define TESSEL_WRITE_ENUM(field, names) out->addEnum(#field, static_cast<s32>(get##field()), names, 0);
#define TESSEL_WRITE_INT(field, names) out->addInt(#field, static_cast<s32>(get##field()), 0);
#define TESSEL_WRITE_FLOAT(field, names) out->addFloat(#field, field, 0);
#define TESSEL_WRITE_COLOR(field, names) out->addColor(#field, field, 0);
// Pasting the kind onto the prefix picks the writer: BlendEnable with BOOL ends up as
// out->addBool("BlendEnable", getBlendEnable(), 0). The count is dropped here, as it matters only
// for reading.
#define TESSEL_WRITE(field, kind, names, count) TESSEL_WRITE_##kind(field, names)
    TESSEL_RENDER_STATE_ATTRIBUTES(TESSEL_WRITE)
#undef TESSEL_WRITE
#undef TESSEL_WRITE_COLOR
#undef TESSEL_WRITE_FLOAT
#undef TESSEL_WRITE_INT
#undef TESSEL_WRITE_ENUM
#undef TESSEL_WRITE_BOOL
}

// Returns true only if every attribute in the table was found and accepted. A bad one does not
// stop the loop through the table, so after false the state can hold a mix of new and old values.
// A null input changes nothing.
bool SRenderState::deserializeAttributes(const io::IAttributes* in)
{
    if (in == nullptr) {
        return false;
    }
    bool complete = true;
// Booleans, floats and colors are taken as read. They ignore names and count, which are there so
// that TESSEL_READ can call every reader in the same way.
#define TESSEL_READ_BOOL(field, index, names, count) set##field(in->getBool(index));
#define TESSEL_READ_FLOAT(field, index, names, count) field = in->getFloat(index);
#define TESSEL_READ_COLOR(field, index, names, count) field = in->getColor(index);
// The range test comes before the setter. For BlendFactorSrc, the text "Separate" gives 15, which
// is not below the count of 15, so the old factor stays. A negative index is turned away by the
// same test.
#define TESSEL_READ_ENUM(field, index, names, count)                \
    {                                                               \
        const s32 value = in->getEnumIndex(index, names);           \
        if (value < 0 || value >= (count)) {                        \
            reportValue(#field, in->getEnum(index));                \
            complete = false;                                       \
        } else {                                                    \
            set##field(static_cast<decltype(get##field())>(value)); \
        }                                                           \
    }
// The test runs on the full s32, before the cast: with a count of 256, 255 is stored, while 256
// and -1 are reported instead of being cut to fit.
#define TESSEL_READ_INT(field, index, names, count)                 \
    {                                                               \
        const s32 value = in->getInt(index);                        \
        if (value < 0 || value >= (count)) {                        \
            reportValue(#field, in->getString(index).c_str());      \
            complete = false;                                       \
        } else {                                                    \
            set##field(static_cast<decltype(get##field())>(value)); \
        }                                                           \
    }
// The braces give each expansion its own index, so the block can be repeated for every field in
// one function. A missing attribute skips the typed read, which needs a valid index.
#define TESSEL_READ(field, kind, names, count)             \
    {                                                      \
        const s32 index = findField(in, #field);           \
        if (index < 0) {                                   \
            complete = false;                              \
        } else {                                           \
            TESSEL_READ_##kind(field, index, names, count) \
        }                                                  \
    }
    TESSEL_RENDER_STATE_ATTRIBUTES(TESSEL_READ)
#undef TESSEL_READ
#undef TESSEL_READ_INT
#undef TESSEL_READ_ENUM
#undef TESSEL_READ_COLOR
#undef TESSEL_READ_FLOAT
#undef TESSEL_READ_BOOL
    return complete;
}

}  // namespace tessel::video
