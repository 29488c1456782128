#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "zkf/event/EventReceiver.h"

namespace tessel {
class IDevice;
}
namespace tessel::gui {
class IGUIEnvironment;
class IGUIStaticText;
}  // namespace tessel::gui
namespace tessel::io {
class IReadFile;
}
namespace tessel::scene {
class CCollisionManager;
class CSceneManager;
}  // namespace tessel::scene
namespace tessel::video {
class IVideoDriver;
}
namespace zkf {
class App;
}
namespace iap {
struct TransactionInfoLegacy;
}
namespace ZKLegacy::System {
class gxGameState;
}

// The game object: owns the engine device and the managers of the game and
// drives the start-up, the loading steps (one per frame), the frame and the
// shutdown. Receives the framework's events at priority 200 and consumes none.
class Game : public zkf::EventReceiver {
public:
    Game();
    ~Game() override;

    Game(const Game&) = delete;
    Game& operator=(const Game&) = delete;

    // The living game object, or null. Code all over the game asks without
    // wanting one made, so only CreateInstance makes it.
    static Game* GetInstance();
    static Game* CreateInstance();
    static void DestroyInstance();

    bool OnEvent(const zkf::CoreEvent& event) override;

    // How the engine device is made; tests make one without a window, or
    // none to see the failure.
    using DeviceMaker = boost::intrusive_ptr<tessel::IDevice> (*)(zkf::App* application);
    static void SetDeviceMaker(DeviceMaker maker);
    // How the last loading step starts the cloud save library (tests start
    // none: no network); null restores the library's own start.
    using CloudSaveStarter = bool (*)(const char* clientId);
    static void SetCloudSaveStarter(CloudSaveStarter starter);

    // First frame: the state stack, the engine device and its driver, the
    // engine and game settings (InitGame), the loading state, and the
    // registration with the event manager. False when the engine has no video
    // driver; the failure is reported once and nothing is pushed.
    bool Init();
    // The engine and game settings: expansion archives, options, shader
    // globals, language, label font, overlays; then load step 1.
    void InitGame();
    // One loading step (at most one per frame).
    void UpdateLoading();
    void Update(int64_t dt);
    void Render();
    // Deletes the managers in their fixed order and releases the device.
    void Shutdown();

    // The next frame drawn is written to `path` as a binary PPM image.
    void RequestCapture(const std::string& path) { m_capturePath = path; }
    // A capture asked for and not yet written (no frame drew since).
    bool HasPendingCapture() const { return !m_capturePath.empty(); }

    bool IsInitialised() const { return m_initialised; }
    void SetInitialised(bool initialised) { m_initialised = initialised; }
    bool IsInBackground() const { return m_inBackground; }
    void SetInBackground(bool inBackground) { m_inBackground = inBackground; }
    tessel::IDevice* GetDevice() const { return m_DevicePtr.get(); }

    // The load step: 0 before InitGame, 1 to 23 while loading, 24 when
    // loading is complete.
    int32_t GetLoadStep() const { return m_loadStep; }
    void SetLoadStep(int32_t step) { m_loadStep = step; }
    bool IsUIReady() const { return m_loadStep > 15; }
    bool IsLoading() const { return m_loadStep > 0 && m_loadStep <= 23; }
    int32_t GetDataListCounter() const { return m_dataListCounter; }
    // Set every frame of the start-up by the loading state: whether the
    // loading screen takes input (and the sanity check may open its popup).
    // Step 22 waits for it, so the start-up holds while the logos and the
    // splash's minimum display last.
    void SetLoadingInteractive(bool interactive) { m_loadingInteractive = interactive; }
    bool IsLoadingInteractive() const { return m_loadingInteractive; }
    // The developer's switch "-sample-race": the first loading hands over to
    // the sample race instead of the town.
    void SetSampleRaceWanted(bool wanted) { m_sampleRaceWanted = wanted; }
    bool IsSampleRaceWanted() const { return m_sampleRaceWanted; }
    bool IsExpansionReloadPending() const { return m_expansionReloadPending; }
    void SetExpansionReloadPending(bool pending) { m_expansionReloadPending = pending; }
    bool IsDialogOnly() const { return m_dialogOnly; }
    void SetDialogOnly(bool dialogOnly) { m_dialogOnly = dialogOnly; }
    // Slow motion: the switch and the factor the race's time scale moves
    // toward while it is on, set by quick-time events and stunt clips; the
    // second factor is set only when a stunt lies right ahead.
    bool GetQTEFlag() const { return m_qteFlag; }
    void SetQTE(bool flag, float factor)
    {
        m_qteFlag = flag;
        m_qteValue = factor;
    }
    float GetQTEValue() const { return m_qteValue; }
    float GetQTESecondValue() const { return m_qteSecondValue; }
    void SetQTESecondValue(float factor) { m_qteSecondValue = factor; }
    // Scales every simulated time of a race frame; 1 normal.
    float GetTimeScale() const { return m_timeScale; }
    void SetTimeScale(float scale) { m_timeScale = scale; }
    int64_t GetStartTime() const { return m_startTime; }
    int32_t GetLanguageTable() const { return m_languageTable; }

