/*
 * Owns the engine device and drives the program from start to shutdown. Init creates the device,
 * InitGame mounts the archives, sets up options, shader globals, strings and overlay texts, and
 * then a loading state is pushed. After that each Update runs at most one numbered loading step,
 * and m_loadStep decides which parts of Update and RenderFrame are active yet. ReloadExpansion
 * swaps the mounted archives and the textures that came from them. Shutdown takes the managers
 * down first and the device last, since they may hold engine objects.
 */
#include "Game/Game.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "Game/Actors/SceneCache.h"
#include "Game/Device/DeviceProfile.h"
#include "Game/Device/InitialFeedLoader.h"
#include "Game/Flash/DialogVehicleManager.h"
#include "Game/Flash/FlashManager.h"
#include "Game/Flash/MenuStringManager.h"
#include "Game/Flash/PlayerHUD.h"
#include "Game/Flash/SelectionVehicleManager.h"
#include "Game/GameData/DataManager.h"
#include "Game/GameData/UserData.h"
#include "Game/IAP/IAPManager.h"
#include "Game/Quests/QuestManager.h"
#include "Game/Racing/PickUpManager.h"
#include "Game/Racing/ReplayRecorder.h"
#include "Game/Render/PostEffectChain.h"
#include "Game/States/GS_LoadingSystem.h"
#include "Game/Town/TycoonMapManager.h"
#include "Game/Tutorial/TutorialManager.h"
#include "GameOptions/GameOptions.h"
#include "Modules/SystemSanityCheck/SystemSanityCheck.h"
#include "Modules/aulo/AuloSoundManager.h"
#include "ZKLegacy/Commons.h"
#include "ZKLegacy/GameStates/StatesStack.h"
#include "ZKLegacy/GameStates/Updatable.h"
#include "iap/TransactionInfoLegacy.h"
#include "savegamelib/SaveGameManager.h"
#include "tessel/COSOperator.h"
#include "tessel/IDevice.h"
#include "tessel/createDevice.h"
#include "tessel/debugger/SCaptureFilter.h"
#include "tessel/gui/CGUIEnvironment.h"
#include "tessel/gui/IGUIEnvironment.h"
#include "tessel/gui/IGUIStaticText.h"
#include "tessel/io/IFileSystem.h"
#include "tessel/io/IReadFile.h"
#include "tessel/os/Timer.h"
#include "tessel/scene/CCollisionManager.h"
#include "tessel/scene/CSceneManager.h"
#include "tessel/video/C2DDrawer.h"
#include "tessel/video/CGlobalMaterialParameterManager.h"
#include "tessel/video/CImage.h"
#include "tessel/video/CTextureManager.h"
#include "tessel/video/ITexture.h"
#include "tessel/video/IVideoDriver.h"
#include "tolmar/Tolmar.h"
#include "zkf/app/App.h"
#include "zkf/app/Properties.h"
#include "zkf/core/Clock.h"
#include "zkf/event/EventManager.h"
#include "zkf/io/Fs.h"

namespace {

// Set by the constructor and cleared by the destructor. The first Game constructed keeps the
// place; a second one alive at the same time doesn't take it over.
Game* sGame = nullptr;
// Null means that Init uses tessel::createDevice.
Game::DeviceMaker sDeviceMaker = nullptr;

// Wraps the member call in a plain function, so that it fits the CloudSaveStarter pointer and can
// serve as its default.
bool StartCloudSaves(const char* clientId)
{
    return savegamelib::SaveGameManager::GetInstance()->Init(clientId);
}

Game::CloudSaveStarter sCloudSaveStarter = StartCloudSaves;
constexpr int kGameReceiverPriority = 200;
// One past the last step, 23. UpdateLoading has no case for it, so once m_loadStep gets here the
// loading calls do nothing.
constexpr int32_t kLoadComplete = 24;

}  // namespace

Game::Game()
{
    SetEnabled(true);
    if (sGame == nullptr) {
        sGame = this;
    }
}

Game::~Game()
{
    if (zkf::EventManager* events = zkf::EventManager::GetInstance()) {
        events->RemoveEventReceiver(this);
    }
    // The font file was opened through the device's file system, so it is let go before the
    // device.
    m_fontFile = nullptr;
    m_DevicePtr = nullptr;
    if (sGame == this) {
        sGame = nullptr;
    }
}

