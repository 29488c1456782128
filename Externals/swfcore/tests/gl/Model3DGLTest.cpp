/*
 * Checks a 3D model used as a display object inside a Flash movie, by its pixels and by its
 * materials. The first test puts the model between two flat shapes in the root's display list,
 * draws one frame and probes pixels where only one layer can show. The second draws nothing: it
 * loads the same model and reads each material's technique after every switch. Both get the model
 * from the class registry through make, after SetUp has written the model files to the test's
 * folder.
 */
#include <gtest/gtest.h>

#include <string>

#include "../Model3DTestSupport.h"
#include "../MovieTestSupport.h"
#include "../support/EngineWindowTest.h"
#include "swfcore/builtins/ASModel3D.h"
#include "swfcore/display/RootMovie.h"
#include "swfcore/display/SpriteInstance.h"
#include "swfcore/script/ClassRegistry.h"
#include "swfcore/script/Player.h"
#include "tessel/video/CMaterial.h"

namespace model3d_gl {

constexpr int kCanvas = 64;

// A square of `side` pixels in `colour` as shape `id`.
std::string square_shape(int id, int side, const char* colour)
{
    // The corners are absolute and in pixels, unlike the twips of a place matrix: side 8 gives (8,
    // 0), (8, 8), (0, 8) and back to (0, 0). The text ends in a comma, so another tag has to
    // follow it in the list.
    const std::string s = std::to_string(side);
    return R"({"type": "shape", "id": )" + std::to_string(id) + R"(, "fills": [{"color": [)" + colour +
           R"(, 255]}], "paths": [{"fill0": 1, "move": [0, 0], "edges": [[)" + s + ", 0], [" + s + ", " + s +
           "], [0, " + s + R"(], [0, 0]]}]},)";
}

// A grey ground over the whole stage and a red square of 8 pixels at its
// centre, above it.
std::string ground_movie()
{
    // The red square's offset is in twips, 20 to the pixel: 560 / 20 = 28, so it covers 28 to 36
    // on both axes and is centred on 32.
    return R"({"version": 10, "as3": true, "width": 64, "height": 64, "rate": 24, "tags": [)" +
           square_shape(1, 64, "128, 128, 128") + square_shape(2, 8, "255, 0, 0") +
           R"({"type": "place", "depth": 1, "id": 1, "name": "grey"},
              {"type": "place", "depth": 2, "id": 2, "name": "red", "matrix": [1, 0, 0, 1, 560, 560]},
              {"type": "frame"}]})";
}

class Model3DGL : public swftest::EngineWindowTest<> {
protected:
    Model3DGL() : EngineWindowTest(kCanvas, "swfcore_model3d_gl") {}

    void SetUp() override
    {
        EngineWindowTest::SetUp();
        swftest::write_model3d_files(folder.Path(), SWFCORE_EFFECTS_DIR);
    }
    swfcore::StrongRef<swfcore::ASModel3D> make(swfcore::Player& player)
    {
        // This reference keeps the new instance alive until the returned one holds it. The tests
        // assert the result before they use it, so a failed creation or cast ends them there.
        swfcore::StrongRef<swfcore::ASObject> object(
            player.getClassRegistry().createInstance(swfcore::String("zkuic.extensions"), swfcore::String("Model3D")));
        return swfcore::StrongRef<swfcore::ASModel3D>(
            swfcore::as_cast<swfcore::ASModel3D::kModel3DId, swfcore::ASModel3D>(object.get()));
    }
};

// The model's scene is drawn between the Flash drawing below it (flushed
// first, so the ground is there) and above it (drawn with the transforms
// the Flash renderer set up again).
TEST_F(Model3DGL, AModelDrawsBetweenTheFlashDrawingBelowAndAboveIt)
{
    host.files["ground.swf"] = swftest::build_movie_bytes(ground_movie());
    swfcore::Player player;
    player.initGlobals();
    swfcore::StrongRef<swfcore::RootMovie> movie = player.loadFile("ground.swf");
    ASSERT_TRUE(movie);
    swfcore::SpriteInstance* root = movie->getRootSpriteInstance();
    // Places grey and red on the root. This has to come before addChildAt, because index 1 lies
    // between the two only once both are in the list.
    root->executeFrameTags(0, false);
    swfcore::StrongRef<swfcore::ASModel3D> model = make(player);
    ASSERT_TRUE(model);
    ASSERT_TRUE(model->load("box.bdae", nullptr));
    // A cube of 24 pixels around the stage centre.
    model->setScale(12.0f);
    swfcore::Matrix place;
    place.tx = 32.0f;
    place.ty = 32.0f;
    model->setMatrix(place);
    ASSERT_TRUE(root->addChildAt(model.get(), 1));

    beginFrame();
    handler->setVisibleRect(canvasRect());
    root->display();
    const zktest::Picture picture = endFrame();
    // The probes index straight into the picture, so its size is settled first.
    ASSERT_EQ(picture.rgba.size(), size_t(kCanvas) * kCanvas * 4);
    const struct {
        const char* where;
        int x;
        int y;
        bool grey;
        bool red;
    } probes[] = {
        {"the ground, drawn before the scene", 3, 3, true, false},
        {"the ground, far from the box", 60, 60, true, false},
        {"the box covers the ground", 24, 32, false, false},
        {"the box covers the ground", 40, 26, false, false},
        {"the red square over the box, in place", 32, 32, false, true},
    };
    // The box covers 20 to 44 on both axes and the red square 28 to 36, so (24, 32) and (40, 26)
    // show the box alone. Its own colour is not fixed here; it only has to be neither grey nor
    // red.
    for (const auto& probe : probes) {
        SCOPED_TRACE(probe.where);
        const uint8_t* p = picture.at(probe.x, probe.y);
        const bool grey = std::abs(p[0] - 128) < 8 && std::abs(p[1] - 128) < 8 && std::abs(p[2] - 128) < 8;
        const bool red = p[0] > 240 && p[1] < 16 && p[2] < 16;
        EXPECT_EQ(grey, probe.grey) << int(p[0]) << "," << int(p[1]) << "," << int(p[2]);
        EXPECT_EQ(red, probe.red) << int(p[0]) << "," << int(p[1]) << "," << int(p[2]);
    }
    model = nullptr;
    movie = nullptr;
    player.setRoot(nullptr);
}

// Every material of the box switches technique by name; an unknown name
// leaves each one as it was.
TEST_F(Model3DGL, TechniquesSwitchByKnownNamesOnly)
{
    swfcore::Player player;
    swfcore::StrongRef<swfcore::ASModel3D> model = make(player);
    ASSERT_TRUE(model);
    ASSERT_TRUE(model->load("box.bdae", nullptr));
    auto* root = dynamic_cast<tessel::collada::CRootSceneNode*>(model->getRootNode());
    ASSERT_NE(root, nullptr);
    ASSERT_EQ(root->getMaterialCount(), 2u);
    // The rows build on each other. The unknown names run while technique 1 is set, so a fall back
    // to 0 would show, and "HIGHLIGHT" runs after "default", so a match that ignored case would
    // give 1 instead of 0.
    const struct {
        const char* name;
        uint8_t technique;
    } cases[] = {{"highlight", 1}, {"nothing", 1}, {"", 1}, {"default", 0}, {"HIGHLIGHT", 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        model->setTechnique(c.name);
        for (uint32_t i = 0; i < root->getMaterialCount(); ++i) {
            ASSERT_NE(root->getMaterial(i), nullptr);
            EXPECT_EQ(root->getMaterial(i)->getBaseTechnique(), c.technique);
        }
    }
}

}  // namespace model3d_gl
