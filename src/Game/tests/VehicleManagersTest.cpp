// The dialogue vehicles and the selection carousel on a stage over the null
// driver: which vehicles load, show, play which clip, stand where, and go
// again; and the same managers without a stage, as the headless runs have
// them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "Game/Actors/DialogVehicle.h"
#include "Game/Flash/DialogVehicleManager.h"
#include "Game/Flash/SelectionVehicleManager.h"
#include "Game/Game.h"
#include "GameOptions/GameOptionsRegistry.h"
#include "GameTestDevice.h"
#include "MenuVehicleFixture.h"
#include "tessel/collada/CColladaAnimationStreamingManager.h"
#include "tessel/collada/CColladaResFileManager.h"
#include "tessel/io/CFileSystem.h"
#include "tessel/io/IReadFile.h"
#include "tessel/scene/CSceneManager.h"
#include "tessel/scene/ISceneNode.h"
#include "tessel/scene/SceneGraphLock.h"
#include "tessel/video/CNullDriver.h"
#include "zkf/io/FileStreamManager.h"
#include "zkf/io/Fs.h"
#include "zktest/TempFolder.h"
#include "zktest/tessel/DefaultEffects.h"
#include "zktest/tessel/SharedStringHeapScope.h"

#if defined(MODELKIT_PROGRAM) && defined(MODELKIT_MODELS)

namespace vehiclemanagerstest {

using menuvehiclefixture::Vehicle;

// The engine's file system, counting the files it opens by base name.
class CountingFileSystem : public tessel::io::CFileSystem {
public:
    explicit CountingFileSystem(zkf::Fs* fs) : tessel::io::CFileSystem(fs) {}
    boost::intrusive_ptr<tessel::io::IReadFile> createAndOpenFile(const char* name) override
    {
        if (name != nullptr) {
            std::string base(name);
            const size_t slash = base.find_last_of("/\\");
            if (slash != std::string::npos) {
                base = base.substr(slash + 1);
            }
            ++opens[base];
        }
        return tessel::io::CFileSystem::createAndOpenFile(name);
    }
    std::map<std::string, int> opens;
};

size_t Children(tessel::scene::ISceneNode* node)
{
    size_t count = 0;
    const tessel::scene::SSceneGraphReadLock lock;
    const tessel::scene::ISceneNode::SChildRange children = node->getChildren();
    for (auto it = children.begin(); it != children.end(); ++it) {
        ++count;
    }
    return count;
}

void SetCacheSize(int32_t size)
{
    GameOptionsRegistry& options = GameOptionsRegistry::GetInstance();
    if (!options.SetInt("CarouselCacheSize", size)) {
        options.AddInt("CarouselCacheSize", size);
    }
}

// The data folder with the menu vehicles, the engine's file system and
// Collada file manager over it, a scene manager on the null driver and the
// game object; the scene manager is the game's only with `stage`.
class VehicleManagersTest : public ::testing::Test {
protected:
    void Open(bool stage, const std::vector<Vehicle>& vehicles = menuvehiclefixture::Characters())
    {
        ASSERT_FALSE(folder.Path().empty());
        ASSERT_TRUE(menuvehiclefixture::WriteShared(folder));
        for (const Vehicle& vehicle : vehicles) {
            ASSERT_TRUE(menuvehiclefixture::WriteVehicle(folder, vehicle));
        }
        fs = std::make_unique<zkf::Fs>();
        fs->SetDataDir(folder.Path().c_str());
        streams = std::make_unique<zkf::FileStreamManager>();
        fileSystem = new CountingFileSystem(fs.get());
        resFiles = new tessel::collada::CColladaResFileManager(fileSystem.get());
        driver = tessel::video::createNullDriver(nullptr);
        ASSERT_TRUE(zktest::tessel::InstallDefaultEffects(driver.get(), folder / "DefaultEffects.bdae"));
        sceneManager = new tessel::scene::CSceneManager(driver.get(), fileSystem.get());
        if (Game::GetInstance() == nullptr) {
            game = std::make_unique<Game>();
        }
        Game::GetInstance()->SetSceneManager(stage ? sceneManager.get() : nullptr);
        fileSystem->opens.clear();
    }
    void TearDown() override
    {
        dialogue.reset();
        carousel.reset();
        if (Game* current = Game::GetInstance()) {
            current->SetSceneManager(nullptr);
        }
        game.reset();
        if (sceneManager) {
            sceneManager->getRootSceneNode()->removeAll();
        }
    }

