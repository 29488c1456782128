#pragma once

#include <cstdint>

#include "tessel/core/rect.h"

namespace swfcore {
struct DisplayCallbackInfo;
}
namespace tessel::scene {
class ISceneNode;
}

// The base of the two menu vehicle displays (the dialogue portraits and the
// garage's selection carousel): a stage of its own under the main scene's
// root, rendered into a texture and drawn into a rectangle of the screen,
// usually from a movie clip's display callback. Until the menu vehicles land
// the stage is empty: the operations keep their rectangles and flags and
// draw nothing.
class VehicleManager {
public:
    VehicleManager();
    virtual ~VehicleManager();

    VehicleManager(const VehicleManager&) = delete;
    VehicleManager& operator=(const VehicleManager&) = delete;

    // Sets up the stage: both rectangles become the whole window.
    virtual void Init();
    // Per-frame bookkeeping, with the frame time in milliseconds.
    virtual void Update(int64_t dt);

    // Hangs the stage under the main scene's root, and takes it off again.
    void AttachToScene();
    void DetachFromScene();
    bool IsAttachedToScene() const { return m_attached; }
    // Renders the stage into its texture, then makes `camera` the scene's
    // active camera again. With `skipDrawing` the texture is only cleared.
    void RenderToTexture(tessel::scene::ISceneNode* camera, bool skipDrawing = false);
    // Draws the texture's source part into the display rectangle.
    void DrawImage();
    // The display rectangle, in screen pixels.
    void SetDisplayRect(const tessel::core::rect<int32_t>& rectangle);
    const tessel::core::rect<int32_t>& GetDisplayRect() const { return m_displayRect; }
    // The part of the texture that is drawn (the whole window after Init).
    const tessel::core::rect<int32_t>& GetSourceRect() const { return m_sourceRect; }
    // An empty display rectangle and a cleared texture: nothing shows until a
    // rectangle is set again.
    void ClearImage();

protected:
    // Stands in for what the stage would draw: one trace line per call,
    // named after the manager.
    virtual const char* GetTraceName() const = 0;

    tessel::core::rect<int32_t> m_displayRect;

private:
    tessel::core::rect<int32_t> m_sourceRect;
    bool m_attached = false;
};
