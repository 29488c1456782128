// A skinned cylinder drawn by the OpenGL driver under Xvfb and read back:
// skinned in the vertex shader, and skinned on the processor because the
// shader's joint palette is too small for the skin.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "GLTestWindow.h"
#include "bdae/MeshData.h"
#include "bdae/ParticleRecords.h"
#include "bdae/Scene.h"
#include "bdae/Writer.h"
#include "tessel/collada/CColladaDatabase.h"
#include "tessel/collada/CColladaSkinnedMesh.h"
#include "tessel/collada/CColladaSkinnedMeshSceneNode.h"
#include "tessel/collada/CRootSceneNode.h"
#include "tessel/collada/ColladaParameterValues.h"
#include "tessel/collada/res/ResLayout.h"
#include "tessel/scene/CCameraSceneNode.h"
#include "tessel/scene/CEmptySceneNode.h"
#include "tessel/scene/CSceneManager.h"
#include "tessel/video/CImage.h"
#include "tessel/video/CMaterialRenderer.h"
#include "tessel/video/CVertexStreams.h"
#include "tessel/video/EVertexAttribute.h"
#include "tessel/video/E_SHADER_PARAMETER_TYPE.h"
#include "tessel/video/IBuffer.h"
#include "zktest/AssertRecorder.h"
#include "zktest/TempFolder.h"

#if defined(BDAE_EFFECTS_DIR)

