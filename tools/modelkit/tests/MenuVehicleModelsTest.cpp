// The menus' high-detail vehicles and the shadow plane, written by the kit
// from the game's descriptions and loaded back over the null driver with the
// vehicle effect beside them.
#include <gtest/gtest.h>

#include <cmath>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "bdae/DefaultEffects.h"
#include "bdae/MenuVehicleEffect.h"
#include "bdae/Writer.h"
#include "tessel/collada/CColladaAnimationStreamingManager.h"
#include "tessel/collada/CColladaDatabase.h"
#include "tessel/collada/CColladaFactory.h"
#include "tessel/collada/CColladaMeshSceneNode.h"
#include "tessel/collada/CColladaResFileManager.h"
#include "tessel/collada/CRootSceneNode.h"
#include "tessel/collada/animation/IColladaSceneNodeAnimator.h"
#include "tessel/io/CFileSystem.h"
#include "tessel/scene/ISceneNode.h"
#include "tessel/scene/SceneGraphLock.h"
#include "tessel/video/CMaterial.h"
#include "tessel/video/CMaterialRenderer.h"
#include "tessel/video/CNullDriver.h"
#include "tessel/video/SColor.h"
#include "zkf/io/FileStreamManager.h"
#include "zkf/io/Fs.h"
#include "zktest/RunProgram.h"
#include "zktest/TempFolder.h"
#include "zktest/tessel/SharedStringHeapScope.h"

namespace menuvehiclemodelstest {

using tessel::collada::CColladaDatabase;
using tessel::collada::CRootSceneNode;
using tessel::scene::ISceneNode;
using tessel::video::CMaterial;
using tessel::video::CMaterialRenderer;

// The single quotes make the shell take a path with spaces as one argument. The path itself must
// hold no single quote, since that would end the quoting early.
std::string Quoted(const std::string& path)
{
    return "'" + path + "'";
}

// Runs the kit through the shell and waits for its exit code and output. The arguments are pasted
// in as they stand, so callers quote their paths, and 2>&1 puts error messages into the same
// output that failed assertions print.
zktest::CommandOutcome Modelkit(const std::string& arguments)
{
    return zktest::RunCommand(Quoted(MODELKIT_PROGRAM) + " " + arguments + " 2>&1");
}

// MODELKIT_MODELS is a macro set by the build and names the folder of descriptions. The result is
// not quoted yet; Build does that.
std::string Model(const char* file)
{
    return std::string(MODELKIT_MODELS) + "/" + file;
}

// The null driver as a programmable one, so that materials get the
// renderers of their effects (with placeholder programs) instead of the
// null renderer.
class ProgrammableNullDriver : public tessel::video::CNullDriver {
public:
    ProgrammableNullDriver() : tessel::video::CNullDriver(nullptr) {}
    // The one override: everything else stays as the null driver does it, so no graphics device is
    // needed to load a scene.
    tessel::u32 getDriverType() const override { return 16; }
};

// The game's high-detail vehicles load through a factory of their own; the
// plain one makes the same nodes.
class MenuVehicleModelsTest : public testing::Test {
protected:
    // The order of the steps matters: the data directory is set before the file system is made on
    // it, and both effect files lie in the folder before a test constructs its first scene.
    MenuVehicleModelsTest() : fs(std::make_unique<zkf::Fs>())
    {
        // With the temporary folder as data directory, what Build writes there can be loaded by
        // its bare file name.
        fs->SetDataDir(folder.Path().c_str());
        streams = std::make_unique<zkf::FileStreamManager>();
        fileSystem = new tessel::io::CFileSystem(fs.get());
        resFiles = new tessel::collada::CColladaResFileManager(fileSystem.get());
        driver = new ProgrammableNullDriver;
        // Materials open their effect files, beside the model.
        const std::vector<uint8_t> effect = bdae::writePackage(bdae::buildResource(bdae::menuVehicleEffect()));
        // The package is binary, so the string is made from an iterator pair, which keeps zero
        // bytes that a C string would end at.
        folder.Write(bdae::kMenuVehicleEffectFile, std::string(effect.begin(), effect.end()));
        const std::vector<uint8_t> defaults = bdae::writePackage(bdae::buildResource(bdae::defaultEffects()));
        // The tires take their "Unlit Non Textured" effect from the default effects, so these have
        // to lie beside the vehicle effect too.
        folder.Write("DefaultEffects.bdae", std::string(defaults.begin(), defaults.end()));
    }