    int Opens(const std::string& file) const
    {
        const auto found = fileSystem->opens.find(file);
        return found != fileSystem->opens.end() ? found->second : 0;
    }
    // The carousel refilled with `names` in the start-race popup's order.
    void Refill(const std::vector<std::string>& names)
    {
        for (const std::string& name : names) {
            carousel->KeepIfLoaded(name);
        }
        carousel->Clear();
        for (const std::string& name : names) {
            carousel->Add(name);
        }
        carousel->ForgetKept();
        carousel->SnapTo(0);
        carousel->Prime();
    }
    std::vector<std::string> LoadedNames() const
    {
        std::vector<std::string> names;
        for (const DialogVehicle* vehicle : carousel->GetVehicles()) {
            if (vehicle->IsLoaded()) {
                names.push_back(vehicle->GetName());
            }
        }
        return names;
    }

    zktest::tessel::SharedStringHeapScope heap;
    zktest::TempFolder folder{"vehicle_managers"};
    std::unique_ptr<zkf::Fs> fs;
    std::unique_ptr<zkf::FileStreamManager> streams;
    tessel::collada::CColladaAnimationStreamingManager streaming;
    boost::intrusive_ptr<CountingFileSystem> fileSystem;
    boost::intrusive_ptr<tessel::collada::CColladaResFileManager> resFiles;
    boost::intrusive_ptr<tessel::video::IVideoDriver> driver;
    boost::intrusive_ptr<tessel::scene::CSceneManager> sceneManager;
    std::unique_ptr<Game> game;
    std::unique_ptr<DialogVehicleManager> dialogue;
    std::unique_ptr<SelectionVehicleManager> carousel;
};

// Without a scene manager there is no stage: the managers keep their
// bookkeeping, open no file, and every drawing call returns at once.
TEST_F(VehicleManagersTest, WithoutAStageNothingLoadsAndNothingDraws)
{
    Open(false);
    TraceLog trace;
    dialogue = std::make_unique<DialogVehicleManager>();
    carousel = std::make_unique<SelectionVehicleManager>();
    for (VehicleManager* manager : std::vector<VehicleManager*>{dialogue.get(), carousel.get()}) {
        EXPECT_EQ(manager->GetRoot(), nullptr);
        EXPECT_EQ(manager->GetCamera(), nullptr);
        EXPECT_FALSE(manager->GetRenderTarget().renderTarget);
        manager->AttachToScene();
        EXPECT_FALSE(manager->IsAttachedToScene());
    }
    EXPECT_EQ(dialogue->GetLoadedVehicles().size(), 3u);

    dialogue->Show("KORVALE", tessel::core::vector3df(0, 0, 50), 80.0f, true, true, false);
    dialogue->Show("PELLO", tessel::core::vector3df(0, 0, 50), 10.0f, true, false, true);
    ASSERT_EQ(dialogue->GetShownVehicles().size(), 2u);
    dialogue->Update(16);
    dialogue->RenderToTexture(nullptr);
    dialogue->DrawImage();
    EXPECT_TRUE(dialogue->IsUpdated());
    EXPECT_FALSE(dialogue->IsImageReady());
    dialogue->SetDisplayRect(tessel::core::recti(10, 20, 30, 40));
    dialogue->ClearImage();
    EXPECT_EQ(dialogue->GetDisplayRect(), tessel::core::recti(0, 0, 0, 0));
    dialogue->HideAll();
    EXPECT_TRUE(dialogue->GetShownVehicles().empty());

    SetCacheSize(2);
    Refill({"KORVALE", "HASK", "VITTORAN"});
    carousel->Update(16);
    EXPECT_EQ(carousel->GetCurrentName(), "KORVALE");
    EXPECT_TRUE(LoadedNames().empty());
    for (const auto& [name, vehicle] : dialogue->GetLoadedVehicles()) {
        EXPECT_FALSE(vehicle->IsLoaded()) << name;
    }
    EXPECT_TRUE(fileSystem->opens.empty());
    EXPECT_EQ(trace.Count("Adding to scene: KORVALE"), 2);
    EXPECT_EQ(trace.Count("Removing from scene: PELLO"), 1);
}

// Each character enters from its side of the screen: "KORVALE" and "HASK"
// from the left, everybody else from the right; the vehicle stands at the
// stage's origin plus the offset, turned by the yaw.
TEST_F(VehicleManagersTest, TheIntroSideDependsOnTheCharacter)
{
    Open(true);
    dialogue = std::make_unique<DialogVehicleManager>();
    const struct {
        const char* name;
        bool left;
    } rows[] = {{"KORVALE", true}, {"HASK", true}, {"BRUNDT", false}, {"VITTORAN", false}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        dialogue->Show(row.name, tessel::core::vector3df(-175, 50, 280), 90.0f, true, false, false);
        ASSERT_EQ(dialogue->GetShownVehicles().size(), 1u);
        DialogVehicle* vehicle = dialogue->GetShownVehicles().front();
        ASSERT_TRUE(vehicle->IsLoaded());
        EXPECT_EQ(vehicle->GetState(), DialogVehicle::kIntro);
        EXPECT_EQ(vehicle->GetCurrentClipSlot(), row.left ? 1 : 2);
        EXPECT_EQ(vehicle->IsOnTheLeft(), row.left);
        tessel::scene::ISceneNode* node = vehicle->GetSceneNode();
        ASSERT_NE(node, nullptr);
        EXPECT_EQ(node->getParent(), dialogue->GetRoot());
        EXPECT_EQ(node->getPosition(), tessel::core::vector3df(325, 150, 780));
        // A quarter turn about the up axis.
        float angle = 0.0f;
        tessel::core::vector3df axis;
        node->getRotation().toAngleAxis(angle, axis);
        EXPECT_NEAR(angle, 1.5707963f, 1e-4f);
        EXPECT_NEAR(axis.Y, 1.0f, 1e-4f);
        dialogue->HideAll();
    }
}

// The three recurring characters are loaded once and stay; another name
// loads on its show, takes no speaking changes and goes with the next
// HideAll, which is harmless when repeated.
TEST_F(VehicleManagersTest, OnlyTheRecurringCharactersStayLoaded)
{
    Open(true);
    TraceLog trace;
    dialogue = std::make_unique<DialogVehicleManager>();
    const std::map<std::string, DialogVehicle*> loaded = dialogue->GetLoadedVehicles();
    ASSERT_EQ(loaded.size(), 3u);
    for (const char* name : {"KORVALE", "BRUNDT", "HASK"}) {
        SCOPED_TRACE(name);
        ASSERT_EQ(loaded.count(name), 1u);
        EXPECT_TRUE(loaded.at(name)->IsLoaded());
        EXPECT_GT(Opens(std::string(name) + "_high.bdae"), 0);
        EXPECT_NE(loaded.at(name)->GetShadowPlane(), nullptr);
    }
    // The badge anchors of the two node layouts.
    ASSERT_NE(loaded.at("KORVALE")->GetBadgeAnchor(), nullptr);
    EXPECT_EQ(loaded.at("KORVALE")->GetBadgeAnchor()->getName(), "Bn_wheelFront_L");
    ASSERT_NE(loaded.at("BRUNDT")->GetBadgeAnchor(), nullptr);
    EXPECT_EQ(loaded.at("BRUNDT")->GetBadgeAnchor()->getName(), "tire00");
    EXPECT_EQ(Opens("VITTORAN_high.bdae"), 0);
    const size_t stageNodes = Children(dialogue->GetRoot());

    dialogue->Show("VITTORAN", tessel::core::vector3df(0, 0, 0), 0.0f, true, true, false);
    dialogue->Show("KORVALE", tessel::core::vector3df(0, 0, 0), 0.0f, true, true, false);
    ASSERT_EQ(dialogue->GetShownVehicles().size(), 2u);
    DialogVehicle* guest = dialogue->GetShownVehicles().front();
    EXPECT_EQ(Opens("VITTORAN_high.bdae"), Opens("KORVALE_high.bdae"));
    EXPECT_TRUE(guest->IsLoaded());
    EXPECT_EQ(dialogue->GetLoadedVehicles().count("VITTORAN"), 0u);
    EXPECT_EQ(Children(dialogue->GetRoot()), stageNodes + 2);
    EXPECT_EQ(trace.Count("Adding to scene: VITTORAN"), 1);
    EXPECT_EQ(trace.Count("Adding to scene: KORVALE"), 1);

    // Speaking changes reach the preloaded vehicles only.
    const int32_t guestState = guest->GetState();
    const int32_t guestSlot = guest->GetCurrentClipSlot();
    dialogue->SetSpeaking("VITTORAN", false, true);
    EXPECT_EQ(guest->GetState(), guestState);
    EXPECT_EQ(guest->GetCurrentClipSlot(), guestSlot);
    dialogue->SetSpeaking("KORVALE", false, true);
    EXPECT_EQ(loaded.at("KORVALE")->GetState(), DialogVehicle::kTalkingRequested);

    dialogue->HideAll();
    EXPECT_TRUE(dialogue->GetShownVehicles().empty());
    EXPECT_EQ(Children(dialogue->GetRoot()), stageNodes);
    EXPECT_EQ(trace.Count("Removing from scene: VITTORAN"), 1);
    EXPECT_EQ(trace.Count("Removing from scene: KORVALE"), 1);
    EXPECT_EQ(dialogue->GetLoadedVehicles(), loaded);
    EXPECT_TRUE(loaded.at("KORVALE")->IsLoaded());

    dialogue->HideAll();
    EXPECT_EQ(trace.Count("Removing from scene"), 2);
    EXPECT_EQ(trace.Count("DialogVehicleManager::HideAll"), 2);
}

// An empty carousel only does the base's bookkeeping; a single vehicle is
// always the selection and keeps the place it was given.
TEST_F(VehicleManagersTest, AnEmptyOrSingleCarouselKeepsItsSelection)
{
    Open(true);
    SetCacheSize(2);
    carousel = std::make_unique<SelectionVehicleManager>();
    TraceLog trace;
    Refill({});
    carousel->Update(16);
    EXPECT_EQ(carousel->GetCurrentName(), "");
    EXPECT_TRUE(carousel->IsUpdated());
    EXPECT_TRUE(carousel->GetWindow().empty());
    EXPECT_EQ(trace.Count("SelectionVehicleManager::Update 16"), 1);
    EXPECT_EQ(trace.Count("Adding to scene"), 0);

    Refill({"HASK"});
    ASSERT_EQ(LoadedNames(), std::vector<std::string>{"HASK"});
    tessel::scene::ISceneNode* node = carousel->GetVehicles().front()->GetSceneNode();
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->getPosition(), carousel->GetOrigin());
    // Moved by hand and pointed at a position the list has not: the update
    // forces the selection back to 0 and leaves the vehicle where it is.
    node->setPosition(tessel::core::vector3df(1, 2, 3));
    carousel->SetTargetIndex(3);
    carousel->Update(16);
    EXPECT_EQ(carousel->GetTargetIndex(), 0);
    EXPECT_EQ(carousel->GetCurrentName(), "HASK");
    EXPECT_EQ(node->getPosition(), tessel::core::vector3df(1, 2, 3));
}