Game* Game::GetInstance()
{
    return sGame;
}

Game* Game::CreateInstance()
{
    if (sGame == nullptr) {
        // The result can be dropped, because the constructor stores the object in sGame.
        new Game();
    }
    return sGame;
}

void Game::DestroyInstance()
{
    delete sGame;
    sGame = nullptr;
}

bool Game::OnEvent(const zkf::CoreEvent& /*event*/)
{
    return false;
}

void Game::SetDeviceMaker(DeviceMaker maker)
{
    sDeviceMaker = maker;
}

void Game::SetCloudSaveStarter(CloudSaveStarter starter)
{
    // Null brings back the default, so sCloudSaveStarter can be called without a test.
    sCloudSaveStarter = starter != nullptr ? starter : StartCloudSaves;
}

bool Game::Init()
{
    ZKLegacy::System::gxStateStack::GetInstance();
    zkf::App* application = zkf::App::GetInstance();
    m_DevicePtr = sDeviceMaker != nullptr ? sDeviceMaker(application) : tessel::createDevice(application);
    tessel::video::IVideoDriver* driver = m_DevicePtr ? m_DevicePtr->getVideoDriver() : nullptr;
    // Stored even when null, so that GetVideoDriver tells RenderFrame and others that there is
    // nothing to draw with.
    SetVideoDriver(driver);
    const bool ready = driver != nullptr;
    if (ready) {
        SetSceneManager(m_DevicePtr->getSceneManager());
        SetGUIEnvironment(m_DevicePtr->getGUIEnvironment());
        InitGame();
        // Pushed after InitGame, which has by then mounted the archives and set m_loadStep to 1.
        // PushState also raises m_stateChanging, so Render draws nothing until that flag is
        // lowered.
        PushState(new GS_LoadingSystem(GS_LoadingSystem::kModeFirstStart));
    } else {
        ZKLegacy::Api::debug_out("Application::Init ERROR: m_Driver is NULL!\n");
    }
    m_qteFlag = false;
    if (zkf::EventManager* events = zkf::EventManager::GetInstance()) {
        // Removed before it is added, so a repeated Init doesn't register the game a second time.
        // This happens even when no driver was found.
        events->RemoveEventReceiver(this);
        events->AddEventReceiver(this, kGameReceiverPriority);
    }
    return ready;
}

// Expects a device and a driver, both non-null: Init calls it only once it has them, and most of
// them are used here without a test. The order matters, as the archives have to be mounted before
// textures, strings and the font are looked up.
void Game::InitGame()
{
    m_startTime = static_cast<int64_t>(zkf::GetMilliseconds());
    tessel::video::IVideoDriver* driver = GetVideoDriver();
    driver->setOption(2, true);

    tessel::io::IFileSystem* fileSystem = m_DevicePtr->getFileSystem();
    // Zero rather than a negative value, so OpenExpansionFiles below skips the scan for newer
    // versions and mounts only the base archives.
    m_expansionVersion = 0;
    const char* workingDirectory = fileSystem->getWorkingDirectory();
    // Constructing a std::string from a null pointer is undefined, hence the test.
    m_startDirectory = workingDirectory != nullptr ? workingDirectory : "";
    m_expansionDirectory = m_startDirectory;
    OpenExpansionFiles();

    int32_t width = 0;
    int32_t height = 0;
    std::string model;
    int cores = 1;
    if (zkf::App* application = zkf::App::GetInstance()) {
        application->GetWindowSize(width, height);
    }
    if (zkf::Properties* properties = zkf::Properties::GetInstance()) {
        model = properties->GetString("device.model", "");
        cores = properties->GetInt32("hw.ncpu", 1);
    }
    tessel::u32 frequency = 0;
    tessel::u32 memoryKilobytes = 0;
    tessel::u32 availableKilobytes = 0;
    if (tessel::COSOperator* os = m_DevicePtr->getOSOperator()) {
        os->getProcessorSpeedMHz(&frequency);
        os->getSystemMemory(&memoryKilobytes, &availableKilobytes);
    }
    // Kilobytes to megabytes, rounded down: 2097152 becomes 2048. If there is no OS operator,
    // memory and frequency both stay 0 and the profile is chosen from the rest.
    const int memory = static_cast<int>(memoryKilobytes / 1024);
    ZKLegacy::Api::debug_out("Profile Detected: frequency=%i, cores=%i, memory=%i\n", static_cast<int>(frequency),
                             cores, memory);

    // Not stored here; Shutdown deletes it through GameOptions::GetInstance.
    GameOptions* options = new GameOptions(m_DevicePtr.get());
    zkf::Fs* fs = zkf::Fs::GetInstance();
    const char* dataDir = fs != nullptr ? fs->GetDataDir() : nullptr;
    options->SetDirectory(std::string(dataDir != nullptr ? dataDir : ".") + "/options/");
    for (const char* group : kOptionGroups) {
        options->LoadGroup(group, "", 0, 0);
    }
    // Runs after the loop, so the profiles are picked with the option groups already loaded.
    options->SelectProfiles(model, driver->getRendererName(), cores, static_cast<int>(frequency), memory, width,
                            height);

    InitShaderGlobals();
    InitLanguage();
    m_fontFile = fileSystem->createAndOpenFile(kFontFileName);
    CreateOverlayTexts(width, height);
    // Arms the loading sequence: the next Update runs step 1.
    m_loadStep = 1;
}

