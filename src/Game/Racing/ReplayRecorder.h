#pragma once

#include <cstdint>

// The race's replay recorder. Until the race code lands it records nothing;
// its making and deletion leave trace lines.
class ReplayRecorder {
public:
    // The manager, made on first use.
    static ReplayRecorder* GetInstance();
    static void DestroyInstance();
    ReplayRecorder();
    ~ReplayRecorder();

    ReplayRecorder(const ReplayRecorder&) = delete;
    ReplayRecorder& operator=(const ReplayRecorder&) = delete;
};