    // Expansion archives: the Android package archive and seventeen numbered
    // archives per version, newer versions mounted first so that their files
    // win.
    static constexpr const char* kPackageArchive = "main.2.com.zerkanto.android.QDRT.ZkantTRBX.obb";
    static constexpr int kExpansionArchiveCount = 17;
    static constexpr const char* kExpansionArchiveBases[kExpansionArchiveCount] = {
        "zeph_strings",  "Images",   "effects",     "options", "raccoon",         "Buildings",
        "Zeph",          "Costumes", "Decorations", "Roads",   "particlesystems", "debugtextures",
        "Special_Roads", "swfs",     "swf_images",  "fonts",   "garage"};
    void OpenExpansionFiles();
    static std::string GetExpansionArchiveName(int32_t version, int32_t index);
    // The highest version n such that every version 1..n has at least one
    // archive in the expansion directory.
    int32_t GetExpansionVersion();
    int32_t CacheExpansionVersion();
    int32_t GetCachedExpansionVersion();
    int32_t GetExpansionVersionField() const { return m_expansionVersion; }
    void SetExpansionVersion(int32_t version) { m_expansionVersion = version; }
    const std::string& GetExpansionDirectory() const { return m_expansionDirectory; }
    void SetExpansionDirectory(const std::string& directory) { m_expansionDirectory = directory; }
    void ReloadExpansion();

    void InitLanguage();
    // Orientation 4 is screen mode 3, orientation 8 screen mode 1.
    void OnOrientationChanged(int32_t orientation);

    // The home directory followed by "/": where the purchase glue keeps its
    // files.
    static std::string GetSaveDirectory();

    // The shared shader globals and the three textures bound to them.
    static constexpr const char* kGlobalTextures[3][2] = {{"Overcast_Texture", "clouds.tga"},
                                                          {"Env_Texture", "_ENVIRONMENT_SHINE.tga"},
                                                          {"CAR_EnvTexture", "envmap.tga"}};
    static constexpr const char* kFontFileName = "Franklin Gothic Demi Italic.ttf";
    // The twelve option groups, loaded in this order.
    static constexpr const char* kOptionGroups[12] = {"Gameplay",   "Shader",  "Debug", "PostEffect",
                                                      "Nitroboost", "Driving", "AI",    "Race",
                                                      "Expansion",  "Tycoon",  "Sound", "Social"};

    // Queues `state` on the state stack and marks the screen as changing, so
    // that nothing is drawn until the new state has settled.
    void PushState(ZKLegacy::System::gxGameState* state);

    bool IsLoadingComplete() const { return m_loadStep == 24; }
    // Tests and tools that run without the loading steps.
    void SetLoadingComplete(bool complete) { m_loadStep = complete ? 24 : 0; }

    // Set while a state change is in progress; the new state clears it once
    // it has been updated a few times (see GS_StateBase).
    bool IsStateChanging() const { return m_stateChanging; }
    void SetStateChanging(bool changing) { m_stateChanging = changing; }

    // The video driver and scene manager of the game's device; null before
    // the device exists.
    tessel::video::IVideoDriver* GetVideoDriver() const { return m_videoDriver.get(); }
    tessel::scene::CSceneManager* GetSceneManager() const { return m_sceneManager.get(); }
    void SetVideoDriver(tessel::video::IVideoDriver* driver);
    void SetSceneManager(tessel::scene::CSceneManager* sceneManager);
    // Projects world positions to the screen: the scene manager's, unless
    // another was set (tools and tests project without a camera).
    tessel::scene::CCollisionManager* GetCollisionManager() const;
    void SetCollisionManager(tessel::scene::CCollisionManager* collisionManager);

    // The label font's file, opened once at start-up and kept open.
    tessel::io::IReadFile* GetFontFile() const { return m_fontFile.get(); }
    void SetFontFile(tessel::io::IReadFile* file);

    // The device's GUI environment, which draws the overlay texts; null
    // before the device exists.
    tessel::gui::IGUIEnvironment* GetGUIEnvironment() const { return m_guiEnvironment.get(); }
    void SetGUIEnvironment(tessel::gui::IGUIEnvironment* environment);

