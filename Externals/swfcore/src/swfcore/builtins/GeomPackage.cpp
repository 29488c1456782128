/*
 * Makes the geometry objects that scripts and native code use: points, rectangles, matrices,
 * colour transforms and transforms. Two tables drive the script side: in AS3 a class pairs a
 * factory with a constructor that fills in the finished object, while in AS2 one function does
 * both steps. Native code uses the make functions instead, which return a holder that is null on
 * failure, so callers test it before use. Constructors write only through the call's thisObject,
 * which lets both script paths share them.
 */
#include <new>

#include "swfcore/builtins/Geometry.h"
#include "swfcore/core/Alloc.h"
#include "swfcore/core/FiniteFloat.h"
#include "swfcore/display/Character.h"
#include "swfcore/script/ASClass.h"
#include "swfcore/script/ASCppFunction.h"
#include "swfcore/script/ASEnvironment.h"
#include "swfcore/script/ASPackage.h"
#include "swfcore/script/ClassRegistry.h"
#include "swfcore/script/FunctionCall.h"
#include "swfcore/script/Player.h"

// The factories, constructors and packages of the geometry objects.
namespace swfcore {

namespace {

// Memory comes from swf_new and the object is built in place, so a failed allocation gives null
// instead of a constructor running on no memory.
template <class T>
ASObject* make_native(Player* player)
{
    void* block = swf_new(sizeof(T));
    return block != nullptr ? new (block) T(player) : nullptr;
}

// An instance of the flash.geom class in an AS3 movie, else the native
// object itself; null when that is not an object of the class id.
template <class T, int32_t Id>
T* make_geom(Player* player, const char* className, StrongRef<ASObject>& holder)
{
    if (player != nullptr && player->isAS3()) {
        holder = player->getClassRegistry().createInstance(String("flash.geom"), String(className));
    } else {
        holder = make_native<T>(player);
    }
    // The pointer is borrowed from holder and lasts only while holder keeps the object. Holder can
    // be set while this is null, if the instance is of another type, so callers must test the
    // pointer and not the holder.
    return as_cast<Id, T>(holder.get());
}

// Lets trailing arguments be left out: a rectangle made from two arguments gets width and height
// 0.
float number_or_zero(const FunctionCall& call, int32_t i)
{
    return i < call.nargs ? float(call.arg(i).toNumber()) : 0.0f;
}

// Takes both coordinates or neither. Any count but two leaves the point at the origin, so a lone 5
// gives (0, 0) and not (5, 0).
void construct_point(const FunctionCall& call)
{
    auto* point = as_cast<ASPoint::kPointId, ASPoint>(call.thisObject);
    if (point == nullptr) {
        return;
    }
    point->x = 0.0f;
    point->y = 0.0f;
    if (call.nargs == 2) {
        point->x = float(call.arg(0).toNumber());
        point->y = float(call.arg(1).toNumber());
    }
}

// Turns position and size into edges: arguments 10, 20, 30, 40 give x from 10 to 40 and y from 20
// to 60. A negative size is kept, leaving the maximum below the minimum.
void construct_rectangle(const FunctionCall& call)
{
    auto* rectangle = as_cast<ASRectangle::kRectangleId, ASRectangle>(call.thisObject);
    if (rectangle == nullptr) {
        return;
    }
    const float x = number_or_zero(call, 0);
    const float y = number_or_zero(call, 1);
    rectangle->rect.xMin = x;
    rectangle->rect.yMin = y;
    rectangle->rect.xMax = x + number_or_zero(call, 2);
    rectangle->rect.yMax = y + number_or_zero(call, 3);
}

void construct_matrix(const FunctionCall& call)
{
    auto* matrix = as_cast<ASMatrix::kMatrixId, ASMatrix>(call.thisObject);
    if (matrix == nullptr) {
        return;
    }
    Matrix& m = matrix->matrix;
    m.setIdentity();
    // The order must match the script's argument order. Fields without an argument keep their
    // identity value, so a single 2 gives a = 2 and d = 1; arguments past the sixth are ignored.
    float* fields[] = {&m.a, &m.b, &m.c, &m.d, &m.tx, &m.ty};
    for (int32_t i = 0; i < call.nargs && i < 6; ++i) {
        *fields[i] = set_finite_float(call.arg(i).toNumber());
    }
}

void construct_color_transform(const FunctionCall& call)
{
    auto* made = as_cast<ASColorTransform::kColorTransformId, ASColorTransform>(call.thisObject);
    if (made == nullptr) {
        return;
    }
    ColorTransform& ct = made->colorTransform;
    ct = ColorTransform();
    // More than eight arguments leave the default transform, with none of them used. This also
    // bounds the loop below, which has no limit of its own on the eight-entry array.
    if (call.nargs > 8) {
        return;
    }
    // The four multipliers come first, then the four offsets, so the fifth argument is the offset
    // of channel 0.
    float* fields[] = {&ct.channels[0].mul, &ct.channels[1].mul, &ct.channels[2].mul, &ct.channels[3].mul,
                       &ct.channels[0].add, &ct.channels[1].add, &ct.channels[2].add, &ct.channels[3].add};
    for (int32_t i = 0; i < call.nargs; ++i) {
        *fields[i] = set_finite_float(call.arg(i).toNumber());
    }
}

void construct_nothing(const FunctionCall& /*call*/) {}

ASValue native_value(Player* player, NativeFunction native)
{
    void* block = swf_new(sizeof(ASCppFunction));
    return ASValue(block != nullptr ? new (block) ASCppFunction(player, native, 0) : nullptr);
}

// The AS2 functions: a new native object, constructed with the call's
// arguments.
template <class T, NativeFunction Construct>
void as2_make(const FunctionCall& call)
{
    const StrongRef<ASObject> made(make_native<T>(call.player()));
    if (!made) {
        return;
    }
    // The copy lets thisObject point at the new object without changing the caller's call.
    FunctionCall construct = call;
    construct.thisObject = made.get();
    Construct(construct);
    call.result->setObject(made.get());
}

// Gives null unless called with exactly one argument that is a character; setting null first
// covers every way out.
void as2_transform(const FunctionCall& call)
{
    call.result->setObject(nullptr);
    auto* target = static_cast<Character*>(as_cast<ASObject::kCharacterId>(call.arg(0).toObject()));
    if (call.nargs == 1 && target != nullptr) {
        call.result->setObject(makeTransform(call.player(), target).get());
    }
}

// The make functions ask the class registry for some of these names, so renaming an entry here
// means changing the name passed to make_geom too.
constexpr struct {
    const char* name;
    ASClass::InstanceFactory factory;
    NativeFunction constructor;
} kGeomClasses[] = {
    {"Rectangle", make_native<ASRectangle>, construct_rectangle},
    {"Point", make_native<ASPoint>, construct_point},
    {"ColorTransform", make_native<ASColorTransform>, construct_color_transform},
    {"Matrix", make_native<ASMatrix>, construct_matrix},
    {"Transform", nullptr, construct_nothing},
};

constexpr struct {
    const char* name;
    NativeFunction native;
} kGeomFunctions[] = {
    {"Point", as2_make<ASPoint, construct_point>},
    {"Matrix", as2_make<ASMatrix, construct_matrix>},
    {"Transform", as2_transform},
    {"ColorTransform", as2_make<ASColorTransform, construct_color_transform>},
};

}  // namespace

StrongRef<ASObject> makePoint(Player* player, float x, float y)
{
    StrongRef<ASObject> holder;
    if (ASPoint* point = make_geom<ASPoint, ASPoint::kPointId>(player, "Point", holder)) {
        // Written after the instance exists, so these values replace whatever its construction
        // set.
        point->x = x;
        point->y = y;
        return holder;
    }
    return nullptr;
}

// The rectangle keeps the bounds it was made with; the caller fills in its own.
StrongRef<ASObject> makeRectangle(Player* player)
{
    StrongRef<ASObject> holder;
    return make_geom<ASRectangle, ASRectangle::kRectangleId>(player, "Rectangle", holder) != nullptr ? holder : nullptr;
}

// A null copy leaves the matrix as the new object had it. Otherwise the numbers are copied, so a
// script editing the result does not alter the source.
StrongRef<ASObject> makeMatrix(Player* player, const Matrix* copy)
{
    StrongRef<ASObject> holder;
    ASMatrix* matrix = make_geom<ASMatrix, ASMatrix::kMatrixId>(player, "Matrix", holder);
    if (matrix == nullptr) {
        return nullptr;
    }
    if (copy != nullptr) {
        matrix->matrix = *copy;
    }
    return holder;
}

StrongRef<ASObject> makeColorTransform(Player* player, const ColorTransform* copy)
{
    StrongRef<ASObject> holder;
    auto* made = make_geom<ASColorTransform, ASColorTransform::kColorTransformId>(player, "ColorTransform", holder);
    if (made == nullptr) {
        return nullptr;
    }
    if (copy != nullptr) {
        made->colorTransform = *copy;
    }
    return holder;
}

StrongRef<ASObject> makeTransform(Player* player, Character* target)
{
    StrongRef<ASObject> holder(make_native<ASTransform>(player));
    auto* transform = as_cast<ASTransform::kTransformId, ASTransform>(holder.get());
    if (transform == nullptr) {
        return nullptr;
    }
    // Transform has no factory: in an AS3 movie the object joins its class
    // here, so scripts see an instance of flash.geom.Transform.
    if (player != nullptr && player->isAS3()) {
        if (ASClass* asClass =
                player->getClassRegistry().lookupClass(String("flash.geom"), String("Transform"), true)) {
            asClass->initInstance(transform);
        }
    }
    // The target must be set first, because refresh reads from it and stores nothing without one.
    transform->setTarget(target);
    transform->refresh();
    return holder;
}

ASPackage* registerGeomPackage(Player* player)
{
    ASPackage* package = ASPackage::create(player, "flash.geom");
    if (package == nullptr) {
        return nullptr;
    }
    for (const auto& c : kGeomClasses) {
        package->addClass(ASClass::createBuiltin(player, c.name, c.factory, native_value(player, c.constructor)));
    }
    return package;
}

// The AS2 counterpart of the package: a plain object whose members are the functions in
// kGeomFunctions.
StrongRef<ASObject> registerGeomObject(Player* player)
{
    StrongRef<ASObject> geom(make_native<ASObject>(player));
    if (!geom) {
        return nullptr;
    }
    for (const auto& f : kGeomFunctions) {
        ASValue value = native_value(player, f.native);
        geom->setBuiltinMember(String(f.name), value);
    }
    return geom;
}

}  // namespace swfcore
