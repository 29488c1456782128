#pragma once

#include <cstdint>

#include "swfcore/core/StrongRef.h"
#include "swfcore/core/WeakRef.h"
#include "swfcore/script/ASObject.h"
#include "swfcore/swf/ColorTransform.h"
#include "swfcore/swf/Matrix.h"
#include "swfcore/swf/Rect.h"

// The geometry objects of flash.geom, shared by both script runtimes. Each
// is a native object answering its own class id; matrix, colour-transform
// and rectangle-by-property stores pass the finite test. The methods of
// Point, Rectangle and Matrix are dont-enumerate members set on every
// object when it is made.
namespace swfcore {

class ASPackage;
class Character;

class ASPoint : public ASObject {
public:
    static constexpr int32_t kPointId = 29;
    explicit ASPoint(Player* player);
    bool is(int32_t classId) const override { return classId == kPointId || classId == kObjectId; }
    bool getStandardMember(int32_t index, ASValue& result) override;
    bool setStandardMember(int32_t index, const ASValue& value) override;
    float x = 0.0f;
    float y = 0.0f;
};

class ASRectangle : public ASObject {
public:
    static constexpr int32_t kRectangleId = 63;
    explicit ASRectangle(Player* player);
    bool is(int32_t classId) const override { return classId == kRectangleId || classId == kObjectId; }
    bool getStandardMember(int32_t index, ASValue& result) override;
    bool setStandardMember(int32_t index, const ASValue& value) override;
    Rect rect;
};

// a, b, c, d, tx and ty are properties by name (any letter case).
class ASMatrix : public ASObject {
public:
    static constexpr int32_t kMatrixId = 30;
    explicit ASMatrix(Player* player);
    bool is(int32_t classId) const override { return classId == kMatrixId || classId == kObjectId; }
    bool getMember(const String& name, ASValue& result) override;
    bool setMember(const String& name, const ASValue& value) override;
    Matrix matrix;
};

// The multipliers and offsets are properties by name; rgb and color (one
// property) write the colour offsets and zero the colour multipliers, and
// read as undefined.
class ASColorTransform : public ASObject {
public:
    static constexpr int32_t kColorTransformId = 32;
    explicit ASColorTransform(Player* player);
    bool is(int32_t classId) const override { return classId == kColorTransformId || classId == kObjectId; }
    bool getMember(const String& name, ASValue& result) override;
    bool setMember(const String& name, const ASValue& value) override;
    ColorTransform colorTransform;
};

// The placement of one display object, held weakly. refresh stores new
// Matrix and ColorTransform objects of the target's local and world
// transforms as members; writing matrix or colorTransform applies the
// object to the target; writing the concatenated ones is ignored.
class ASTransform : public ASObject {
public:
    static constexpr int32_t kTransformId = 31;
    explicit ASTransform(Player* player);
    bool is(int32_t classId) const override { return classId == kTransformId || classId == kObjectId; }
    bool getStandardMember(int32_t index, ASValue& result) override;
    bool setStandardMember(int32_t index, const ASValue& value) override;
    void setTarget(Character* target);
    Character* getTarget();
    void refresh();

private:
    // Keeps a dont-enumerate member without passing the standard members
    // (which would apply it to the target again).
    void store(const char* name, const ASValue& value);

    WeakRef<ASObject> mTarget;
};

// New objects for a Player: instances of the flash.geom classes in an AS3
// movie, plain native objects otherwise.
StrongRef<ASObject> makePoint(Player* player, float x, float y);
StrongRef<ASObject> makeRectangle(Player* player);
StrongRef<ASObject> makeMatrix(Player* player, const Matrix* copy = nullptr);
StrongRef<ASObject> makeColorTransform(Player* player, const ColorTransform* copy = nullptr);
// A refreshed Transform of the display object.
StrongRef<ASObject> makeTransform(Player* player, Character* target);

// The AS3 package flash.geom: Rectangle, Point, ColorTransform, Matrix,
// Transform, in this order.
ASPackage* registerGeomPackage(Player* player);
// The AS2 object flash.geom: Point, Matrix, Transform and ColorTransform
// as dont-enumerate native functions.
StrongRef<ASObject> registerGeomObject(Player* player);

}  // namespace swfcore