// The row: the selection in the middle, each list position half an offset
// unit further, 800 units aside per unit and back by 1200 x (1 - cos(pi
// x offset)) / 2, so two units away stand at depth 0 again.
TEST_F(VehicleManagersTest, TheRowCurvesBackAndComesForwardAgainAtTwoUnits)
{
    std::vector<Vehicle> cars;
    for (int i = 0; i < 5; ++i) {
        cars.push_back({"CAR" + std::to_string(i), 0.5f, 0.5f, 0.5f});
    }
    Open(true, cars);
    SetCacheSize(2);
    carousel = std::make_unique<SelectionVehicleManager>();
    carousel->SetSpacing(tessel::core::vector2df(800, 1200), 0.5f);
    carousel->SetCenter(tessel::core::vector3df(0, 0, -50), 0.0f);
    Refill({"CAR0", "CAR1", "CAR2", "CAR3", "CAR4"});
    ASSERT_EQ(LoadedNames().size(), 5u);
    const tessel::core::vector3df centre = carousel->GetOrigin() + tessel::core::vector3df(0, 0, -50);
    const struct {
        float offset, x, depth;
    } rows[] = {{0, 0, 0}, {0.5f, 400, 600}, {1, 800, 1200}, {1.5f, 1200, 600}, {2, 1600, 0}};
    for (size_t i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        const DialogVehicle* vehicle = carousel->GetVehicles()[i];
        EXPECT_FLOAT_EQ(vehicle->GetCarouselOffset(), rows[i].offset);
        const tessel::core::vector3df position = vehicle->GetSceneNode()->getPosition();
        EXPECT_NEAR(position.X, centre.X + rows[i].x, 0.05f);
        EXPECT_NEAR(position.Y, centre.Y, 0.05f);
        EXPECT_NEAR(position.Z, centre.Z - rows[i].depth, 0.05f);
    }
}

