// The town's coin pick-ups on the model kit's coin over the null driver:
// where a coin is thrown from, its fall and landing, its lifetime, the one
// payment whether the player taps it or not, the label it leaves and its
// flight off the top of the screen.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "Core/GameRandom.h"
#include "Core/GameUtils.h"
#include "Game/States/GS_StateBase.h"
#include "Game/Town/TownPickUp.h"
#include "Game/Town/TycoonBloomEffect.h"
#include "ModelSceneFixture.h"
#include "tessel/core/matrix4.h"
#include "tessel/core/vector4d.h"
#include "tessel/scene/CCameraSceneNode.h"

namespace townpickuptest {

using tessel::core::vector3df;
using ZKLegacy::System::gxStateStack;

int64_t sWallNow = 0;
int64_t WallNow()
{
    return sWallNow;
}

constexpr int64_t kSpawnSeconds = 700000;
constexpr int64_t kFrame = 40;
const vector3df kGrid(2.0f, 0.0f, 3.0f);
constexpr const char* kSoundLine = "AuloSoundManager::Play ev_sfx_collect_coin";

class PlainState : public GS_StateBase {};

// The numbers a coin draws from the game's source, in the order it draws
// them: three as it is made, the fourth for its launch, the fifth when it
// lands.
struct CoinDraws {
    int32_t spinAngle;
    int32_t lifetime;
    int32_t spinSpeed;
    int32_t drop;
    int32_t landingClip;
};

CoinDraws Predict(uint32_t seed)
{
    GameRandom::Seed(seed);
    CoinDraws draws{};
    draws.spinAngle = GameRandom::Next() % 360;
    draws.lifetime = GameRandom::Next() % 1000 + 10000;
    draws.spinSpeed = GameRandom::Next() % 8 + 8;
    draws.drop = GameRandom::Next() % 400 + 400;
    draws.landingClip = GameRandom::Next() % 4 + 1;
    GameRandom::Seed(seed);
    return draws;
}

bool Glows(const TycoonObject* object)
{
    for (const TycoonObject* listed : TycoonBloomEffect::GetGlowObjects()) {
        if (listed == object) {
            return true;
        }
    }
    return false;
}

// A coin model in the data folder, a camera looking level at the town from
// 1000 units up, and a plain game state whose labels the coins use.
class TownPickUpTest : public modelscenefixture::ModelSceneTest {
protected:
    void SetUp() override
    {
        ModelSceneTest::SetUp();
        sWallNow = kSpawnSeconds;
        DataManager::SetWallClock(&WallNow);
        Build("coin.json", "coin.bdae");
        GameRandom::Seed(149);
        m_camera = new tessel::scene::CCameraSceneNode(-1, vector3df(600.0f, 1000.0f, -3000.0f),
                                                       vector3df(600.0f, 1000.0f, 900.0f));
        m_camera->updateAbsolutePosition();
        m_camera->updateView();
        m_sceneManager->setActiveCamera(m_camera.get());
        m_state = new PlainState();
        Stack()->PushState(m_state);
        Stack()->Update(16);
        ASSERT_EQ(Stack()->GetCurrentState(), m_state);
    }
    void TearDown() override
    {
        Stack()->Clear();
        Stack()->DeleteDeferred();
        Objects()->releaseAll();
        m_sceneManager->setActiveCamera(nullptr);
        ModelSceneTest::TearDown();
    }

    static gxStateStack* Stack() { return gxStateStack::GetInstance(); }
    static TycoonObjectManager* Objects() { return TycoonObjectManager::GetInstance(); }
    TownPickUp* Spawn(float angle, int32_t amount)
    {
        return Objects()->newTownPickUp(kGrid, "coin", angle, amount, m_sceneManager.get());
    }
    // Frames of the object manager until the coin reaches `state` (the
    // frame count when it did), or `most` frames without.
    static int Run(TownPickUp* pickUp, int32_t state, int most)
    {
        for (int frame = 1; frame <= most; ++frame) {
            Objects()->updateObjects(kFrame);
            if (Objects()->getNumTownPickUps() == 0 || pickUp->GetState() == state) {
                return frame;
            }
        }
        return most + 1;
    }
    FlyingText& Labels() const { return m_state->GetFlyingTexts(); }