// Registers the parameters that materials share and gives the constants their starting values. The
// texture names have to be added before BindGlobalTextures, which finds their ids by name. Without
// a global parameter manager nothing is registered.
void Game::InitShaderGlobals()
{
    using namespace tessel::video;
    IVideoDriver* driver = GetVideoDriver();
    CGlobalMaterialParameterManager* globals = driver->getGlobalMaterialParameterManager();
    if (globals == nullptr) {
        return;
    }
    // In each pair the first string is the parameter's name and the second the texture file, which
    // BindGlobalTextures loads.
    for (const auto& texture : kGlobalTextures) {
        globals->addParameter(texture[0], ESPS_TEXTURE, ESPT_SAMPLER2D, 1);
    }
    const tessel::u16 ambientShadow = globals->addParameter("Ambient_Shadow", ESPS_CONSTANT, ESPT_FLOAT4, 1).id;
    const tessel::u16 ambientColor = globals->addParameter("Ambient_Color", ESPS_CONSTANT, ESPT_FLOAT4, 1).id;
    const tessel::u16 fogColor = globals->addParameter("fogColor", ESPS_CONSTANT, ESPT_FLOAT4, 1).id;
    const tessel::u16 fogStart = globals->addParameter("fogStart", ESPS_CONSTANT, ESPT_FLOAT, 1).id;
    const tessel::u16 fogEnd = globals->addParameter("fogEnd", ESPS_CONSTANT, ESPT_FLOAT, 1).id;
    const tessel::u16 fogOpacity = globals->addParameter("fogOpacity", ESPS_CONSTANT, ESPT_FLOAT, 1).id;
    const tessel::u16 darkness = globals->addParameter("darknessParameter", ESPS_CONSTANT, ESPT_FLOAT, 1).id;
    if (CTextureManager* textures = driver->getTextureManager()) {
        textures->setFlag(0x80, true);
    }
    BindGlobalTextures();
    globals->setParameter(ambientShadow, tessel::core::vector4df(0.07f, 0.039f, 0.184f, 0.0f));
    globals->setParameter(ambientColor, tessel::core::vector4df(0.641f, 0.636f, 0.621f, 0.0f));
    globals->setParameter(fogColor, tessel::core::vector4df(0.4f, 0.64f, 0.65f, 0.0f));
    globals->setParameter(fogStart, 0, 20000.0f);
    globals->setParameter(fogEnd, 0, 100000.0f);
    globals->setParameter(fogOpacity, 0, 0.5f);
    globals->setParameter(darkness, 0, 1.0f);
}

// Called at start and again from ReloadExpansion, once the old textures were dropped. It only sets
// values on parameters that exist already, so it can be repeated without registering anything
// twice.
void Game::BindGlobalTextures()
{
    using namespace tessel::video;
    IVideoDriver* driver = GetVideoDriver();
    CGlobalMaterialParameterManager* globals = driver->getGlobalMaterialParameterManager();
    CTextureManager* textures = driver->getTextureManager();
    if (globals == nullptr || textures == nullptr) {
        return;
    }
    // A missing texture leaves its global unbound.
    for (const auto& entry : kGlobalTextures) {
        boost::intrusive_ptr<ITexture> texture = textures->getTexture(entry[1]);
        if (!texture) {
            continue;
        }
        texture->setWrapAll(static_cast<E_TEXTURE_WRAP>(0));
        globals->setParameter(globals->getParameterID(entry[0]), 0, texture.get());
    }
}

