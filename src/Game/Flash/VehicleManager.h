#pragma once

#include <cstdint>
#include <string>

#include <boost/intrusive_ptr.hpp>

#include "Game/Render/RenderUtils.h"
#include "tessel/core/rect.h"
#include "tessel/core/vector3d.h"
#include "tessel/video/SColor.h"

namespace tessel::scene {
class CSceneManager;
class ICameraSceneNode;
class ISceneNode;
class CLightSceneNode;
}  // namespace tessel::scene
namespace tessel::video {
class IVideoDriver;
}

class DialogVehicle;

// The base of the two menu vehicle displays (the dialogue portraits and the
// garage's selection carousel): a small stage of its own (a root node far
// from everything else in the main scene, its own camera and light), rendered
// into an off-screen target with a depth texture and drawn into a rectangle
// of the screen, usually from a movie clip's display callback so that the
// picture takes that clip's place in the movie's draw order. Without a game
// device (headless runs) there is no stage: the rectangles and flags are
// kept and nothing is drawn.
class VehicleManager {
public:
    VehicleManager();
    // Removes every child of the stage, then lets the stage, its target and
    // its nodes go.
    virtual ~VehicleManager();

    VehicleManager(const VehicleManager&) = delete;
    VehicleManager& operator=(const VehicleManager&) = delete;

    // Builds the stage at the origin the subclass set; both rectangles become
    // the whole screen, the corners opaque white.
    virtual void Init();
    // Per-frame bookkeeping of the image flags and the fade, `dt` in
    // milliseconds.
    virtual void Update(int64_t dt);

    // Hangs the stage under the main scene's root, and takes it off again.
    void AttachToScene();
    void DetachFromScene();
    bool IsAttachedToScene() const;

    // A new vehicle under the stage's light, based at the stage's origin;
    // nothing loaded yet.
    DialogVehicle* CreateVehicle(const std::string& name);
    // Its high-detail model and clips, its shadow plane and badge anchor.
    void LoadVehicle(DialogVehicle* vehicle, const std::string& name);
    // Puts the vehicle's node on the stage (or takes it off), updates the
    // scene once and traces "Adding to scene: %s" ("Removing from scene: %s").
    void AddToScene(DialogVehicle* vehicle);
    void RemoveFromScene(DialogVehicle* vehicle);

    // Renders the stage into its texture, then makes `camera` the scene's
    // active camera again. With `skipDrawing` the texture is only cleared.
    void RenderToTexture(tessel::scene::ICameraSceneNode* camera, bool skipDrawing = false);
    // Draws the texture's source part into the display rectangle with the
    // four corner colours; nothing until a render that followed an update
    // has made the image ready.
    void DrawImage();
    // The display rectangle, in screen pixels.
    void SetDisplayRect(const tessel::core::rect<int32_t>& rectangle);
    const tessel::core::rect<int32_t>& GetDisplayRect() const { return m_DisplayRect; }
    // The part of the texture that is drawn (the whole screen after Init).
    const tessel::core::rect<int32_t>& GetSourceRect() const { return m_SourceRect; }
    // An empty display rectangle and a cleared texture: nothing shows until a
    // rectangle is set again.
    void ClearImage();

    bool IsImageReady() const { return m_ImageReady; }
    bool IsUpdated() const { return m_Updated; }
    bool IsFadeEnabled() const { return m_FadeEnabled; }
    float GetFade() const { return m_Fade; }
    // Starts a fade from `colour` towards white (the carousel's).
    void StartFade(tessel::video::SColor colour, float fade = 1.0f);
    tessel::video::SColor GetFadeColour() const { return m_FadeColour; }
    const tessel::video::SColor* GetVertexColours() const { return m_VertexColours; }
    const tessel::core::vector3df& GetOrigin() const { return m_Origin; }
    tessel::scene::ISceneNode* GetRoot() const;
    tessel::scene::ICameraSceneNode* GetCamera() const;
    tessel::scene::CLightSceneNode* GetLight() const;
    const RenderTargetWithDepth& GetRenderTarget() const { return m_RenderTarget; }

protected:
    // Names the manager in its trace lines.
    virtual const char* GetTraceName() const = 0;
    // The subclass's render target, at screen size, after the base's Init.
    void CreateRenderTarget(const char* name);
    // A newly shown vehicle appears only after the next update and render.
    void ClearImageFlags();
    // Drawn by DrawImage over the image, still in 2D mode.
    virtual void DrawOverImage() {}
    // Whether the stage can be used: it was built in the scene the game has
    // now. A stage whose scene the game has let go (a new scene, or none) is
    // taken down first, while that scene still lives (the manager holds it),
    // and the manager goes on without a stage.
    bool HasStage();
    // The subclass's vehicles give up their models when the stage goes.
    virtual void OnStageLost() {}

    tessel::scene::CSceneManager* m_SceneManager = nullptr;
    // Keeps the stage's scene (and its driver) alive as long as the stage
    // may touch it.
    boost::intrusive_ptr<tessel::scene::CSceneManager> m_SceneHold;
    tessel::video::IVideoDriver* m_Driver = nullptr;
    boost::intrusive_ptr<tessel::scene::ISceneNode> m_Root;
    boost::intrusive_ptr<tessel::scene::ICameraSceneNode> m_Camera;
    boost::intrusive_ptr<tessel::scene::ICameraSceneNode> m_PreviousCamera;
    boost::intrusive_ptr<tessel::scene::CLightSceneNode> m_Light;
    RenderTargetWithDepth m_RenderTarget;
    tessel::core::rect<int32_t> m_DisplayRect;
    tessel::core::rect<int32_t> m_SourceRect;
    bool m_ImageReady = false;
    bool m_Updated = false;
    bool m_FadeEnabled = false;
    tessel::core::vector3df m_Origin{0, 0, 0};
    tessel::video::SColor m_VertexColours[4];
    float m_Fade = 0.0f;
    tessel::video::SColor m_FadeColour{0};
    int32_t m_WindowWidth = 0;
    int32_t m_WindowHeight = 0;
};
