#pragma once

#include <cstdint>

#include <boost/intrusive_ptr.hpp>

#include "tessel/core/aabbox3d.h"
#include "tessel/core/rect.h"
#include "tessel/core/triangle3d.h"
#include "tessel/core/vector2d.h"
#include "tessel/core/vector3d.h"
#include "tessel/video/SColor.h"

namespace tessel::core {
class matrix4;
}

namespace tessel::gui {
class IGUIFont;
}

namespace tessel::video {
class CGLSLProgram;
class CMaterial;
class CMaterialRenderer;
class IRenderTarget;
class IShaderProgram;
class ITexture;
class IVideoDriver;
}  // namespace tessel::video

// A render target with a colour and a depth texture, as the garage, the
// dialogs and the race draw vehicles and post effects off screen.
struct RenderTargetWithDepth {
    boost::intrusive_ptr<tessel::video::IRenderTarget> renderTarget;
    boost::intrusive_ptr<tessel::video::ITexture> depthTexture;
    boost::intrusive_ptr<tessel::video::ITexture> colorTexture;
};

// Shader materials, render targets and texture bindings of the game's
// off-screen drawing. Programs and renderers are shared by name through the
// driver's managers.
namespace RenderUtils {

// The target and its two textures, named `baseName` followed by
// "colorSampler" (A8R8G8B8) and "depthSampler" (DEPTH32).
void CreateRenderTargetWithDepth(tessel::video::IVideoDriver* driver, RenderTargetWithDepth& target,
                                 const char* baseName, int32_t width, int32_t height);
// Pushes the target and clears it to transparent black, depth included; the
// matching end is the driver's popRenderTarget.
void BeginRenderTarget(tessel::video::IVideoDriver* driver,
                       const boost::intrusive_ptr<tessel::video::IRenderTarget>& target);
// The driver's popRenderTarget: the target current before the matching begin
// is current again.
void EndRenderTarget(tessel::video::IVideoDriver* driver);
// The program of that name, else one compiled from `file` twice: with the
// vertex defines and with the fragment defines. None without a GLSL driver
// or when it does not build.
boost::intrusive_ptr<tessel::video::IShaderProgram> GetShaderProgram(tessel::video::IVideoDriver* driver,
                                                                     const char* programName, const char* file,
                                                                     const char* vertexDefines,
                                                                     const char* fragmentDefines);
// The renderer of that name, else a new one whose one technique "opaque"
// has a pass per program, in order, each with the default render state.
boost::intrusive_ptr<tessel::video::CMaterialRenderer> CreateMaterialRenderer(
    tessel::video::IVideoDriver* driver, const char* rendererName, uint32_t programCount,
    tessel::video::IShaderProgram* const* programs);
template <class... Programs>
boost::intrusive_ptr<tessel::video::CMaterialRenderer> CreateMaterialRenderer(tessel::video::IVideoDriver* driver,
                                                                              const char* rendererName,
                                                                              Programs*... programs)
{
    tessel::video::IShaderProgram* const list[] = {programs..., nullptr};
    return CreateMaterialRenderer(driver, rendererName, sizeof...(programs), list);
}
// The renderer of one program named `name` followed by "_glsl"; none when
// the program does not build.
boost::intrusive_ptr<tessel::video::CMaterialRenderer> CreateGlslRenderer(tessel::video::IVideoDriver* driver,
                                                                          const char* name, const char* file,
                                                                          const char* vertexDefines,
                                                                          const char* fragmentDefines);
// The same renderer under the name the effects give it.
boost::intrusive_ptr<tessel::video::CMaterialRenderer> CreateShaderMaterial(tessel::video::IVideoDriver* driver,
                                                                            const char* name, const char* file,
                                                                            const char* vertexDefines,
                                                                            const char* fragmentDefines);
boost::intrusive_ptr<tessel::video::CMaterial> CreateMaterialFromRenderer(tessel::video::CMaterialRenderer* renderer);
// Binds the texture to the sampler parameter of that name; a name the
// renderer does not declare leaves the material as it is.
void SetMaterialParameter(tessel::video::IVideoDriver* driver, tessel::video::CMaterial* material,
                          const char* parameterName, tessel::video::ITexture* texture);
// The same for a 4x4 matrix parameter; false when the renderer declares no
// matrix of that name.
bool SetMaterialParameter(tessel::video::CMaterial* material, const char* parameterName,
                          const tessel::core::matrix4& matrix);
// The same with the texture manager's texture of that file, set to clamp.
void SetMaterialTexture(tessel::video::IVideoDriver* driver, tessel::video::CMaterial* material,
                        const char* parameterName, const char* textureFileName);

// ---- Developer drawing ----
// Puts the driver in its 3D debug state: identity world transform and a
// plain vertex-colour material without texture, so the drawings below
// show in their own colours over the scene. Every drawing function calls it
// first; null drivers draw nothing.
void BeginDebugDraw(tessel::video::IVideoDriver* driver);
void DrawDebugLine(tessel::video::IVideoDriver* driver, const tessel::core::vector3df& start,
                   const tessel::core::vector3df& end, tessel::video::SColor color);
// The box's twelve edges.
void DrawDebugBox(tessel::video::IVideoDriver* driver, const tessel::core::aabbox3df& box, tessel::video::SColor color);
// A filled triangle, both faces.
void DrawDebugTriangle(tessel::video::IVideoDriver* driver, const tessel::core::triangle3df& triangle,
                       tessel::video::SColor color);
// A filled flat square on the y of `from`, between the x and z of `from` and
// `to`, both faces.
void DrawDebugQuad(tessel::video::IVideoDriver* driver, const tessel::core::vector3df& from,
                   const tessel::core::vector3df& to, tessel::video::SColor color);
// 2D, in screen pixels: a filled rectangle and a line.
void DrawDebugRectangle(tessel::video::IVideoDriver* driver, const tessel::core::recti& rectangle,
                        tessel::video::SColor color);
void DrawDebugLine2D(tessel::video::IVideoDriver* driver, const tessel::core::vector2di& start,
                     const tessel::core::vector2di& end, tessel::video::SColor color);
// Text in `font` (the engine GUI's default font when null): its size in
// pixels, and drawn with its upper-left corner at `position`. Line feeds
// start new lines, each the font's line height below the last.
tessel::core::vector2di MeasureDebugText(tessel::video::IVideoDriver* driver, tessel::gui::IGUIFont* font,
                                         const wchar_t* text);
void DrawDebugText(tessel::video::IVideoDriver* driver, tessel::gui::IGUIFont* font,
                   const tessel::core::vector2di& position, tessel::video::SColor color, const wchar_t* text);
// A world point on the screen, in pixels of the current target, through
// the driver's current view and projection transforms and the target's
// viewport (the pixel that holds it, counted from the top left); false on or
// behind the eye's plane, or without a driver or a target.
bool ProjectToScreen(tessel::video::IVideoDriver* driver, const tessel::core::vector3df& point,
                     tessel::core::vector2di& screen);

}  // namespace RenderUtils