void Game::InitLanguage()
{
    MenuStringManager* strings = MenuStringManager::GetInstance();
    strings->SetLanguage("en");
    m_languageTable = strings->CreateTable(MenuStringManager::kGameTable, 778);
    strings->LoadStrings(778);
}

// Orientation 4 selects screen rotation 3 and orientation 8 selects rotation 1. Other values leave
// mode at -1 and the rotation as it was.
void Game::OnOrientationChanged(int32_t orientation)
{
    tessel::video::IVideoDriver* driver = GetVideoDriver();
    int32_t mode = -1;
    if (orientation == 4) {
        mode = 3;
    } else if (orientation == 8) {
        mode = 1;
    }
    if (mode < 0 || driver == nullptr) {
        return;
    }
    // Compared first, so a repeated notification doesn't set the same rotation again.
    if (driver->getScreenRotation() != static_cast<tessel::u32>(mode)) {
        driver->setScreenRotation(static_cast<tessel::u32>(mode));
    }
}

// Version 0 gives the bare base name plus ".bar"; version 2 gives the base name plus "_2.bar". An
// index out of range yields an empty string, and snprintf cuts a name that wouldn't fit in 64
// bytes instead of overrunning the buffer.
std::string Game::GetExpansionArchiveName(int32_t version, int32_t index)
{
    if (index < 0 || index >= kExpansionArchiveCount) {
        return std::string();
    }
    char name[64];
    if (version == 0) {
        std::snprintf(name, sizeof(name), "%s.bar", kExpansionArchiveBases[index]);
    } else {
        std::snprintf(name, sizeof(name), "%s_%d.bar", kExpansionArchiveBases[index], static_cast<int>(version));
    }
    return name;
}

// Counts upwards from 1 for as long as at least one archive of the next version exists in the
// expansion directory. With versions 1, 2 and 4 on disk the answer is 2, because the search ends
// at the gap. No archives, or no file system, gives 0.
int32_t Game::GetExpansionVersion()
{
    tessel::io::IFileSystem* fileSystem = m_DevicePtr ? m_DevicePtr->getFileSystem() : nullptr;
    if (fileSystem == nullptr) {
        return 0;
    }
    fileSystem->changeWorkingDirectoryTo(m_expansionDirectory.c_str());
    int32_t version = 0;
    for (;;) {
        bool found = false;
        for (int32_t i = 0; i < kExpansionArchiveCount && !found; ++i) {
            found = fileSystem->existFile(GetExpansionArchiveName(version + 1, i));
        }
        if (!found) {
            break;
        }
        ++version;
    }
    // The archive names are relative, so the search had to change the working directory. It is put
    // back for the lookups that follow.
    fileSystem->changeWorkingDirectoryTo(m_startDirectory.c_str());
    return version;
}

// Scans the disk again whatever is cached, unlike GetCachedExpansionVersion, which does so only
// when the value is -1.
int32_t Game::CacheExpansionVersion()
{
    m_expansionVersion = GetExpansionVersion();
    return m_expansionVersion;
}

int32_t Game::GetCachedExpansionVersion()
{
    if (m_expansionVersion == -1) {
        m_expansionVersion = GetExpansionVersion();
    }
    return m_expansionVersion;
}

