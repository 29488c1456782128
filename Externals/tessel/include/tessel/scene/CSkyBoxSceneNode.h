#pragma once

#include <boost/intrusive_ptr.hpp>

#include "tessel/scene/ISceneNode.h"
#include "tessel/video/ITextureFwd.h"

namespace tessel::video {
class CMaterial;
class CMaterialVertexAttributeMap;
class CVertexStreams;
class IVideoDriver;
}  // namespace tessel::video

namespace tessel::scene {

inline constexpr u32 ESNT_SKY_BOX = makeSceneNodeType('s', 'k', 'y', '_');

// A textured cube of half size 10 drawn around the camera in the sky-box
// pass: it follows the camera's position, not its rotation. Each face has
// its own material of the default "Unlit Textured On Far" renderer; faces
// without a texture are not drawn. Orthographic cameras get the texture of
// the face they look at across the whole screen instead.
class CSkyBoxSceneNode : public ISceneNode {
public:
    // Faces: 0 z = -10, 1 x = 10, 2 z = 10, 3 x = -10, 4 y = 10, 5 y = -10.
    static constexpr u32 kFaceCount = 6;

    // `top` (y = 10), `bottom` (y = -10), `right` (x = 10), `left`
    // (x = -10), `front` (z = -10), `back` (z = 10); any may be null.
    CSkyBoxSceneNode(video::IVideoDriver* driver, video::ITexture* top, video::ITexture* bottom, video::ITexture* right,
                     video::ITexture* left, video::ITexture* front, video::ITexture* back, s32 id = 0);
    ~CSkyBoxSceneNode() override;

    void render(u32 part) override;
    bool onRegisterSceneNode(u32 context) override;
    const core::aabbox3df& getBoundingBox() const override { return m_box; }
    void accept(IRenderableVisitor& visitor) override;
    video::CMaterial* getMaterial(u32 index) const override;
    u32 getMaterialCount() const override { return kFaceCount; }
    u32 getType() const override { return ESNT_SKY_BOX; }
    // Shares this node's face materials.
    boost::intrusive_ptr<ISceneNode> clone() override;

    // The face an orthographic camera looking along `look` shows.
    static u32 getFaceSeenAlong(const core::vector3df& look);
    // The texture of a face's material, or null.
    video::ITexture* getFaceTexture(u32 face) const;
    video::CVertexStreams* getVertexStreams() const { return m_streams.get(); }

private:
    boost::intrusive_ptr<video::IVideoDriver> m_driver;
    core::aabbox3df m_box{0, 0, 0, 0, 0, 0};
    boost::intrusive_ptr<video::CVertexStreams> m_streams;
    boost::intrusive_ptr<video::CMaterial> m_materials[kFaceCount];
    boost::intrusive_ptr<video::CMaterialVertexAttributeMap> m_attributeMap;
    u16 m_textureParameter = 0xFFFF;
};

}  // namespace tessel::scene
