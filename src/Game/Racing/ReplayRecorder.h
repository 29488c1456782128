#pragma once

#include <cstdint>

class Car;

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

    // Deletes the replay file; recording off. Start is its other name.
    void Reset();
    void Start() { Reset(); }
    // Appends the records of a step of `dt` milliseconds with the vehicle's
    // input while recording.
    void Record(float dt, uint8_t input, Car* vehicle);
    // While recording with data: the final record, the file written, the
    // stream emptied and recording off.
    void Save();
    // No operation of the game records; tests and the headless race do.
    void SetRecording(bool recording) { m_recording = recording; }
    bool IsRecording() const { return m_recording; }

private:
    bool m_recording = false;
};