namespace {

using namespace tessel;

// 17 rings over a height of 2 lie 0.125 apart, so rings 6 and 10 fall exactly on -0.25 and 0.25,
// where the blend between the joints starts and ends. With 12 sides there are 204 vertices. kBend
// is an eighth of a turn in radians.
constexpr u32 kRings = 17;
constexpr u32 kSides = 12;
constexpr f32 kRadius = 0.25f;
constexpr f32 kBend = 0.78539816f;

// A plain scene node that answers getUID with a chosen name, so that the nodes carry the same
// names as the joints listed in cylinderSkin. It owns the string, which keeps the returned pointer
// valid as long as the node lives.
class CSkinGLJoint : public scene::CEmptySceneNode {
public:
    explicit CSkinGLJoint(std::string uid) : m_uid(std::move(uid)) {}
    const char* getUID() const override { return m_uid.c_str(); }

private:
    std::string m_uid;
};

f32 cylinderY(u32 ring)
{
    // Ring 0 gives -1, ring 8 gives 0 and ring 16 gives 1. The cast makes the division a
    // floating-point one.
    return -1.0f + 2.0f * static_cast<f32>(ring) / (kRings - 1);
}

// The upper joint's weight: 0 below -0.25, 1 above 0.25, linear between.
f32 upperWeight(f32 y)
{
    // For y = 0.125 this is 0.375 / 0.5 = 0.75; the next line clamps values outside the blend
    // zone.
    const f32 t = (y + 0.25f) / 0.5f;
    return t < 0 ? 0 : (t > 1 ? 1 : t);
}

// A cylinder along y from -1 to 1 (positions only), both windings.
bdae::MeshData cylinder()
{
    bdae::MeshData mesh;
    mesh.inputs = {bdae::MeshInput{12, 0, 6, 3}};
    for (u32 r = 0; r < kRings; ++r) {
        for (u32 s = 0; s < kSides; ++s) {
            // The last side stops one step short of a full turn, so no vertex is doubled at the
            // seam. cylinderSkin and the test's final loop walk rings and sides in this same order
            // and must change with it.
            const f32 a = 6.2831853f * static_cast<f32>(s) / kSides;
            const f32 xyz[3] = {kRadius * std::cos(a), cylinderY(r), kRadius * std::sin(a)};
            const auto* bytes = reinterpret_cast<const u8*>(xyz);
            mesh.vertices.insert(mesh.vertices.end(), bytes, bytes + sizeof xyz);
        }
    }
    std::vector<u32> indices;
    for (u32 r = 0; r + 1 < kRings; ++r) {
        for (u32 s = 0; s < kSides; ++s) {
            // a and b lie on ring r, c and d above them on the next ring. The modulo closes the
            // seam: for r = 0 and s = 11 the corners are a = 11, b = 0, c = 23, d = 12.
            const u32 a = r * kSides + s, b = r * kSides + (s + 1) % kSides;
            const u32 c = a + kSides, d = b + kSides;
            // The last two triangles repeat the first two with reversed winding, so the wall shows
            // from both sides whichever faces are culled.
            indices.insert(indices.end(), {a, b, d, a, d, c, a, d, b, a, c, d});
        }
    }
    bdae::MeshGroup group;
    // The highest vertex index is 17 * 12 - 1 = 203, well within the 16-bit indices written below.
    group.largest = kRings * kSides - 1;
    group.indexCount = static_cast<u32>(indices.size());
    group.indices = bdae::indices16(indices);
    mesh.groups = {group};
    // These bounds fit the straight cylinder, before any joint turns.
    mesh.box = {-kRadius, -1, -kRadius, kRadius, 1, kRadius};
    return mesh;
}

// Joint "lower" at the origin, joint "upper" turning about z at the origin.
bdae::SkinController cylinderSkin()
{
    bdae::SkinController skin;
    skin.id = "bend";
    skin.source = "#cylinder";
    skin.influenceCount = 2;
    skin.joints = {"lower", "upper"};
    // Both inverse bind matrices are the identity because both joints rest unrotated at the
    // origin. The expected positions in the test count on this, since they apply the upper joint's
    // turn directly to the rest position.
    skin.inverseBindMatrices.assign(2, {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1});
    for (u32 r = 0; r < kRings; ++r) {
        const f32 w = upperWeight(cylinderY(r));
        for (u32 s = 0; s < kSides; ++s) {
            // Ring 9 has w = 0.75 and gets joints 0 and 1 with weights 0.25 and 0.75. From ring 10
            // up w is 1, and the first slot switches to joint 1 with the full weight, so the first
            // weight is never zero.
            skin.influenceJoints.push_back({w < 1 ? u8{0} : u8{1}, u8{1}, 0, 0});
            skin.influenceWeights.push_back(w < 1 ? std::vector<f32>{1 - w, w} : std::vector<f32>{1, 0});
        }
    }
    return skin;
}

// The skinning effect: technique "palette4" with four joint matrices,
// "palette1" with one.
bdae::Effect skinningEffect()
{
    bdae::Effect fx("skinning");
    std::vector<u32> identities;
    for (u32 m = 0; m < 4; ++m) {
        for (u32 i = 0; i < 16; ++i) {
            // Elements 0, 5, 10 and 15 are the diagonal of a 4x4 matrix, so each group of 16 is an
            // identity. The parameter takes 32-bit words, hence the copy of the float's bits
            // instead of a conversion to an integer.
            const f32 v = i % 5 == 0 ? 1.0f : 0.0f;
            u32 word;
            std::memcpy(&word, &v, 4);
            identities.push_back(word);
        }
    }
    fx.parameters.push_back({"BoneMatrices", collada::ECVT_FLOAT4X4, video::ESPT_FLOAT4X4, 1, 4, identities});
    const f32 ones[4] = {1, 1, 1, 1};
    std::vector<u32> mask(4);
    std::memcpy(mask.data(), ones, sizeof ones);
    fx.parameters.push_back({"WeightMask", collada::ECVT_FLOAT4, video::ESPT_FLOAT4, 1, 1, mask});
    // The order fixes the technique numbers: 0 is "palette4" and 1 is "palette1". The test passes
    // these numbers to draw, so swapping them would swap the two skinning paths.
    for (const u32 bones : {4u, 1u}) {
        bdae::EffectPass pass;
        pass.vertex.file = std::string(BDAE_EFFECTS_DIR) + "/Skinned.vsh";
        pass.vertex.defines = "#define BONES " + std::to_string(bones) + "\n";
        pass.vertex.bindings = {{"BoneMatrices", 0}, {"WeightMask", 1}};
        pass.fragment.file = std::string(BDAE_EFFECTS_DIR) + "/Skinned.fsh";
        fx.techniques.push_back({"palette" + std::to_string(bones), {pass}, 0});
    }
    return fx;
}

// SetUp writes the effect and the skin to two package files, and draw loads both again on each
// call, so the two renderings start from the same data and differ only in the technique.
class SkinnedMeshGLTest : public gltest::GLWindowTest {
protected:
    void SetUp() override
    {
        gltest::GLWindowTest::SetUp();
        bdae::Scene scene;
        scene.effects = {skinningEffect()};
        const std::vector<u8> resource = bdae::buildResource(scene);
        // The skin and its geometry go beside the effect.
        bdae::Writer skinWriter;
        namespace lay = tessel::collada::res::layout;
        // This package is filled piece by piece instead of through buildResource, so the version
        // text is written here too.
        skinWriter.putString(bdae::Writer::Root + lay::RootVersion, lay::VersionText);
        bdae::putGeometries(skinWriter, {bdae::Geometry{"cylinder", cylinder(), 0}});
        bdae::putControllers(skinWriter, {cylinderSkin()}, {});
        write("effect.bdae", bdae::writePackage(resource));
        write("skin.bdae", bdae::writePackage(skinWriter.finish()));
    }