// Mounts the archives of m_expansionVersion and of each version below it down to 0. A negative
// version is looked up first; a value of 0 or more is taken as known and not checked against the
// disk.
void Game::OpenExpansionFiles()
{
    tessel::io::IFileSystem* fileSystem = m_DevicePtr ? m_DevicePtr->getFileSystem() : nullptr;
    if (fileSystem == nullptr) {
        return;
    }
    if (m_expansionVersion < 0) {
        m_expansionVersion = GetExpansionVersion();
    }
    std::printf("==>> opening DLC version %d\n", static_cast<int>(m_expansionVersion));
    std::fflush(stdout);
    // Newest first: with version 2 the passes are 2, 1 and 0. The first two look in the expansion
    // directory, the last one in the start directory, where the base archives are.
    for (int32_t version = m_expansionVersion; version >= 0; --version) {
        fileSystem->changeWorkingDirectoryTo(version > 0 ? m_expansionDirectory.c_str() : m_startDirectory.c_str());
        // Missing archives are simply not mounted.
        if (fileSystem->existFile(kPackageArchive)) {
            fileSystem->addFileArchive(kPackageArchive, true, true);
        }
        for (int32_t i = 0; i < kExpansionArchiveCount; ++i) {
            const std::string name = GetExpansionArchiveName(version, i);
            if (fileSystem->existFile(name)) {
                fileSystem->addFileArchive(name.c_str(), true, true);
            }
        }
    }
    fileSystem->changeWorkingDirectoryTo(m_startDirectory.c_str());
}

// Works from the version cached in m_expansionVersion, so archives that arrived since the last
// scan are picked up only if CacheExpansionVersion ran before. The frame is ended and the textures
// are dropped before the archives they were read from go, and the globals are bound again at the
// end because their textures were among those removed.
void Game::ReloadExpansion()
{
    tessel::video::IVideoDriver* driver = GetVideoDriver();
    if (driver != nullptr) {
        driver->onEndFrame();
        if (tessel::video::CTextureManager* textures = driver->getTextureManager()) {
            textures->removeAll();
        }
    }
    if (m_DevicePtr) {
        if (tessel::video::C2DDrawer* drawer = m_DevicePtr->get2DDrawer()) {
            drawer->onEndFrame();
        }
        if (tessel::io::IFileSystem* fileSystem = m_DevicePtr->getFileSystem()) {
            fileSystem->removeAllArchives();
        }
    }
    OpenExpansionFiles();
    if (driver != nullptr) {
        BindGlobalTextures();
    }
    m_expansionReloadPending = false;
}

// Runs one step per call, which spreads the start-up over many frames. A case that breaks moves on
// to the next step; one that returns keeps the step, so it runs again in the next frame. The steps
// build on each other: FlashManager is initialised in 14, before the first movie is loaded in 15.
void Game::UpdateLoading()
{
    switch (m_loadStep) {
    case 1:
        // The lists are read through the engine's file system, so that the
        // expansion archives can hold them.
        DataManager::GetInstance()->SetFileSystem(m_DevicePtr ? m_DevicePtr->getFileSystem() : nullptr);
        break;
    case 2:
        IAPManager::GetInstance()->Start();
        break;
    case 3:
        // As in several steps around it, the returned pointer isn't used; the call is there to
        // have the instance ready before play starts.
        ReplayRecorder::GetInstance();
        break;
    case 4:
        PickUpManager::GetInstance();
        break;
    case 5:
        FlashManager::GetInstance();
        PlayerHUD::CreateInstance();
        break;
    case 6:
        QuestManager::GetInstance();
        break;
    case 7:
        TycoonMapManager::GetInstance();
        break;
    case 8:
        SceneCache::GetInstance();
        break;
    case 9:
        TutorialManager::GetInstance();
        break;
    case 10:
        DeviceProfile::GetInstance();
        break;
    case 11:
        DialogVehicleManager::GetInstance();
        break;
    case 12:
        SelectionVehicleManager::GetInstance();
        break;
    case 13:
        SystemSanityCheck::CreateInstance();
        break;
    case 14: {
        zkf::App* application = zkf::App::GetInstance();
        FlashManager::GetInstance()->Init(m_DevicePtr,
                                          application != nullptr ? application->GetInputManager() : nullptr);
        break;
    }
    case 15: {
        FlashManager* flash = FlashManager::GetInstance();
        // The movie is loaded first, as the calls after it address it by name. Its input and the
        // "spinning" clip follow m_loadingInteractive as it stands in this step.
        flash->LoadMovie("load.swf", 1, 0);
        flash->SetUpdateFlag("load.swf", false);
        flash->SetMovieInputEnabled("load.swf", m_loadingInteractive);
        flash->SetVisible("load.swf", "spinning", m_loadingInteractive);
        flash->SetVisible("load.swf", "mc_advertisement", false);
        flash->SetVisible("load.swf", "animated", false);
        break;
    }
    case 16:
        AuloSoundManager::GetInstance();
        break;
    case 17:
        FlashManager::GetInstance()->LoadMovie("dialog_bubble.swf", 1, 0);
        break;
    case 18:
        FlashManager::GetInstance()->LoadMovie("social.swf", 1, 0);
        break;
    case 19:
        m_dataListCounter = 0;
        DataManager::GetInstance()->LoadDataLists(0);
        break;
    case 20:
        // One index per frame, starting at 1, as step 19 has loaded 0. The step repeats until
        // LoadDataLists returns true: if that first happens for index 7, it takes seven frames.
        ++m_dataListCounter;
        if (!DataManager::GetInstance()->LoadDataLists(m_dataListCounter)) {
            return;
        }
        break;
    case 21: {
        DataManager::GetUserData()->LoadFromDisk();
        TutorialManager* tutorial = TutorialManager::GetInstance();
        const int32_t step = tutorial->GetStep();
        // Steps 1 to 58 are kept as saved. Zero, or anything above 58, becomes 61. The profile is
        // loaded just before this, so that a saved step can be seen here.
        if (step == 0 || step > 58) {
            tutorial->SetStep(61);
        }
        QuestManager::GetInstance()->Load(true);
        break;
    }
    case 22: {
        // Held while the splash has not been up long enough (the loading
        // screen says when).
        if (!m_loadingInteractive) {
            return;
        }
        SystemSanityCheck* check = SystemSanityCheck::GetInstance();
        // Both results are fetched before either is tested, so the second check runs even when the
        // first fails. A failure holds the loading at this step, and the checks are made again in
        // the next frame.
        const bool network = check->Check(0, m_loadingInteractive);
        const bool server = check->Check(1, m_loadingInteractive);
        if (!network || !server) {
            return;
        }
        break;
    }
    case 23:
        InitialFeedLoader::GetInstance();
        // The purchase ledger is loaded only if the cloud saves could be started. Loading
        // completes either way.
        if (sCloudSaveStarter(kOnlineClientId)) {
            LoadPurchaseLedger();
        }
        m_loadStep = kLoadComplete;
        // Returns past the increment below, as the step has been set directly.
        return;
    default:
        return;
    }
    ++m_loadStep;
}

