// Particle systems drawn for real: scenes written by our ".bdae" writer
// with a billboard particle system (the dust recipe, or still puffs from a
// point emitter under a gravity field pulling down), updated and drawn
// through the scene manager and read back.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "GLTestWindow.h"
#include "PsRecipe.h"
#include "bdae/ParticleRecords.h"
#include "bdae/Scene.h"
#include "bdae/Writer.h"
#include "tessel/collada/CColladaDatabase.h"
#include "tessel/collada/CRootSceneNode.h"
#include "tessel/collada/animation/CParticleSystemSceneNode.h"
#include "tessel/collada/ps/IColladaParticleSystem.h"
#include "tessel/scene/CCameraSceneNode.h"
#include "tessel/scene/CMeshBuffer.h"
#include "tessel/scene/CSceneManager.h"
#include "tessel/scene/SceneGraphLock.h"
#include "tessel/video/CImage.h"
#include "tessel/video/CMaterial.h"
#include "tessel/video/CMaterialRendererManager.h"
#include "tessel/video/CVertexStreams.h"
#include "tessel/video/IBuffer.h"
#include "tessel/video/SBufferDesc.h"
#include "zktest/TempFolder.h"
#include "zktest/tessel/DefaultEffects.h"

namespace particlegltest {

using tessel::f32;
using tessel::u32;
using tessel::u8;
namespace core = tessel::core;
namespace video = tessel::video;
using tessel::collada::CParticleSystemSceneNode;
using tessel::collada::ps::IColladaParticleSystem;

// Draws particle systems into a small window and judges them by the pixels that differ from the
// clear colour. run() writes a scene description to a file, loads it, applies a recipe to the live
// system, steps the frames and reads back the last one; the tests hold that picture against the
// projected box or emitter. The batching tests go through drawRow() instead, which draws a row of
// systems and also reports draw calls. Both put their scene in the fixture's `root` and `camera`,
// and dropScene() has to take it out before another is drawn.
constexpr int kParticleWindowSize = 64;
// A pixel counts as untouched when it equals these three bytes exactly. All three are low, which
// the curve test needs: its unlit channels must stay at 60 or less where the background shows
// through.
constexpr u8 kParticleClear[3] = {10, 20, 30};

// A billboard system at the scene's origin with workable defaults in its
// description; the recipe then sets the effect.
bdae::Scene particleScene(f32 fadeOutStart, f32 fadeOutEnd, bool gravity = false)
{
    // The number that comes first in the u8(), u32() and f32() calls is a byte position in the
    // record: the three size multipliers go to 136, 140 and 144.
    bdae::ParticleSystem system;
    system.id = "effect";
    system.name = "effect";
    system.shapeKind = 0;
    system.u8(8, 1);  // skip invisible particles
    system.u32(48, 60);
    system.f32(64, 1.0f);  // rate factor
    for (u32 i = 0; i < 3; ++i) {
        system.f32(136 + 4 * i, 1.0f);  // size multiplier
    }
    system.f32(164, 1.0f);  // speed scale
    // Callers that want no fading pass 1e6, far beyond a camera some 16 units away; 1 and 2 put
    // the whole system past the end.
    system.f32(348, fadeOutStart);
    system.f32(352, fadeOutEnd);
    system.u8(388, 1);  // alpha sort
    system.f32(392, 50.0f);
    system.f32(396, 500.0f);
    bdae::Instance instance;
    instance.type = 9;
    instance.ref = "#effect";
    bdae::Node node;
    node.id = node.name = "emitter";
    bdae::Scene scene;
    scene.particleSystems = {system};
    if (!gravity) {
        node.instances = {instance};
        scene.nodeLibraries = {{"lib", "Library", {node}}};
        scene.scenes = {{6, "#lib"}};
        return scene;
    }
    // A directional gravity field whose axis (the node's z) is turned to
    // point down.
    instance.forces = {"#field"};
    node.instances = {instance};
    // Two references lead to the field: the emitter's instance names the node `#field`, and that
    // node's own instance names the record `#pull`, whose id is given in blendedNodes below.
    bdae::Instance pull;
    pull.type = 12;
    pull.ref = "#pull";
    bdae::Node field;
    field.id = field.name = "field";
    // A quaternion for a quarter turn about x: 0.7071 is both the sine and the cosine of 45
    // degrees. It carries z (0, 0, 1) to (0, -1, 0).
    field.rotation = {0.70710677f, 0, 0, 0.70710677f};
    field.instances = {pull};
    scene.nodeLibraries = {{"lib", "Library", {node, field}}};
    scene.scenes = {{6, "#lib"}};
    scene.blendedNodes = {{"pull", 0, "", true, bdae::ForceBlock().f32(0.003f).f32(0).s32(0).bytes}};
    return scene;
}

// Holds one loaded scene at a time together with the material its particles are drawn with. Set-up
// installs the default effects and makes the material; the scene itself comes later, when a test
// calls run().
class ParticleGLTest : public gltest::GLWindowTest {
protected:
    ParticleGLTest() { window.size = kParticleWindowSize; }
    void SetUp() override
    {
        gltest::GLWindowTest::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        ASSERT_TRUE(zktest::tessel::InstallDefaultEffects(driver, folder / "DefaultEffects.bdae"));
        material = driver->getMaterialRendererManager()->createDefaultMaterial(driver, 0, nullptr, nullptr);
        ASSERT_TRUE(material);
        const tessel::u16 colour = material->getParameterID("materialColor");
        ASSERT_NE(colour, video::CMaterialRenderer::INVALID_ID);
        material->setParameterColor(colour, 0, core::vector4df(1.0f, 1.0f, 1.0f, 1.0f));
    }

