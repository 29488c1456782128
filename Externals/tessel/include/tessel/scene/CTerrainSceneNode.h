#pragma once

#include <string>

#include <boost/intrusive_ptr.hpp>

#include "tessel/scene/CMesh.h"
#include "tessel/scene/ISceneNode.h"
#include "tessel/scene/STerrainData.h"
#include "tessel/video/SColor.h"

namespace tessel::io {
class IFileSystem;
class IReadFile;
}  // namespace tessel::io

namespace tessel::scene {

class ICameraSceneNode;

inline constexpr u32 ESNT_TERRAIN = makeSceneNodeType('t', 'e', 'r', 'r');

// A terrain from a greyscale heightmap: a square grid of vertices whose
// heights are the image's luminance, split into patches whose level of
// detail follows the distance to the active camera. Borders next to a
// coarser patch snap to its grid, so no cracks open. Vertices are built
// once per heightmap, in world space; the indices of the visible patches
// are rebuilt every frame, the levels only once the camera moved enough.
//
// Patch sizes are 2^k + 1 of at least 3, so that every level's step walks
// a patch exactly; other sizes refuse the heightmap.
class CTerrainSceneNode : public ISceneNode {
public:
    CTerrainSceneNode(io::IFileSystem* fileSystem, s32 id, u32 attributeMask, u32 maxLOD, u32 patchSize,
                      const core::vector3df& position = core::vector3df(0, 0, 0),
                      const core::quaternion& rotation = core::quaternion(0, 0, 0, 1),
                      const core::vector3df& scale = core::vector3df(1, 1, 1));
    ~CTerrainSceneNode() override;

    // Reads the image through the scene manager's driver, so the node must
    // belong to a scene; false, leaving the terrain empty, for a missing
    // or unreadable image, an image narrower than 2 pixels, vertices
    // without positions or a refused patch size.
    bool loadHeightMap(io::IReadFile* file, video::SColor vertexColor = video::SColor(255, 255, 255, 255),
                       s32 smoothFactor = 0);
    // Texture coordinate 0 repeats `scale1` times over the terrain, set 1
    // `scale2` times (0: as set 0).
    void scaleTexture(f32 scale1, f32 scale2 = 0.0f);

    void render(u32 part) override;
    bool onRegisterSceneNode(u32 context) override;
    const core::aabbox3df& getBoundingBox() const override { return m_data.boundingBox; }
    void accept(IRenderableVisitor& visitor) override;
    video::CMaterial* getMaterial(u32 index) const override;
    u32 getMaterialCount() const override { return m_mesh->getMeshBufferCount(); }
    u32 getType() const override { return ESNT_TERRAIN; }
    boost::intrusive_ptr<ISceneNode> clone() override;

    // The terrain's own transform: it moves the world-space vertices, not
    // the node, whose transformation stays the identity.
    void setPosition(const core::vector3df& position) override;
    void setRotation(const core::quaternion& rotation) override;
    void setScale(const core::vector3df& scale) override;

    void serializeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions* options = nullptr) const override;
    void deserializeAttributes(io::IAttributes* in, io::SAttributeReadWriteOptions* options = nullptr) override;

    const STerrainData& getTerrainData() const { return m_data; }
    CMesh* getMesh() const { return m_mesh.get(); }
    // The world-space vertices and the indices drawn.
    CMeshBuffer* getRenderBuffer() const { return m_renderBuffer.get(); }
    u32 getIndexCount() const { return m_indicesWritten; }
    const std::string& getHeightMapFileName() const { return m_heightMapFile; }
    f32 getTextureScale1() const { return m_textureScale1; }
    f32 getTextureScale2() const { return m_textureScale2; }

private:
    bool createBuffers(video::IVideoDriver* driver, u32 vertexCount);
    void smoothHeights(s32 passes);
    void computeNormals();
    void applyTransform();
    void computeDistanceThresholds();
    void createPatches();
    void computePatchData();
    bool cameraMovedEnough(const ICameraSceneNode& camera);
    void computeLODs(const ICameraSceneNode& camera);
    void buildIndices();
    u32 patchVertexIndex(u32 column, u32 row, u32 x, u32 z) const;

    STerrainData m_data;
    boost::intrusive_ptr<CMesh> m_mesh;
    boost::intrusive_ptr<CMeshBuffer> m_renderBuffer;
    u32 m_attributeMask;
    u32 m_indicesWritten = 0;
    bool m_useDefaultRotationPivot = true;
    bool m_forceRecalculation = false;
    core::vector3df m_lastCameraPosition{-99999.9f, -99999.9f, -99999.9f};
    core::vector3df m_lastCameraRotation{-99999.9f, -99999.9f, -99999.9f};
    f32 m_lastCameraFOV = 0.0f;
    f32 m_cameraMovementDelta = 10.0f;
    f32 m_cameraRotationDelta = 1.0f;
    f32 m_cameraFOVDelta = 0.1f;
    f32 m_textureScale1 = 1.0f;
    f32 m_textureScale2 = 1.0f;
    std::string m_heightMapFile;
    boost::intrusive_ptr<io::IFileSystem> m_fileSystem;
};

}  // namespace tessel::scene