// "CarouselCacheSize" sets the window: radius = size x 0.5 + 1 offset
// units. A vehicle exactly at the radius stays loaded, the next one is
// left out.
TEST_F(VehicleManagersTest, TheCacheWindowKeepsTheRadiusAndDropsWhatIsBeyond)
{
    std::vector<Vehicle> cars;
    std::vector<std::string> names;
    for (int i = 0; i < 6; ++i) {
        cars.push_back({"CAR" + std::to_string(i), 0.5f, 0.5f, 0.5f});
        names.push_back(cars.back().name);
    }
    Open(true, cars);
    const struct {
        int32_t cacheSize;
        float radius;
        size_t loaded;
    } rows[] = {{2, 2.0f, 5}, {0, 1.0f, 3}, {4, 3.0f, 6}};
    carousel = std::make_unique<SelectionVehicleManager>();
    for (const auto& row : rows) {
        SCOPED_TRACE(row.cacheSize);
        SetCacheSize(row.cacheSize);
        Refill(names);
        EXPECT_FLOAT_EQ(carousel->GetCacheRadius(), row.radius);
        const std::vector<std::string> expected(names.begin(), names.begin() + static_cast<long>(row.loaded));
        EXPECT_EQ(LoadedNames(), expected);
        EXPECT_EQ(carousel->GetWindow(), std::deque<std::string>(expected.begin(), expected.end()));
        EXPECT_EQ(carousel->GetRightOutside().size(), names.size() - row.loaded);
        // The start-race popup's fixed selection moves nothing later.
        carousel->Update(16);
        EXPECT_EQ(LoadedNames(), expected);
        EXPECT_TRUE(carousel->GetPendingLoads().empty());
    }
}