void Game::Update(int64_t dt)
{
    if (m_inBackground) {
        return;
    }
    UpdateLoading();
    IAPManager::GetInstance()->Update();
    InitialFeedLoader::GetInstance()->Update();
    // Flash is initialised in step 14 and gets its first movie in 15. The call that runs step 15
    // leaves m_loadStep at 16, so the movies get their first update in that same frame.
    if (m_loadStep <= 15) {
        return;
    }
    FlashManager::GetInstance()->Update(dt);
    PlayerHUD::CreateInstance()->Update(dt);
    // The profile is read in step 21. Saving waits until loading is complete, so a profile that
    // hasn't been read yet can't be written over the one on disk.
    if (m_loadStep != kLoadComplete) {
        return;
    }
    DataManager::GetUserData()->SaveIfDue(false);
    UpdateFPSOverlay();
}

void Game::Render()
{
    if (m_inBackground || m_stateChanging) {
        return;
    }
    RenderFrame();
}

// Draws in layers: the current state first, then the engine's GUI, then the Flash movies on top.
// The frame is opened by beginScene and must reach endScene, swapBuffers and onEndFrame, so there
// is no early return once it has begun.
void Game::RenderFrame()
{
    tessel::video::IVideoDriver* driver = GetVideoDriver();
    if (driver == nullptr) {
        return;
    }
    driver->beginScene(0);
    // The tools' overdraw view (mode 4) draws over what the frame held: only
    // depth is cleared.
    const bool keepColour = tessel::debugger::getCaptureFilter().mode == 4;
    // 2 clears depth only; 3 clears colour as well.
    driver->clearBuffers(keepColour ? 2 : 3);
    if (ZKLegacy::System::gxGameState* state = ZKLegacy::System::gxStateStack::GetInstance()->GetCurrentState()) {
        state->Render();
    }
    RenderGUI();
    if (m_loadStep > 15) {
        FlashManager::GetInstance()->Render();
    }
    // Taken after the last layer and before the buffers are swapped, so the picture holds the
    // whole frame.
    if (!m_capturePath.empty()) {
        WriteCapture();
    }
    driver->endScene();
    driver->swapBuffers(0);
    driver->onEndFrame();
}

