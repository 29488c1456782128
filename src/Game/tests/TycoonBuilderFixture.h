#pragma once

#include <gtest/gtest.h>

#include <cstdint>

#include <boost/intrusive_ptr.hpp>

#include "Game/Actors/TycoonCamera.h"
#include "Game/States/GS_StateBase.h"
#include "Game/States/GS_TycoonMode.h"
#include "Game/Town/TycoonObject.h"
#include "ZKLegacy/GameStates/StatesStack.h"
#include "tessel/scene/CCameraSceneNode.h"
#include "tessel/scene/CMesh.h"
#include "tessel/scene/CMeshSceneNode.h"
#include "tessel/scene/ISceneNode.h"

// What the builder's tests share: a wall clock held still, the builder
// pushed over a plain screen and the stack emptied after, objects a finger
// can pick and a camera aimed at a grid point.
namespace tycoonbuilderfixture {

// The wall clock's one time: the objects' production times are set from it.
constexpr int64_t kNow = 700000000;
inline int64_t FixedClock()
{
    return kNow;
}

// The screen the builder is pushed over: a popup's way back has somewhere
// to go.
class PlainState : public GS_StateBase {};

inline ZKLegacy::System::gxStateStack* Stack()
{
    return ZKLegacy::System::gxStateStack::GetInstance();
}

// A new `Builder` pushed over a plain screen, created and resumed.
template <class Builder>
Builder* PushOverPlainState()
{
    Stack()->PushState(new PlainState());
    Stack()->Update(16);
    auto* builder = new Builder();
    Stack()->PushState(builder);
    Stack()->Update(16);
    EXPECT_EQ(Stack()->GetCurrentState(), builder);
    return builder;
}

// Every state popped and deleted, so that none outlives the test's data.
inline void ClearStack()
{
    Stack()->Clear();
    Stack()->DeleteDeferred();
}

// Gives `object` a model under `root`: a box one cell a side and `height`
// high standing on the object's position, which a finger can pick.
inline void AttachBox(TycoonObject& object, tessel::scene::ISceneNode& root, float height = 300.0f)
{
    boost::intrusive_ptr<tessel::scene::CMesh> mesh = new tessel::scene::CMesh();
    mesh->setBoundingBox(tessel::core::aabbox3df(-150.0f, 0.0f, -150.0f, 150.0f, height, 150.0f));
    boost::intrusive_ptr<tessel::scene::ISceneNode> node =
        new tessel::scene::CMeshSceneNode(mesh.get(), -1, object.GetWorldPosition());
    root.addChild(node.get());
    node->updateAbsolutePosition();
    object.SetSceneNode(node);
}

// Moves the builder's camera until the centre of the design-size screen
// looks at grid point `grid`; answers the centre.
inline tessel::core::vector2di Aim(GS_TycoonMode& builder, const tessel::core::vector3df& grid)
{
    TycoonCamera& camera = builder.GetCamera();
    const tessel::core::vector2df centre(568.0f, 320.0f);
    const tessel::core::vector3df want = TycoonObject::GridToWorld(grid);
    for (int i = 0; i < 4; ++i) {
        camera.apply();
        tessel::core::vector3df ground = camera.screenToGround(centre);
        camera.setTarget(camera.getTarget() + (want - ground), camera.getZoom());
    }
    camera.apply();
    camera.getNode()->updateAbsolutePosition();
    return tessel::core::vector2di(568, 320);
}

}  // namespace tycoonbuilderfixture