    // Writes the description at the path `model` as file `name` in the data directory. It returns
    // nothing because ASSERT_EQ needs a void function, and that assertion leaves Build alone, so
    // the tests wrap the call in ASSERT_NO_FATAL_FAILURE to stop as well.
    void Build(const std::string& model, const std::string& name, const std::string& options = "")
    {
        // Both paths are quoted but the options are not, so that one string such as "--colour
        // paint=0.85,0.12,0.1" reaches the kit as two arguments.
        const zktest::CommandOutcome built =
            Modelkit("build " + Quoted(model) + " " + Quoted(folder / name) + " " + options);
        ASSERT_EQ(built.exitCode, 0) << built.output;
    }

    // Members are destroyed in reverse order, so the heap, declared first, is there before the
    // engine objects below and outlives them all.
    zktest::tessel::SharedStringHeapScope heap;
    // Declared before the file system objects, because the constructor points them at this folder
    // and it has to outlast them.
    zktest::TempFolder folder{"menuvehicles"};
    std::unique_ptr<zkf::Fs> fs;
    std::unique_ptr<zkf::FileStreamManager> streams;
    // No test names this member; the animators read their key data through it, so it has to exist
    // while clips are played.
    tessel::collada::CColladaAnimationStreamingManager streaming;
    boost::intrusive_ptr<tessel::io::CFileSystem> fileSystem;
    boost::intrusive_ptr<tessel::collada::CColladaResFileManager> resFiles;
    boost::intrusive_ptr<tessel::video::IVideoDriver> driver;
    // Handed by address to constructScene and constructAnimator. The scenes and animators are
    // locals of the test bodies, so they are gone before the factory is.
    tessel::collada::CColladaFactory factory;
};

// Appends the node itself and then its subtree, depth first. The node must not be null, and `out`
// is added to, not cleared.
void Collect(ISceneNode* node, std::vector<ISceneNode*>& out)
{
    out.push_back(node);
    // Held while the children are walked, the recursion included, so a deep tree takes the read
    // lock once per level on the same thread.
    tessel::scene::SSceneGraphReadLock lock;
    for (ISceneNode& child : node->getChildren()) {
        Collect(&child, out);
    }
}

// The materials of a mesh node's mesh, one per buffer.
std::vector<const CMaterial*> MaterialsOf(ISceneNode* node)
{
    std::vector<const CMaterial*> materials;
    // A node of another kind gives null here and ends in an empty list, the same answer as for a
    // mesh node without a mesh.
    auto* meshNode = dynamic_cast<tessel::collada::CColladaMeshSceneNode*>(node);
    if (meshNode == nullptr || !meshNode->getMesh()) {
        return materials;
    }
    for (tessel::u32 m = 0; m < meshNode->getMesh()->getMeshBufferCount(); ++m) {
        // The pointers are borrowed from the mesh, so the caller keeps the scene alive while using
        // them. An entry can be null, which the tests check before they use it.
        materials.push_back(meshNode->getMesh()->getMaterial(m).get());
    }
    return materials;
}

// Gathers the whole tree first and then filters it, so the root itself is considered too and the
// result keeps the depth-first order.
std::vector<ISceneNode*> SkinnedMeshNodes(ISceneNode* root)
{
    std::vector<ISceneNode*> nodes;
    Collect(root, nodes);
    std::vector<ISceneNode*> skins;
    for (ISceneNode* node : nodes) {
        // Skinned mesh nodes carry the type code 'daes'. Unskinned boxes make nodes of type
        // 'daem', which this comparison leaves out.
        if (node->getType() == tessel::scene::makeSceneNodeType('d', 'a', 'e', 's')) {
            skins.push_back(node);
        }
    }
    return skins;
}

// Each vehicle writes files of its own name: the engine keeps loaded files
// by name.
const struct VehicleCase {
    // Start of the output names: KORVALE gives KORVALE_high.bdae for the model and
    // KORVALE_high_ani.bdae for the clips.
    const char* name;
    // Description file in the models folder, passed through Model().
    const char* model;
    // The node that the clips turn; body and badge are its direct children.
    const char* root;
    // The node that the clips raise and lower, and the parent of the skinned mesh.
    const char* body;
    const char* badge;
    // Argument of --colour in the form MATERIAL=R,G,B, with components from 0 to 1.
    const char* paint;
} kVehicles[] = {
    {"KORVALE", "menu_vehicle.json", "root", "Bn_bodyRoll_05", "Bn_wheelFront_L", "paint=0.85,0.12,0.1"},
    {"BRUNDT", "menu_vehicle_brundt.json", "brundt_root", "Ctrl_Center", "tire00", "paint=0.15,0.6,0.2"},
};

// The nodes the menus look up, one skinned mesh hanging under the body, a
// paint on the vehicle effect with both techniques in their order, and
// tires on a default effect.
TEST_F(MenuVehicleModelsTest, NodesSkinAndMaterials)
{
    for (const VehicleCase& c : kVehicles) {
        SCOPED_TRACE(c.model);
        const std::string file = std::string(c.name) + "_high.bdae";
        ASSERT_NO_FATAL_FAILURE(Build(Model(c.model), file, "--colour " + std::string(c.paint)));
        const boost::intrusive_ptr<CRootSceneNode> scene =
            CColladaDatabase::constructScene(file.c_str(), driver.get(), &factory);
        ASSERT_TRUE(scene);
        const boost::intrusive_ptr<ISceneNode> root = scene->getSceneNodeFromName(c.root);
        ASSERT_TRUE(root);
        // The lookup by name searches the whole scene, so finding a node says nothing about its
        // place; the comparison of parents shows that it hangs directly under the root node.
        for (const char* name : {c.body, c.badge}) {
            const boost::intrusive_ptr<ISceneNode> node = scene->getSceneNodeFromName(name);
            ASSERT_TRUE(node) << name;
            EXPECT_EQ(node->getParent(), root.get()) << name;
        }
        const std::vector<ISceneNode*> skins = SkinnedMeshNodes(scene.get());
        // Fatal, because skins[0] is used right after it and an empty list would be read out of
        // bounds.
        ASSERT_EQ(skins.size(), 1u);
        EXPECT_EQ(skins[0]->getParent(), scene->getSceneNodeFromName(c.body).get());

        // Both start as null, so a mesh that lacks one of the two kinds of material fails the
        // assertions after the loop.
        const CMaterial* paint = nullptr;
        const CMaterial* tire = nullptr;
        for (const CMaterial* material : MaterialsOf(skins[0])) {
            ASSERT_NE(material, nullptr);
            ASSERT_NE(material->getMaterialRenderer(), nullptr);
            // Kept as a std::string so that the comparison below looks at the text and not at
            // pointers. Whatever is not "MenuVehicle" counts as tire, and of several such
            // materials the last one stays.
            const std::string effect = material->getMaterialRenderer()->getName();
            (effect == "MenuVehicle" ? paint : tire) = material;
        }
        ASSERT_NE(paint, nullptr);
        ASSERT_NE(tire, nullptr);
        const CMaterialRenderer& renderer = *paint->getMaterialRenderer();
        // The ids 0 and 1 pin the order: the technique with reflections comes first, the one
        // without them second.
        EXPECT_EQ(renderer.getTechniqueID(bdae::kMenuVehicleReflectTechnique), 0);
        EXPECT_EQ(renderer.getTechniqueID(bdae::kMenuVehicleNoReflectionTechnique), 1);
        // Parameters are kept only when a program reads them: the
        // placeholder programs read none, so the GL test checks them.
        EXPECT_STREQ(tire->getMaterialRenderer()->getName(), "Unlit Non Textured");
    }
}

// The clips the menus and the garage play, as long as they expect, in the
// model file and in its animation file written without meshes.
TEST_F(MenuVehicleModelsTest, ClipsOfTheModelAndOfItsAnimationFile)
{
    // Lengths are in milliseconds, the unit of the descriptions, so 1600 is a clip of 1.6 seconds.
    const struct {
        const char* name;
        float length;
    } clips[] = {
        {"dialogue_intro_leftscreen", 1000},
        {"dialogue_intro_rightscreen", 1000},
        {"dialogue_listening_leftscreen", 1600},
        {"dialogue_listening_rightscreen", 1600},
        {"dialogue_talking_leftscreen", 800},
        {"dialogue_talking_rightscreen", 800},
        {"garage_carousel_intro", 1200},
        {"garage_carousel_idle", 2000},
        {"garage_intro", 1200},
        {"garage_idle", 1000},
        {"garage_active", 800},
        {"garage_upgrade", 1400},
        {"garage_outro", 1000},
    };
    for (const VehicleCase& c : kVehicles) {
        for (const bool meshes : {true, false}) {
            SCOPED_TRACE(std::string(c.model) + (meshes ? "" : " without meshes"));
            // The two passes need different names, as a second file under the same name could be
            // answered from the one already loaded.
            const std::string name = std::string(c.name) + (meshes ? "_high.bdae" : "_high_ani.bdae");
            ASSERT_NO_FATAL_FAILURE(Build(Model(c.model), name, meshes ? "" : "--no-meshes"));
            // Leaving out the meshes must keep the nodes, since the clips find their targets among
            // them: the body is still there while no skinned mesh is.
            if (!meshes) {
                const boost::intrusive_ptr<CRootSceneNode> scene =
                    CColladaDatabase::constructScene(name.c_str(), driver.get(), &factory);
                ASSERT_TRUE(scene);
                EXPECT_TRUE(scene->getSceneNodeFromName(c.body));
                EXPECT_TRUE(SkinnedMeshNodes(scene.get()).empty());
            }
            // The animator is built straight from the file, without a scene, which is how the
            // clips of one file can be put on the nodes of another.
            const boost::intrusive_ptr<tessel::collada::IColladaSceneNodeAnimator> animator =
                CColladaDatabase::constructAnimator(name.c_str(), &factory);
            ASSERT_TRUE(animator);
            ASSERT_TRUE(animator->getTimeline());
            // Together with the search for each name below, the equal count of 13 shows that the
            // file has no clips beyond the table.
            EXPECT_EQ(animator->getTimeline()->getClipCount(), static_cast<int>(std::size(clips)));
            for (const auto& clip : clips) {
                SCOPED_TRACE(clip.name);
                const int index = animator->findClip(clip.name);
                // An unknown name gives a negative index, so this has to hold before the index is
                // used to ask for a duration.
                ASSERT_GE(index, 0);
                EXPECT_FLOAT_EQ(animator->getTimeline()->getClipDuration(index), clip.length);
            }
        }
    }
}

// Clips move the body and turn the reference node, so that poses differ
// over a clip, played from the animation file on the model's nodes; the
// vehicle stands on y = 0 at about 420 x 200 x 130.
TEST_F(MenuVehicleModelsTest, ClipsMoveTheBodyAndTurnTheRoot)
{
    for (const VehicleCase& c : kVehicles) {
        SCOPED_TRACE(c.model);
        const std::string model = std::string(c.name) + "_high.bdae";
        const std::string clips = std::string(c.name) + "_high_ani.bdae";
        ASSERT_NO_FATAL_FAILURE(Build(Model(c.model), model));
        ASSERT_NO_FATAL_FAILURE(Build(Model(c.model), clips, "--no-meshes"));
        const boost::intrusive_ptr<CRootSceneNode> scene =
            CColladaDatabase::constructScene(model.c_str(), driver.get(), &factory);
        ASSERT_TRUE(scene);
        const std::vector<ISceneNode*> skins = SkinnedMeshNodes(scene.get());
        ASSERT_EQ(skins.size(), 1u);
        // The box is measured on the skinned mesh node: X is the width of 200, Y the height of 130
        // and Z the length of 420.
        const tessel::core::aabbox3df box = skins[0]->getBoundingBox();
        EXPECT_NEAR(box.MinEdge.Y, 0.0f, 1e-3);
        EXPECT_NEAR(box.MaxEdge.Y - box.MinEdge.Y, 130.0f, 1e-3);
        EXPECT_NEAR(box.MaxEdge.X - box.MinEdge.X, 200.0f, 1e-3);
        EXPECT_NEAR(box.MaxEdge.Z - box.MinEdge.Z, 420.0f, 1e-3);

        // The game plays the animation file's clips on the model.
        scene->removeAnimators();
        const boost::intrusive_ptr<tessel::collada::IColladaSceneNodeAnimator> animator =
            CColladaDatabase::constructAnimator(clips.c_str(), &factory);
        ASSERT_TRUE(animator);
        scene->addAnimator(animator.get());
        const boost::intrusive_ptr<ISceneNode> root = scene->getSceneNodeFromName(c.root);
        const boost::intrusive_ptr<ISceneNode> body = scene->getSceneNodeFromName(c.body);
        ASSERT_TRUE(root && body);
        // Times are milliseconds into the clip, yaw is in degrees about the y axis and height is
        // the body's y position. The first two rows take the ends of one clip: it begins turned by
        // -40 at height 80 and ends straight at 60.
        const struct {
            const char* clip;
            float time;
            float yaw;
            float height;
        } poses[] = {
            {"dialogue_intro_leftscreen", 0, -40, 80},
            {"dialogue_intro_leftscreen", 1000, 0, 60},
            {"dialogue_intro_rightscreen", 0, 40, 80},
            {"garage_carousel_intro", 0, -90, 100},
            {"garage_carousel_idle", 500, 20, 62},
            {"garage_carousel_idle", 2000, 0, 60},
            {"dialogue_listening_leftscreen", 800, 10, 62},
            {"garage_intro", 0, 90, 64},
            {"garage_idle", 500, 3, 63},
            {"garage_upgrade", 350, 90, 110},
            {"garage_outro", 1000, 90, 62},
        };
        for (const auto& pose : poses) {
            SCOPED_TRACE(std::string(pose.clip) + " at " + std::to_string(pose.time));
            // The clip has to be chosen first, because getCurrentClipStart below answers for the
            // current clip.
            animator->setClip(pose.clip);
            // Some rows ask for the very end of a clip, such as 1000 of the 1000 ms of
            // garage_outro. Without looping that time stays the last pose instead of wrapping
            // round to the first.
            animator->getTimeline()->setLooping(false);
            // The clips share one timeline, so the time within a clip is added to the clip's
            // start.
            animator->getTimeline()->setCurrentTime(animator->getTimeline()->getCurrentClipStart() + pose.time);
            // A step of 0 applies the pose at the time just set without moving it on.
            animator->animateNode(scene.get(), 0.0f);
            // The angles are wanted in radians: a yaw of 90 becomes about 1.5708.
            const tessel::core::quaternion yaw(0, pose.yaw * 3.14159265f / 180.0f, 0);
            // A quaternion and its negative are the same turn, so the dot product may be 1 or -1
            // and its size is compared. It is the cosine of half the angle between the two turns,
            // so 1e-5 allows for about half a degree.
            EXPECT_NEAR(std::fabs(root->getRotation().dotProduct(yaw)), 1.0f, 1e-5);
            EXPECT_NEAR(body->getPosition().Y, pose.height, 1e-3);
        }
    }
}

// The flat square the vehicles' shadows are drawn with: one blended mesh.
TEST_F(MenuVehicleModelsTest, TheShadowPlaneIsOneFlatBlendedSquare)
{
    ASSERT_NO_FATAL_FAILURE(Build(Model("vertex_shadowplane.json"), "vertex_shadowplane.bdae"));
    const boost::intrusive_ptr<CRootSceneNode> scene =
        CColladaDatabase::constructScene("vertex_shadowplane.bdae", driver.get(), &factory);
    ASSERT_TRUE(scene);
    const boost::intrusive_ptr<ISceneNode> plane = scene->getSceneNodeFromName("shadowplane");
    ASSERT_TRUE(plane);
    // Covers the walk to the first child and stays held until the test ends.
    tessel::scene::SSceneGraphReadLock lock;
    // The named node carries no mesh itself; its boxes become a mesh node below it.
    ISceneNode* mesh = plane->getFirstChild();
    ASSERT_NE(mesh, nullptr);
    const tessel::core::aabbox3df box = mesh->getBoundingBox();
    EXPECT_NEAR(box.MaxEdge.X - box.MinEdge.X, 1.0f, 1e-6);
    EXPECT_NEAR(box.MaxEdge.Z - box.MinEdge.Z, 1.0f, 1e-6);
    // The height has a small bound instead of an exact 0, because the kit refuses boxes with a
    // side of 0 and the plane may be a very thin box.
    EXPECT_LT(box.MaxEdge.Y - box.MinEdge.Y, 0.01f);
    const std::vector<const CMaterial*> materials = MaterialsOf(mesh);
    // One material means one mesh buffer, so the shadow is drawn in a single piece.
    ASSERT_EQ(materials.size(), 1u);
    ASSERT_NE(materials[0], nullptr);
    EXPECT_TRUE(materials[0]->isBlendEnabled());
}

}  // namespace menuvehiclemodelstest