    boost::intrusive_ptr<tessel::scene::CCameraSceneNode> m_camera;
    PlainState* m_state = nullptr;
};

// A coin starts 800 units over its building, scaled to a quarter tile,
// thrown at 25 units a step upwards and away from the launch angle's
// direction; it lives 10 to 11 seconds and plays its idle clip.
TEST_F(TownPickUpTest, ACoinIsThrownFromHighAboveItsBuilding)
{
    const struct {
        float angle;
        float awayX;  // the direction it leaves in, on the ground
        float awayZ;
    } cases[] = {{0.0f, -1.0f, 0.0f}, {90.0f, 0.0f, -1.0f}, {180.0f, 1.0f, 0.0f}, {270.0f, 0.0f, 1.0f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.angle);
        TownPickUp* coin = Spawn(c.angle, 5);
        ASSERT_NE(coin->GetSceneNode(), nullptr);
        EXPECT_EQ(coin->GetSceneNode()->getParent(), TycoonMapManager::GetInstance()->GetMapRootNode());
        EXPECT_EQ(coin->GetSceneNode()->getScale(), vector3df(40.0f, 40.0f, 40.0f));
        EXPECT_EQ(coin->GetState(), TownPickUp::kStateFlyingOut);
        const vector3df start = TycoonObject::GridToWorld(kGrid) + vector3df(0.0f, 800.0f, 0.0f);
        EXPECT_EQ(coin->GetCoinPosition(), start);
        EXPECT_EQ(coin->GetSceneNode()->getPosition(), start);
        EXPECT_EQ(coin->GetSpawnTime(), kSpawnSeconds * 1000);
        EXPECT_GE(coin->GetLifetime(), 10000);
        EXPECT_LT(coin->GetLifetime(), 11000);
        EXPECT_NEAR(coin->GetVelocity().getLength(), 25.0f, 1e-3f);
        EXPECT_GT(coin->GetVelocity().Y, 20.0f);
        vector3df away(coin->GetVelocity().X, 0.0f, coin->GetVelocity().Z);
        away.normalize();
        EXPECT_NEAR(away.X, c.awayX, 1e-3f);
        EXPECT_NEAR(away.Z, c.awayZ, 1e-3f);
        EXPECT_EQ(coin->GetCurrentClip(), "coin_idle");
        EXPECT_EQ(GameUtils::GetAnimationClip(coin->GetSceneNode()), 4) << "the model's clip follows";
    }
}

// Its life as a table of frames of 40 ms (ten step units each), the game
// clock standing still unless a row moves it: it rises, falls to y = 50 and
// lies there until more than its lifetime has passed since it was thrown,
// then pays its amount once and flies off the top of the screen, where the
// object manager lets it go.
TEST_F(TownPickUpTest, ACoinFallsLiesThenPaysOnceAndFliesOffTheTop)
{
    TownTraceCatcher trace;
    TownPickUp* coin = Spawn(45.0f, 7);
    const vector3df thrown = coin->GetVelocity();
    Objects()->updateObjects(kFrame);
    // One frame: gravity takes 0.25 per unit, the coin moves by the new
    // velocity ten times.
    const vector3df first = vector3df(0.0f, 800.0f, 0.0f) + TycoonObject::GridToWorld(kGrid) +
                            vector3df(thrown.X, thrown.Y - 2.5f, thrown.Z) * 10.0f;
    EXPECT_NEAR(coin->GetCoinPosition().X, first.X, 1e-2f);
    EXPECT_NEAR(coin->GetCoinPosition().Y, first.Y, 1e-2f);
    EXPECT_NEAR(coin->GetCoinPosition().Z, first.Z, 1e-2f);
    const int32_t coins = Profile()->GetCoins();

    const struct {
        const char* what;
        int64_t secondsSinceSpawn;
        int32_t until;  // run until this state, at most 300 frames
        int32_t state;
        int32_t paid;
        const char* clipPrefix;
    } rows[] = {
        {"falls and lands", 0, TownPickUp::kStateLying, TownPickUp::kStateLying, 0, "coin_ani_0"},
        {"lies at its least lifetime", 10, -1, TownPickUp::kStateLying, 0, "coin_ani_0"},
        {"pays after its lifetime", 11, TownPickUp::kStateFlyingAway, TownPickUp::kStateFlyingAway, 7, "coin_pick_up"},
        {"flies off the top", 12, TownPickUp::kStateFinished, TownPickUp::kStateFinished, 7, nullptr},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        sWallNow = kSpawnSeconds + row.secondsSinceSpawn;
        const int frames = Run(coin, row.until, row.until < 0 ? 20 : 300);
        EXPECT_EQ(Profile()->GetCoins(), coins + row.paid);
        EXPECT_EQ(trace.Count(kSoundLine), row.paid > 0 ? 1 : 0);
        if (row.state == TownPickUp::kStateFinished) {
            EXPECT_GT(frames, 1) << "seen rising first";
            EXPECT_LE(frames, 300);
            EXPECT_EQ(Objects()->getNumTownPickUps(), 0);
            continue;
        }
        ASSERT_EQ(Objects()->getNumTownPickUps(), 1);
        EXPECT_EQ(coin->GetState(), row.state);
        EXPECT_EQ(coin->GetCurrentClip().rfind(row.clipPrefix, 0), 0u) << coin->GetCurrentClip();
        if (row.state == TownPickUp::kStateLying) {
            EXPECT_EQ(coin->GetCoinPosition().Y, 50.0f);
            EXPECT_EQ(coin->GetSceneNode()->getPosition().Y, 50.0f);
        }
    }
    ASSERT_EQ(Labels().GetLabelCount(), 1);
    EXPECT_EQ(Labels().GetLabel(0).text, L"  +7");
    EXPECT_EQ(Labels().GetLabel(0).value, 7);
    EXPECT_EQ(Labels().GetLabel(0).kind, FlyingText::kCoins);
}

// A tap pays at once, in the air or on the ground, and a second tap or the
// lifetime running out pays nothing more; the label starts where the coin
// is and carries the amount.
TEST_F(TownPickUpTest, ACollectedCoinPaysOnceAndFliesAway)
{
    const struct {
        const char* what;
        int framesFirst;
        int32_t stateBefore;
    } cases[] = {
        {"in the air", 1, TownPickUp::kStateFlyingOut},
        {"on the ground", 300, TownPickUp::kStateLying},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TownTraceCatcher trace;
        Labels().Clear();
        sWallNow = kSpawnSeconds;
        TownPickUp* coin = Spawn(120.0f, 9);
        Run(coin, TownPickUp::kStateLying, c.framesFirst);
        ASSERT_EQ(coin->GetState(), c.stateBefore);
        const vector3df where = coin->GetCoinPosition();
        const int32_t coins = Profile()->GetCoins();

        coin->Collect();
        coin->Collect();
        EXPECT_EQ(Profile()->GetCoins(), coins + 9);
        EXPECT_EQ(trace.Count(kSoundLine), 1);
        EXPECT_EQ(coin->GetState(), TownPickUp::kStateFlyingAway);
        EXPECT_EQ(coin->GetVelocity(), vector3df(0.0f, 25.0f, 0.0f));
        EXPECT_EQ(coin->GetCurrentClip(), "coin_pick_up");
        EXPECT_EQ(GameUtils::GetAnimationClip(coin->GetSceneNode()), 5);
        ASSERT_EQ(Labels().GetLabelCount(), 1);
        EXPECT_EQ(Labels().GetLabel(0).text, L"  +9");
        EXPECT_EQ(Labels().GetLabel(0).value, 9);
        EXPECT_LT(Labels().GetLabel(0).position.getDistanceFrom(where), 1.0f);

        sWallNow = kSpawnSeconds + 20;
        EXPECT_LE(Run(coin, TownPickUp::kStateFinished, 300), 300);
        EXPECT_EQ(Objects()->getNumTownPickUps(), 0);
        EXPECT_EQ(Profile()->GetCoins(), coins + 9);
        EXPECT_EQ(Labels().GetLabelCount(), 1);
    }
}

// Without a game state that could show its label, the coin still pays and
// flies.
TEST_F(TownPickUpTest, NoStateToShowTheLabelStillPays)
{
    TownPickUp* coin = Spawn(0.0f, 4);
    const int32_t coins = Profile()->GetCoins();
    Stack()->Clear();
    Stack()->DeleteDeferred();
    ASSERT_EQ(Stack()->GetCurrentState(), nullptr);
    coin->Collect();
    EXPECT_EQ(Profile()->GetCoins(), coins + 4);
    EXPECT_EQ(coin->GetState(), TownPickUp::kStateFlyingAway);
}

// A coin without a model (no scene manager, or no file) moves and pays the
// same; with no camera to see it, it is gone as soon as it flies.
TEST_F(TownPickUpTest, ACoinWithoutModelOrCameraStillPaysAndEnds)
{
    m_sceneManager->setActiveCamera(nullptr);
    for (tessel::scene::CSceneManager* scene :
         {static_cast<tessel::scene::CSceneManager*>(nullptr), m_sceneManager.get()}) {
        SCOPED_TRACE(scene != nullptr ? "no file" : "no scene manager");
        TownPickUp* coin = Objects()->newTownPickUp(kGrid, "no_such_coin", 0.0f, 3, scene);
        EXPECT_EQ(coin->GetSceneNode(), nullptr);
        const int32_t coins = Profile()->GetCoins();
        EXPECT_LE(Run(coin, TownPickUp::kStateLying, 300), 300);
        EXPECT_EQ(coin->GetCoinPosition().Y, 50.0f);
        coin->Collect();
        EXPECT_EQ(Profile()->GetCoins(), coins + 3);
        EXPECT_EQ(Run(coin, TownPickUp::kStateFinished, 1), 1);
        EXPECT_EQ(Objects()->getNumTownPickUps(), 0);
    }
}

// With the source seeded, a coin thrown at angle 0 is predictable frame by
// frame (40 ms, ten step units): 800 units over its ground point, leaving
// up and back along -x, losing 2.5 of upward speed a frame, landing at
// y = 50 with the drawn clip, glowing until it collects itself after its
// lifetime (between 10 and 11 s after its spawn).
TEST_F(TownPickUpTest, ASeededCoinFollowsItsDrawsToTheGroundAndPaysAfterItsLifetime)
{
    const struct {
        uint32_t seed;
        int32_t amount;
    } cases[] = {{1, 3}, {149, 12}, {2026, 40}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.seed);
        TownTraceCatcher trace;
        sWallNow = kSpawnSeconds;
        const CoinDraws draws = Predict(c.seed);
        TownPickUp* coin = Spawn(0.0f, c.amount);
        EXPECT_EQ(coin->GetSpinAngle(), draws.spinAngle);
        EXPECT_EQ(coin->GetLifetime(), draws.lifetime);
        EXPECT_EQ(coin->GetSpinSpeed(), draws.spinSpeed);
        vector3df launch(-150.0f, static_cast<float>(draws.drop), 0.0f);
        launch.normalize();
        EXPECT_NEAR(coin->GetVelocity().X, launch.X * 25.0f, 1e-3f);
        EXPECT_NEAR(coin->GetVelocity().Y, launch.Y * 25.0f, 1e-3f);
        EXPECT_EQ(coin->GetVelocity().Z, 0.0f);
        const vector3df ground = TycoonObject::GridToWorld(kGrid);
        EXPECT_EQ(coin->GetCoinPosition(), ground + vector3df(0.0f, 800.0f, 0.0f));
        EXPECT_TRUE(Glows(coin));

        // Frame by frame in the air, checked against the last frame.
        vector3df position = coin->GetCoinPosition();
        vector3df velocity = coin->GetVelocity();
        int32_t spin = coin->GetSpinAngle();
        float highest = position.Y;
        int frames = 0;
        while (coin->GetState() == TownPickUp::kStateFlyingOut && frames < 500) {
            coin->Update(kFrame);
            ++frames;
            velocity.Y -= 2.5f;
            position += velocity * 10.0f;
            spin = static_cast<int32_t>(static_cast<float>(spin) - 10.0f * static_cast<float>(draws.spinSpeed) * 0.2f);
            spin += spin < 0 ? 360 : 0;
            highest = std::max(highest, coin->GetCoinPosition().Y);
            EXPECT_EQ(coin->GetSpinAngle(), spin);
            if (coin->GetState() == TownPickUp::kStateFlyingOut) {
                ASSERT_NEAR(coin->GetCoinPosition().Y, position.Y, 1e-2f) << frames;
                ASSERT_NEAR(coin->GetCoinPosition().X, position.X, 1e-2f) << frames;
            }
        }
        EXPECT_GT(highest, ground.Y + 800.0f) << "it rises first";
        ASSERT_EQ(coin->GetState(), TownPickUp::kStateLying);
        EXPECT_EQ(coin->GetCoinPosition().Y, 50.0f);
        EXPECT_EQ(coin->GetSceneNode()->getPosition().Y, 50.0f);
        char clip[16];
        std::snprintf(clip, sizeof(clip), "coin_ani_%02d", draws.landingClip);
        EXPECT_EQ(coin->GetCurrentClip(), clip);
        EXPECT_TRUE(Glows(coin));

        const int32_t coins = Profile()->GetCoins();
        const struct {
            int64_t seconds;
            int32_t state;
            bool paid;
        } moments[] = {{5, TownPickUp::kStateLying, false},
                       {10, TownPickUp::kStateLying, false},
                       {11, TownPickUp::kStateFlyingAway, true}};
        for (const auto& m : moments) {
            SCOPED_TRACE(m.seconds);
            sWallNow = kSpawnSeconds + m.seconds;
            coin->Update(kFrame);
            EXPECT_EQ(coin->GetState(), m.state);
            EXPECT_EQ(Profile()->GetCoins(), coins + (m.paid ? c.amount : 0));
            EXPECT_EQ(trace.Count(kSoundLine), m.paid ? 1 : 0);
            EXPECT_EQ(Glows(coin), !m.paid);
        }
        Objects()->releaseAll();
    }
}

