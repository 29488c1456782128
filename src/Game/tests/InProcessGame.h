#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>

#include "Core/GameClock.h"
#include "Game/Application.h"
#include "Game/Game.h"
#include "Game/States/GS_LoadingSystem.h"
#include "Modules/SystemSanityCheck/SystemSanityCheck.h"
#include "tessel/os/Timer.h"
#include "zkf/app/AppGlobals.h"
#include "zkf/io/Fs.h"
#include "zktest/ScopedEnv.h"

namespace zkgametest {

// The game's application run inside the test's process the way its main
// loop runs it, on a data folder and a home folder of the test's own: the
// frame clock and the engine's clock both read one injected clock that only
// Frame moves, so a run takes the same steps on any machine; no cloud save
// starts and the network answers as the test says. The application, the
// game clock and the loading screen's logo counter are the process's: one
// of these at a time, installed in a test's set-up and uninstalled in its
// tear-down.
class InProcessGame {
public:
    InProcessGame() = default;
    ~InProcessGame() { Uninstall(); }
    InProcessGame(const InProcessGame&) = delete;
    InProcessGame& operator=(const InProcessGame&) = delete;

    // Moves into `dataDir` (the game starts inside its data), puts the
    // clocks at one second and makes the application, its framework folders
    // replaced by the test's. The game itself starts on the first Frame.
    void Install(const std::filesystem::path& dataDir, const std::filesystem::path& homeDir,
                 SystemSanityCheck::NetworkTest networkTest)
    {
        m_previous = std::filesystem::current_path();
        std::filesystem::current_path(dataDir);
        m_globals = std::make_unique<zkf::AppGlobals>();
        m_globals->SetArguments(1, m_argv);
        Clock() = 1000;
        Application::SetClock(FrameClock);
        tessel::os::Timer::setTimeSource(&EngineClock);
        GameClock::Reset();
        GS_LoadingSystem::ResetLogoCounter();
        Game::SetCloudSaveStarter(NoCloudSaves);
        SystemSanityCheck::SetNetworkTest(networkTest);
        m_app = Application::GetInstance();
        m_globals->GetFs()->SetDataDir(dataDir.c_str());
        m_globals->GetFs()->SetHomeDir(homeDir.c_str());
        m_installed = true;
    }

    // Shuts the application down (its managers go, the profile is saved).
    void Destroy()
    {
        if (m_app != nullptr) {
            m_app->Destroy();
            m_app = nullptr;
        }
    }

    // The application gone and every clock and hook back to the process's
    // own, in the folder the test started in. Nothing before Install.
    void Uninstall()
    {
        if (!m_installed) {
            return;
        }
        m_installed = false;
        Destroy();
        Application::SetClock(nullptr);
        tessel::os::Timer::setTimeSource(nullptr);
        GameClock::Reset();
        GS_LoadingSystem::ResetLogoCounter();
        Game::SetCloudSaveStarter(nullptr);
        SystemSanityCheck::SetNetworkTest(nullptr);
        m_globals.reset();
        std::filesystem::current_path(m_previous);
    }

    // One iteration of the main loop, `ms` milliseconds after the last.
    void Frame(uint64_t ms)
    {
        Clock() += ms;
        m_app->Update();
    }

    // Null after Destroy.
    Application* App() const { return m_app; }
    // The command line the framework was given: the program's name alone.
    char** Argv() { return m_argv; }

    // The injected clock in milliseconds; a test may also set it (to send
    // it backwards).
    static uint64_t& Clock()
    {
        static uint64_t sClock = 0;
        return sClock;
    }

private:
    static uint64_t FrameClock() { return Clock(); }
    // The game clock (the logo's and the splash's times) in microseconds.
    static uint64_t EngineClock() { return Clock() * 1000; }
    static bool NoCloudSaves(const char*) { return false; }

    char m_program[8] = "zkgame";
    char* m_argv[2] = {m_program, nullptr};
    // The loading steps start the sound manager on no real audio device.
    zktest::ScopedEnv m_audio{"SDL_AUDIODRIVER", "dummy"};
    std::filesystem::path m_previous;
    std::unique_ptr<zkf::AppGlobals> m_globals;
    Application* m_app = nullptr;
    bool m_installed = false;
};

}  // namespace zkgametest