void Game::WriteCapture()
{
    const std::string path = m_capturePath;
    // Cleared before anything can fail, so one request gives one attempt and a bad path isn't
    // tried again in each frame.
    m_capturePath.clear();
    boost::intrusive_ptr<tessel::video::CImage> image = GetVideoDriver()->captureScreen(tessel::core::recti());
    FILE* file = image ? std::fopen(path.c_str(), "wb") : nullptr;
    if (file == nullptr) {
        ZKLegacy::Api::debug_out("Game: cannot capture to %s", path.c_str());
        return;
    }
    // R8G8B8A8 rows, top row first, written as the PPM's RGB rows.
    const tessel::u32 width = image->getWidth();
    const tessel::u32 height = image->getHeight();
    std::fprintf(file, "P6\n%u %u\n255\n", width, height);
    bool written = true;
    for (tessel::u32 y = 0; y < height && written; ++y) {
        // Rows are stepped by the pitch and not by 4 * width, since an image may pad its rows.
        const tessel::u8* row = image->getData() + y * image->getPitch();
        for (tessel::u32 x = 0; x < width && written; ++x) {
            // Four bytes are read per pixel and three written, which drops the alpha: pixel 2
            // starts at byte 8, and bytes 8, 9 and 10 go out. The first short write ends both
            // loops.
            written = std::fwrite(row + 4 * x, 1, 3, file) == 3;
        }
    }
    // fclose stands first so that the file is closed even after a failed write. Its own result
    // counts too, because buffered data may reach the disk only then.
    written = std::fclose(file) == 0 && written;
    ZKLegacy::Api::debug_out("Game: %s %s", written ? "captured" : "cannot capture to", path.c_str());
}

// Runs while the device still exists, so the managers, the movies and the shaders can give back
// what they hold in it. The driver is then told the frame is over before the game drops its own
// references.
void Game::Shutdown()
{
    delete GameOptions::GetInstance();
    PlayerHUD::DestroyInstance();
    FlashManager::DestroyInstance();
    AuloSoundManager::DestroyInstance();
    IAPManager::GetInstance();
    IAPManager::DestroyInstance();
    InitialFeedLoader::DestroyInstance();
    tolmar::Tolmar::Shutdown();
    // With it goes the profile, which saves itself, forced, as it goes.
    DataManager::DestroyInstance();
    UserData::DestroyInstance();
    ReplayRecorder::DestroyInstance();
    PickUpManager::DestroyInstance();
    TutorialManager::DestroyInstance();
    QuestManager::DestroyInstance();
    DeviceProfile::DestroyInstance();
    DialogVehicleManager::DestroyInstance();
    SelectionVehicleManager::DestroyInstance();
    SystemSanityCheck::DestroyInstance();
    TycoonMapManager::DestroyInstance();
    SceneCache::DeleteInstance();
    PostEffectChain::ReleaseShaders();
    tessel::video::IVideoDriver* driver = GetVideoDriver();
    if (m_DevicePtr) {
        if (tessel::video::C2DDrawer* drawer = m_DevicePtr->get2DDrawer()) {
            drawer->onEndFrame();
        }
    }
    if (driver != nullptr) {
        driver->onEndFrame();
        if ((driver->getStateFlags() & 2) != 0) {
            driver->flush(1);
        }
    }
    // The overlays and the engine objects go with the device.
    m_fpsText = nullptr;
    m_loadStepText = nullptr;
    m_guiEnvironment = nullptr;
    m_collisionManager = nullptr;
    m_sceneManager = nullptr;
    m_videoDriver = nullptr;
    m_fontFile = nullptr;
    // Last of these, because the objects released above came from the device.
    m_DevicePtr = nullptr;
}

bool Game::AcceptTransaction(iap::TransactionInfoLegacy /*transaction*/)
{
    return true;
}

// The result ends with a slash, so a file name can be appended directly. Without a home directory
// it is "./".
std::string Game::GetSaveDirectory()
{
    zkf::Fs* fs = zkf::Fs::GetInstance();
    const char* home = fs != nullptr ? fs->GetHomeDir() : nullptr;
    return std::string(home != nullptr ? home : ".") + "/";
}

