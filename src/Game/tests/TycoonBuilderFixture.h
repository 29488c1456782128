#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>

#include <boost/intrusive_ptr.hpp>

#include "Core/GameClock.h"
#include "Game/Actors/TycoonCamera.h"
#include "Game/GameData/DataManager.h"
#include "Game/States/GS_StateBase.h"
#include "Game/States/GS_TycoonMode.h"
#include "Game/Town/TycoonMapManager.h"
#include "Game/Town/TycoonObject.h"
#include "ModelSceneFixture.h"
#include "TownCameraTestOptions.h"
#include "ZKLegacy/GameStates/StatesStack.h"
#include "tessel/os/Timer.h"
#include "tessel/scene/CCameraSceneNode.h"
#include "tessel/scene/CMesh.h"
#include "tessel/scene/CMeshSceneNode.h"
#include "tessel/scene/ISceneNode.h"
#include "tessel/video/CScreenRenderTarget.h"

// What the builder's tests share: a wall clock and an engine clock held
// still, the builder pushed over a plain screen and the stack emptied
// after, objects a finger can pick, a camera aimed at a grid point, and the
// scenes of model kit models the builder is tested over.
namespace tycoonbuilderfixture {

// The wall clock's one time: the objects' production times are set from it.
constexpr int64_t kNow = 700000000;
inline int64_t FixedClock()
{
    return kNow;
}

// The engine clock, in microseconds, moved only by the test while held.
inline uint64_t sEngineMicroseconds = 1000000;
inline uint64_t HeldEngineClock()
{
    return sEngineMicroseconds;
}

// The engine clock held at one second, and the game's clock started from it.
inline void HoldEngineClock()
{
    sEngineMicroseconds = 1000000;
    tessel::os::Timer::setTimeSource(&HeldEngineClock);
    GameClock::Reset();
}

// The engine clock back on the system's time.
inline void ReleaseEngineClock()
{
    tessel::os::Timer::setTimeSource(nullptr);
    GameClock::Reset();
}

inline void AdvanceEngineClock(double seconds)
{
    sEngineMicroseconds += static_cast<uint64_t>(seconds * 1e6);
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

// A scene of model kit models on the null driver with the engine clock held
// still and the town camera's options: the builder's parts tested on their
// own.
class HeldClockSceneTest : public modelscenefixture::ModelSceneTest {
protected:
    void SetUp() override
    {
        ModelSceneTest::SetUp();
        HoldEngineClock();
        towncameratestoptions::SetTownCameraOptions();
    }
    void TearDown() override
    {
        ReleaseEngineClock();
        ModelSceneTest::TearDown();
    }
    static tessel::scene::ISceneNode* MapRoot() { return TycoonMapManager::GetInstance()->GetMapRootNode(); }
};

// A builder of class `Town` (which opens its members to the test) drawing
// on the scene's null driver, not pushed on the stack.
template <class Town>
class DriverTownTest : public HeldClockSceneTest {
protected:
    void TearDown() override
    {
        town.reset();
        HeldClockSceneTest::TearDown();
    }
    // Made once the test's options are set.
    void MakeTown()
    {
        town = std::make_unique<Town>();
        town->m_Driver = m_driver.get();
    }

    std::unique_ptr<Town> town;
};

// The scene on a screen of the design size with the wall clock held too,
// for the builder pushed on the stack; the stack is emptied first at the
// end.
class BuilderSceneTest : public HeldClockSceneTest {
protected:
    void SetUp() override
    {
        HeldClockSceneTest::SetUp();
        m_driver->pushRenderTarget(
            new tessel::video::CScreenRenderTarget(m_driver.get(), tessel::core::dimension2di(1136, 640)));
        DataManager::SetWallClock(&FixedClock);
    }
    void TearDown() override
    {
        ClearStack();
        HeldClockSceneTest::TearDown();
    }
};

}  // namespace tycoonbuilderfixture
