#pragma once

#include <boost/intrusive_ptr.hpp>

#include "tessel/collada/CColladaDatabase.h"
#include "tessel/collada/CColladaResFile.h"
#include "tessel/scene/ISceneNode.h"
#include "tessel/video/CMaterial.h"
#include "tessel/video/SColor.h"

namespace tessel::scene {
class ICameraSceneNode;
}

namespace tessel::video {
class CMaterialRenderer;
class CMaterialVertexAttributeMap;
class CVertexStreams;
class IVideoDriver;
}  // namespace tessel::video

namespace tessel::collada {

class CRootSceneNode;

inline constexpr u32 ESNT_COLLADA_ROTATING_BILLBOARD = scene::makeSceneNodeType('c', 'r', 'n', 's');

// The node of a controller scene node record: one textured quad of a given
// width and height that faces the camera, sits where the node lies on the
// screen, and turns about the viewing direction by an angle that grows with
// the camera's distance. The quad is rebuilt in world space every time the
// node is drawn, from the driver's current view and projection, so the
// node's own rotation and scale never reach it. The scene's root is not
// held: it owns the tree this node is part of.
class CRotatingBillboardSceneNode : public scene::ISceneNode {
public:
    // What a visibility test is handed: this node's absolute position, then
    // the camera's.
    struct SVisibilityPositions {
        core::vector3df node;
        core::vector3df camera;
    };
    // True: the node is not drawn this frame (an occluded glow, say).
    using VisibilityTest = bool (*)(const SVisibilityPositions* positions, void* userData);

    // One vertex of the quad, as the vertex buffer holds it.
    struct SVertex {
        f32 position[3];
        f32 texCoord[2];
        f32 normal[3];
        // Red, green, blue, alpha bytes: colour 0 as the driver reads it.
        u8 color[4];
    };
    static_assert(sizeof(SVertex) == 36);
    static constexpr u32 kVertexCount = 4;
    // The part the node registers: render draws every part but 0, which
    // only rebuilds the quad.
    static constexpr u32 kDrawnPart = 1;
    // The driver's depth comparison during the draw: the quad lies at a
    // fixed depth in front of the camera, not at the node's.
    static constexpr u32 kDrawDepthFunc = 7;

    CRotatingBillboardSceneNode(const CColladaDatabase& database, video::IVideoDriver* driver, const u8* record,
                                CRootSceneNode* root);
    ~CRotatingBillboardSceneNode() override;

    const CColladaDatabase& getDatabase() const { return m_Database; }
    const u8* getRecord() const { return m_Record; }
    CRootSceneNode* getRoot() const { return m_Root; }

    u32 getType() const override { return ESNT_COLLADA_ROTATING_BILLBOARD; }
    // The record's id; "" without one.
    const char* getUID() const override;
    // Never grown: the quad is placed on the screen, not in the scene.
    const core::aabbox3df& getBoundingBox() const override { return m_Box; }

    // Rebuilds the quad; a part other than 0 also draws it.
    void render(u32 part) override;
    // Registers the drawn part in the automatic pass unless the visibility
    // test answers true; always goes on into the children.
    bool onRegisterSceneNode(u32 context) override;
    void accept(scene::IRenderableVisitor& visitor) override;

    // Zero becomes 1.
    void setSize(f32 width, f32 height);
    f32 getWidth() const { return m_Width; }
    f32 getHeight() const { return m_Height; }
    f32 getRotationScale() const { return m_RotationScale; }
    f32 getRotationOffset() const { return m_RotationOffset; }
    void setVisibilityTest(VisibilityTest test, void* userData)
    {
        m_VisibilityTest = test;
        m_VisibilityTestUserData = userData;
    }
    // The first vertex's colour.
    video::SColor getVertexColor() const;
    void setVertexColor(video::SColor color);
    const SVertex* getVertices() const { return m_Vertices; }
    video::CVertexStreams* getVertexStreams() const { return m_Streams.get(); }

    // "Width", "Height" (floats) and "VColor" (colour), after the node's own.
    void serializeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions* options = nullptr) const override;
    void deserializeAttributes(io::IAttributes* in, io::SAttributeReadWriteOptions* options = nullptr) override;

    void setMaterial(video::CMaterial* material) { m_Material = material; }
    // The material of a material record of the node's file: the root's
    // cached one when the node belongs to a scene, else a new one.
    void setMaterial(const u8* material, video::IVideoDriver* driver);
    video::CMaterial* getMaterial(u32 index) const override { return index == 0 ? m_Material.get() : nullptr; }
    u32 getMaterialCount() const override { return 1; }

private:
    // The quad for the active camera and the driver's current transforms;
    // false (the quad unchanged) without either.
    bool rebuildQuad(video::IVideoDriver& driver, const scene::ICameraSceneNode& camera);
    void uploadVertices();
    void draw(video::IVideoDriver& driver);

    CColladaDatabase m_Database;
    const u8* m_Record;
    CRootSceneNode* m_Root;
    VisibilityTest m_VisibilityTest = nullptr;
    void* m_VisibilityTestUserData = nullptr;
    f32 m_RotationScale = 0;
    f32 m_RotationOffset = 0;
    f32 m_Width = 1;
    f32 m_Height = 1;
    core::aabbox3df m_Box;
    boost::intrusive_ptr<video::CMaterial> m_Material;
    SVertex m_Vertices[kVertexCount];
    boost::intrusive_ptr<video::CVertexStreams> m_Streams;
    // The attribute map of the material's renderer over the quad's streams,
    // made again when the renderer changes.
    boost::intrusive_ptr<video::CMaterialVertexAttributeMap> m_AttributeMap;
    video::CMaterialRenderer* m_MappedRenderer = nullptr;
};

}  // namespace tessel::collada
