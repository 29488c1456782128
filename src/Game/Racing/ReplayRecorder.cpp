/*
 * Records a race as a byte stream of timed input changes, interleaved with fuller snapshots of the
 * car whenever the clock enters a new period. Each step advances the clock and appends at most one
 * record to a memory buffer. Saving adds a closing record, writes the buffer to the saves location
 * in one go and stops recording. Restarting clears the buffer and the clock but leaves the
 * recording flag as it is.
 */
#include "Game/Racing/ReplayRecorder.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "Core/DiskUtils.h"
#include "Game/Racing/Car.h"
#include "ZKLegacy/Commons.h"

namespace {

ReplayRecorder* sReplayRecorderInstance = nullptr;

// Little-endian field writers into a record being assembled, whatever the
// host's order; each answers the position after the field.
uint8_t* PutU32(uint8_t* at, uint32_t value)
{
    at[0] = static_cast<uint8_t>(value);
    at[1] = static_cast<uint8_t>(value >> 8);
    at[2] = static_cast<uint8_t>(value >> 16);
    at[3] = static_cast<uint8_t>(value >> 24);
    return at + 4;
}

uint8_t* PutF32(uint8_t* at, float value)
{
    uint32_t bits = 0;
    // Copies the float's bit pattern, so the value is stored exactly and without rounding.
    std::memcpy(&bits, &value, sizeof bits);
    return PutU32(at, bits);
}

uint8_t* PutS32(uint8_t* at, int32_t value)
{
    return PutU32(at, static_cast<uint32_t>(value));
}

// The period a time falls in, from its whole milliseconds.
int64_t PeriodOf(float milliseconds)
{
    // The division drops the remainder: were the period 1000, times 0 to 999.9 would give 0 and
    // 1000 would give 1.
    return static_cast<int64_t>(std::trunc(milliseconds)) / ReplayRecorder::kKeyPeriod;
}

}  // namespace

ReplayRecorder* ReplayRecorder::GetInstance()
{
    if (sReplayRecorderInstance == nullptr) {
        sReplayRecorderInstance = new ReplayRecorder();
    }
    return sReplayRecorderInstance;
}

void ReplayRecorder::DestroyInstance()
{
    delete sReplayRecorderInstance;
    // Cleared so that a later GetInstance builds a new recorder instead of returning the deleted
    // one.
    sReplayRecorderInstance = nullptr;
}

ReplayRecorder::ReplayRecorder()
{
    ZKLegacy::Api::debug_out("ReplayRecorder::ReplayRecorder");
}

ReplayRecorder::~ReplayRecorder()
{
    ZKLegacy::Api::debug_out("ReplayRecorder::~ReplayRecorder");
}

// Deletes the saved file and stops recording; records already in memory stay until Restart or Save
// clears them.
void ReplayRecorder::Reset()
{
    char path[DiskUtils::kMaxPath];
    if (DiskUtils::ResolvePath(kFileName, path, DiskUtils::kLocationSaves, 0)) {
        std::remove(path);
    }
    m_recording = false;
}

void ReplayRecorder::Restart()
{
    m_records.Clear();
    m_time = 0.0f;
    // Zero is the assumed starting input, so a race that begins with input 0 writes nothing until
    // the input changes or a period ends.
    m_lastInput = 0;
    m_lastVehicle = nullptr;
}

void ReplayRecorder::Record(float dt, uint8_t input, Car* vehicle)
{
    if (!m_recording) {
        return;
    }
    const float previous = m_time;
    m_time += dt;
    // The key record also carries the input, so it replaces the input record for this step. A step
    // that jumps several periods still writes just one.
    if (PeriodOf(previous) != PeriodOf(m_time)) {
        m_lastInput = input;
        m_lastVehicle = vehicle;
        WriteKeyRecord(input, vehicle);
        return;
    }
    // Unchanged input is skipped, since the last record still holds; a zero dt forces a record
    // anyway, which Save relies on.
    if (input == m_lastInput && dt != 0.0f) {
        return;
    }
    m_lastInput = input;
    m_lastVehicle = vehicle;
    WriteInputRecord(input);
}

void ReplayRecorder::WriteInputRecord(uint8_t input)
{
    uint8_t record[kInputRecordSize];
    uint8_t* at = PutF32(record, m_time);
    *at = input;
    m_records.Write(record, kInputRecordSize);
}

void ReplayRecorder::WriteKeyRecord(uint8_t input, const Car* vehicle)
{
    // A step without a car still marks the period, with its state zero.
    tessel::core::vector3df position;
    tessel::core::quaternion rotation(0.0f, 0.0f, 0.0f, 0.0f);
    tessel::core::vector3df heading;
    int32_t waypoint = 0;
    float fraction = 0.0f;
    float speed = 0.0f;
    if (vehicle != nullptr) {
        position = vehicle->getPosition();
        rotation = vehicle->getRotation();
        waypoint = vehicle->GetWaypointIndex();
        fraction = vehicle->GetLaneOffset();
        speed = vehicle->GetEffectiveSpeed();
        heading = vehicle->GetHeading();
    }
    // The layout is time (4 bytes), input (1), seven floats (28), waypoint (4) and five floats
    // (20), 57 bytes in all. Any change to the fields must keep kKeyRecordSize in step.
    uint8_t record[kKeyRecordSize];
    uint8_t* at = PutF32(record, m_time);
    *at++ = input;
    for (const float value : {position.X, position.Y, position.Z, rotation.X, rotation.Y, rotation.Z, rotation.W}) {
        at = PutF32(at, value);
    }
    at = PutS32(at, waypoint);
    for (const float value : {fraction, speed, heading.X, heading.Y, heading.Z}) {
        at = PutF32(at, value);
    }
    m_records.Write(record, kKeyRecordSize);
}

void ReplayRecorder::Save()
{
    if (!m_recording || m_records.GetLength() == 0) {
        return;
    }
    // Zero dt leaves the clock in its period, so this appends a short input record with input 0
    // that marks the end time.
    Record(0.0f, 0, m_lastVehicle);
    if (!DiskUtils::WriteFile(kFileName, m_records.GetBuffer(), m_records.GetLength(), DiskUtils::kLocationSaves, 0)) {
        ZKLegacy::Api::debug_out("ReplayRecorder: %s could not be written", kFileName);
    }
    // Runs after a failed write too, so the recording is dropped and a second Save does nothing.
    m_records.Clear();
    m_recording = false;
}