    void write(const std::string& name, const std::vector<u8>& bytes)
    {
        // The stream is a temporary, so it is flushed and closed at the end of this statement and
        // the file is complete before draw opens it. Binary mode keeps the bytes from being
        // translated.
        std::ofstream(folder / name, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }

    // Draws the bent cylinder with technique `technique` of the skinning
    // effect, seen from (0, 0, -3), and reads the image back.
    boost::intrusive_ptr<video::CImage> draw(u8 technique, boost::intrusive_ptr<collada::CColladaSkinnedMesh>& mesh)
    {
        collada::CColladaDatabase effects((folder / "effect.bdae").c_str());
        collada::CColladaDatabase skins((folder / "skin.bdae").c_str());
        // A function that returns a value cannot use ASSERT macros, so failures come back as null
        // and the test asserts on the image. The mesh goes out through the reference parameter for
        // the test to inspect afterwards.
        if (!effects.getResFile() || !skins.getResFile()) {
            return nullptr;
        }
        boost::intrusive_ptr<video::CMaterialRenderer> renderer = effects.constructEffect(driver, "skinning", nullptr);
        if (!renderer) {
            return nullptr;
        }
        boost::intrusive_ptr<video::CMaterial> material = video::CMaterial::allocate(renderer.get(), "bent");
        material->setTechnique(technique);
        scene::CSceneManager* scenes = device->getSceneManager();
        boost::intrusive_ptr<collada::CRootSceneNode> root(new collada::CRootSceneNode(skins));
        scenes->getRootSceneNode()->addChild(root.get());
        boost::intrusive_ptr<CSkinGLJoint> lower(new CSkinGLJoint("lower"));
        boost::intrusive_ptr<CSkinGLJoint> upper(new CSkinGLJoint("upper"));
        root->addChild(lower.get());
        root->addChild(upper.get());
        // A quaternion holds the half angle: for 45 degrees about z that is sin 22.5 = 0.383 in z
        // and cos 22.5 = 0.924 in w. Only the upper joint turns; the lower one keeps its rest
        // pose.
        upper->setRotation(core::quaternion(0, 0, std::sin(kBend / 2), std::cos(kBend / 2)));
        mesh = new collada::CColladaSkinnedMesh(skins, driver, skins.getController("bend"), root.get());
        if (!mesh->isValid()) {
            return nullptr;
        }
        // By this point the root already holds both joints, with the upper one turned.
        mesh->bindToRoot(root.get());
        mesh->setMaterial(0, material, nullptr);
        mesh->prepareProcessBuffers(driver, false, {4, 1, true}, {4, 2, false});
        boost::intrusive_ptr<collada::CColladaSkinnedMeshSceneNode> node(
            new collada::CColladaSkinnedMeshSceneNode(mesh.get()));
        root->addChild(node.get());
        boost::intrusive_ptr<scene::CCameraSceneNode> camera(
            new scene::CCameraSceneNode(-1, core::vector3df(0, 0, -3), core::vector3df(0, 0, 0)));
        camera->setAspectRatio(1.0f);
        scenes->getRootSceneNode()->addChild(camera.get());
        scenes->setActiveCamera(camera.get());
        if (!driver->beginScene()) {
            return nullptr;
        }
        driver->setClearColor(video::SColor(255, 0, 0, 0));
        driver->clearBuffers(3);
        scenes->update(scene::CSceneManager::kReadTimer);
        scenes->drawAll();
        // Read back before endScene, while the frame is still open.
        boost::intrusive_ptr<video::CImage> image = driver->captureScreen(core::recti());
        driver->endScene();
        // The scene manager belongs to the device and serves both draw calls. Without these
        // removals the second image would also contain the first cylinder.
        root->remove();
        camera->remove();
        return image;
    }

    zktest::TempFolder folder{"skinned_mesh_gl"};
};

// The two images agree within 1 per channel but for a few edge pixels, and
// the processor's positions are the weighted sums of the joints' moves.
TEST_F(SkinnedMeshGLTest, HardwareAndSoftwareSkinningDrawTheSameBend)
{
    boost::intrusive_ptr<collada::CColladaSkinnedMesh> hardwareMesh;
    boost::intrusive_ptr<video::CImage> hardware = draw(0, hardwareMesh);
    ASSERT_TRUE(hardware);
    // Without this check and its software counterpart, both images could come from the same
    // skinning path and their agreement would prove nothing.
    EXPECT_EQ(hardwareMesh->getTechnique(0), hardwareMesh->getHardwareTechnique());

    // Created between the two draws, so that the message looked for below belongs to the software
    // one. The skin uses 2 joints while "palette1" holds a single matrix.
    zktest::AssertRecorder asserts;
    boost::intrusive_ptr<collada::CColladaSkinnedMesh> softwareMesh;
    boost::intrusive_ptr<video::CImage> software = draw(1, softwareMesh);
    ASSERT_TRUE(software);
    ASSERT_EQ(softwareMesh->getTechnique(0), softwareMesh->getSoftwareTechnique());
    EXPECT_TRUE(asserts.Saw("Bones used: 2"));

    ASSERT_EQ(hardware->getWidth(), software->getWidth());
    ASSERT_EQ(hardware->getHeight(), software->getHeight());
    // Integer division drops row padding shorter than one byte per pixel: 64 pixels in a 256-byte
    // row give 4. The loops then step rows by pitch, not by width.
    const u32 bytesPerPixel = hardware->getPitch() / hardware->getWidth();
    u32 covered = 0, differing = 0;
    for (u32 y = 0; y < hardware->getHeight(); ++y) {
        for (u32 x = 0; x < hardware->getWidth(); ++x) {
            const u8* a = hardware->getData() + y * hardware->getPitch() + x * bytesPerPixel;
            const u8* b = software->getData() + y * software->getPitch() + x * bytesPerPixel;
            // Counts the pixels of the hardware image that are not black, the clear colour. The
            // bytes are added as int, so the sum cannot wrap.
            covered += a[0] + a[1] + a[2] != 0 ? 1 : 0;
            bool same = true;
            for (u32 c = 0; c < 3; ++c) {
                same = same && std::abs(static_cast<int>(a[c]) - static_cast<int>(b[c])) <= 1;
            }
            differing += same ? 0 : 1;
        }
    }
    // Two black images would agree perfectly, so the comparison counts only if the cylinder really
    // shows. The next check leaves room for 8 pixels where rounding moves an edge.
    EXPECT_GT(covered, 50u);
    EXPECT_LE(differing, 8u) << "of " << covered << " covered pixels";

    // The bend moved the top: the upper joint turns it 45 degrees about z.
    const video::CVertexStreams* streams = softwareMesh->getMeshBuffer(0)->getVertexStreams();
    const video::SVertexStream* positions = streams->getStream(video::EVA_POSITION);
    ASSERT_TRUE(positions->hasStream());
    // The software path leaves its skinned positions in this buffer, so they can be checked as
    // numbers and not only as pixels.
    const auto* data = static_cast<const u8*>(positions->Buffer->getClientData());
    ASSERT_NE(data, nullptr);
    const f32 c = std::cos(kBend), s = std::sin(kBend);
    for (u32 r = 0; r < kRings; ++r) {
        const f32 w = upperWeight(cylinderY(r));
        for (u32 k = 0; k < kSides; ++k) {
            const f32 a = 6.2831853f * static_cast<f32>(k) / kSides;
            const f32 p[3] = {kRadius * std::cos(a), cylinderY(r), kRadius * std::sin(a)};
            // Each position is the rest position and its turned copy, mixed by w. For ring 16 and
            // side 0, p is (0.25, 1, 0) and w is 1, which gives x = 0.7071 * (0.25 - 1) = -0.530
            // and y = 0.7071 * (0.25 + 1) = 0.884. A turn about z leaves z alone, and the weights
            // sum to 1, so p[2] stays.
            const f32 expected[3] = {(1 - w) * p[0] + w * (c * p[0] - s * p[1]),
                                     (1 - w) * p[1] + w * (s * p[0] + c * p[1]), p[2]};
            f32 got[3];
            // Ring 2, side 3 is vertex 2 * 12 + 3 = 27. Offset and stride come from the stream, so
            // the check does not assume tightly packed positions, and memcpy reads the three
            // floats without relying on alignment.
            std::memcpy(got, data + positions->Offset + static_cast<size_t>(positions->Stride) * (r * kSides + k), 12);
            for (u32 i = 0; i < 3; ++i) {
                EXPECT_NEAR(got[i], expected[i], 1e-5f) << "ring " << r << " side " << k;
            }
        }
    }
}

}  // namespace

#endif
