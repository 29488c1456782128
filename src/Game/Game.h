#pragma once

#include <cstdint>
#include <string>

#include <boost/intrusive_ptr.hpp>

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
namespace ZKLegacy::System {
class gxGameState;
}

// The game object: owns the engine device and the managers of the game and
// drives the loading steps, the frame and the shutdown. What is here so far
// is what the game states use of it; the start-up fills in the rest.
class Game {
public:
    Game();
    ~Game();

    Game(const Game&) = delete;
    Game& operator=(const Game&) = delete;

    // The living game object, or null.
    static Game* GetInstance();

    // Queues `state` on the state stack and marks the screen as changing, so
    // that nothing is drawn until the new state has settled.
    void PushState(ZKLegacy::System::gxGameState* state);

    bool IsLoadingComplete() const { return m_loadingComplete; }
    void SetLoadingComplete(bool complete) { m_loadingComplete = complete; }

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
    // The last loading step: starts the cloud save library and reads the
    // ledger. A missing or unreadable container leaves the default ledger;
    // false when the library cannot be started.
    bool LoadPurchaseLedger();
    // Writes the ledger (no upload); false when the container was not
    // replaced, the previous one then still in place.
    bool SavePurchaseLedger();
    const std::string& GetPurchaseLedger() const { return m_purchaseLedger; }
    // A changed ledger is written at once.
    bool SetPurchaseLedger(const std::string& ledger);

private:
    bool m_loadingComplete = false;
    bool m_stateChanging = false;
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
