#pragma once

#include "zkf/app/App.h"
#include "zkf/app/AppGlobals.h"
#include "zkf/app/Platform.h"

#include <memory>
#include <string>
#include <vector>

namespace zkf::testing {

// Arguments that outlive the globals, which keep the vector without a copy.
struct TestArguments {
    explicit TestArguments(std::vector<std::string> words) : storage(std::move(words))
    {
        for (std::string& word : storage)
            pointers.push_back(word.data());
        pointers.push_back(nullptr);
    }
    int argc() const { return static_cast<int>(storage.size()); }
    char** argv() { return pointers.data(); }

    std::vector<std::string> storage;
    std::vector<char*> pointers;
};

// An application that records the life-cycle calls it sees and quits after
// a given number of frames. It keeps the working directory.
class RecordingApp : public App {
public:
    RecordingApp(std::vector<std::string>& log, int frames, bool initResult = true)
        : App(Platform::KEEP_WORKING_DIR), mLog(log), mFrames(frames), mInitResult(initResult)
    {
    }
    ~RecordingApp() override { mLog.push_back("~"); }

    bool Init(CreationSettings& settings) override
    {
        mLog.push_back("Init");
        settings.createWindow = mCreateWindow;
        if (!mInitResult)
            return false;
        return App::Init(settings);
    }
    void MainLoop() override
    {
        mLog.push_back("MainLoop");
        App::MainLoop();
    }
    int Run() override
    {
        mLog.push_back("Run");
        return App::Run();
    }
    void Update() override
    {
        mLog.push_back("Update");
        App::Update();
        if (--mFrames <= 0)
            RequestQuit();
    }
    void Destroy() override
    {
        mLog.push_back("Destroy");
        App::Destroy();
    }
    bool OnEvent(const CoreEvent&) override { return false; }

    bool mCreateWindow = false;

private:
    std::vector<std::string>& mLog;
    int mFrames;
    bool mInitResult;
};

}  // namespace zkf::testing
