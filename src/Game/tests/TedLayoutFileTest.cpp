// The track editor's layout save ("mlsf.csv") as the content tool writes
// it: the game loads it an object a frame like any map file, and saving the
// loaded map as a layout gives the tool's bytes back.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "Core/DiskUtils.h"
#include "Game/GameData/DataManager.h"
#include "Game/GameData/UserData.h"
#include "Game/Town/TycoonObject.h"
#include "Game/Town/TycoonObjectManager.h"
#include "MemoryManager/MemoryImpl.h"
#include "MkdataLists.h"
#include "TownDataFixture.h"

namespace tedlayoutfiletest {

// A track piece and its dirt form, a junction, a building and a decoration.
constexpr const char* kTemplates =
    "name,type\nTED_STRAIGHT,0\nTED_STRAIGHT_DIRT,1\nTED_SPLIT,0\nTED_HOUSE,2\nTED_TREE,4\n";

// Objects with a different value in every field the editor sets: the start
// piece (flags 2), an expansion's first dirt piece (flags 8, track 1), a
// turned junction with its decoration variant, a building at level 2 and a
// decoration.
constexpr const char* kLayout = R"({
  "expansion": {"level": 3, "slots": [[1, 2, 3]]},
  "counters": [4, 0, 1, 0, 0, 0, 0, 0, 0, 0, 2],
  "objects": [
    {"template": "TED_HOUSE", "position": [4, 0, 4], "rotation": 1, "flags": 5, "level": 2, "group": 0},
    {"template": "TED_TREE", "position": [-3.5, 0, 2], "flags": 1, "pickup_timer": 77},
    {"template": "TED_STRAIGHT", "position": [0, 0, 0], "flags": 3, "variant": 2},
    {"template": "TED_STRAIGHT_DIRT", "position": [0, 0, 1], "rotation": 2, "flags": 9, "group": 1},
    {"template": "TED_SPLIT", "position": [2, 0, 0.5], "rotation": 3, "flags": 1, "group": 2, "variant": 4}
  ]
})";

class TedLayoutFileTest : public TownDataTest {
protected:
    void SetUp() override
    {
        TownDataTest::SetUp();
        LoadList(DataManager::kElementTemplates, "element_templates", kTemplates);
        // A track map saves its pieces as well as its buildings.
        TycoonObjectManager::GetInstance()->SetMapKind(TycoonObjectManager::MapKind::kTrack);
    }

    // The layout as the tool writes it, put where the game keeps its saves.
    std::string WriteLayout()
    {
        m_folder.Write("templates.csv", kTemplates);
        m_folder.Write("layout.json", kLayout);
        char path[DiskUtils::kMaxPath];
        EXPECT_TRUE(DiskUtils::ResolvePath(DataManager::kMapLayoutFileName, path, DiskUtils::kLocationSaves, 0));
        RunMkdata("save layout '" + (m_folder / "layout.json") + "' '" + path + "' --templates '" +
                  (m_folder / "templates.csv") + "'");
        return ReadSave();
    }

    static std::string ReadSave()
    {
        size_t size = 0;
        char* bytes = DiskUtils::ReadFile(DataManager::kMapLayoutFileName, &size, DiskUtils::kLocationSaves, 0);
        std::string text = bytes != nullptr ? std::string(bytes, size) : std::string();
        TrackedFree(bytes);
        return text;
    }
};

TEST_F(TedLayoutFileTest, ALayoutWrittenByTheToolLoadsAndSavesAsTheGamesOwn)
{
    const std::string written = WriteLayout();
    ASSERT_FALSE(written.empty());

    DataManager* data = Data();
    ASSERT_TRUE(data->LoadMapFile(DataManager::kMapLayoutFileName, DiskUtils::kLocationSaves));
    int frames = 0;
    while (!data->LoadNextTrackChunk()) {
        ++frames;
    }
    EXPECT_EQ(frames, 5) << "an object a frame";
    EXPECT_EQ(Profile()->GetExpansionLevel(), 3);
    EXPECT_EQ(Profile()->GetTypeCounter(10), 2);

    const struct {
        const char* name;
        int32_t rotation;
        uint32_t flags;
        int32_t group;
        int32_t variant;
        int32_t level;
    } expected[] = {
        {"TED_HOUSE", 1, 5, 0, -1, 2},         {"TED_TREE", 0, 1, 0, -1, 0}, {"TED_STRAIGHT", 0, 3, 0, 2, 0},
        {"TED_STRAIGHT_DIRT", 2, 9, 1, -1, 0}, {"TED_SPLIT", 3, 1, 2, 4, 0},
    };
    TycoonObjectManager* objects = TycoonObjectManager::GetInstance();
    ASSERT_EQ(objects->getNumObjects(), 5);
    for (const auto& e : expected) {
        SCOPED_TRACE(e.name);
        const TycoonObject* found = nullptr;
        for (int32_t i = 0; i < objects->getNumObjects(); ++i) {
            if (objects->getObjectFromIndex(i)->GetTemplateName() == e.name) {
                found = objects->getObjectFromIndex(i);
            }
        }
        ASSERT_NE(found, nullptr);
        EXPECT_EQ(found->GetRotation(), e.rotation);
        EXPECT_EQ(found->GetFlags(), e.flags);
        EXPECT_EQ(found->GetTrackNumber(), e.group);
        EXPECT_EQ(found->GetDecorationVariant(), e.variant);
        EXPECT_EQ(found->GetLevel(), e.level);
    }

    // The game's own layout of the loaded map is the tool's, byte for byte.
    ASSERT_TRUE(data->SaveMapLayout());
    EXPECT_EQ(ReadSave(), written);
}

// A layout cut inside its last record (a save interrupted by a full disk)
// loads the whole records before the cut and stops there.
TEST_F(TedLayoutFileTest, ALayoutCutShortLoadsItsWholeRecords)
{
    const std::string written = WriteLayout();
    ASSERT_GT(written.size(), 60u);
    ASSERT_TRUE(DiskUtils::WriteFile(DataManager::kMapLayoutFileName, written.data(), written.size() - 60,
                                     DiskUtils::kLocationSaves, 0));

    DataManager* data = Data();
    ASSERT_TRUE(data->LoadMapFile(DataManager::kMapLayoutFileName, DiskUtils::kLocationSaves));
    for (int frame = 0; frame < 10 && !data->LoadNextTrackChunk(); ++frame) {}
    EXPECT_TRUE(data->LoadNextTrackChunk());
    EXPECT_EQ(TycoonObjectManager::GetInstance()->getNumObjects(), 4);
}

}  // namespace tedlayoutfiletest
