// The data manager's part in the player's saves: checking the save at start,
// the developer reset and the map files.
#include <cstring>

#include "Core/DiskUtils.h"
#include "Core/GameClock.h"
#include "Game/GameData/DataManager.h"
#include "Game/GameData/UserData.h"
#include "Game/Racing/PickUpManager.h"
#include "Game/Town/TycoonMapManager.h"
#include "Game/Town/TycoonObjectManager.h"
#include "Game/Tutorial/TutorialManager.h"
#include "MemoryManager/MemoryImpl.h"
#include "ZKLegacy/Commons.h"

namespace {

// While this is null, GetWallClock reads the game's own clock; a function set through SetWallClock
// takes its place.
DataManager::WallClock sDataWallClock = nullptr;

constexpr int32_t kFirstTutorialStep = 1;
// A save whose tutorial step lies in 1 to 58 was left in mid-tutorial, and ValidateSave does not
// keep it.
constexpr int32_t kLastTutorialSaveStep = 58;

// Empties a save file that exists; a missing one stays missing.
void EmptySaveFile(const char* name)
{
    size_t size = 0;
    char* bytes = DiskUtils::ReadFile(name, &size, DiskUtils::kLocationSaves, 0);
    if (bytes != nullptr) {
        TrackedFree(bytes);
        DiskUtils::ClearFile(name, DiskUtils::kLocationSaves, 0);
    }
}

// Puts four bytes together with the lowest first, whatever the byte order of the machine: 3A 00 00
// 00 gives 58. The caller must make sure that four bytes can be read.
int32_t LittleEndianInt(const char* bytes)
{
    uint32_t value = 0;
    for (int i = 3; i >= 0; --i) {
        // Without the unsigned cast, a byte of 0x80 or more could be sign-extended and overwrite
        // the higher bytes with ones.
        value = (value << 8) | static_cast<uint8_t>(bytes[i]);
    }
    return static_cast<int32_t>(value);
}

}  // namespace

int64_t DataManager::GetWallClock()
{
    return sDataWallClock != nullptr ? sDataWallClock() : static_cast<int64_t>(GameClock::GetWallTime());
}

void DataManager::SetWallClock(WallClock clock)
{
    sDataWallClock = clock;
}

UserData* DataManager::GetUserData()
{
    return UserData::GetInstance();
}

// Keeps the save if it has content and its tutorial step is outside the tutorial range, or if the
// tutorial is skipped. Otherwise the profile, the quest save and the map files all go together, so
// that none is left without the others.
void DataManager::ValidateSave()
{
    size_t size = 0;
    char* bytes = DiskUtils::ReadFile(UserData::kSaveFileName, &size, DiskUtils::kLocationSaves, 0);
    bool valid = bytes != nullptr && size > 0;
    if (valid && !TutorialManager::IsSkipped()) {
        // The version, then the tutorial step; a file too short for them is
        // no save to keep.
        const int32_t step = size >= 8 ? LittleEndianInt(bytes + 4) : kFirstTutorialStep;
        // Steps 0 and 59 keep the save, 1 and 58 do not. A file under 8 bytes was given step 1
        // above and so fails too.
        valid = step < kFirstTutorialStep || step > kLastTutorialSaveStep;
    }
    TrackedFree(bytes);
    if (valid) {
        return;
    }
    GetUserData()->SetChanged(false);
    EmptySaveFile(UserData::kSaveFileName);
    EmptySaveFile(kQuestSaveFileName);
    TycoonMapManager::GetInstance()->DeleteMapFiles();
}

// The owned vehicles and stickers are cleared before the defaults are given; the other way round
// the new defaults would be wiped as well.
void DataManager::ResetGame()
{
    ResetChallengeProgress();
    UserData* profile = GetUserData();
    profile->ClearOwnedVehicles();
    profile->ClearStickers();
    profile->ClearNotifications();
    profile->ResetSave();
    TycoonMapManager::GetInstance()->DeleteMapFiles();
    profile->GiveDefaultCar();
    profile->GiveDefaultStickers();
    DiskUtils::ClearFile(kQuestSaveFileName, DiskUtils::kLocationSaves, 0);
}

