// The handler kinds' objects, and the choice of a kind for a channel.
#include "tessel/collada/TrackHandlers.h"

#include "CAnimationTrackHandler.h"
#include "tessel/os/Printer.h"

namespace tessel::collada {

// The result is a static object shared by every caller asking for that kind, so no caller owns or
// deletes it.
CAnimationTrackHandlerBase* getTrackHandler(ETrackHandler kind)
{
    using namespace trackhandler;
    // One object per kind, made on first use; the statics' initialisation is
    // thread-safe, so channels of files read at once may ask together.
    switch (kind) {
// Each entry of the handler list expands to one case. The braces give every case its own scope, so
// each has a separate static `h` and the switch does not jump past an initialisation.
#define TESSEL_TRACK_HANDLER_OBJECT(name, value, layout, encoding, target) \
    case ETrackHandler::name: {                                            \
        static CAnimationTrackHandler<value, layout, encoding, target> h;  \
        return &h;                                                         \
    }
        TESSEL_TRACK_HANDLERS(TESSEL_TRACK_HANDLER_OBJECT)
#undef TESSEL_TRACK_HANDLER_OBJECT
    case ETrackHandler::None:
    case ETrackHandler::Count:
        break;
    }
    return nullptr;
}

// The range is checked before the cast, so a number at or past Count gives null without entering
// the switch. The handle of None gives null as well.
CAnimationTrackHandlerBase* getTrackHandler(u32 handle)
{
    return handle < static_cast<u32>(ETrackHandler::Count) ? getTrackHandler(static_cast<ETrackHandler>(handle))
                                                           : nullptr;
}

// Asks the handler type itself through its static shape(), so no handler object is made. None and
// Count give a value-initialised shape.
STrackHandlerShape getTrackHandlerShape(ETrackHandler kind)
{
    using namespace trackhandler;
    switch (kind) {
#define TESSEL_TRACK_HANDLER_SHAPE(name, value, layout, encoding, target) \
    case ETrackHandler::name:                                             \
        return CAnimationTrackHandler<value, layout, encoding, target>::shape();
        TESSEL_TRACK_HANDLERS(TESSEL_TRACK_HANDLER_SHAPE)
#undef TESSEL_TRACK_HANDLER_SHAPE
    case ETrackHandler::None:
    case ETrackHandler::Count:
        break;
    }
    return {};
}

namespace {

using animation::load;

// The records of a channel inside its image, each null when absent or when
// it does not lie inside.
struct SChannelRecords {
    const u8* image;
    u32 size;

