#pragma once

#include "tessel/IReferenceCounted.h"
#include "tessel/core/tessel_types.h"
#include "tessel/video/SColor.h"

namespace tessel::video {
class IVideoDriver;
}

namespace tessel::scene {

class ICameraSceneNode;

// Something that casts shadows onto the shadow-receiver list: the scene
// manager draws that list once per face of every projector, from the
// projector's camera, between its begin and end.
class IShadowProjector : public virtual IReferenceCounted {
public:
    // How the faces are drawn.
    enum E_KIND : u32 {
        // Mirrored cameras, begun and ended around each face.
        EK_MIRRORED = 0,
        EK_MIRRORED_OTHER = 1,
        // Faces of one target, begun once; the viewport is put back after.
        EK_FACES = 2,
        EK_ONE_FACE = 3,
    };

    virtual u32 getKind() const = 0;
    virtual u32 getFaceCount() const = 0;
    virtual void selectFace(u32 face) = 0;
    virtual void begin(video::IVideoDriver* driver) = 0;
    virtual void prepare(video::IVideoDriver* driver) = 0;
    virtual void end(video::IVideoDriver* driver) = 0;
    virtual ICameraSceneNode* getCamera() const = 0;
    virtual video::SColor getClearColor() const = 0;
};

}  // namespace tessel::scene