    // Loads the scene, applies `recipe` and runs `frames` frames of 1/30 s;
    // answers the last frame read back and the box the system reported.
    boost::intrusive_ptr<video::CImage> run(const bdae::Scene& scene, const char* recipe, int frames,
                                            core::aabbox3df& box, core::matrix4& viewProjection,
                                            const char* recipeText = nullptr,
                                            const std::function<void(IColladaParticleSystem&)>& prepare = {})
    {
        const std::vector<uint8_t> bytes = bdae::buildResource(scene);
        std::ofstream(folder / "particles.bdae", std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        tessel::scene::CSceneManager* scenes = device->getSceneManager();
        root = tessel::collada::CColladaDatabase::constructScene((folder / "particles.bdae").c_str(), driver);
        EXPECT_TRUE(root);
        // A scene without particle systems returns null with no failure recorded here; the
        // callers' ASSERT_TRUE on the image reports it.
        if (!root || root->getParticleSystems().empty()) {
            return nullptr;
        }
        scenes->getRootSceneNode()->addChild(root.get());
        auto* node = static_cast<CParticleSystemSceneNode*>(root->getParticleSystems()[0]);
        IColladaParticleSystem& system = *node->getParticleSystem();
        psrecipe::SRecipe parsed;
        std::string error;
        // The text wins when both are given. `recipe` may be null only when there is text, because
        // it is otherwise joined to a std::string.
        if (recipeText != nullptr) {
            EXPECT_TRUE(psrecipe::parse(recipeText, parsed, error)) << error;
        } else {
            EXPECT_TRUE(psrecipe::load(std::string(PSRECIPE_DIR) + "/" + recipe, parsed, error)) << error;
        }
        EXPECT_TRUE(psrecipe::apply(parsed, system, error)) << error;
        system.shareProcessBuffer = false;
        // `prepare` comes after the recipe, so what it sets replaces the recipe's values and holds
        // from the first frame on.
        if (prepare) {
            prepare(system);
        }
        node->setMaterial(material.get());

        camera = new tessel::scene::CCameraSceneNode(-1, core::vector3df(0, 3, -16), core::vector3df(0, 1, 0));
        camera->setAspectRatio(1.0f);
        scenes->getRootSceneNode()->addChild(camera.get());
        scenes->setActiveCamera(camera.get());

        boost::intrusive_ptr<video::CImage> image;
        for (int frame = 0; frame < frames; ++frame) {
            if (!driver->beginScene()) {
                return nullptr;
            }
            driver->setClearColor(video::SColor(255, kParticleClear[0], kParticleClear[1], kParticleClear[2]));
            driver->clearBuffers(3);
            // update() takes milliseconds: 33.3 a frame makes 20 frames 0.67 s, 60 frames 2 s and
            // 120 frames 4 s. It comes before drawAll() so that the picture shows the particles
            // where this step left them.
            scenes->update(1000.0f / 30.0f);
            scenes->drawAll();
            if (frame + 1 == frames) {
                image = driver->captureScreen(core::recti());
            }
            driver->endScene();
        }
        // Nothing is updated after the last draw, so this box and the camera's matrices belong to
        // the picture being returned.
        box = system.boundingBox;
        viewProjection = camera->getProjectionMatrix() * camera->getViewMatrix();
        return image;
    }

    // Takes the drawn scene and its camera out of the scene manager.
    void dropScene()
    {
        // Both nodes are detached from their parent before the references go, since the scene
        // manager's root would otherwise go on holding and drawing them. The null checks let
        // TearDown() call this again after a test already has.
        if (root) {
            root->remove();
        }
        if (camera) {
            camera->remove();
        }
        root = nullptr;
        camera = nullptr;
    }

    void TearDown() override
    {
        dropScene();
        material = nullptr;
        gltest::GLWindowTest::TearDown();
    }

    zktest::TempFolder folder{"particle_gl"};
    boost::intrusive_ptr<video::CMaterial> material;
    boost::intrusive_ptr<tessel::collada::CRootSceneNode> root;
    boost::intrusive_ptr<tessel::scene::CCameraSceneNode> camera;
};

// Compares a pixel with the clear colour exactly, with no tolerance. The pixel size comes from
// pitch over width, such as 256 / 64 = 4 bytes, so any padding at a row's end must be fewer bytes
// than the row has pixels.
bool isParticleClear(const video::CImage& image, u32 x, u32 y)
{
    const u8* p = image.getData() + y * image.getPitch() + x * (image.getPitch() / image.getWidth());
    return p[0] == kParticleClear[0] && p[1] == kParticleClear[1] && p[2] == kParticleClear[2];
}

// The window rectangle (rows from the top) that the box's corners project to.
void projectBox(const core::aabbox3df& box, const core::matrix4& viewProjection, f32& x0, f32& y0, f32& x1, f32& y1)
{
    x0 = y0 = 1e9f;
    x1 = y1 = -1e9f;
    // The three low bits of `c` pick the larger edge for X, Y and Z: 5 is binary 101 and gives max
    // X, min Y, max Z.
    for (int c = 0; c < 8; ++c) {
        const core::vector3df corner((c & 1) != 0 ? box.MaxEdge.X : box.MinEdge.X,
                                     (c & 2) != 0 ? box.MaxEdge.Y : box.MinEdge.Y,
                                     (c & 4) != 0 ? box.MaxEdge.Z : box.MinEdge.Z);
        core::vector4df clip;
        viewProjection.transformVect(clip, core::vector4df(corner.X, corner.Y, corner.Z, 1.0f));
        // Division by W gives -1 to 1 across the window, which becomes 0 to 64; y is turned round
        // so that 1 lands on row 0. The corners must lie in front of the camera, where W is
        // positive.
        const f32 x = (clip.X / clip.W + 1.0f) * 0.5f * kParticleWindowSize;
        const f32 y = (1.0f - clip.Y / clip.W) * 0.5f * kParticleWindowSize;
        x0 = std::min(x0, x);
        x1 = std::max(x1, x);
        y0 = std::min(y0, y);
        y1 = std::max(y1, y);
    }
}

TEST_F(ParticleGLTest, DustDrawsInsideItsBoxOnly)
{
    core::aabbox3df box;
    core::matrix4 viewProjection;
    boost::intrusive_ptr<video::CImage> image = run(particleScene(1e6f, 1e6f), "dust.psr", 120, box, viewProjection);
    ASSERT_TRUE(image);
    // A box with its smallest edge above its largest is an empty one, and projecting it would say
    // nothing about the picture.
    ASSERT_LE(box.MinEdge.X, box.MaxEdge.X) << "no particle lives";
    f32 x0, y0, x1, y1;
    projectBox(box, viewProjection, x0, y0, x1, y1);
    u32 changed = 0;
    u32 outside = 0;
    for (u32 y = 0; y < image->getHeight(); ++y) {
        for (u32 x = 0; x < image->getWidth(); ++x) {
            if (isParticleClear(*image, x, y)) {
                continue;
            }
            ++changed;
            const f32 cx = static_cast<f32>(x) + 0.5f;
            const f32 cy = static_cast<f32>(y) + 0.5f;
            // A comparison adds 1 or 0. Pixel centres are tested with a pixel of slack: with x0 at
            // 11.4 the limit is 10.4, so column 10, centred at 10.5, still counts as inside.
            outside += cx < x0 - 1.0f || cx > x1 + 1.0f || cy < y0 - 1.0f || cy > y1 + 1.0f;
        }
    }
    // Without this check a picture with no particles at all would pass the one below.
    EXPECT_GT(changed, 0u);
    EXPECT_EQ(outside, 0u) << "box on screen: " << x0 << ", " << y0 << " to " << x1 << ", " << y1;
}

// Changed pixels of `image`, and those outside the box's projection (one
// pixel of slack).
void countAgainstBox(const video::CImage& image, const core::aabbox3df& box, const core::matrix4& viewProjection,
                     u32& changed, u32& outside)
{
    f32 x0, y0, x1, y1;
    projectBox(box, viewProjection, x0, y0, x1, y1);
    changed = outside = 0;
    for (u32 y = 0; y < image.getHeight(); ++y) {
        for (u32 x = 0; x < image.getWidth(); ++x) {
            if (isParticleClear(image, x, y)) {
                continue;
            }
            ++changed;
            const f32 cx = static_cast<f32>(x) + 0.5f;
            const f32 cy = static_cast<f32>(y) + 0.5f;
            outside += cx < x0 - 1.0f || cx > x1 + 1.0f || cy < y0 - 1.0f || cy > y1 + 1.0f;
        }
    }
}

// A tetrahedron one unit across: with a base size of 2 every copy stays
// within half the particle's size of its centre.
boost::intrusive_ptr<tessel::scene::CMeshBuffer> debrisMesh(video::IVideoDriver& driver)
{
    const tessel::u16 indices[] = {0, 1, 2, 0, 2, 3, 0, 3, 1, 1, 3, 2};
    const f32 corners[4][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, 0, 0}};
    auto indexBuffer = driver.createBuffer(video::SBufferDesc(video::EBT_INDEX, video::EBU_STATIC, 0));
    indexBuffer->reset(sizeof indices, new u8[sizeof indices], true);
    std::memcpy(indexBuffer->getClientData(), indices, sizeof indices);
    constexpr u32 mask = 0x8003u;  // Position | TexCoord0 | Normal
    boost::intrusive_ptr<tessel::scene::CMeshBuffer> mesh(new tessel::scene::CMeshBuffer(
        mask, video::SIndexStream(indexBuffer, 0, 12, 0, 4, video::EIT_16BIT, video::EPT_TRIANGLES), 0));
    video::CVertexStreams& streams = *mesh->getVertexStreams();
    auto vertexBuffer = driver.createBuffer(video::SBufferDesc(video::EBT_VERTEX, video::EBU_STATIC, 0));
    // The interleaved layout is set first because it answers the stride, and the buffer cannot be
    // sized without it; the buffer gets its storage on the next line.
    const tessel::u16 stride = streams.setInterleavedStreams(vertexBuffer, mask, false, false);
    // The () zero-fills the vertices. The loop writes positions and normals alone, so the texture
    // coordinates stay 0.
    vertexBuffer->reset(stride * 4u, new u8[stride * 4u](), true);
    auto* data = static_cast<u8*>(vertexBuffer->getClientData());
    for (u32 v = 0; v < 4; ++v) {
        std::memcpy(data + streams.getStream(video::EVA_POSITION)->Offset + v * stride, corners[v], sizeof corners[v]);
        std::memcpy(data + streams.getStream(video::EVA_NORMAL)->Offset + v * stride, corners[v], sizeof corners[v]);
    }
    streams.setVertexCount(4);
    return mesh;
}

// Runs a recipe (with a particle mesh, or none) and checks that it changes
// pixels, all inside its box's projection.
class ParticleBakerGLTest : public ParticleGLTest {
protected:
    // The ASSERTs return from this helper and not from the test, so a test must not put steps
    // after the call that depend on its success.
    void expectInsideBox(const char* recipe, const std::function<void(IColladaParticleSystem&)>& prepare)
    {
        core::aabbox3df box;
        core::matrix4 viewProjection;
        boost::intrusive_ptr<video::CImage> image =
            run(particleScene(1e6f, 1e6f), recipe, 20, box, viewProjection, nullptr, prepare);
        ASSERT_TRUE(image);
        ASSERT_LE(box.MinEdge.X, box.MaxEdge.X) << "no particle lives";
        u32 changed = 0;
        u32 outside = 0;
        countAgainstBox(*image, box, viewProjection, changed, outside);
        EXPECT_GT(changed, 0u);
        EXPECT_EQ(outside, 0u);
    }
};

TEST_F(ParticleBakerGLTest, DebrisMeshCopiesDrawInsideTheirBoxOnly)
{
    boost::intrusive_ptr<tessel::scene::CMeshBuffer> mesh = debrisMesh(*driver);
    // The recipe leaves the colour to the scene, whose description has none.
    expectInsideBox("debris.psr", [&mesh](IColladaParticleSystem& system) {
        system.particleMesh = mesh.get();
        system.baseColor = video::SColor(255, 230, 200, 120);
        system.baseSize = core::vector3df(2, 2, 2);
    });
}

TEST_F(ParticleBakerGLTest, TrailRibbonDrawsInsideItsBoxOnly)
{
    // A still emitter: the particles leave it along x, so the ribbon has a
    // direction to turn across.
    expectInsideBox("trail.psr", [](IColladaParticleSystem& system) {
        system.emitDirection = core::vector3df(1, 0, 0);
        system.emitSpeed = 3.0f;
        system.baseSize = core::vector3df(1, 1, 1);
    });
}

// Dust is run for the same 120 frames as in the test that finds it on screen, so the fade-out
// distances alone account for the empty picture.
TEST_F(ParticleGLTest, DustBeyondItsFadeOutEndChangesNoPixel)
{
    core::aabbox3df box;
    core::matrix4 viewProjection;
    // The camera is about 16 units away: every particle is past the end.
    boost::intrusive_ptr<video::CImage> image = run(particleScene(1.0f, 2.0f), "dust.psr", 120, box, viewProjection);
    ASSERT_TRUE(image);
    u32 changed = 0;
    for (u32 y = 0; y < image->getHeight(); ++y) {
        for (u32 x = 0; x < image->getWidth(); ++x) {
            changed += isParticleClear(*image, x, y) ? 0 : 1;
        }
    }
    EXPECT_EQ(changed, 0u);
}

// Curves are read only while the curve data is set; no block is read.
const tessel::collada::CAnimationBlock* someCurveData()
{
    static const tessel::u64 storage = 0;
    return reinterpret_cast<const tessel::collada::CAnimationBlock*>(&storage);
}

// Dust whose colour curve holds one opaque colour over the whole life (a
// later curve replaces the recipe's own): every pixel the particles change
// takes that colour, not the recipe's base colour.
TEST_F(ParticleGLTest, DustTakesTheColourOfItsCurve)
{
    std::ifstream file(std::string(PSRECIPE_DIR) + "/dust.psr");
    const std::string dust((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    ASSERT_FALSE(dust.empty());
    // Both keys of a curve hold the same colour, so any time between 0 and 4000 gives that colour
    // whatever the interpolation does.
    const struct {
        const char* curve;
        u32 channel;  // red 0, green 1, blue 2
    } cases[] = {
        {"curve 25 0:255,0,0,255 4000:255,0,0,255\n", 0},
        {"curve 25 0:0,0,255,255 4000:0,0,255,255\n", 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.curve);
        const std::string text = dust + c.curve;
        psrecipe::SRecipe recipe;
        std::string error;
        ASSERT_TRUE(psrecipe::parse(text, recipe, error)) << error;
        // `curves` is declared outside the lambda so that it lasts through the frames run() draws
        // and until dropScene(). run() applies the text once without curves; the lambda applies it
        // again with them.
        psrecipe::CRecipeCurves curves;
        core::aabbox3df box;
        core::matrix4 viewProjection;
        boost::intrusive_ptr<video::CImage> image = run(particleScene(1e6f, 1e6f), nullptr, 60, box, viewProjection,
                                                        text.c_str(), [&](IColladaParticleSystem& system) {
                                                            EXPECT_TRUE(psrecipe::apply(recipe, system, curves, error))
                                                                << error;
                                                            system.curveData = someCurveData();
                                                        });
        ASSERT_TRUE(image);
        u32 changed = 0;
        u32 coloured = 0;
        const u32 bytesPerPixel = image->getPitch() / image->getWidth();
        for (u32 y = 0; y < image->getHeight(); ++y) {
            for (u32 x = 0; x < image->getWidth(); ++x) {
                if (isParticleClear(*image, x, y)) {
                    continue;
                }
                ++changed;
                const u8* p = image->getData() + y * image->getPitch() + x * bytesPerPixel;
                bool match = true;
                for (u32 k = 0; k < 3; ++k) {
                    // The curve's channel must reach 200 and the other two stay at 60 or below. A
                    // pixel half mixed with the background would have red at about (255 + 10) / 2
                    // = 132 and does not match.
                    match = match && (k == c.channel ? p[k] >= 200 : p[k] <= 60);
                }
                coloured += match ? 1 : 0;
            }
        }
        EXPECT_GT(changed, 20u);
        // At least 95 in 100 changed pixels must match, in whole numbers: with 100 changed, 95
        // coloured gives 1900 against 1900 and passes, 94 gives 1880 and fails. The rest allows
        // for soft edges.
        EXPECT_GE(coloured * 20, changed * 19) << coloured << " of " << changed;
        // The next case loads into the same scene manager, where this case's particles would
        // otherwise still be drawn.
        dropScene();
    }
}

// A point emitter of still puffs, 0.6 units across.
constexpr const char* kStillPuffs = "11 12\n14 60\n72 4.0\n16 0.6 0.6 0.6\n27 200 200 200 255\n38 0\n47 0\n";

// Where the changed pixels of `image` lie against the emitter's projection
// at the origin: how many are above it, below it, and farther than `reach`
// pixels from it.
struct SPixelSpread {
    // `changed` covers all the others. One pixel can count both in `far` and in `above` or
    // `below`, so the three do not add up to it.
    u32 changed = 0;
    u32 above = 0;
    u32 below = 0;
    u32 far = 0;
};

// Projects the emitter's position, the origin, to window pixels as projectBox() does, then sorts
// the changed pixels by their offset from it. Pixels within `reach` rows of it count as neither
// above nor below.
SPixelSpread spreadAround(const video::CImage& image, const core::matrix4& viewProjection, f32 reach)
{
    core::vector4df clip;
    viewProjection.transformVect(clip, core::vector4df(0, 0, 0, 1));
    const f32 ex = (clip.X / clip.W + 1.0f) * 0.5f * kParticleWindowSize;
    const f32 ey = (1.0f - clip.Y / clip.W) * 0.5f * kParticleWindowSize;
    SPixelSpread spread;
    for (u32 y = 0; y < image.getHeight(); ++y) {
        for (u32 x = 0; x < image.getWidth(); ++x) {
            if (isParticleClear(image, x, y)) {
                continue;
            }
            ++spread.changed;
            const f32 dx = static_cast<f32>(x) + 0.5f - ex;
            const f32 dy = static_cast<f32>(y) + 0.5f - ey;
            spread.above += dy < -reach ? 1 : 0;
            spread.below += dy > reach ? 1 : 0;
            // Squares are compared to avoid a root, and 4 x reach x reach makes the limit twice
            // `reach`: with a reach of 3, an offset of 4 and 5 gives 41 against 36 and is far. A
            // square billboard's corner is about 1.41 half-sides from its centre, so it stays
            // within.
            spread.far += (dx * dx + dy * dy > 4.0f * reach * reach) ? 1 : 0;
        }
    }
    return spread;
}

// Half a billboard on screen: 0.3 units at the emitter's distance.
f32 halfBillboardPixels(const core::matrix4& viewProjection)
{
    core::vector4df a, b;
    viewProjection.transformVect(a, core::vector4df(0, 0, 0, 1));
    viewProjection.transformVect(b, core::vector4df(0, 0.3f, 0, 1));
    // The difference in height after the division, times half the window, is in pixels, and one
    // pixel is added as slack: a difference of 0.05 gives 0.05 x 32 + 1 = 2.6.
    return std::abs(b.Y / b.W - a.Y / a.W) * 0.5f * kParticleWindowSize + 1.0f;
}

// Puffs just emitted still overlap the emitter, so the reach leaves out half a billboard on either
// side; a pull down then shows as pixels below and none above.
TEST_F(ParticleGLTest, GravityPullsStillPuffsBelowTheEmitter)
{
    core::aabbox3df box;
    core::matrix4 viewProjection;
    boost::intrusive_ptr<video::CImage> image =
        run(particleScene(1e6f, 1e6f, true), nullptr, 60, box, viewProjection, kStillPuffs);
    ASSERT_TRUE(image);
    const SPixelSpread spread = spreadAround(*image, viewProjection, halfBillboardPixels(viewProjection));
    EXPECT_GT(spread.below, 0u);
    EXPECT_EQ(spread.above, 0u);
}

TEST_F(ParticleGLTest, WithoutAForceStillPuffsStayAtTheEmitter)
{
    core::aabbox3df box;
    core::matrix4 viewProjection;
    boost::intrusive_ptr<video::CImage> image =
        run(particleScene(1e6f, 1e6f), nullptr, 60, box, viewProjection, kStillPuffs);
    ASSERT_TRUE(image);
    const SPixelSpread spread = spreadAround(*image, viewProjection, halfBillboardPixels(viewProjection));
    EXPECT_GT(spread.changed, 0u);
    EXPECT_EQ(spread.far, 0u);
}

// ---- Batching through the shared buffers ----

constexpr int kRowSystems = 10;

// `count` dust systems in a row along x, each on a node of its own.
bdae::Scene dustRow(int count)
{
    bdae::Scene scene = particleScene(1e6f, 1e6f);
    // Both templates are copied out before the lists are cleared, since references into the lists
    // would be left dangling.
    const bdae::ParticleSystem system = scene.particleSystems[0];
    const bdae::Node node = scene.nodeLibraries[0].nodes[0];
    scene.particleSystems.clear();
    scene.nodeLibraries[0].nodes.clear();
    for (int i = 0; i < count; ++i) {
        bdae::ParticleSystem s = system;
        s.id = s.name = "effect" + std::to_string(i);
        bdae::Node n = node;
        n.id = n.name = "emitter" + std::to_string(i);
        // Centres the row on x = 0: of ten systems the first lies at -4.5 x 1.2 = -5.4 and the
        // last at 5.4.
        n.position = {(static_cast<f32>(i) - 0.5f * static_cast<f32>(count - 1)) * 1.2f, 0, 0};
        // The reference has to follow the new id, or all the nodes would go on naming `#effect`,
        // which is no longer in the scene.
        n.instances[0].ref = "#" + s.id;
        scene.particleSystems.push_back(s);
        scene.nodeLibraries[0].nodes.push_back(n);
    }
    return scene;
}

// Pixels of `a` and `b` whose channels differ by more than `tolerance`.
u32 differingPixels(const video::CImage& a, const video::CImage& b, int tolerance)
{
    // Size and pixel layout are taken from `a` and used for `b` too, so the two pictures must
    // match in both. Three bytes of a pixel are compared; a fourth is ignored.
    u32 differing = 0;
    const u32 bytesPerPixel = a.getPitch() / a.getWidth();
    for (u32 y = 0; y < a.getHeight(); ++y) {
        for (u32 x = 0; x < a.getWidth(); ++x) {
            const u8* p = a.getData() + y * a.getPitch() + x * bytesPerPixel;
            const u8* q = b.getData() + y * b.getPitch() + x * bytesPerPixel;
            bool same = true;
            for (u32 c = 0; c < 3; ++c) {
                same = same && std::abs(static_cast<int>(p[c]) - static_cast<int>(q[c])) <= tolerance;
            }
            differing += same ? 0 : 1;
        }
    }
    return differing;
}

// Draws the same row of systems with batching off and on, and compares both the pictures and the
// draw calls. `material` and `other` share a renderer and differ in colour, which lets a test
// choose whether neighbours can go into one batch.
class ParticleBatchGLTest : public ParticleGLTest {
protected:
    void SetUp() override
    {
        ParticleGLTest::SetUp();
        if (HasFatalFailure()) {
            return;
        }
        // The same renderer in another colour: a sort key of its own.
        other = driver->getMaterialRendererManager()->createDefaultMaterial(driver, 0, nullptr, nullptr);
        ASSERT_TRUE(other);
        other->setParameterColor(other->getParameterID("materialColor"), 0, core::vector4df(1.0f, 0.5f, 0.5f, 1.0f));
    }
    void TearDown() override
    {
        other = nullptr;
        ParticleGLTest::TearDown();
    }

    // Draws the row for `frames` frames of 1/30 s, every system seeded alike
    // on each run; answers the last frame and its 3D draw calls.
    boost::intrusive_ptr<video::CImage> drawRow(bool batching, bool alternate, u32& drawCalls,
                                                bool alternatePass = false)
    {
        const std::vector<uint8_t> bytes = bdae::buildResource(dustRow(kRowSystems));
        std::ofstream(folder / "row.bdae", std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        tessel::scene::CSceneManager* scenes = device->getSceneManager();
        root = tessel::collada::CColladaDatabase::constructScene((folder / "row.bdae").c_str(), driver);
        EXPECT_TRUE(root);
        if (!root || root->getParticleSystems().size() != static_cast<size_t>(kRowSystems)) {
            return nullptr;
        }
        scenes->getRootSceneNode()->addChild(root.get());
        psrecipe::SRecipe dust;
        std::string error;
        EXPECT_TRUE(psrecipe::load(std::string(PSRECIPE_DIR) + "/dust.psr", dust, error)) << error;
        for (size_t i = 0; i < root->getParticleSystems().size(); ++i) {
            auto* node = static_cast<CParticleSystemSceneNode*>(root->getParticleSystems()[i]);
            IColladaParticleSystem& system = *node->getParticleSystem();
            EXPECT_TRUE(psrecipe::apply(dust, system, error)) << error;
            *static_cast<u8*>(system.getParameterPointer(IColladaParticleSystem::ParameterBatching)) = batching;
            // System i gets seed 100 + i in both runs: neighbours differ, yet both runs draw the
            // same particles and the pictures can be compared.
            system.seedRandom(100 + static_cast<u32>(i));
            // With `alternate`, odd systems take the other material, so no two neighbours in the
            // row share one.
            node->setMaterial(alternate && i % 2 == 1 ? other.get() : material.get());
        }
        camera = new tessel::scene::CCameraSceneNode(-1, core::vector3df(0, 3, -16), core::vector3df(0, 1, 0));
        camera->setAspectRatio(1.0f);
        scenes->getRootSceneNode()->addChild(camera.get());
        scenes->setActiveCamera(camera.get());
        boost::intrusive_ptr<video::CImage> image;
        for (int frame = 0; frame < 45; ++frame) {
            if (!driver->beginScene()) {
                return nullptr;
            }
            driver->setClearColor(video::SColor(255, kParticleClear[0], kParticleClear[1], kParticleClear[2]));
            driver->clearBuffers(3);
            scenes->update(1000.0f / 30.0f);
            if (alternatePass) {
                // These four calls stand in for drawAll(), in this order: the nodes must be
                // registered before their lists are rendered. The lock is held to the end of the
                // block and so covers all four.
                const tessel::scene::SSceneGraphReadLock lock;
                scenes->drawInit(driver);
                scenes->setupCamera();
                scenes->registerSceneNodes(nullptr);
                scenes->renderListsAlternate(driver);
            } else {
                scenes->drawAll();
            }
            if (frame == 44) {
                image = driver->captureScreen(core::recti());
            }
            driver->endScene();
        }
        drawCalls = driver->getDrawCallCount(0, 0xC);
        // The second drawRow() of a pair uses the same scene manager and must find it without this
        // row.
        dropScene();
        return image;
    }

    // The row drawn once by systems on their own and once batching (in the
    // alternate drawing with `alternatePass`), with the draw calls each took.
    struct SRowPair {
        boost::intrusive_ptr<video::CImage> own;
        boost::intrusive_ptr<video::CImage> shared;
        u32 ownCalls = 0;
        u32 sharedCalls = 0;

        // Both pictures are the same but for a hundredth of their pixels.
        void expectSamePicture() const
        {
            // A 64 x 64 picture has 4096 pixels, so up to 40 may differ by more than 2 in a
            // channel. Both images are dereferenced, so the caller must have checked them.
            EXPECT_LE(differingPixels(*own, *shared, 2), own->getWidth() * own->getHeight() / 100);
        }
    };
    SRowPair drawRowBothWays(bool alternate, bool alternatePass = false)
    {
        SRowPair row;
        row.own = drawRow(false, alternate, row.ownCalls);
        // `alternatePass` goes to the batching run alone; the picture it is held against comes
        // from the usual drawing.
        row.shared = drawRow(true, alternate, row.sharedCalls, alternatePass);
        EXPECT_TRUE(row.own);
        EXPECT_TRUE(row.shared);
        return row;
    }

    boost::intrusive_ptr<video::CMaterial> other;
};

// Ten calls for systems on their own show that the single call comes from batching and not from
// systems left out.
TEST_F(ParticleBatchGLTest, TenSystemsOfOneMaterialTakeOneDrawCall)
{
    const SRowPair row = drawRowBothWays(false);
    ASSERT_TRUE(row.own && row.shared);
    EXPECT_EQ(row.ownCalls, static_cast<u32>(kRowSystems));
    EXPECT_EQ(row.sharedCalls, 1u);
    // The same picture either way, and one with particles in it.
    u32 changed = 0;
    for (u32 y = 0; y < row.shared->getHeight(); ++y) {
        for (u32 x = 0; x < row.shared->getWidth(); ++x) {
            changed += isParticleClear(*row.shared, x, y) ? 0 : 1;
        }
    }
    EXPECT_GT(changed, 200u);
    row.expectSamePicture();
}

// The alternate drawing batches the row as the usual one does: one draw,
// and the same picture.
TEST_F(ParticleBatchGLTest, TheAlternateDrawingBatchesToo)
{
    const SRowPair row = drawRowBothWays(false, true);
    ASSERT_TRUE(row.own && row.shared);
    EXPECT_EQ(row.sharedCalls, 1u);
    row.expectSamePicture();
}

// Batching is on, yet neighbours differ in material, so no batch can take in a second system and
// the count is the same ten calls.
TEST_F(ParticleBatchGLTest, AlternatingMaterialsCutABatchPerSystem)
{
    const SRowPair row = drawRowBothWays(true);
    ASSERT_TRUE(row.own && row.shared);
    EXPECT_EQ(row.sharedCalls, static_cast<u32>(kRowSystems));
    row.expectSamePicture();
}

}  // namespace particlegltest