// The parts are written in the order in which loading takes them: LoadMapFile reads the profile
// part and the track header, LoadNextTrackChunk the objects, FinishTrackLoading the pick-ups. A
// change of order here needs the same change there.
bool DataManager::SaveMap(const char* fileName, bool pickUpFlag)
{
    sociallib::CDynamicMemoryStream stream;
    GetUserData()->WriteMapProfilePart(stream);
    TycoonObjectManager::GetInstance()->serializeTracks(stream);
    PickUpManager::GetInstance()->Write(stream, pickUpFlag);
    return DiskUtils::WriteFile(fileName, stream.GetBuffer(), stream.GetLength(), DiskUtils::kLocationSaves, 0);
}

// Writes the same first two parts as SaveMap but no pick-ups, to a fixed file name.
bool DataManager::SaveMapLayout()
{
    sociallib::CDynamicMemoryStream stream;
    GetUserData()->WriteMapProfilePart(stream);
    TycoonObjectManager::GetInstance()->serializeTracks(stream);
    return DiskUtils::WriteFile(kMapLayoutFileName, stream.GetBuffer(), stream.GetLength(), DiskUtils::kLocationSaves,
                                0);
}

void DataManager::DeleteMapFile(const char* fileName)
{
    DiskUtils::ClearFile(fileName, DiskUtils::kLocationSaves, 0);
}

// Begins a load in steps and leaves the stream at the first object. After true, call
// LoadNextTrackChunk until it returns true, then FinishTrackLoading. A missing or empty file gives
// false.
bool DataManager::LoadMapFile(const char* fileName, int32_t location)
{
    size_t size = 0;
    char* bytes = DiskUtils::ReadFile(fileName, &size, location, 0);
    m_mapStream.Clear();
    if (bytes != nullptr && size > 0 && size <= UINT32_MAX) {
        // A copy of exactly the file's bytes, so reads end where the file does.
        m_mapStream = sociallib::CMemoryStream(bytes, static_cast<uint32_t>(size));
    }
    TrackedFree(bytes);
    // An index of -1 means that no load is running, so after a failed load LoadNextTrackChunk
    // reports the end at once.
    m_mapObjectIndex = -1;
    m_mapObjectCount = 0;
    if (m_mapStream.GetLength() == 0) {
        return false;
    }
    GetUserData()->ReadMapProfilePart(m_mapStream);
    m_mapObjectCount = TycoonObjectManager::GetInstance()->readTracksHeader(m_mapStream);
    m_mapObjectIndex = 0;
    return true;
}

bool DataManager::LoadDefaultMapFile()
{
    return LoadMapFile(m_defaultMapFile.c_str(), DiskUtils::kLocationGameFiles);
}

// Reads one object for each call, so that a load can be spread out. With 3 objects, three calls
// return false and the fourth returns true.
bool DataManager::LoadNextTrackChunk()
{
    if (m_mapObjectIndex < 0 || m_mapObjectIndex >= m_mapObjectCount) {
        return true;
    }
    TycoonObjectManager::GetInstance()->deserializeObject(m_mapStream);
    ++m_mapObjectIndex;
    return false;
}

// Must follow the last object, because the pick-ups come right after the objects in the stream.
// Spots and entrances are handled last, once the objects they concern have been read.
void DataManager::FinishTrackLoading()
{
    PickUpManager::GetInstance()->Serialize(m_mapStream);
    m_mapStream.Clear();
    m_mapObjectIndex = -1;
    m_mapObjectCount = 0;
    TycoonObjectManager* objects = TycoonObjectManager::GetInstance();
    objects->placeAllPickUpSpots();
    objects->connectAllEntrances();
}