    const u8* inside(const u8* at, u32 bytes) const
    {
        // The order matters: `at` is first shown to lie between the image's start and end, so the
        // remaining length cannot be negative when it is cast. With a size of 100, a record at
        // offset 96 may have 4 bytes but not 5.
        if (at == nullptr || at < image || at > image + size || bytes > static_cast<u32>(image + size - at)) {
            return nullptr;
        }
        return at;
    }
    // The record of `bytes` bytes that the self-relative offset at `field` names.
    const u8* follow(const u8* field, u32 bytes) const
    {
        if (inside(field, 4) == nullptr) {
            return nullptr;
        }
        const s64 distance = load<s32>(field);
        // The offset counts from the field itself, not from the image's start: a field at 40
        // holding 24 names the record at 64. The sum is made in 64 bits, so a large or negative
        // distance cannot wrap back into the image.
        const s64 at = (field - image) + distance;
        // A distance of 0 marks an absent record. Callers get the same null for an absent record
        // and a misplaced one, so those that must tell them apart read the field themselves.
        if (distance == 0 || at < 0 || at > size) {
            return nullptr;
        }
        return inside(image + at, bytes);
    }
};

// Rows are the whole vector, x, y and z; columns are the key encodings. The encoding is used
// directly as the column, so the columns must keep the order of EKE_INT8 to EKE_FLOAT.
constexpr ETrackHandler PositionKinds[4][3] = {
    {ETrackHandler::PositionInt8, ETrackHandler::PositionInt16, ETrackHandler::PositionFloat},
    {ETrackHandler::PositionXInt8, ETrackHandler::PositionXInt16, ETrackHandler::PositionXFloat},
    {ETrackHandler::PositionYInt8, ETrackHandler::PositionYInt16, ETrackHandler::PositionYFloat},
    {ETrackHandler::PositionZInt8, ETrackHandler::PositionZInt16, ETrackHandler::PositionZFloat}};
constexpr ETrackHandler ScaleKinds[4][3] = {
    {ETrackHandler::ScaleInt8, ETrackHandler::ScaleInt16, ETrackHandler::ScaleFloat},
    {ETrackHandler::ScaleXInt8, ETrackHandler::ScaleXInt16, ETrackHandler::ScaleXFloat},
    {ETrackHandler::ScaleYInt8, ETrackHandler::ScaleYInt16, ETrackHandler::ScaleYFloat},
    {ETrackHandler::ScaleZInt8, ETrackHandler::ScaleZInt16, ETrackHandler::ScaleZFloat}};
// Rotations have no row per component: type 5 picks from this table, and types 6 to 9 share the
// axis table below.
constexpr ETrackHandler RotationKinds[3] = {ETrackHandler::RotationInt8, ETrackHandler::RotationInt16,
                                            ETrackHandler::RotationFloat};
constexpr ETrackHandler AxisRotationKinds[3] = {ETrackHandler::AxisRotationInt8, ETrackHandler::AxisRotationInt16,
                                                ETrackHandler::AxisRotationFloat};

// Material channels with one float per key: by the parameter's component
// count (rows 1 to 4) and the selector x, y, z, w or anything else.
constexpr ETrackHandler MaterialOneFloat[4][5] = {
    {ETrackHandler::MaterialFloat, ETrackHandler::None, ETrackHandler::None, ETrackHandler::None,
     ETrackHandler::MaterialFloat},
    {ETrackHandler::MaterialFloat2X, ETrackHandler::MaterialFloat2Y, ETrackHandler::None, ETrackHandler::None,
     ETrackHandler::MaterialFloat2},
    {ETrackHandler::MaterialVector3X, ETrackHandler::MaterialVector3Y, ETrackHandler::MaterialVector3Z,
     ETrackHandler::None, ETrackHandler::MaterialVector3},
    {ETrackHandler::MaterialFloat4X, ETrackHandler::MaterialFloat4Y, ETrackHandler::MaterialFloat4Z,
     ETrackHandler::MaterialFloat4W, ETrackHandler::MaterialFloat4}};

// Turns a selector with a single bit set into its column: 1, 2, 4 and 8 give 0 to 3. Anything
// else, such as 0 or 15, gives column 4, the last one of the tables.
int selectorColumn(s32 selector)
{
    switch (selector) {
    case 1:
        return 0;
    case 2:
        return 1;
    case 4:
        return 2;
    case 8:
        return 3;
    default:
        return 4;
    }
}

// The kinds the type alone decides, whatever the key encoding (types 14 to
// 119 but 114).
ETrackHandler kindOfType(s32 type)
{
    switch (type) {
    case 14:
        return ETrackHandler::CameraFov;
    case 15:
        return ETrackHandler::CameraOrthoHalfHeight;
    case 16:
        return ETrackHandler::CameraNear;
    case 17:
        return ETrackHandler::CameraFar;
    case 18:
        return ETrackHandler::MorphWeight;
    case 19:
        return ETrackHandler::LightColour;
    case 20:
        return ETrackHandler::LightScalar;
    case 24:
        return ETrackHandler::NodeVisibility;
    case 77:
        return ETrackHandler::PlainFloat5;
    case 83:
        return ETrackHandler::MaterialRGBA;
    case 88:
        return ETrackHandler::PlainFloat4;
    case 89:
    case 90:
    case 91:
    case 92:
        // The four types map by their distance from 89, so PlainFloat4X and the three kinds after
        // it must stay consecutive in the enumeration. Type 91 gives the third of them.
        return static_cast<ETrackHandler>(static_cast<u32>(ETrackHandler::PlainFloat4X) + static_cast<u32>(type - 89));
    case 93:
    case 98:
        return ETrackHandler::AnimatedFloat;
    default:
        break;
    }
    // These ranges leave out the vector3 groups searched below: 36 to 47, 51 to 58 and 68 to 71
    // fall through to that loop.
    if ((type >= 32 && type <= 35) || (type >= 48 && type <= 50) || (type >= 59 && type <= 67) ||
        (type >= 72 && type <= 76)) {
        return ETrackHandler::AnimatedFloat;
    }
    if (type >= 115 && type <= 119) {
        return ETrackHandler::AnimatedFloat5;
    }
    // Plain vector3 values come in groups of whole, x, y and z.
    constexpr s32 Vector3Groups[] = {36, 40, 44, 51, 55, 68, 94};
    // Each group covers four types from its first. Type 53 belongs to the group at 51 with
    // distance 2, which is its y kind. The enumerators after PlainVector3 must therefore stay in
    // the order x, y, z.
    for (s32 first : Vector3Groups) {
        if (type >= first && type < first + 4) {
            return static_cast<ETrackHandler>(static_cast<u32>(ETrackHandler::PlainVector3) +
                                              static_cast<u32>(type - first));
        }
    }
    return ETrackHandler::None;
}

// A material channel's type does not settle its kind. The format of the sampler's values decides
// first, and for keys of one component the target parameters decide the rest.
ETrackHandler materialKind(const SChannelRecords& records, const u8* channel)
{
    const u8* sampler = records.follow(channel + 8, sizeof(SAnimationSampler));
    if (sampler == nullptr) {
        return ETrackHandler::None;
    }
    const auto values = load<SAnimationAccessor>(sampler + 16);
    const u8* params = records.follow(channel + 24, sizeof(SAnimationTargetParams));
    // Without parameters the target counts as one whole component: a single float key then gives
    // MaterialFloat, while a single key component of type 1 gives None, as that needs a count of
    // at least 2.
    const s32 selector = params != nullptr ? load<s32>(params) : 0;
    const s32 count = params != nullptr ? load<s32>(params + 4) : 1;
    if (values.ComponentType == 6) {
        switch (values.Components) {
        case 1:
            // The range check guards the row index. A count of 3 with selector 4 reads row 2,
            // column 2, which is MaterialVector3Z; a count of 2 with the same selector finds None,
            // as there is no z.
            return count >= 1 && count <= 4 ? MaterialOneFloat[count - 1][selectorColumn(selector)]
                                            : ETrackHandler::None;
        // Keys of two or more components are matched by their width alone; selector and count are
        // not looked at.
        case 2:
            return ETrackHandler::MaterialFloat2;
        case 3:
            return ETrackHandler::MaterialVector3;
        case 4:
            return ETrackHandler::MaterialFloat4;
        default:
            return ETrackHandler::None;
        }
    }
    if (values.ComponentType == 1) {
        switch (values.Components) {
        case 1: {
            constexpr ETrackHandler OneColour[5] = {ETrackHandler::MaterialRGBAX, ETrackHandler::MaterialRGBAY,
                                                    ETrackHandler::MaterialRGBAZ, ETrackHandler::MaterialRGBAW,
                                                    ETrackHandler::None};
            if (count < 2) {
                return ETrackHandler::None;
            }
            // Selector 15 has all four component bits set and stands for the whole colour. Other
            // mixed selectors, such as 3, land in column 4 and give None.
            return selector == 15 ? ETrackHandler::MaterialRGBA : OneColour[selectorColumn(selector)];
        }
        case 3:
            return ETrackHandler::MaterialRGB;
        case 4:
            return ETrackHandler::MaterialRGBA;
        default:
            return ETrackHandler::None;
        }
    }
    return ETrackHandler::None;
}

}  // namespace

// Picks the kind from the channel's bytes without logging. It follows just the records the choice
// depends on; bindTrackHandler checks the remaining ones, so a kind from here alone does not prove
// that the channel's keys can be read.
ETrackHandler chooseTrackHandler(const u8* channel, const u8* image, u32 imageSize)
{
    const SChannelRecords records{image, imageSize};
    if (records.inside(channel, sizeof(SAnimationChannel)) == nullptr) {
        return ETrackHandler::None;
    }
    const u8* target = records.follow(channel + 16, sizeof(SAnimationTarget));
    if (target == nullptr) {
        return ETrackHandler::None;
    }
    const s32 type = load<s32>(target + 4);
    if (type >= 1 && type <= 13) {
        s32 encoding = EKE_FLOAT;
        // The raw field is tested first because follow() gives null both for no record and for a
        // bad one. No quantization record means float keys; a record that cannot be reached gives
        // None instead of passing for float.
        if (load<s32>(channel + 28) != 0) {
            const u8* quantization = records.follow(channel + 28, sizeof(SKeyQuantization));
            if (quantization == nullptr) {
                return ETrackHandler::None;
            }
            encoding = load<s32>(quantization);
        }
        // The encoding comes from the file and indexes the kind tables next, so it must be in
        // range here.
        if (encoding < EKE_INT8 || encoding > EKE_FLOAT) {
            return ETrackHandler::None;
        }
        if (type == 5) {
            return RotationKinds[encoding];
        }
        if (type <= 4) {
            // Type 1 is the whole position and 2 to 4 are x, y and z: type 3 with int16 keys reads
            // row 2, column 1, PositionYInt16. Scale below does the same from type 10 on.
            return PositionKinds[type == 1 ? 0 : type - 1][encoding];
        }
        if (type <= 9) {
            return AxisRotationKinds[encoding];
        }
        return ScaleKinds[type == 10 ? 0 : type - 10][encoding];
    }
    if (type == 114) {
        return materialKind(records, channel);
    }
    return kindOfType(type);
}

namespace {

// A texture transform whose samplers each animate one component: at most
// one sampler per component, each a float a key searched by its times, and
// the five defaults for the others when the channel names them.
const char* componentSamplersProblem(const SChannelRecords& records, const u8* channel, const u8* params)
{
    // The caller comes here only with a count above 1, so the cast to unsigned cannot meet a
    // negative number. The limit of 5 also keeps the product small: at most 160 bytes of sampler
    // records.
    const s32 count = load<s32>(channel + 4);
    const u8* samplers = count <= 5 ? records.follow(channel + 8, 32 * static_cast<u32>(count)) : nullptr;
    if (samplers == nullptr) {
        return "more component samplers than the image holds";
    }
    // Parameters may be missing altogether, but when present they must lead to five floats.
    if (params != nullptr && records.follow(params + 8, 5 * sizeof(f32)) == nullptr) {
        return "no default components";
    }
    u32 seen = 0;
    for (s32 i = 0; i < count; ++i) {
        const auto sampler = load<SAnimationSampler>(samplers + 32 * i);
        // Types 115 to 119 become components 0 to 4. The range is tested before the shift, and
        // `seen` holds one bit per component: a first 117 sets bit 2, and a second 117 is refused.
        const s32 component = sampler.TargetType - 115;
        if (component < 0 || component > 4 || (seen & (1u << component)) != 0) {
            return "component samplers without one component each";
        }
        seen |= 1u << component;
        if (sampler.TimeType != 1 && sampler.TimeType != 3 && sampler.TimeType != 4) {
            return "key times of an unknown type";
        }
        if (sampler.Values.ComponentType != 6 || sampler.Values.Components != 1) {
            return "component samplers of other than one float";
        }
    }
    return nullptr;
}

}  // namespace

// Returns a kind only once the records checked below are found inside the image. A channel that
// fails is logged with the first reason met and gets None. A channel for which no kind was chosen
// gets None without a message.
ETrackHandler bindTrackHandler(const u8* channel, const u8* image, u32 imageSize)
{
    const ETrackHandler kind = chooseTrackHandler(channel, image, imageSize);
    if (kind == ETrackHandler::None) {
        return kind;
    }
    const SChannelRecords records{image, imageSize};
    const STrackHandlerShape shape = getTrackHandlerShape(kind);
    const char* why = nullptr;
    const u8* sampler = records.follow(channel + 8, sizeof(SAnimationSampler));
    const s32 timeType = sampler != nullptr ? load<s32>(sampler + 4) : 0;
    const u8* quantization = records.follow(channel + 28, sizeof(SKeyQuantization));
    const u8* params = records.follow(channel + 24, sizeof(SAnimationTargetParams));
    // The sampler is tested before the time type, which reads as 0 when there is no sampler and
    // would otherwise be reported as an unknown type.
    if (sampler == nullptr) {
        why = "no sampler";
    } else if (timeType != 1 && timeType != 3 && timeType != 4) {
        why = "key times of an unknown type";
    } else if (shape.Quantized &&
               (quantization == nullptr || records.follow(quantization + 4, 4 * shape.KeyComponents) == nullptr ||
                records.follow(quantization + 8, 4 * shape.KeyComponents) == nullptr)) {
        // The fields at 4 and 8 of the quantization record are offsets in turn, each of which must
        // reach four bytes per key component. For a key of three components that is 12 bytes each.
        why = "no scale or bias for its keys";
    } else if (shape.DefaultBytes != 0 &&
               (params == nullptr || records.follow(params + 8, shape.DefaultBytes) == nullptr)) {
        why = "no default components";
    } else if (kind == ETrackHandler::AnimatedFloat5 && load<s32>(channel + 4) > 1) {
        // One sampler may drive this kind by itself. With two or more, each must animate its own
        // component, which needs checks of its own.
        why = componentSamplersProblem(records, channel, params);
    }
    if (why == nullptr) {
        return kind;
    }
    // The subtraction is meaningful because choosing a kind has already shown that the channel
    // lies inside the image.
    os::Printer::logf(ELL_ERROR, "animation channel at image offset %u: %s, left without a track handler",
                      static_cast<u32>(channel - image), why);
    return ETrackHandler::None;
}

// Despite its name this makes no object per channel: the result is the shared handler of the bound
// kind, or null when the channel is null or could not be bound.
CAnimationTrackHandlerBase* createTrackHandler(const u8* channel, const u8* image, u32 imageSize)
{
    return channel != nullptr ? getTrackHandler(bindTrackHandler(channel, image, imageSize)) : nullptr;
}

}  // namespace tessel::collada
