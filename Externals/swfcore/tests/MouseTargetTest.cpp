/*
 * Checks which character a point falls on. Small scenes of containers and rectangles are searched
 * with findMouseTarget or hitTestPoint, and the answer is compared with an expected one or, for
 * random scenes, with plain_search, a second and simpler implementation of the same rules. The
 * point is mapped down one container at a time, while clip layers, visibility, the hitzone name
 * and isMouseTarget decide where it may stop. Random scenes are changed between searches, so
 * anything the search keeps from one call to the next has to be renewed.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "DisplayTestSupport.h"
#include "SwfTestSupport.h"
#include "swfcore/script/Player.h"

namespace {

using swfcore::Character;
using swfcore::PickRay;
using swftest::add_child;
using swftest::make_container;
using swftest::make_matrix;
using swftest::make_rect;
using swftest::make_shape;
using swftest::ScopedLibrary;

// A container that may take the mouse itself, as a sprite with press
// handlers or a button does.
class TargetContainer : public swftest::TestContainer {
public:
    TargetContainer(swfcore::Player* player, bool target) : TestContainer(player, nullptr), mTarget(target) {}
    // The answer is fixed at construction, so a target stays one through the random changes.
    bool isMouseTarget() override { return mTarget; }

private:
    bool mTarget;
};

// A mouse target is a container holding a shape; anything else is the
// shape alone, under the name.
swfcore::StrongRef<Character> make_layer(swfcore::Player* player, const char* name, bool target,
                                         const swfcore::Rect& area)
{
    if (!target) {
        return swfcore::StrongRef<Character>(make_shape(player, name, area).get());
    }
    auto c = swftest::make_object<TargetContainer>(player, true);
    c->setName(name);
    auto shape = make_shape(player, "", area);
    add_child(c.get(), shape.get(), 1);
    return swfcore::StrongRef<Character>(c.get());
}

const char* name_of(Character* c)
{
    // Null becomes a word of its own, so that a miss can be written in the tables as an expected
    // name.
    return c == nullptr ? "null" : c->getName().c_str();
}

// Layers of one search, bottom first; a layer with a clip depth masks the
// depths up to it.
struct Layer {
    const char* name;
    bool target;
    float xMin;
    float xMax;
    // Zero means the layer masks nothing. Depths are handed out from 1 in the order of the list,
    // so a mask in first place with clip depth 3 covers the second and third layers.
    int32_t clipDepth;
};

TEST(MouseTarget, ContainersPickTheTopmostTargetThroughLayersAndHitzones)
{
    ScopedLibrary library;
    struct Case {
        const char* what;
        bool as3;
        bool selfTarget;
        bool mouseChildren;
        std::vector<Layer> layers;
        // Within the box; the search is given 100 more.
        float x;
        const char* expected;
    } const cases[] = {
        {"upper takes the mouse", false, false, true, {{"low", true, 0, 10, 0}, {"up", true, 0, 10, 0}}, 5, "up"},
        {"upper passes it down", false, false, true, {{"low", true, 0, 10, 0}, {"up", false, 0, 10, 0}}, 5, "low"},
        {"a hitzone stops the search",
         false,
         false,
         true,
         {{"low", true, 0, 10, 0}, {"hitzone", false, 0, 10, 0}},
         5,
         "hitzone"},
        {"a hitzone stands for a targeted container",
         false,
         true,
         true,
         {{"low", true, 0, 10, 0}, {"hitzone", false, 0, 10, 0}},
         5,
         "box"},
        {"no target: the bottom-most candidate",
         false,
         false,
         true,
         {{"low", false, 0, 10, 0}, {"up", false, 0, 10, 0}},
         5,
         "low"},
        {"a miss above is passed over",
         false,
         false,
         true,
         {{"low", false, 0, 10, 0}, {"mid", true, 0, 10, 0}, {"up", true, 20, 30, 0}},
         5,
         "mid"},
        {"miss everything", false, true, true, {{"low", true, 0, 10, 0}}, 50, "null"},
        {"an AS2 targeted container wins over its children", false, true, true, {{"low", true, 0, 10, 0}}, 5, "box"},
        {"an AS3 container lets its target through", true, true, true, {{"low", true, 0, 10, 0}}, 5, "low"},
        {"an AS3 container closed to the mouse", true, false, false, {{"low", true, 0, 10, 0}}, 5, "box"},
        {"a mask the point misses hides its layer",
         false,
         false,
         true,
         {{"mask", true, 20, 30, 3}, {"inside", true, 0, 10, 0}, {"above", false, 40, 50, 0}},
         5,
         "null"},
        {"a mask the point hits lets its layer through",
         false,
         false,
         true,
         {{"mask", true, 0, 10, 3}, {"inside", true, 0, 10, 0}},
         5,
         "inside"},
        {"the layer closes above its clip depth",
         false,
         false,
         true,
         {{"mask", true, 20, 30, 2}, {"inside", true, 0, 10, 0}, {"outside", true, 0, 10, 0}},
         5,
         "outside"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        swfcore::Player player;
        player.setAS3(c.as3);
        auto root = make_container(&player, "root");
        auto box = swftest::make_object<TargetContainer>(&player, c.selfTarget);
        box->setName("box");
        box->setMouseChildren(c.mouseChildren);
        add_child(root.get(), box.get(), 1);
        // The box sits 100 to the right: the point is mapped into it.
        box->setMatrix(make_matrix(100, 0));
        std::vector<swfcore::StrongRef<Character>> held;
        int32_t depth = 1;
        for (const Layer& layer : c.layers) {
            held.push_back(make_layer(&player, layer.name, layer.target, make_rect(layer.xMin, 0, layer.xMax, 10)));
            // In the last case the mask at depth 1 with clip depth 2 is missed at 5, so the layer
            // at depth 2 is hidden; the one at depth 3 lies past the clip depth and is found.
            add_child(box.get(), held.back().get(), depth++, layer.clipDepth);
        }
        EXPECT_STREQ(name_of(root->findMouseTarget(100 + c.x, 5, PickRay())), c.expected);
        box->setVisible(false);
        EXPECT_EQ(root->findMouseTarget(100 + c.x, 5, PickRay()), nullptr);
        // The lists let go of the characters first, then the test's own references to the layers
        // go, and the player collects last, when nothing here holds the layers any more.
        root->getDisplayList().clear();
        box->getDisplayList().clear();
        held.clear();
        player.collectAll();
    }
}

// The search written plainly, each matrix inverted afresh at every step:
// what findMouseTarget answers in an ActionScript 2 movie without 3D.
Character* plain_search(Character* object, float x, float y)
{
    auto* box = dynamic_cast<swfcore::DisplayObjectContainer*>(object);
    if (box == nullptr) {
        return object->findTopmostAt(x, y);
    }
    if (!box->isVisible()) {
        return nullptr;
    }
    swfcore::Matrix inverse;
    // The inverse leads from the parent's space into the box. A singular matrix has none, and
    // whatever setInverse leaves is used as it is, so the search under test has to treat such a
    // box the same way.
    inverse.setInverse(box->getMatrix());
    float localX = x;
    float localY = y;
    inverse.transformPoint(localX, localY, x, y);
    const swfcore::DisplayList& list = box->getDisplayList();
    bool layered = false;
    for (int32_t i = 0; i < list.size(); ++i) {
        layered = layered || list.at(i)->getClipDepth() > 0;
    }
    // Every candidate bottom first, as the clip layers let them through.
    std::vector<Character*> candidates;
    // State of the clip layer open at this point of the walk: whether there is one, whether its
    // mask was hit, and the last depth it covers. Outside a layer allowed is true.
    bool insideLayer = false;
    bool allowed = true;
    int32_t layerDepth = 0;
    for (int32_t i = 0; i < list.size(); ++i) {
        Character* child = list.at(i);
        // A hidden child takes no part at all: a hidden mask opens no layer, so it holds back
        // nothing above it.
        if (!child->isVisible()) {
            continue;
        }
        // This comes before the child is searched, so the child that ends the layer already counts
        // as outside. With a layer up to depth 4, a child at 4 is still masked and one at 6 is
        // not. It relies on the list running in rising depth.
        if (insideLayer && child->getDepth() > layerDepth) {
            insideLayer = false;
            allowed = true;
        }
        Character* hit = plain_search(child, localX, localY);
        // A mask is tested but is never a candidate itself. It also replaces the layer that was
        // open: a mask that is hit inside a missed layer lets the children after it through again.
        if (layered && child->getClipDepth() > 0) {
            layerDepth = child->getClipDepth();
            insideLayer = true;
            allowed = hit != nullptr;
        } else if (hit != nullptr && allowed) {
            candidates.push_back(hit);
        }
    }
    Character* examined = nullptr;
    Character* target = nullptr;
    // Top first. The walk ends at a target or a hitzone; if it meets neither, examined is left on
    // the bottom-most candidate, which becomes the answer.
    for (size_t i = candidates.size(); i-- > 0;) {
        examined = candidates[i];
        if (examined->isMouseTarget()) {
            target = examined;
            break;
        }
        if (examined->getName() == swfcore::String("hitzone")) {
            break;
        }
    }
    // A box that takes the mouse answers for whatever was found in it, but only if something was:
    // with no candidates examined is still null, and so is the answer.
    if (examined != nullptr && box->isMouseTarget()) {
        return box;
    }
    return target != nullptr ? target : examined;
}

// A matrix of one of the kinds placements use, a singular one among them.
swfcore::Matrix random_matrix(std::mt19937& random)
{
    std::uniform_real_distribution<float> offset(-40.0f, 40.0f);
    swfcore::Matrix m = swftest::make_matrix(offset(random), offset(random));
    switch (random() % 6) {
    case 0:
        break;
    case 1:
        // Scales of 0.5, 1.5, 2.5 or 3.5, the same on both axes.
        m.a = m.d = 0.5f + float(random() % 4);
        break;
    case 2: {
        const float angle = float(random() % 360) * 3.14159265f / 180.0f;
        m.a = std::cos(angle);
        m.b = -std::sin(angle);
        m.c = std::sin(angle);
        m.d = std::cos(angle);
        break;
    }
    case 3:
        m.a = -1.5f;
        m.c = 0.25f;
        break;
    case 4:
        // Collapsed to a line: no inverse.
        m.a = 0;
        m.b = 0;
        break;
    default:
        m.a = 0;
        m.d = 0;
        break;
    }
    return m;
}

// Every object is held here; the lists are emptied when the scene goes,
// whichever way its test ends.
struct RandomScene {
    RandomScene() = default;
    // A copy would hold the same boxes and empty their lists when it went, under a scene still in
    // use.
    RandomScene(const RandomScene&) = delete;
    RandomScene& operator=(const RandomScene&) = delete;
    ~RandomScene()
    {
        // The destructor's body runs before the members are destroyed, so held still keeps the
        // boxes alive while these plain pointers are followed.
        for (swfcore::DisplayObjectContainer* box : boxes) {
            box->getDisplayList().clear();
        }
    }
    std::vector<swfcore::StrongRef<Character>> held;
    std::vector<swfcore::DisplayObjectContainer*> boxes;
    // Plain pointers like boxes, kept valid by held. The root is not among them, so the random
    // changes neither remove nor hide it.
    std::vector<Character*> all;
};

void grow(RandomScene& scene, swfcore::DisplayObjectContainer* box, int32_t level, std::mt19937& random)
{
    // Zero is possible, even for the root; such a scene gets one round of probes, which have to
    // answer null.
    const int32_t count = int32_t(random() % 7);
    for (int32_t i = 0; i < count; ++i) {
        const bool hitzone = random() % 8 == 0;
        const char* name = hitzone ? "hitzone" : "part";
        swfcore::StrongRef<Character> child;
        // Containers are made at levels 0 to 2 only, so they nest at most three deep below the
        // root and the recursion ends.
        if (level < 3 && random() % 3 == 0) {
            auto inner = swftest::make_object<TargetContainer>(nullptr, random() % 3 == 0);
            inner->setName(name);
            child = swfcore::StrongRef<Character>(inner.get());
        } else {
            // The generator gives unsigned numbers: without the inner cast, 5 - 20 would wrap to a
            // huge value instead of giving -15.
            const float x = float(int32_t(random() % 40) - 20);
            const float y = float(int32_t(random() % 40) - 20);
            child = swfcore::StrongRef<Character>(
                make_shape(nullptr, name, swftest::make_rect(x, y, x + float(5 + random() % 30), y + 20)).get());
        }
        // Now and then a clip layer over the next few depths.
        const int32_t clipDepth = random() % 6 == 0 ? 2 * (i + 1) + int32_t(random() % 6) : 0;
        // Siblings start at even depths. The second child, at 4, may get a clip depth from 4 to 9:
        // 4 covers no later sibling, 9 covers those at 6 and 8.
        add_child(box, child.get(), 2 * (i + 1), clipDepth);
        child->setMatrix(random_matrix(random));
        child->setVisible(random() % 10 != 0);
        scene.held.push_back(child);
        scene.all.push_back(child.get());
        if (auto* inner = dynamic_cast<swfcore::DisplayObjectContainer*>(child.get())) {
            scene.boxes.push_back(inner);
            grow(scene, inner, level + 1, random);
        }
    }
}

TEST(MouseTarget, RandomScenesAnswerAsThePlainSearchAfterEveryChange)
{
    ScopedLibrary library;
    // Records the timeline points at stay put while their objects live.
    std::vector<swfcore::Matrix> records(64);
    for (uint32_t seed = 1; seed <= 40; ++seed) {
        SCOPED_TRACE(seed);
        std::mt19937 random(seed);
        for (swfcore::Matrix& record : records) {
            record = random_matrix(random);
        }
        RandomScene scene;
        auto root = swftest::make_object<TargetContainer>(nullptr, false);
        root->setName("root");
        scene.held.push_back(swfcore::StrongRef<Character>(root.get()));
        scene.boxes.push_back(root.get());
        grow(scene, root.get(), 0, random);
        std::uniform_real_distribution<float> coordinate(-80.0f, 80.0f);
        for (int32_t round = 0; round < 6; ++round) {
            for (int32_t probe = 0; probe < 150; ++probe) {
                const float x = coordinate(random);
                const float y = coordinate(random);
                // ASSERT leaves the test at the first difference; the scene's destructor still
                // empties the lists on the way out.
                ASSERT_EQ(root->findMouseTarget(x, y, PickRay()), plain_search(root.get(), x, y))
                    << "round " << round << " at " << x << "," << y;
            }
            if (scene.all.empty()) {
                break;
            }
            // Changes between searches: a script's matrix, a timeline
            // record, the record moved again, visibility, a new depth, and
            // a child taken out and placed again with another clip depth.
            for (int32_t change = 0; change < 6; ++change) {
                Character* object = scene.all[random() % scene.all.size()];
                auto* parent = static_cast<swfcore::DisplayObjectContainer*>(object->getParent());
                if (parent == nullptr) {
                    // Left with a container taken out: no longer searched.
                    continue;
                }
                switch (random() % 6) {
                case 4:
                    parent->getDisplayList().changeDepth(object, 1 + int32_t(random() % 16));
                    break;
                case 5: {
                    const swfcore::StrongRef<Character> keep(object);
                    parent->getDisplayList().removeCharacter(object);
                    const int32_t depth = 1 + int32_t(random() % 16);
                    // One time in three it comes back as a mask: at depth 5 its clip depth lies
                    // between 5 and 8, so the layer reaches up to three depths above it.
                    add_child(parent, object, depth, random() % 3 == 0 ? depth + int32_t(random() % 4) : 0);
                    break;
                }
                case 0:
                    object->setMatrix(random_matrix(random));
                    break;
                case 1:
                    // The object is given an address inside the vector, so records keeps its size
                    // throughout and is declared outside the loop, to outlive each scene. Several
                    // objects can share one record.
                    object->setMatrixPointer(&records[random() % records.size()]);
                    break;
                case 2:
                    object->setMatrixPointer(nullptr);
                    break;
                default:
                    object->setVisible(!object->isVisible());
                    break;
                }
            }
            // The root moves too, after each round, so an inverse kept from the last round would
            // map the point wrongly from the very first step.
            root->setMatrix(random_matrix(random));
        }
    }
}

TEST(MouseTarget, HitTestPointByBoundsOrByPixels)
{
    ScopedLibrary library;
    struct Case {
        const char* what;
        float x;
        float y;
        bool shapeFlag;
        bool hit;
    } const cases[] = {
        // Two squares, (0..10) and (20..30), inside a box moved by 100 and
        // scaled by 2 in a parent moved by 5.
        {"bounds: inside a square", 5 + 100 + 10, 10, false, true},
        {"bounds: the gap between the squares", 5 + 100 + 30, 10, false, true},
        {"bounds: the far edge counts", 5 + 100 + 60, 20, false, true},
        {"bounds: beyond", 5 + 100 + 61, 10, false, false},
        {"pixels: inside a square", 105 + 10, 10, true, true},
        {"pixels: the gap between the squares", 105 + 30, 10, true, false},
        {"pixels: the second square", 105 + 50, 10, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto parent = make_container(nullptr, "parent");
        parent->setMatrix(make_matrix(5, 0));
        auto box = make_container(nullptr, "box");
        add_child(parent.get(), box.get(), 1);
        // Scaled by 2, the squares lie at 0 to 20 and 40 to 60 from the box's origin, so 30 falls
        // in the gap: the bounds, 0 to 60, take it and the pixels do not.
        box->setMatrix(make_matrix(100, 0, 2));
        auto a = make_shape(nullptr, "a", make_rect(0, 0, 10, 10));
        auto b = make_shape(nullptr, "b", make_rect(20, 0, 30, 10));
        add_child(box.get(), a.get(), 1);
        add_child(box.get(), b.get(), 2);
        // Bounds are on the parent's world, pixels in the container's
        // parent's space.
        const float x = c.shapeFlag ? c.x - 5 : c.x;
        // For the second square 155 becomes 150 in the parent's space, which the box's matrix
        // takes back to (150 - 100) / 2 = 25, between 20 and 30.
        EXPECT_EQ(box->hitTestPoint(x, c.y, c.shapeFlag), c.hit);
        if (c.shapeFlag) {
            box->setVisible(false);
            EXPECT_FALSE(box->hitTestPoint(x, c.y, true));
        }
    }
}

TEST(MouseTarget, EmptyContainersAndBareObjectsHitNothing)
{
    ScopedLibrary library;
    auto empty = make_container(nullptr, "empty");
    // With no children there is nothing to take bounds from. The origin must not count as hit,
    // though a zero-sized rectangle there would include it.
    EXPECT_FALSE(empty->hitTestPoint(0, 0, false));
    EXPECT_FALSE(empty->hitTestPoint(0, 0, true));
    EXPECT_EQ(empty->findMouseTarget(0, 0, PickRay()), nullptr);

    auto shape = make_shape(nullptr, "shape", make_rect(0, 0, 10, 10));
    EXPECT_TRUE(shape->hitTestPoint(5, 5, false));
    EXPECT_FALSE(shape->hitTestPoint(15, 5, true));
    EXPECT_EQ(shape->findMouseTarget(5, 5, PickRay()), shape.get());
}

TEST(MouseTarget, A3DContainerIsPickedWhereTheRayMeetsItsPlane)
{
    ScopedLibrary library;
    // The box stands 100 to the right, turned 90 degrees about y: its
    // plane is x = 100 and its local x runs towards the camera (local x is
    // minus depth).
    struct Case {
        const char* what;
        bool withHandler;
        PickRay ray;
        float x;  // the flat point, in the parent's space
        const char* expected;
    } const cases[] = {
        {"across the plane in front", true, {0, 5, -5, 200, 5, -5}, 500, "shape"},
        {"across the plane behind", true, {0, 5, 5, 200, 5, 5}, 105, "null"},
        {"without a handler the parent places it", false, {0, 5, -5, 200, 5, -5}, 500, "shape"},
        {"a ray along the plane falls back on the flat point", true, {100, 5, -50, 100, 5, 50}, 105, "shape"},
    };
    // The first ray crosses x = 100 at depth -5, local x 5, inside the shape, while the flat 500
    // would miss. The second crosses at depth 5, local x -5, outside, while the flat 105 would
    // hit. So both answers show that the ray was used. The last ray runs within the plane and has
    // no single crossing; the flat 105 less 100 gives 5, a hit.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        swftest::ScopedRecordingHandler recording;
        swfcore::RenderHandler* previous = nullptr;
        if (!c.withHandler) {
            previous = swfcore::set_render_handler(nullptr);
        }
        auto root = make_container(nullptr, "root");
        auto box = make_container(nullptr, "box");
        add_child(root.get(), box.get(), 1);
        box->setMatrix(make_matrix(100, 0));
        swfcore::TransformExtra& extra = box->getTransformExtra();
        extra.is3D = true;
        extra.yRotation = 90;
        auto shape = make_shape(nullptr, "shape", make_rect(0, 0, 10, 10));
        add_child(box.get(), shape.get(), 1);

        // EXPECT rather than ASSERT, so that a failure still reaches the lines below that put the
        // previous render handler back.
        EXPECT_STREQ(name_of(box->findMouseTarget(c.x, 5, c.ray)), c.expected);
        // What the search pushed on the transform stack is gone again.
        EXPECT_EQ(recording.handler.getTransformDepth(), 0);
        if (!c.withHandler) {
            swfcore::set_render_handler(previous);
        }
    }
}

}  // namespace