// A refill that names loaded vehicles again keeps them: the same nodes, no
// file opened again; only the new name loads.
TEST_F(VehicleManagersTest, ARefillKeepsTheVehiclesItNamesAgain)
{
    Open(true);
    SetCacheSize(2);
    carousel = std::make_unique<SelectionVehicleManager>();
    TraceLog trace;
    Refill({"KORVALE", "HASK"});
    ASSERT_EQ(LoadedNames(), (std::vector<std::string>{"KORVALE", "HASK"}));
    tessel::scene::ISceneNode* korvale = carousel->FindVehicle("KORVALE")->GetSceneNode();
    tessel::scene::ISceneNode* hask = carousel->FindVehicle("HASK")->GetSceneNode();
    const int korvaleOpens = Opens("KORVALE_high.bdae");
    const int haskOpens = Opens("HASK_high.bdae");
    EXPECT_GT(korvaleOpens, 0);

    Refill({"HASK", "VITTORAN", "KORVALE"});
    EXPECT_EQ(LoadedNames(), (std::vector<std::string>{"HASK", "VITTORAN", "KORVALE"}));
    EXPECT_EQ(carousel->FindVehicle("KORVALE")->GetSceneNode(), korvale);
    EXPECT_EQ(carousel->FindVehicle("HASK")->GetSceneNode(), hask);
    EXPECT_EQ(Opens("KORVALE_high.bdae"), korvaleOpens);
    EXPECT_EQ(Opens("HASK_high.bdae"), haskOpens);
    EXPECT_EQ(Opens("VITTORAN_high.bdae"), korvaleOpens);
    EXPECT_EQ(carousel->GetCurrentName(), "HASK");
    // Shown again at their new places.
    EXPECT_EQ(trace.Count("Adding to scene: KORVALE"), 2);
    EXPECT_EQ(hask->getPosition(), carousel->GetOrigin());

    // A refill without them deletes them.
    Refill({"VITTORAN"});
    EXPECT_EQ(LoadedNames(), std::vector<std::string>{"VITTORAN"});
    EXPECT_EQ(Children(carousel->GetRoot()), 3u);
}

