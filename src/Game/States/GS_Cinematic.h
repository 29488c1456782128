#pragma once

#include <cstdint>
#include <string>

#include "Game/States/GS_StateBase.h"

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
    void Release() override;
    void Update(int64_t dt) override;
    void Render() override {}
    // The film it stands for.
    const std::string& GetFile() const { return m_file; }

private:
    std::string m_file;
    bool m_leaving = false;
};