    // The two developer overlays: the frame rate and memory text, shown, and
    // the loading-step text, hidden, both under the GUI environment's root
    // and placed for a window of `width` x `height`. Nothing without a GUI
    // environment.
    void CreateOverlayTexts(int width, int height);
    tessel::gui::IGUIStaticText* GetFPSText() const { return m_fpsText.get(); }
    tessel::gui::IGUIStaticText* GetLoadStepText() const { return m_loadStepText.get(); }
    // Writes the frame rate and the peak memory into the FPS text once per
    // second of the engine's real time, the first time a second after the
    // first call.
    void UpdateFPSOverlay();
    float GetPeakMemory() const { return m_peakMemory; }
    void SetPeakMemory(float peak) { m_peakMemory = peak; }
    // The GUI environment draws all its elements, the overlays among them,
    // in the driver's 2D mode.
    void RenderGUI();

    // The text colour of both overlays and their backgrounds (A, R, G, B).
    static constexpr std::uint32_t kOverlayTextColor = 0xFFFFFFFF;
    static constexpr std::uint32_t kFPSBackgroundColor = 0xFF656565;
    static constexpr std::uint32_t kLoadStepBackgroundColor = 0xFF659765;

    // The purchase ledger: a short text kept as the one object of the cloud
    // save container "iap.lsf" in the player's home data directory.
    static constexpr const char* kPurchaseLedgerFile = "iap.lsf";
    static constexpr const char* kDefaultPurchaseLedger = "#cash:0#coins:10000#fuel:0#0#\n";
    // The client id the cloud save library starts the online client with.
    static constexpr const char* kOnlineClientId = "4096:80417:0.0.1:ios";
    // The ledger text's fields: "#cash#coins#fuel#count#item#...#".
    struct PurchaseLedgerFields {
        std::string cash;
        std::string coins;
        std::string fuel;
        std::vector<std::string> items;
    };
    // False when the text is not a ledger (no leading "#", a missing field,
    // fewer items than its count).
    static bool ParsePurchaseLedger(const std::string& text, PurchaseLedgerFields& fields);
    // The last loading step: starts the cloud save library and reads the
    // ledger. A missing or unreadable container leaves the default ledger;
    // false when the library cannot be started.
    bool LoadPurchaseLedger();
    // The purchase manager's transaction callback: every transaction is
    // accepted so that the store completes it; the game credits nothing
    // through it.
    static bool AcceptTransaction(iap::TransactionInfoLegacy transaction);
    // Writes the ledger (no upload); false when the container was not
    // replaced, the previous one then still in place.
    bool SavePurchaseLedger();
    const std::string& GetPurchaseLedger() const { return m_purchaseLedger; }
    // A changed ledger is written at once.
    bool SetPurchaseLedger(const std::string& ledger);

private:
    void InitShaderGlobals();
    void BindGlobalTextures();
    void RenderFrame();
    void WriteCapture();

    bool m_initialised = false;
    bool m_inBackground = false;
    boost::intrusive_ptr<tessel::IDevice> m_DevicePtr;
    int64_t m_startTime = 0;
    bool m_dialogOnly = false;
    int32_t m_languageTable = 0;
    bool m_qteFlag = false;
    float m_qteValue = 0.0f;
    float m_qteSecondValue = 0.0f;
    float m_timeScale = 1.0f;
    int32_t m_expansionVersion = -1;
    std::string m_expansionDirectory;
    std::string m_startDirectory;
    int32_t m_loadStep = 0;
    int32_t m_dataListCounter = 0;
    bool m_loadingInteractive = false;
    bool m_expansionReloadPending = false;
    bool m_sampleRaceWanted = false;
    bool m_stateChanging = false;
    std::string m_capturePath;
    boost::intrusive_ptr<tessel::video::IVideoDriver> m_videoDriver;
    boost::intrusive_ptr<tessel::scene::CSceneManager> m_sceneManager;
    boost::intrusive_ptr<tessel::scene::CCollisionManager> m_collisionManager;
    boost::intrusive_ptr<tessel::io::IReadFile> m_fontFile;
    boost::intrusive_ptr<tessel::gui::IGUIEnvironment> m_guiEnvironment;
    boost::intrusive_ptr<tessel::gui::IGUIStaticText> m_fpsText;
    boost::intrusive_ptr<tessel::gui::IGUIStaticText> m_loadStepText;
    float m_peakMemory = 0.0f;
    // Real time in milliseconds of the next FPS text refresh; 0 before the
    // first update.
    std::uint64_t m_nextFPSRefresh = 0;
    std::string m_purchaseLedger = kDefaultPurchaseLedger;
};
