#pragma once

#include <boost/intrusive_ptr.hpp>

#include <cstdint>

namespace tessel::video {
class CMaterial;
class CVertexStreams;
class ITexture;
class IVideoDriver;
}  // namespace tessel::video

namespace zkf::demo {

// What the demo draws through the engine's video driver each frame: a cube
// lit by one directional light (a shaded mesh) turning on the left, and a
// checkerboard quad read with nearest filtering on the right. Both are made
// once, from source texts and client-memory vertices, so the demo needs no
// data files.
class DemoScene {
public:
    // Makes the programs, materials, texture and vertices; false, with the
    // reason printed, when the driver cannot give one of them.
    bool Create(tessel::video::IVideoDriver* driver);
    // Draws both objects of frame `frame` into the current scene.
    void Draw(tessel::video::IVideoDriver* driver, uint64_t frame) const;
    // Lets go of everything Create made; called before the driver goes,
    // since a material's texture unbinds itself through its driver.
    void Release();

    // The checkerboard: kCheckerSize x kCheckerSize texels, red, green, blue.
    static constexpr uint32_t kCheckerSize = 8;
    static void CheckerTexel(uint32_t x, uint32_t y, uint8_t (&rgb)[3]);
    // Where the quad lies on the screen, in normalised device coordinates.
    static constexpr float kQuadLeft = 0.2f;
    static constexpr float kQuadRight = 0.8f;
    static constexpr float kQuadBottom = -0.3f;
    static constexpr float kQuadTop = 0.3f;
    // The cube's centre on the screen, in normalised device coordinates.
    static constexpr float kCubeX = -0.5f;
    static constexpr float kCubeY = 0.0f;

private:
    boost::intrusive_ptr<tessel::video::CMaterial> m_ShadedMaterial;
    boost::intrusive_ptr<tessel::video::CMaterial> m_TexturedMaterial;
    boost::intrusive_ptr<tessel::video::ITexture> m_Checker;
    boost::intrusive_ptr<tessel::video::CVertexStreams> m_Cube;
    boost::intrusive_ptr<tessel::video::CVertexStreams> m_Quad;
};

}  // namespace zkf::demo