// Tapped in the air, a coin pays and flies away at once (0, 3, 4): it
// leaves the glow list, rises faster every frame and ends on the first
// frame its place is above the top of the screen.
TEST_F(TownPickUpTest, ACoinTappedInTheAirFliesOffTheTopOfTheScreen)
{
    const auto projectedY = [this](const vector3df& p) {
        const tessel::core::matrix4 transform = m_camera->getProjectionMatrix() * m_camera->getViewMatrix();
        tessel::core::vector4df out;
        transform.transformVect(out, tessel::core::vector4df(p.X, p.Y, p.Z, 1.0f));
        return 320.0f * (1.0f - out.Y / out.W);
    };
    for (const float angle : {0.0f, 200.0f}) {
        SCOPED_TRACE(angle);
        TownPickUp* coin = Spawn(angle, 6);
        coin->Update(kFrame);
        ASSERT_EQ(coin->GetState(), TownPickUp::kStateFlyingOut);
        ASSERT_TRUE(Glows(coin));
        std::vector<int32_t> states = {coin->GetState()};
        coin->Collect();
        states.push_back(coin->GetState());
        EXPECT_FALSE(Glows(coin));
        float last = projectedY(coin->GetCoinPosition());
        float speed = coin->GetVelocity().Y;
        int frames = 0;
        while (!coin->IsFinished() && frames < 300) {
            EXPECT_GE(last, 0.0f) << "still on the screen";
            coin->Update(kFrame);
            ++frames;
            EXPECT_GT(coin->GetVelocity().Y, speed);
            speed = coin->GetVelocity().Y;
            last = projectedY(coin->GetCoinPosition());
        }
        states.push_back(coin->GetState());
        EXPECT_EQ(states, (std::vector<int32_t>{0, 3, 4}));
        EXPECT_LT(last, 0.0f);
        EXPECT_GT(frames, 1);
        Objects()->releaseAll();
    }
}

