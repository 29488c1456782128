#pragma once

#include <cstdint>

#include "sociallib/CDynamicMemoryStream.h"

class Car;

// Records a race of the player's car as a stream of input changes, with a
// key record of the car's state at the start of every 3000 ms period, and
// writes it to "replayTemp.replay" in the home data directory. Recording
// starts off and no operation of the game switches it on; tests and the
// headless race do.
//
// The file is the records one after the other, little-endian, no header:
//   input record (5 bytes): time (float ms), input (u8)
//   key record (57 bytes):  time, input, position x y z, rotation x y z w,
//                           waypoint index (s32), fraction, speed,
//                           heading x y z (floats)
// A reader tells a key record by the period it starts.
class ReplayRecorder {
public:
    static constexpr const char* kFileName = "replayTemp.replay";
    static constexpr uint32_t kInputRecordSize = 5;
    static constexpr uint32_t kKeyRecordSize = 57;
    static constexpr int64_t kKeyPeriod = 3000;

    // The recorder, made on first use.
    static ReplayRecorder* GetInstance();
    static void DestroyInstance();
    ReplayRecorder();
    ~ReplayRecorder();

    ReplayRecorder(const ReplayRecorder&) = delete;
    ReplayRecorder& operator=(const ReplayRecorder&) = delete;

    // Deletes the replay file; recording off. Start is its other name.
    void Reset();
    void Start() { Reset(); }
    // A step of `dt` milliseconds with the car's `input` byte, while
    // recording: a key record when the step crosses into a new period, an
    // input record when the input changed or `dt` is 0, else nothing.
    void Record(float dt, uint8_t input, Car* vehicle);
    // While recording with data: a final record (dt 0, input 0), the file
    // written whole, the stream emptied and recording off.
    void Save();
    void SetRecording(bool recording) { m_recording = recording; }
    // Drops the records without writing them and starts the time again;
    // recording stays as it is.
    void Restart();
    bool IsRecording() const { return m_recording; }

    float GetTime() const { return m_time; }
    uint8_t GetLastInput() const { return m_lastInput; }
    const sociallib::CDynamicMemoryStream& GetRecords() const { return m_records; }

private:
    void WriteInputRecord(uint8_t input);
    void WriteKeyRecord(uint8_t input, const Car* vehicle);

    float m_time = 0.0f;
    bool m_recording = false;
    uint8_t m_lastInput = 0;
    // Not owned.
    Car* m_lastVehicle = nullptr;
    sociallib::CDynamicMemoryStream m_records;
    // Kept beside the records for a replay player; nothing writes them yet.
    sociallib::CDynamicMemoryStream m_playbackInputs;
    sociallib::CDynamicMemoryStream m_playbackKeys;
};
