/*
 * Gives the geometry objects their script behaviour: methods, readable and writable properties,
 * and the link from a transform to the character it describes. Constructors attach methods from
 * per-type tables, and each method checks the type of its receiver before touching it. Points,
 * rectangles and transforms answer properties by numeric index, matrices and colour transforms by
 * name, falling back to the base object for names they don't know. A transform holds stored copies
 * taken from its target by refresh, and assigning its matrix or colour transform writes back to
 * that target.
 */
#include "swfcore/builtins/Geometry.h"

#include <strings.h>
#include <cmath>
#include <new>

#include "swfcore/core/Alloc.h"
#include "swfcore/core/FiniteFloat.h"
#include "swfcore/core/String.h"
#include "swfcore/display/Character.h"
#include "swfcore/display/SpriteInstance.h"
#include "swfcore/script/ASCppFunction.h"
#include "swfcore/script/ASEnvironment.h"
#include "swfcore/script/FunctionCall.h"

namespace swfcore {

namespace {

// These values arrive as the index of getStandardMember and setStandardMember, so they must agree
// with the numbering the callers use and can't be renumbered here alone.
enum StandardMember : int32_t {
    kX = 0,
    kY = 1,
    kWidth = 8,
    kHeight = 9,
    kMatrixMember = 43,
    kConcatenatedMatrix = 44,
    kColorTransformMember = 45,
    kConcatenatedColorTransform = 46,
    kLength = 47,
    kLeft = 67,
    kRight = 68,
    kTop = 69,
    kBottom = 70,
};

// One row of a method table: the script name and the native function behind it.
struct Method {
    const char* name;
    NativeFunction native;
};

// Every object gets its own function objects when it is constructed, so making one point also
// allocates three functions. If an allocation fails, the name is still set, with a null value.
void add_methods(ASObject* object, Player* player, const Method* methods, size_t count)
{
    for (size_t i = 0; i < count; ++i) {
        void* block = swf_new(sizeof(ASCppFunction));
        ASValue value(block != nullptr ? new (block) ASCppFunction(player, methods[i].native, 0) : nullptr);
        object->setBuiltinMember(String(methods[i].name), value);
    }
}

// Point

ASPoint* point_arg(const FunctionCall& call, int32_t i)
{
    // Null when the argument is not a point. The index is not checked here, so callers test nargs
    // first.
    return as_cast<ASPoint::kPointId, ASPoint>(call.arg(i).toObject());
}

// Makes a new point and leaves both operands alone. Without a point as argument the result is not
// written.
void point_add(const FunctionCall& call)
{
    auto* self = as_cast<ASPoint::kPointId, ASPoint>(call.thisObject);
    ASPoint* other = call.nargs >= 1 ? point_arg(call, 0) : nullptr;
    if (self != nullptr && other != nullptr) {
        call.result->setObject(makePoint(call.player(), self->x + other->x, self->y + other->y).get());
    }
}

void point_subtract(const FunctionCall& call)
{
    auto* self = as_cast<ASPoint::kPointId, ASPoint>(call.thisObject);
    ASPoint* other = call.nargs >= 1 ? point_arg(call, 0) : nullptr;
    if (self != nullptr && other != nullptr) {
        call.result->setObject(makePoint(call.player(), self->x - other->x, self->y - other->y).get());
    }
}

// A point at the origin has no direction to scale along: it stays.
void point_normalize(const FunctionCall& call)
{
    auto* self = as_cast<ASPoint::kPointId, ASPoint>(call.thisObject);
    if (self == nullptr || call.nargs < 1) {
        return;
    }
    const float thickness = float(call.arg(0).toNumber());
    const float length = std::sqrt(self->x * self->x + self->y * self->y);
    // A thickness of zero also leaves the point unchanged instead of moving it to the origin. The
    // length test keeps the division below from dividing by zero.
    if (thickness == 0.0f || length == 0.0f) {
        return;
    }
    // Changes the receiver in place. For (3, 4) and thickness 10 the length is 5, the factor 2 and
    // the outcome (6, 8).
    self->x *= thickness / length;
    self->y *= thickness / length;
}

constexpr Method kPointMethods[] = {{"add", point_add}, {"subtract", point_subtract}, {"normalize", point_normalize}};

// Rectangle

bool rect_contains(const Rect& r, float x, float y)
{
    // All four edges count as inside, so x = 10 lies in a rectangle running from 0 to 10.
    return r.xMin <= x && x <= r.xMax && r.yMin <= y && y <= r.yMax;
}

// Null for any argument count but one, and for an argument that is not a rectangle, so callers
// need only one test.
ASRectangle* rect_arg(const FunctionCall& call)
{
    return call.nargs == 1 ? as_cast<ASRectangle::kRectangleId, ASRectangle>(call.arg(0).toObject()) : nullptr;
}

bool rects_intersect(const Rect& a, const Rect& b)
{
    // Two rectangles are apart only when one lies wholly beyond the other on some axis. Touching
    // counts as meeting: x ranges 0 to 10 and 10 to 20 intersect.
    return !(b.xMax < a.xMin || b.xMin > a.xMax || b.yMax < a.yMin || b.yMin > a.yMax);
}

void rectangle_contains(const FunctionCall& call)
{
    auto* self = as_cast<ASRectangle::kRectangleId, ASRectangle>(call.thisObject);
    if (self != nullptr) {
        // A wrong argument count answers false, and the short circuit then keeps the arguments
        // from being read.
        call.result->setBool(call.nargs == 2 &&
                             rect_contains(self->rect, float(call.arg(0).toNumber()), float(call.arg(1).toNumber())));
    }
}

void rectangle_contains_point(const FunctionCall& call)
{
    auto* self = as_cast<ASRectangle::kRectangleId, ASRectangle>(call.thisObject);
    if (self != nullptr) {
        // Anything but a single point ends up as null here and answers false below.
        ASPoint* point = call.nargs == 1 ? point_arg(call, 0) : nullptr;
        call.result->setBool(point != nullptr && rect_contains(self->rect, point->x, point->y));
    }
}

void rectangle_contains_rect(const FunctionCall& call)
{
    auto* self = as_cast<ASRectangle::kRectangleId, ASRectangle>(call.thisObject);
    if (self == nullptr) {
        return;
    }
    const ASRectangle* other = rect_arg(call);
    const Rect& r = self->rect;
    // Tests all four corners of the other rectangle. As edges are inclusive, a rectangle contains
    // itself.
    call.result->setBool(other != nullptr && rect_contains(r, other->rect.xMin, other->rect.yMin) &&
                         rect_contains(r, other->rect.xMax, other->rect.yMin) &&
                         rect_contains(r, other->rect.xMin, other->rect.yMax) &&
                         rect_contains(r, other->rect.xMax, other->rect.yMax));
}

void rectangle_intersects(const FunctionCall& call)
{
    auto* self = as_cast<ASRectangle::kRectangleId, ASRectangle>(call.thisObject);
    if (self != nullptr) {
        const ASRectangle* other = rect_arg(call);
        call.result->setBool(other != nullptr && rects_intersect(self->rect, other->rect));
    }
}

// Returns a new rectangle even when the two don't meet or the argument is unusable; it then keeps
// the bounds it was created with. The result goes unwritten only if the receiver is no rectangle
// or the new one can't be made.
void rectangle_intersection(const FunctionCall& call)
{
    auto* self = as_cast<ASRectangle::kRectangleId, ASRectangle>(call.thisObject);
    if (self == nullptr) {
        return;
    }
    const StrongRef<ASObject> made = makeRectangle(call.player());
    auto* result = as_cast<ASRectangle::kRectangleId, ASRectangle>(made.get());
    if (result == nullptr) {
        return;
    }
    const ASRectangle* other = rect_arg(call);
    if (other != nullptr && rects_intersect(self->rect, other->rect)) {
        const Rect& a = self->rect;
        const Rect& b = other->rect;
        // The overlap runs from the larger minimum to the smaller maximum: x ranges 0 to 10 and 5
        // to 20 give 5 to 10. The intersect test above ensures that this never turns inside out
        // for ordered inputs; rectangles that only touch give zero width or height.
        result->rect.xMin = a.xMin > b.xMin ? a.xMin : b.xMin;
        result->rect.xMax = a.xMax < b.xMax ? a.xMax : b.xMax;
        result->rect.yMin = a.yMin > b.yMin ? a.yMin : b.yMin;
        result->rect.yMax = a.yMax < b.yMax ? a.yMax : b.yMax;
    }
    // The made holder still owns the object here; result is only a borrowed pointer to it.
    call.result->setObject(result);
}

constexpr Method kRectangleMethods[] = {
    {"contains", rectangle_contains},          {"containsPoint", rectangle_contains_point},
    {"containsRect", rectangle_contains_rect}, {"intersects", rectangle_intersects},
    {"intersection", rectangle_intersection},
};

// Matrix: every operation puts the new transform after the receiver's,
// receiver = operation * receiver.

ASMatrix* this_matrix(const FunctionCall& call)
{
    // Null when a script calls a matrix method on some other kind of object.
    return as_cast<ASMatrix::kMatrixId, ASMatrix>(call.thisObject);
}

// Outer is taken by value because concatenate changes it in place. The copy keeps another script
// matrix passed to concat unchanged, and lets a matrix be concatenated with itself. The order
// matters: translating by (10, 0) and then scaling by 2 sends the origin to (20, 0), since the
// scale acts on the already moved point.
void apply_after(ASMatrix& self, Matrix outer)
{
    outer.concatenate(self.matrix);
    self.matrix = outer;
}

void matrix_translate(const FunctionCall& call)
{
    ASMatrix* self = this_matrix(call);
    if (self == nullptr || call.nargs < 2) {
        return;
    }
    Matrix t;
    // Builds on what a default-made Matrix holds, so that has to be the identity for this to be a
    // pure translation.
    t.concatenateTranslation(float(call.arg(0).toNumber()), float(call.arg(1).toNumber()));
    apply_after(*self, t);
}

void matrix_rotate(const FunctionCall& call)
{
    ASMatrix* self = this_matrix(call);
    if (self == nullptr || call.nargs < 1) {
        return;
    }
    Matrix r;
    // Unit scale leaves a pure rotation; the script's angle is passed on without conversion.
    r.setScaleRotation(1.0f, 1.0f, float(call.arg(0).toNumber()));
    apply_after(*self, r);
}

void matrix_scale(const FunctionCall& call)
{
    ASMatrix* self = this_matrix(call);
    if (self == nullptr || call.nargs < 2) {
        return;
    }
    Matrix s;
    // A zero angle leaves a pure scale, with separate factors for x and y.
    s.setScaleRotation(float(call.arg(0).toNumber()), float(call.arg(1).toNumber()), 0.0f);
    apply_after(*self, s);
}

void matrix_concat(const FunctionCall& call)
{
    ASMatrix* self = this_matrix(call);
    auto* other = as_cast<ASMatrix::kMatrixId, ASMatrix>(call.arg(0).toObject());
    if (self != nullptr && other != nullptr && call.nargs >= 1) {
        apply_after(*self, other->matrix);
    }
}

// The new matrix gets its own copy of the numbers, so later changes to either one don't show in
// the other.
void matrix_clone(const FunctionCall& call)
{
    if (ASMatrix* self = this_matrix(call)) {
        call.result->setObject(makeMatrix(call.player(), &self->matrix).get());
    }
}

void matrix_invert(const FunctionCall& call)
{
    if (ASMatrix* self = this_matrix(call)) {
        // setInverse writes into the matrix it is called on, so the source values are read from a
        // copy that stays unchanged meanwhile.
        const Matrix copy = self->matrix;
        self->matrix.setInverse(copy);
    }
}

void matrix_transform_point(const FunctionCall& call)
{
    ASMatrix* self = this_matrix(call);
    ASPoint* point = call.nargs >= 1 ? point_arg(call, 0) : nullptr;
    if (self == nullptr || point == nullptr) {
        return;
    }
    const Matrix& m = self->matrix;
    // The translation is included and the argument is left unchanged. With a = 2, d = 3, tx = 1
    // and the other fields 0, the point (4, 5) gives (9, 15).
    call.result->setObject(
        makePoint(call.player(), m.a * point->x + m.b * point->y + m.tx, m.c * point->x + m.d * point->y + m.ty).get());
}

constexpr Method kMatrixMethods[] = {
    {"translate", matrix_translate},
    {"rotate", matrix_rotate},
    {"scale", matrix_scale},
    {"concat", matrix_concat},
    {"clone", matrix_clone},
    {"invert", matrix_invert},
    {"transformPoint", matrix_transform_point},
};

// Finds a field by name, ignoring case, so TX and tx are the same. The pointer leads into m
// itself, which lets setMember write through it; null tells the caller to try the base object.
float* matrix_field(Matrix& m, const String& name)
{
    const struct {
        const char* name;
        float Matrix::*field;
    } fields[] = {{"a", &Matrix::a}, {"b", &Matrix::b},   {"c", &Matrix::c},
                  {"d", &Matrix::d}, {"tx", &Matrix::tx}, {"ty", &Matrix::ty}};
    for (const auto& f : fields) {
        if (strcasecmp(name.c_str(), f.name) == 0) {
            return &(m.*f.field);
        }
    }
    return nullptr;
}

// ColorTransform: the ten property names, one table for every object.
constexpr struct {
    const char* name;
    int32_t channel;  // -1: rgb / color
    // True selects the channel's add value, false its mul value.
    bool offset;
} kColorFields[] = {
    {"redMultiplier", 0, false},   {"greenMultiplier", 1, false}, {"blueMultiplier", 2, false},
    {"alphaMultiplier", 3, false}, {"redOffset", 0, true},        {"greenOffset", 1, true},
    {"blueOffset", 2, true},       {"alphaOffset", 3, true},      {"rgb", -1, false},
    {"color", -1, false},
};

// Returns a row of kColorFields, not a channel. Here -1 means an unknown name, whereas a channel
// of -1 inside a found row marks rgb or color.
int32_t color_field(const String& name)
{
    for (int32_t i = 0; i < int32_t(std::size(kColorFields)); ++i) {
        if (strcasecmp(name.c_str(), kColorFields[i].name) == 0) {
            return i;
        }
    }
    return -1;
}

}  // namespace

ASPoint::ASPoint(Player* player) : ASObject(player)
{
    add_methods(this, player, kPointMethods, std::size(kPointMethods));
}

// False means the index is not one that points handle.
bool ASPoint::getStandardMember(int32_t index, ASValue& result)
{
    switch (index) {
    case kX:
        result.setNumber(double(x));
        return true;
    case kY:
        result.setNumber(double(y));
        return true;
    case kLength:
        // Single precision, as the fields are.
        result.setNumber(double(std::sqrt(x * x + y * y)));
        return true;
    default:
        return false;
    }
}

bool ASPoint::setStandardMember(int32_t index, const ASValue& value)
{
    switch (index) {
    case kX:
        x = float(value.toNumber());
        return true;
    case kY:
        y = float(value.toNumber());
        return true;
    // The length is computed from x and y and can't be set: the assignment counts as handled but
    // changes nothing.
    case kLength:
        return true;
    default:
        return false;
    }
}

ASRectangle::ASRectangle(Player* player) : ASObject(player)
{
    add_methods(this, player, kRectangleMethods, std::size(kRectangleMethods));
}

bool ASRectangle::getStandardMember(int32_t index, ASValue& result)
{
    switch (index) {
    case kX:
    case kLeft:
        result.setNumber(double(rect.xMin));
        return true;
    case kY:
    case kTop:
        result.setNumber(double(rect.yMin));
        return true;
    case kRight:
        result.setNumber(double(rect.xMax));
        return true;
    case kBottom:
        result.setNumber(double(rect.yMax));
        return true;
    // Only the edges are stored, so width and height are worked out on each read and follow any
    // edge change.
    case kWidth:
        result.setNumber(double(rect.xMax - rect.xMin));
        return true;
    case kHeight:
        result.setNumber(double(rect.yMax - rect.yMin));
        return true;
    default:
        return false;
    }
}

bool ASRectangle::setStandardMember(int32_t index, const ASValue& value)
{
    const float v = float(value.toNumber());
    switch (index) {
    case kX:
    case kLeft:
        rect.xMin = v;
        return true;
    case kY:
    case kTop:
        rect.yMin = v;
        return true;
    case kRight:
        rect.xMax = v;
        return true;
    case kBottom:
        rect.yMax = v;
        return true;
    // Setting the width moves the right edge and keeps the left: for x from 10 to 40, a width of 5
    // puts the right edge at 15. Height works the same way downwards from the top.
    case kWidth:
        rect.xMax = rect.xMin + v;
        return true;
    case kHeight:
        rect.yMax = rect.yMin + v;
        return true;
    default:
        return false;
    }
}

ASMatrix::ASMatrix(Player* player) : ASObject(player)
{
    add_methods(this, player, kMatrixMethods, std::size(kMatrixMethods));
}

// The six field names are tried before the base object, so an ordinary member of the same name
// can't hide a matrix field. Methods such as rotate are found through the base object.
bool ASMatrix::getMember(const String& name, ASValue& result)
{
    if (const float* field = matrix_field(matrix, name)) {
        result.setNumber(double(*field));
        return true;
    }
    return ASObject::getMember(name, result);
}

bool ASMatrix::setMember(const String& name, const ASValue& value)
{
    // Matrix fields take the same set_finite_float conversion as the constructor's arguments, so
    // both ways of setting them treat a value alike.
    if (float* field = matrix_field(matrix, name)) {
        *field = set_finite_float(value.toNumber());
        return true;
    }
    return ASObject::setMember(name, value);
}

ASColorTransform::ASColorTransform(Player* player) : ASObject(player) {}

bool ASColorTransform::getMember(const String& name, ASValue& result)
{
    const int32_t field = color_field(name);
    if (field < 0) {
        return ASObject::getMember(name, result);
    }
    const auto& f = kColorFields[field];
    // No single channel value stands behind rgb or color, so the read gives undefined and still
    // counts as found, without asking the base object.
    if (f.channel < 0) {
        result.setUndefined();
        return true;
    }
    const ColorTransform::Channel& channel = colorTransform.channels[f.channel];
    result.setNumber(double(f.offset ? channel.add : channel.mul));
    return true;
}

bool ASColorTransform::setMember(const String& name, const ASValue& value)
{
    const int32_t field = color_field(name);
    if (field < 0) {
        return ASObject::setMember(name, value);
    }
    const auto& f = kColorFields[field];
    if (f.channel >= 0) {
        ColorTransform::Channel& channel = colorTransform.channels[f.channel];
        (f.offset ? channel.add : channel.mul) = set_finite_float(value.toNumber());
        return true;
    }
    // Unsigned, so the shifts below bring in no sign bits when the script passes a negative
    // number.
    const uint32_t rgb = uint32_t(value.toInt());
    for (int32_t i = 0; i < 3; ++i) {
        // A zero multiplier drops the original colour, leaving just the offset. For 0xFF8000 the
        // shifts 16, 8 and 0 give offsets 255, 128 and 0. The loop stops before channel 3, so
        // alpha keeps its multiplier and offset, and bits above the lowest 24 are masked away.
        colorTransform.channels[i].mul = 0.0f;
        colorTransform.channels[i].add = float((rgb >> (16 - 8 * i)) & 0xFF);
    }
    return true;
}

ASTransform::ASTransform(Player* player) : ASObject(player) {}

// Only records the target. The stored members still describe the earlier state until refresh is
// called.
void ASTransform::setTarget(Character* target)
{
    mTarget = target;
}

// Null when there is no target or it is not a character, so every caller tests the result before
// using it.
Character* ASTransform::getTarget()
{
    return static_cast<Character*>(as_cast<ASObject::kCharacterId>(mTarget.get()));
}

// Writes just the stored member, hidden from enumeration. Calling the base class directly keeps
// this from touching the target; pushing a change to the character is left to setStandardMember.
void ASTransform::store(const char* name, const ASValue& value)
{
    ASValue stored(value);
    stored.setFlags(ASValue::kDontEnumerate);
    ASObject::setMember(String(name), stored);
}

// Copies the target's current transforms into new objects and stores them. Later changes to the
// target don't reach these copies until the next refresh, apart from the concatenated colour,
// which is updated on reading. Without a target the members stay as they were.
void ASTransform::refresh()
{
    Character* target = getTarget();
    if (target == nullptr) {
        return;
    }
    Player* player = getPlayer();
    // The strong references keep the four new objects alive until the loop below has stored them.
    const struct {
        const char* name;
        StrongRef<ASObject> value;
    } members[] = {
        {"matrix", makeMatrix(player, &target->getMatrix())},
        {"colorTransform", makeColorTransform(player, &target->getColorTransform())},
        {"concatenatedMatrix", makeMatrix(player, &target->getWorldMatrix())},
        {"concatenatedColorTransform", makeColorTransform(player, &target->getWorldColorTransform())},
    };
    for (const auto& member : members) {
        store(member.name, ASValue(member.value.get()));
    }
    const TransformExtra* extra = target->findTransformExtra();
    // The 3D values are stored only for a sprite that has 3D state. When that doesn't hold, values
    // stored by an earlier refresh are left in place.
    if (target->is(ASObject::kSpriteId) && extra != nullptr && extra->is3D) {
        const struct {
            const char* name;
            float value;
        } numbers[] = {{"_z", extra->z}, {"_xrotation", extra->xRotation}, {"_yrotation", extra->yRotation}};
        for (const auto& number : numbers) {
            store(number.name, ASValue(double(number.value)));
        }
    }
}

// Reads hand out the stored object, not a fresh copy. A script that edits a field of the matrix it
// got changes that object alone; the character moves once the matrix is assigned back.
bool ASTransform::getStandardMember(int32_t index, ASValue& result)
{
    const char* name = nullptr;
    switch (index) {
    case kMatrixMember:
        name = "matrix";
        break;
    case kConcatenatedMatrix:
        name = "concatenatedMatrix";
        break;
    case kColorTransformMember:
        name = "colorTransform";
        break;
    case kConcatenatedColorTransform: {
        // This one follows the target's current world colour.
        ASObject::getMember(String("concatenatedColorTransform"), result);
        auto* stored = as_cast<ASColorTransform::kColorTransformId, ASColorTransform>(result.toObject());
        if (Character* target = getTarget(); stored != nullptr && target != nullptr) {
            // Updates the stored object in place, so a reference the script took earlier sees the
            // new colour too.
            stored->colorTransform = target->getWorldColorTransform();
        }
        return true;
    }
    default:
        return false;
    }
    return ASObject::getMember(String(name), result);
}

// Assigning a matrix or colour transform stores the object for later reads and then applies its
// values to the target. With no target, only the storing happens.
bool ASTransform::setStandardMember(int32_t index, const ASValue& value)
{
    switch (index) {
    case kMatrixMember:
        // A value of another type is ignored: neither the stored member nor the target changes,
        // yet the assignment counts as handled.
        if (auto* matrix = as_cast<ASMatrix::kMatrixId, ASMatrix>(value.toObject())) {
            store("matrix", value);
            if (Character* target = getTarget()) {
                target->setMatrix(matrix->matrix);
            }
        }
        return true;
    case kColorTransformMember:
        if (auto* colorTransform = as_cast<ASColorTransform::kColorTransformId, ASColorTransform>(value.toObject())) {
            store("colorTransform", value);
            if (Character* target = getTarget()) {
                target->setColorTransform(colorTransform->colorTransform);
            }
        }
        return true;
    // The concatenated members can't be assigned. Reporting them as handled drops the write and
    // leaves the stored objects in place.
    case kConcatenatedMatrix:
    case kConcatenatedColorTransform:
        return true;
    default:
        return false;
    }
}

}  // namespace swfcore