// Names that come back into the window load one per update, nearest the
// window's front first.
TEST_F(VehicleManagersTest, ReturningNamesLoadOnePerUpdate)
{
    std::vector<Vehicle> cars;
    std::vector<std::string> names;
    for (int i = 0; i < 6; ++i) {
        cars.push_back({"CAR" + std::to_string(i), 0.5f, 0.5f, 0.5f});
        names.push_back(cars.back().name);
    }
    Open(true, cars);
    SetCacheSize(0);
    carousel = std::make_unique<SelectionVehicleManager>();
    for (const std::string& name : names) {
        carousel->Add(name);
    }
    // Primed with the last one selected: the first three are beyond the
    // radius on the left.
    carousel->SnapTo(5);
    carousel->Prime();
    EXPECT_EQ(LoadedNames(), (std::vector<std::string>{"CAR3", "CAR4", "CAR5"}));
    EXPECT_EQ(carousel->GetLeftOutside(), (std::deque<std::string>{"CAR2", "CAR1", "CAR0"}));

    // Back to the first: the right three leave at once, the left three come
    // back one update after another.
    carousel->SetTargetIndex(0);
    carousel->Update(16);
    EXPECT_TRUE(LoadedNames().empty());
    EXPECT_EQ(carousel->GetPendingLoads(), (std::deque<std::string>{"CAR2", "CAR1", "CAR0"}));
    EXPECT_EQ(carousel->GetWindow(), (std::deque<std::string>{"CAR0", "CAR1", "CAR2"}));
    const std::vector<std::vector<std::string>> steps = {
        {"CAR2"}, {"CAR1", "CAR2"}, {"CAR0", "CAR1", "CAR2"}, {"CAR0", "CAR1", "CAR2"}};
    for (const std::vector<std::string>& loaded : steps) {
        carousel->Update(16);
        EXPECT_EQ(LoadedNames(), loaded);
    }
    EXPECT_TRUE(carousel->GetPendingLoads().empty());
}

}  // namespace vehiclemanagerstest

#endif
