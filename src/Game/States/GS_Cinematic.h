#pragma once

#include <cstdint>
#include <string>

#include "Game/States/GS_StateBase.h"

namespace tessel::scene {
class CSceneManager;
}

// The place of a tutorial cinematic ("cine_01.mp4" before the first race,
// "cine_02.mp4" before the town): it plays nothing, leaves the stack on its
// first frame and moves the tutorial on as it is released (step 1 to 3,
// 17 to 18).
class GS_Cinematic : public GS_StateBase {
public:
    static constexpr int32_t kTypeId = 1;

    explicit GS_Cinematic(const char* file);
    ~GS_Cinematic() override;

    bool IsType(int stateType) override;
    // Keeps the device's scene manager; always succeeds.
    int Create() override;
    void Release() override;
    // The base's update, then the pop.
    void Update(int64_t dt) override;
    // Nothing: no film is played.
    void Render() override {}
    // The film it stands for.
    const std::string& GetFile() const { return m_file; }
    tessel::scene::CSceneManager* GetSceneManager() const { return m_sceneManager; }

private:
    std::string m_file;
    tessel::scene::CSceneManager* m_sceneManager = nullptr;
    bool m_leaving = false;
};