void Game::PushState(ZKLegacy::System::gxGameState* state)
{
    ZKLegacy::System::gxStateStack::GetInstance()->PushState(state);
    // Render skips its frames while this is set, so a state isn't drawn in the middle of the
    // change.
    m_stateChanging = true;
}

void Game::SetVideoDriver(tessel::video::IVideoDriver* driver)
{
    m_videoDriver = driver;
}

void Game::SetSceneManager(tessel::scene::CSceneManager* sceneManager)
{
    m_sceneManager = sceneManager;
}

// A collision manager set explicitly wins over the scene's own. Null is returned when there is
// neither, so callers have to test for it.
tessel::scene::CCollisionManager* Game::GetCollisionManager() const
{
    if (m_collisionManager) {
        return m_collisionManager.get();
    }
    return m_sceneManager ? m_sceneManager->getCollisionManager() : nullptr;
}

void Game::SetCollisionManager(tessel::scene::CCollisionManager* collisionManager)
{
    m_collisionManager = collisionManager;
}

void Game::SetFontFile(tessel::io::IReadFile* file)
{
    m_fontFile = file;
}

void Game::SetGUIEnvironment(tessel::gui::IGUIEnvironment* environment)
{
    m_guiEnvironment = environment;
}

void Game::CreateOverlayTexts(int width, int height)
{
    if (!m_guiEnvironment) {
        return;
    }
    using tessel::core::recti;
    // Both start at a placeholder and are moved to their places, so that the
    // layout runs once with their real parent.
    const recti placeholder(0, 0, 10, 10);
    m_fpsText = m_guiEnvironment->addStaticText(L"FPS: \nRAM: ", placeholder, false, false, nullptr, 1, false);
    m_loadStepText = m_guiEnvironment->addStaticText(L"LOAD STEP: ", placeholder, false, false, nullptr, 1, false);
    // Measured from the right edge and the middle of the window: at 1280 by 720 the box runs from
    // (1160, 330) to (1210, 360).
    m_fpsText->setRelativePosition(recti(width - 120, height / 2 - 30, width - 70, height / 2));
    m_fpsText->setBackgroundColor(tessel::video::SColor(kFPSBackgroundColor));
    m_fpsText->setOverrideColor(tessel::video::SColor(kOverlayTextColor));
    // Created hidden, unlike the FPS text, which is visible from the start.
    m_loadStepText->setVisible(false);
    m_loadStepText->setRelativePosition(recti(width - 160, 5, width - 5, height - 100));
    m_loadStepText->setBackgroundColor(tessel::video::SColor(kLoadStepBackgroundColor));
    m_loadStepText->setOverrideColor(tessel::video::SColor(kOverlayTextColor));
}

// Rewrites the text about once a second, however often it is called. Update reaches it only after
// loading is complete.
void Game::UpdateFPSOverlay()
{
    const std::uint64_t now = tessel::os::Timer::getRealTime();
    // Zero means not started yet. The first call only sets the time, so the first text appears a
    // second later.
    if (m_nextFPSRefresh == 0) {
        m_nextFPSRefresh = now + 1000;
    }
    if (now < m_nextFPSRefresh) {
        return;
    }
    // Counted from now and not from the missed time, so a long pause is followed by one refresh
    // instead of several in a row.
    m_nextFPSRefresh = now + 1000;
    const unsigned fps = m_videoDriver ? m_videoDriver->getFPS() : 0;
    m_peakMemory = std::max(m_peakMemory, 0.0f);
    // Three short lines always fit; a huge peak is cut, never overrun.
    char text[32];
    std::snprintf(text, sizeof(text), "FPS:%u\nRAM:%.1f\nPeak:%.1f", fps, 0.0, static_cast<double>(m_peakMemory));
    if (m_fpsText) {
        m_fpsText->setText(text);
    }
}

// The begin2DMode and end2DMode calls have to stay paired, as RenderFrame goes on to draw the
// movies with the same driver. Without a GUI environment neither is called.
void Game::RenderGUI()
{
    if (!m_guiEnvironment) {
        return;
    }
    if (m_videoDriver) {
        m_videoDriver->begin2DMode();
    }
    m_guiEnvironment->drawAll();
    if (m_videoDriver) {
        m_videoDriver->end2DMode();
    }
}