// While the current state is being released no label is left behind; the
// coin still pays and flies.
TEST_F(TownPickUpTest, NoLabelWhileTheStateIsBeingReleased)
{
    TownPickUp* coin = Spawn(90.0f, 8);
    const int32_t coins = Profile()->GetCoins();
    m_state->Release();
    coin->Collect();
    EXPECT_EQ(Labels().GetLabelCount(), 0);
    EXPECT_EQ(Profile()->GetCoins(), coins + 8);
    EXPECT_EQ(coin->GetState(), TownPickUp::kStateFlyingAway);
    m_state->Create();
}

// Unloading a map frees the coins still out, flying or lying: none of them
// stays in the glow list to be drawn after it is gone.
TEST_F(TownPickUpTest, UnloadingTheTownTakesItsCoinsOutOfTheGlowList)
{
    const size_t before = TycoonBloomEffect::GetGlowObjects().size();
    const struct {
        const char* what;
        int frames;
    } cases[] = {{"flying out", 1}, {"lying", 300}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        for (const float angle : {0.0f, 120.0f, 240.0f}) {
            TownPickUp* coin = Spawn(angle, 2);
            for (int i = 0; i < c.frames && coin->GetState() == TownPickUp::kStateFlyingOut; ++i) {
                coin->Update(kFrame);
            }
        }
        EXPECT_EQ(TycoonBloomEffect::GetGlowObjects().size(), before + 3);
        Data()->ClearTownObjects();
        EXPECT_EQ(Objects()->getNumTownPickUps(), 0);
        EXPECT_EQ(TycoonBloomEffect::GetGlowObjects().size(), before);
    }
}

}  // namespace townpickuptest
