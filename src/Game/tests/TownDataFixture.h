#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "Core/DiskUtils.h"
#include "Game/Flash/FlashManager.h"
#include "Game/Flash/PlayerHUD.h"
#include "Game/Game.h"
#include "Game/GameData/DataManager.h"
#include "Game/GameData/UserData.h"
#include "Game/Quests/QuestManager.h"
#include "Game/Town/TycoonMapManager.h"
#include "Game/Town/TycoonObjectManager.h"
#include "Game/Tutorial/TutorialManager.h"
#include "MkdataLists.h"
#include "Modules/aulo/AuloSoundManager.h"
#include "ZKLegacy/Commons.h"
#include "ZKLegacy/GameStates/StatesStack.h"
#include "zktest/RunProgram.h"
#include "zktest/ScopedEnv.h"
#include "zktest/TempFolder.h"

// The trace lines of the game's stand-ins, without their line breaks.
struct TownTraceCatcher {
    TownTraceCatcher() { ZKLegacy::Api::SetTraceSink(&Catch, this); }
    ~TownTraceCatcher() { ZKLegacy::Api::SetTraceSink(nullptr, nullptr); }
    TownTraceCatcher(const TownTraceCatcher&) = delete;
    TownTraceCatcher& operator=(const TownTraceCatcher&) = delete;
    static void Catch(const char* line, void* user)
    {
        std::string text = line;
        if (!text.empty() && text.back() == '\n') {
            text.pop_back();
        }
        static_cast<TownTraceCatcher*>(user)->lines.push_back(text);
    }
    int Count(const std::string& line) const
    {
        int count = 0;
        for (const std::string& seen : lines) {
            count += seen == line ? 1 : 0;
        }
        return count;
    }
    bool Saw(const std::string& line) const { return Count(line) > 0; }
    // The lines that start with `prefix`, in order.
    std::vector<std::string> Starting(const std::string& prefix) const
    {
        std::vector<std::string> found;
        for (const std::string& seen : lines) {
            if (seen.rfind(prefix, 0) == 0) {
                found.push_back(seen);
            }
        }
        return found;
    }
    std::vector<std::string> lines;
};

// The game's singletons over lists written by the content tool, in a working
// folder of their own, and a game to push popups onto.
class TownDataTest : public ::testing::Test {
protected:
    // In the folder before a derived fixture's members are made: they may
    // make the data manager, which writes a new player's empty map files.
    TownDataTest()
    {
        m_previous = std::filesystem::current_path();
        std::filesystem::current_path(m_folder.Path());
    }
    ~TownDataTest() override { std::filesystem::current_path(m_previous); }
    void SetUp() override { TutorialManager::GetInstance()->SetStep(61); }
    void TearDown() override
    {
        TycoonObjectManager::DestroyInstance();
        TycoonMapManager::DestroyInstance();
        QuestManager::DestroyInstance();
        ZKLegacy::System::gxStateStack::DestroyInstance();
        // The loading state loads the status bar's movie through them.
        PlayerHUD::DestroyInstance();
        FlashManager::DestroyInstance();
        TutorialManager::DestroyInstance();
        AuloSoundManager::DestroyInstance();
        DataManager::DestroyInstance();
        DataManager::SetWallClock(nullptr);
        DataManager::GetUserData()->SetChanged(false);
        UserData::DestroyInstance();
    }

    // Writes list `list` from CSV text with the tool and loads it as `index`.
    void LoadList(int32_t index, const std::string& list, const std::string& csv)
    {
        LoadMkdataList(m_folder, index, list, csv);
    }

    static DataManager* Data() { return DataManager::GetInstance(); }
    // Whether save file `name` is in the saves location; RemoveSave makes
    // sure it is not.
    static bool HasSave(const std::string& name)
    {
        char path[DiskUtils::kMaxPath];
        return DiskUtils::ResolvePath(name.c_str(), path, DiskUtils::kLocationSaves, 0) &&
               std::filesystem::exists(path);
    }
    static void RemoveSave(const std::string& name)
    {
        char path[DiskUtils::kMaxPath];
        if (DiskUtils::ResolvePath(name.c_str(), path, DiskUtils::kLocationSaves, 0)) {
            std::filesystem::remove(path);
        }
    }
    static UserData* Profile() { return UserData::GetInstance(); }
    static TycoonObject* Place(const std::string& templateName, int32_t level = 0)
    {
        auto object = std::make_unique<TycoonObject>(templateName, tessel::core::vector3df(), 0);
        object->SetLevel(level);
        return TycoonObjectManager::GetInstance()->AddObject(std::move(object));
    }

    // The sound manager the purchases start opens no real audio device.
    zktest::ScopedEnv m_audio{"SDL_AUDIODRIVER", "dummy"};
    zktest::TempFolder m_folder{"town-data"};
    std::filesystem::path m_previous;
    Game m_game;
};
