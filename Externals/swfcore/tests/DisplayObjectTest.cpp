/*
 * Checks how a display object answers for its place in the tree: path, world transforms, bounds,
 * hit tests, stage membership, drawing, script calls and 3D projection. The tests build small
 * trees of containers and shapes, set local matrices or flags, and compare the results with values
 * worked out by hand. Where drawing or perspective matters, a recording render handler stands in
 * for the renderer while it is in scope. Plain functions serve as callbacks and leave what they
 * saw in file-level variables, which the tests read afterwards and, where they count, reset
 * beforehand.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "DisplayTestSupport.h"
#include "SwfTestSupport.h"
#include "swfcore/display/ASBitmap.h"
#include "swfcore/display/DisplayCallbackInfo.h"
#include "swfcore/script/ASEnvironment.h"
#include "swfcore/script/ASEvent.h"
#include "swfcore/script/ASEventDispatcher.h"
#include "swfcore/script/FunctionCall.h"
#include "swfcore/script/Player.h"

namespace {

using swfcore::Character;
using swfcore::Rect;
using swftest::add_child;
using swftest::make_container;
using swftest::make_matrix;
using swftest::make_rect;
using swftest::make_shape;
using swftest::ScopedLibrary;

TEST(DisplayObject, TargetPathsFollowNamesAndLiveParents)
{
    ScopedLibrary library;
    auto root = make_container(nullptr, "root");
    auto menu = make_container(nullptr, "menu");
    auto item = make_shape(nullptr, "", make_rect(0, 0, 1, 1));
    add_child(root.get(), menu.get(), 1);
    add_child(menu.get(), item.get(), 1);

    // The topmost object answers "/" whatever its name is, so "root" does not occur in the paths
    // below it. An object with an empty name contributes "noname".
    EXPECT_STREQ(root->getTargetPath().c_str(), "/");
    EXPECT_STREQ(menu->getTargetPath().c_str(), "/menu");
    EXPECT_STREQ(item->getTargetPath().c_str(), "/menu/noname");

    // Once the root is gone its child has no parent.
    root->getDisplayList().clear();
    // Sets the link to the parent by hand after the list was emptied, so that no listing ties the
    // two together. Dropping the last reference to root must then make the link read as null: a
    // child does not keep its parent alive.
    menu->setParent(root.get());
    root = nullptr;
    EXPECT_EQ(menu->getParent(), nullptr);
    EXPECT_STREQ(menu->getTargetPath().c_str(), "/");
}

TEST(DisplayObject, WorldTransformsFollowAncestors)
{
    ScopedLibrary library;
    auto top = make_container(nullptr, "top");
    auto middle = make_container(nullptr, "middle");
    auto leaf = make_shape(nullptr, "leaf", make_rect(0, 0, 10, 10));
    add_child(top.get(), middle.get(), 1);
    add_child(middle.get(), leaf.get(), 1);
    // The arguments are x offset, y offset and scale. The leaf's offset of 1 is doubled by middle,
    // which gives the world offset of 2 below; reading it also fills the cache that the next step
    // must invalidate.
    middle->setMatrix(make_matrix(0, 0, 2));
    leaf->setMatrix(make_matrix(1, 1));
    EXPECT_FLOAT_EQ(leaf->getWorldMatrix().tx, 2);

    // Moving the grandparent reaches the grandchild's cache without any
    // call on the grandchild in between.
    top->setMatrix(make_matrix(100, 50));
    const swfcore::Matrix& world = leaf->getWorldMatrix();
    EXPECT_FLOAT_EQ(world.a, 2);
    // The leaf's offset is scaled first and the grandparent's is added after: 2 * 1 + 100 = 102,
    // and 2 * 1 + 50 = 52 for y.
    EXPECT_FLOAT_EQ(world.tx, 102);
    EXPECT_FLOAT_EQ(world.ty, 52);

    swfcore::ColorTransform half;
    half.channels[3].mul = 0.5f;
    swfcore::ColorTransform faded = half;
    faded.channels[3].add = 10;
    middle->setColorTransform(half);
    leaf->setColorTransform(faded);
    const swfcore::ColorTransform& color = leaf->getWorldColorTransform();
    // Multipliers combine to 0.5 * 0.5 = 0.25. The leaf's addend of 10 passes through the parent's
    // multiplier and becomes 5. Channel 0 was not touched and stays at 1.
    EXPECT_FLOAT_EQ(color.channels[3].mul, 0.25f);
    EXPECT_FLOAT_EQ(color.channels[3].add, 5);
    EXPECT_FLOAT_EQ(color.channels[0].mul, 1);

    float x = 104;
    float y = 54;
    // Overwrites both coordinates with the inverse of the world matrix: (104 - 102) / 2 = 1 and
    // (54 - 52) / 2 = 1.
    leaf->globalToLocal(x, y);
    EXPECT_FLOAT_EQ(x, 1);
    EXPECT_FLOAT_EQ(y, 1);
}

TEST(DisplayObject, ContainerBoundsUniteChildrenAndStayCachedUntilInvalidated)
{
    ScopedLibrary library;
    auto box = make_container(nullptr, "box");
    Rect r;
    box->getBounds(r);
    // Empty bounds are inverted, with the minimum above the maximum. Width and height have to
    // catch this and answer 0 instead of a negative size.
    EXPECT_GT(r.xMin, r.xMax);
    EXPECT_EQ(box->getWidth(), 0);
    EXPECT_EQ(box->getHeight(), 0);

    auto a = make_shape(nullptr, "a", make_rect(0, 0, 10, 10));
    auto b = make_shape(nullptr, "b", make_rect(0, 0, 10, 10));
    // A child without height adds nothing to the bounds. If it counted, its width of 100 would
    // give 200 below instead of 60.
    auto flat = make_shape(nullptr, "flat", make_rect(0, 0, 100, 0));
    add_child(box.get(), a.get(), 1);
    add_child(box.get(), b.get(), 2);
    add_child(box.get(), flat.get(), 3);
    b->setMatrix(make_matrix(20, 5));
    box->setMatrix(make_matrix(0, 0, 2));
    // The children a and b cover 0 to 30 by 0 to 15 together, and the box's own scale of 2 turns
    // that into 60 by 30. Asking for the size also leaves the bounds clean for the checks that
    // follow.
    EXPECT_FLOAT_EQ(box->getWidth(), 60);
    EXPECT_FLOAT_EQ(box->getHeight(), 30);
    EXPECT_FALSE(box->isBoundsDirty());

    // Setting a flag to the value it has changes nothing.
    a->setVisible(true);
    EXPECT_FALSE(box->isBoundsDirty());
    // Hiding a child changes what the bounds cover, so the change has to reach the parent's cache.
    a->setVisible(false);
    EXPECT_TRUE(box->isBoundsDirty());
}

TEST(DisplayObject, HitTestObjectCountsTouchingEdges)
{
    ScopedLibrary library;
    struct Case {
        const char* name;
        float otherX;
        bool hit;
    } const cases[] = {
        {"overlapping", 5, true},
        {"touching", 10, true},
        {"apart", 10.5f, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto parent = make_container(nullptr, "p");
        // The scale of 2 applies to both shapes. At offset 10 the first ends at 20 and the second
        // begins at 20, which counts as a hit; at 10.5 the second begins at 21.
        parent->setMatrix(make_matrix(0, 0, 2));
        auto a = make_shape(nullptr, "a", make_rect(0, 0, 10, 10));
        auto b = make_shape(nullptr, "b", make_rect(0, 0, 10, 10));
        add_child(parent.get(), a.get(), 1);
        add_child(parent.get(), b.get(), 2);
        b->setMatrix(make_matrix(c.otherX, 0));
        EXPECT_EQ(a->hitTestObject(b.get()), c.hit);
        // The point is in the parent's space, not the stage's. A stage point of 10.5 would fall at
        // 5.25 inside the shape, but the expected answer there is null.
        EXPECT_EQ(a->findTopmostAt(c.otherX, 5) != nullptr, c.otherX <= 10);
    }
}

// Counter and last type are kept together, so a test can tell both how often and with what the
// listener was called.
int sStageEvents = 0;
std::string sStageEventType;

void count_stage_event(const swfcore::FunctionCall& call)
{
    auto* event = swfcore::as_cast<swfcore::ASObject::kEventId, swfcore::ASEvent>(call.arg(0).toObject());
    ASSERT_NE(event, nullptr);
    ++sStageEvents;
    sStageEventType = event->getType().c_str();
}

TEST(DisplayObject, StageMembershipIsAnnouncedOnChangesOnly)
{
    ScopedLibrary library;
    auto box = make_container(nullptr, "box");
    auto child = make_shape(nullptr, "child", make_rect(0, 0, 1, 1));
    add_child(box.get(), child.get(), 1);
    auto listener = swftest::make_native(count_stage_event);
    child->addEventListener("addedToStage", listener.get(), false, 0, false);
    child->addEventListener("removedFromStage", listener.get(), false, 0, false);
    sStageEvents = 0;

    // The result says whether anything changed. The repeated call answers false and must not
    // announce again, so the count stays at 1 even though the change was passed down to the child.
    EXPECT_TRUE(box->setOnStage(true));
    EXPECT_FALSE(box->setOnStage(true));
    EXPECT_TRUE(child->isOnStage());
    EXPECT_EQ(sStageEvents, 1);
    EXPECT_EQ(sStageEventType, "addedToStage");
    box->setOnStage(false);
    EXPECT_EQ(sStageEvents, 2);
    EXPECT_EQ(sStageEventType, "removedFromStage");
}

struct CallbackSeen {
    // The number of calls recorded on the handler when the callback ran, which fixes the
    // callback's position in the sequence.
    size_t callsBefore = 0;
    float tx = 0;
    float alphaMul = 0;
    Character* character = nullptr;
} sCallbackSeen;

// Set by the test before it displays anything, because the callback is registered with a null user
// pointer and reads the handler from here.
swftest::RecordingRenderHandler* sCallbackHandler = nullptr;

// Copies the numbers out through the pointers in the info, so the test compares what held during
// the callback and not some later state.
void note_display(const swfcore::DisplayCallbackInfo& info, void*)
{
    sCallbackSeen.callsBefore = sCallbackHandler->calls.size();
    sCallbackSeen.tx = info.worldMatrix->tx;
    sCallbackSeen.alphaMul = info.worldColorTransform->channels[3].mul;
    sCallbackSeen.character = info.character;
}

TEST(DisplayObject, DisplayCallbackRunsBetweenFlushAndRestore)
{
    ScopedLibrary library;
    swftest::ScopedRecordingHandler scoped;
    sCallbackHandler = &scoped.handler;
    auto box = make_container(nullptr, "box");
    auto shape = make_shape(nullptr, "shape", make_rect(0, 0, 1, 1));
    add_child(box.get(), shape.get(), 1);
    box->setMatrix(make_matrix(7, 0));
    swfcore::ColorTransform faded;
    faded.channels[3].mul = 0.5f;
    shape->setColorTransform(faded);
    shape->setDisplayCallback(note_display, nullptr);

    box->display();
    EXPECT_EQ(scoped.handler.names(), "draw:box draw:shape flushPending flush restoreEngineTransforms");
    // Four calls come first: both draws, flushPending and flush. The callback thus runs with all
    // earlier drawing sent out, and restoreEngineTransforms follows it.
    EXPECT_EQ(sCallbackSeen.callsBefore, 4u);
    // The offset of 7 belongs to the box and the multiplier of 0.5 to the shape itself, so the
    // callback receives the combined world values.
    EXPECT_FLOAT_EQ(sCallbackSeen.tx, 7);
    EXPECT_FLOAT_EQ(sCallbackSeen.alphaMul, 0.5f);
    EXPECT_EQ(sCallbackSeen.character, shape.get());
}

}  // namespace

namespace {

TEST(DisplayObject, Local3DMatrixTakesZScaleAndRotations)
{
    ScopedLibrary library;
    auto shape = make_shape(nullptr, "s", make_rect(0, 0, 1, 1));
    shape->setMatrix(make_matrix(10, 20, 2));
    swfcore::Matrix4x4 m;
    shape->getLocal3DMatrix(m);
    // The translation sits in the fourth column, at elements 3, 7 and 11, and z is 0 while the
    // extra values are untouched.
    EXPECT_FLOAT_EQ(m.m[0], 2);
    EXPECT_FLOAT_EQ(m.m[3], 10);
    EXPECT_FLOAT_EQ(m.m[7], 20);
    EXPECT_FLOAT_EQ(m.m[11], 0);

    // A reference into the shape, so the edits below take effect directly. The matrix is a copy,
    // which is why it is fetched again after each change.
    swfcore::TransformExtra& extra = shape->getTransformExtra();
    extra.z = 5;
    extra.zScale = 3;
    extra.yRotation = 90;
    shape->getLocal3DMatrix(m);
    // A point on the x axis turns onto the z axis (before the x scale can
    // reach it) and z stretches by 3.
    float x = 1;
    float y = 0;
    float z = 0;
    m.transformPoint(x, y, z);
    EXPECT_NEAR(x, 10, 1e-4);
    EXPECT_NEAR(y, 20, 1e-4);
    // The turn takes x = 1 to z = -1, the z scale makes it -3 and the offset of 5 gives 2.
    EXPECT_NEAR(z, 5 - 3, 1e-4);

    extra.yRotation = 0;
    extra.xRotation = 90;
    shape->getLocal3DMatrix(m);
    x = 0;
    y = 1;
    z = 0;
    m.transformPoint(x, y, z);
    EXPECT_NEAR(y, 20, 1e-4);
    // About the x axis the turn goes the other way: y = 1 becomes z = 1, is stretched to 3 and
    // moved to 8.
    EXPECT_NEAR(z, 5 + 3, 1e-4);
}

// The texture of a cached object: the power of two that holds it, within
// the driver's largest texture; the quad covers the cache bounds whatever
// the texture's size.
TEST(DisplayObject, BitmapCacheTexturesFitTheBoundsAndTheDriver)
{
    ScopedLibrary library;
    struct Case {
        const char* name;
        float width;
        // The texture's size ends this text. A height of 30 needs 32, and a width of 130 no longer
        // fits 128 and takes 256. A width of 5000 would need 8192, so it is held at 2048.
        const char* made;
        float quadScaleX;
    } const cases[] = {
        {"100 x 30", 100, "6 128 32", 100.0f / 128},
        {"130 x 30", 130, "6 256 32", 130.0f / 256},
        {"beyond the driver", 5000, "6 2048 32", 5000.0f / 2048},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        swftest::ScopedRecordingHandler scoped;
        auto box = make_container(nullptr, "box");
        auto shape = make_shape(nullptr, "s", make_rect(0, 0, c.width, 30));
        add_child(box.get(), shape.get(), 1);
        shape->setCacheAsBitmap(true);
        box->getDisplayList().display(false, false);
        // The quad over the bounds is queued; replay it.
        scoped.handler.flushPending();

        const auto& calls = scoped.handler.calls;
        // Returns the first recorded call of that name, or an empty one if there is none, so an
        // empty name means it was not made. It looks at the live record through a reference and
        // therefore works after the record is cleared too.
        auto find = [&](const char* name) {
            for (const auto& call : calls) {
                if (call.name == name) {
                    return call;
                }
            }
            return swftest::RecordingRenderHandler::Call{};
        };
        EXPECT_EQ(find("createBitmapInfo").args, c.made);
        // Drawn once into the texture, then as a quad over the bounds.
        EXPECT_EQ(find("draw:s").name, "draw:s");
        const auto mesh = find("drawMesh");
        EXPECT_EQ(mesh.args, "0 4 6 0 " + swftest::RecordingRenderHandler::format(c.width) + " 0 30");
        // The replayed matrix, a first.
        EXPECT_NEAR(std::stod(find("setMatrix").args), c.quadScaleX, 1e-5);
        EXPECT_FALSE(shape->isBitmapCacheDirty());
        // Drawing into the texture changes the handler's state for a while; these two checks
        // expect it to be put back afterwards.
        EXPECT_FALSE(scoped.handler.ignore3D());
        EXPECT_EQ(scoped.handler.getLayerBitmap(), nullptr);

        // Clean, it is not drawn again.
        scoped.handler.calls.clear();
        box->getDisplayList().display(false, false);
        scoped.handler.flushPending();
        EXPECT_EQ(find("draw:s").name, "");
        // A clean cache still draws its quad each time. The missing "draw:s" together with a
        // present "drawMesh" shows that the texture was reused.
        EXPECT_EQ(find("drawMesh").name, "drawMesh");
    }
}

}  // namespace

namespace {

int sMethodCalls = 0;
swfcore::ASObject* sMethodThis = nullptr;

void note_method(const swfcore::FunctionCall& call)
{
    ++sMethodCalls;
    sMethodThis = call.thisObject;
    // Adds 1 to the argument, so that a result of 42 shows both that 41 arrived and that the
    // answer came back.
    call.result->setNumber(call.arg(0).toNumber() + 1);
}

// A container with an environment of its own, as sprites have.
class ScriptedContainer : public swftest::TestContainer {
public:
    ScriptedContainer() : TestContainer(nullptr, nullptr), mEnvironment(nullptr, 4) {}
    // This is what lets a child find a script environment by way of its parents; the plain shape
    // in the test has none of its own.
    swfcore::ASEnvironment* getEnvironment() override { return &mEnvironment; }

private:
    swfcore::ASEnvironment mEnvironment;
};

TEST(DisplayObject, CallMethodRunsInTheNearestScriptEnvironment)
{
    ScopedLibrary library;
    auto sprite = swftest::make_object<ScriptedContainer>();
    auto child = make_shape(nullptr, "child", make_rect(0, 0, 1, 1));
    auto method = swftest::make_native(note_method);
    // The method is an ordinary member of the child. It can be found before the child has a
    // parent, so the first call fails for lack of an environment and not of a method.
    child->setMemberByName("bump", swfcore::ASValue(method.get()));
    const swfcore::ASValue argument(41);

    // Without a script environment near it, the answer is false.
    sMethodCalls = 0;
    swfcore::ASValue result = child->callMethod("bump", &argument, 1);
    EXPECT_EQ(result.tag(), swfcore::ASValue::kBoolean);
    EXPECT_FALSE(result.toBool());
    EXPECT_EQ(sMethodCalls, 0);

    add_child(sprite.get(), child.get(), 1);
    result = child->callMethod("bump", &argument, 1);
    EXPECT_EQ(sMethodCalls, 1);
    // The environment comes from the sprite, but the method still runs with the child as its this
    // object.
    EXPECT_EQ(sMethodThis, child.get());
    EXPECT_EQ(result.toNumber(), 42);
    EXPECT_EQ(child->cloneDisplayObject("copy", 2), nullptr);
}

}  // namespace

namespace {

TEST(DisplayObject, GlobalToLocalThroughA3DObject)
{
    ScopedLibrary library;
    struct Case {
        const char* name;
        // With the camera 400 away, a z of 400 doubles offsets from the centre (200, 150). For x,
        // 410 is 210 from the centre, which becomes 420, so the plane is met at 620 and the
        // shape's offset of 100 leaves 520. For y, 160 becomes 320, then 470, and 420 remains.
        float z;
        float yRotation;
        float x, y;
        float localX, localY;
    } const cases[] = {
        // On the stage plane the ray meets it where the point is.
        {"flat", 0, 0, 130, 70, 30, 20},
        // Pushed back by the camera distance, offsets from the centre double.
        {"pushed back", 400, 0, 410, 310, 520, 420},
        // Turned edge-on, the ray through the centre runs along the plane.
        {"parallel", 0, 90, 200, 150, 100, 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto parent = make_container(nullptr, "p");
        auto shape = make_shape(nullptr, "s", make_rect(0, 0, 10, 10));
        add_child(parent.get(), shape.get(), 1);
        shape->setMatrix(make_matrix(100, 50));
        swfcore::TransformExtra& extra = shape->getTransformExtra();
        extra.is3D = true;
        extra.z = c.z;
        extra.yRotation = c.yRotation;
        float x = c.x;
        float y = c.y;
        // The last three arguments are stage width, stage height and camera distance. In the
        // edge-on case the ray does not meet the plane, and the expected result is what the 2D
        // inverse gives: 200 - 100 and 150 - 50.
        shape->globalToLocal3D(x, y, 400, 300, 400);
        EXPECT_NEAR(x, c.localX, 1e-3);
        EXPECT_NEAR(y, c.localY, 1e-3);
    }
}

TEST(DisplayObject, GlobalToLocalReadsTheStageFromTheRenderHandler)
{
    ScopedLibrary library;
    auto shape = make_shape(nullptr, "s", make_rect(0, 0, 10, 10));
    shape->setMatrix(make_matrix(100, 50));
    shape->getTransformExtra().is3D = true;
    shape->getTransformExtra().z = 800;
    float x = 500;
    float y = 300;
    // Without a handler the 2D inverse applies.
    shape->globalToLocal(x, y);
    // The depth of 800 has no effect yet, as there is no handler to supply a stage: 500 - 100 =
    // 400.
    EXPECT_FLOAT_EQ(x, 400);
    swftest::ScopedRecordingHandler scoped;
    scoped.handler.setPerspective(90, 800, 600);
    // Both coordinates were overwritten by the first conversion and have to be set again.
    x = 500;
    y = 300;
    shape->globalToLocal(x, y);
    // Twice the offset from the stage centre (400, 300).
    EXPECT_NEAR(x, 400 + 2 * 100 - 100, 1e-3);
    EXPECT_NEAR(y, 300 - 50, 1e-3);
}

}  // namespace

namespace {

TEST(DisplayObject, BoundsOf3DContainersAreProjectedBoxes)
{
    ScopedLibrary library;
    swftest::ScopedRecordingHandler scoped;
    scoped.handler.setPerspective(90, 800, 600);
    auto box = make_container(nullptr, "box");
    box->getTransformExtra().is3D = true;
    Rect r;
    box->getBounds(r);
    // A 3D container without children has no box to project, and its width must still come out as
    // 0.
    EXPECT_EQ(box->getWidth(), 0);

    auto shape = make_shape(nullptr, "s", make_rect(0, 0, 100, 50));
    auto hidden = make_shape(nullptr, "h", make_rect(0, 0, 1000, 1000));
    add_child(box.get(), shape.get(), 1);
    add_child(box.get(), hidden.get(), 2);
    // If the hidden shape counted, its right edge at 1000 would project to 400 + 600 / 2 = 700 and
    // spoil the expected 250.
    hidden->setVisible(false);
    // At the camera distance behind the stage, offsets from the centre
    // (400, 300) halve.
    box->getTransformExtra().z = 800;
    box->getBounds(r);
    // The edges 0 and 100 lie 400 and 300 left of the centre; halved, they land at 400 - 200 = 200
    // and 400 - 150 = 250. In y, 0 and 50 become 150 and 175 in the same way.
    EXPECT_FLOAT_EQ(r.xMin, 200);
    EXPECT_FLOAT_EQ(r.xMax, 250);
    EXPECT_FLOAT_EQ(r.yMin, 150);
    EXPECT_FLOAT_EQ(r.yMax, 175);
}

// Pixels of a given size, as a BitmapData object answers them.
class SizedBitmapData : public swfcore::ASObject {
public:
    SizedBitmapData(swfcore::Player* player, double width, double height)
        : ASObject(player), mWidth(width), mHeight(height)
    {
    }
    bool is(int32_t classId) const override
    {
        // Lets the object pass as bitmap data where the class is tested, while the base class
        // answers for the other ids.
        return classId == swfcore::ASBitmap::kBitmapDataId || ASObject::is(classId);
    }
    bool getStandardMember(int32_t index, swfcore::ASValue& result) override
    {
        // Width is member 8 and height member 9. Other indices are reported as not handled and
        // leave the result untouched.
        if (index != 8 && index != 9) {
            return false;
        }
        result.setNumber(index == 8 ? mWidth : mHeight);
        return true;
    }

private:
    double mWidth;
    double mHeight;
};

TEST(DisplayObject, BitmapsFitTheirDataUnlessThePropertyReplacesIt)
{
    ScopedLibrary library;
    swfcore::Player player;
    auto bitmap = swftest::make_object<swfcore::ASBitmap>(&player);
    EXPECT_TRUE(bitmap->is(Character::kBitmapId));
    EXPECT_TRUE(bitmap->is(1));
    EXPECT_FALSE(bitmap->needsAdvance());
    Rect r;
    bitmap->getBounds(r);
    EXPECT_EQ(r.xMax, 0.0f);
    EXPECT_FALSE(bitmap->hitTestAt(0.5f, 0.5f));

    auto small = swftest::make_object<SizedBitmapData>(&player, 40.0, 20.0);
    bitmap->setBitmapData(small.get());
    // The corners run around the rectangle from the top left: (0, 0), (40, 0), (40, 20), (0, 20).
    // They are in the bitmap's own space, so the matrix set below moves the bounds and not the
    // quad.
    const swfcore::ASBitmap::Corner* quad = bitmap->getQuad();
    EXPECT_EQ(quad[0].x, 0.0f);
    EXPECT_EQ(quad[0].y, 0.0f);
    EXPECT_EQ(quad[1].x, 40.0f);
    EXPECT_EQ(quad[2].y, 20.0f);
    EXPECT_EQ(quad[3].x, 0.0f);
    EXPECT_EQ(quad[3].y, 20.0f);
    bitmap->setMatrix(make_matrix(10.0f, 0.0f));
    bitmap->getBounds(r);
    EXPECT_FLOAT_EQ(r.xMin, 10.0f);
    EXPECT_FLOAT_EQ(r.xMax, 50.0f);
    EXPECT_FLOAT_EQ(r.yMax, 20.0f);
    // Edges count; the point is in the parent's space.
    EXPECT_TRUE(bitmap->hitTestAt(50.0f, 20.0f));
    // The point would lie inside the 40 by 20 data, but the bitmap begins at x = 10 in its parent.
    EXPECT_FALSE(bitmap->hitTestAt(5.0f, 5.0f));

    // The property swaps the data only: bounds and quad stay.
    auto large = swftest::make_object<SizedBitmapData>(&player, 400.0, 200.0);
    EXPECT_TRUE(bitmap->setStandardMember(83, swfcore::ASValue(static_cast<swfcore::ASObject*>(large.get()))));
    swfcore::ASValue read;
    EXPECT_TRUE(bitmap->getStandardMember(83, read));
    EXPECT_EQ(read.toObject(), large.get());
    // With bounds fitted to the new data, the point (100, 100) would be inside. The miss shows
    // that the old 40 by 20 size still applies.
    EXPECT_FALSE(bitmap->hitTestAt(100.0f, 100.0f));
    EXPECT_EQ(bitmap->getQuad()[2].x, 40.0f);

    // Anything but bitmap data clears the property.
    EXPECT_TRUE(bitmap->setStandardMember(83, swfcore::ASValue(3.0)));
    EXPECT_TRUE(bitmap->getStandardMember(83, read));
    EXPECT_TRUE(read.isNull());
    bitmap->getBounds(r);
    // Unlike a swap to other data, clearing empties the bounds as well. The maximum is 0 and not
    // 10, so empty bounds are not shifted by the matrix.
    EXPECT_EQ(r.xMax, 0.0f);

    // Null data empties the bounds and leaves the corners.
    bitmap->setBitmapData(small.get());
    bitmap->setBitmapData(nullptr);
    EXPECT_EQ(bitmap->getBitmapBounds().xMax, 0.0f);
    EXPECT_EQ(bitmap->getQuad()[1].x, 40.0f);
}

}  // namespace
