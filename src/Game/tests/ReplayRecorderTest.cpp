// The replay recorder: input records on a change of input, a key record of
// the car's state at each 3000 ms period, field by field in little-endian
// order (5 and 57 bytes), the final record and the file in the home data
// folder, written only while recording.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "CarTestOptions.h"
#include "Game/Actors/SceneCache.h"
#include "Game/GameData/DataManager.h"
#include "Game/GameData/UserData.h"
#include "Game/Racing/Car.h"
#include "Game/Racing/ReplayRecorder.h"
#include "Game/Town/TycoonMapManager.h"
#include "Game/Town/TycoonObjectManager.h"
#include "zkf/io/Fs.h"
#include "zktest/TempFolder.h"

namespace replayrecordertest {

using tessel::core::vector3df;

// One decoded record; the vehicle fields only in a key record.
struct Decoded {
    bool key = false;
    float time = 0.0f;
    uint8_t input = 0;
    float position[3] = {};
    float rotation[4] = {};
    int32_t waypoint = 0;
    float fraction = 0.0f;
    float speed = 0.0f;
    float heading[3] = {};
};

uint32_t U32At(const std::string& bytes, size_t at)
{
    // Built from the highest byte down, so the result does not depend on the machine's byte order:
    // 00 00 80 3F gives 0x3F800000. The cast to uint8_t keeps a byte of 0x80 or more from being
    // sign-extended. The caller checks that four bytes are there.
    uint32_t value = 0;
    for (int i = 3; i >= 0; --i) {
        value = (value << 8) | static_cast<uint8_t>(bytes[at + static_cast<size_t>(i)]);
    }
    return value;
}

float F32At(const std::string& bytes, size_t at)
{
    const uint32_t bits = U32At(bytes, at);
    float value = 0.0f;
    // Copying the bits keeps the float exactly as written, without reading an integer through a
    // float pointer. 0x3F800000 becomes 1.0.
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// Reads records as a replay player would: the first record of a new
// 3000 ms period is its key record. False when the bytes do not end on a
// record.
bool Decode(const std::string& bytes, std::vector<Decoded>& out)
{
    // Starting at period 0 means that records before 3000 ms are short ones, the very first
    // included.
    int64_t period = 0;
    size_t at = 0;
    while (at < bytes.size()) {
        if (bytes.size() - at < 5) {
            return false;
        }
        Decoded record;
        record.time = F32At(bytes, at);
        record.input = static_cast<uint8_t>(bytes[at + 4]);
        // The division drops the remainder: 2999 ms is in period 0, 3000 and 3010 ms are in period
        // 1. Nothing in the bytes marks a key record, so this has to agree with the recorder or
        // all later offsets shift.
        const int64_t recordPeriod = static_cast<int64_t>(record.time) / 3000;
        record.key = recordPeriod != period;
        period = recordPeriod;
        at += 5;
        if (record.key) {
            // Three position and four rotation floats take 28 bytes, waypoint, fraction and speed
            // 12, and the heading 12, which makes 52. With the 5 bytes already read, a key record
            // has 57.
            if (bytes.size() - at < 52) {
                return false;
            }
            for (int i = 0; i < 3; ++i) {
                record.position[i] = F32At(bytes, at + 4 * static_cast<size_t>(i));
            }
            for (int i = 0; i < 4; ++i) {
                record.rotation[i] = F32At(bytes, at + 12 + 4 * static_cast<size_t>(i));
            }
            record.waypoint = static_cast<int32_t>(U32At(bytes, at + 28));
            record.fraction = F32At(bytes, at + 32);
            record.speed = F32At(bytes, at + 36);
            for (int i = 0; i < 3; ++i) {
                record.heading[i] = F32At(bytes, at + 40 + 4 * static_cast<size_t>(i));
            }
            at += 52;
        }
        out.push_back(record);
    }
    return true;
}

// A recorder of the test's own, a car without a model, and a home data
// folder apart from the working folder.
class ReplayRecorderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_folder.MakeDir("home");
        m_folder.MakeDir("work");
        m_previous = std::filesystem::current_path();
        // The working folder and the data folder are both "work", so a file saved anywhere but in
        // the home folder shows up there.
        std::filesystem::current_path(m_folder / "work");
        m_fs.SetHomeDir((m_folder / "home").c_str());
        m_fs.SetDataDir((m_folder / "work").c_str());
        // The options are set before the car is constructed.
        cartestoptions::SetDrivable();
        // The 17 and 0.25 come back as the waypoint and fraction of a key record. The values set
        // below differ from zero too, so a field left out or swapped is noticed.
        m_car = std::make_unique<Car>(0, 17, 0.25f);
        m_car->SetSimPosition(vector3df(120.5f, -3.0f, 4400.0f));
        m_car->SetHeading(vector3df(0.0f, 0.0f, 1.0f));
        m_car->SetSpeed(812.0f);
    }
    void TearDown() override
    {
        // The car goes before the shared managers and the scene cache it may still refer to.
        m_car.reset();
        SceneCache::DeleteInstance();
        TycoonObjectManager::DestroyInstance();
        TycoonMapManager::DestroyInstance();
        DataManager::DestroyInstance();
        UserData::DestroyInstance();
        // The test must not stay in the temporary folder, which is a member and is destroyed after
        // TearDown.
        std::filesystem::current_path(m_previous);
    }

    std::string Records() const
    {
        const sociallib::CMemoryStream& stream = m_recorder.GetRecords();
        // An empty stream may have no buffer to read. Otherwise the length is passed on, since the
        // records contain zero bytes that would end a C string.
        return stream.GetLength() == 0
                   ? std::string()
                   : std::string(reinterpret_cast<const char*>(stream.GetBuffer()), stream.GetLength());
    }
    uint32_t Length() const { return m_recorder.GetRecords().GetLength(); }

    zktest::TempFolder m_folder{"replay-recorder"};
    std::filesystem::path m_previous;
    zkf::Fs m_fs;
    ReplayRecorder m_recorder;
    std::unique_ptr<Car> m_car;
};

TEST_F(ReplayRecorderTest, NothingIsRecordedWhileRecordingIsOff)
{
    EXPECT_FALSE(m_recorder.IsRecording());
    // While recording, each of these calls would write: new inputs, a step past 3000 ms and a step
    // of 0. The time must not advance either.
    m_recorder.Record(2990.0f, 1, m_car.get());
    m_recorder.Record(20.0f, 2, m_car.get());
    m_recorder.Record(0.0f, 3, m_car.get());
    EXPECT_EQ(Length(), 0u);
    EXPECT_EQ(m_recorder.GetTime(), 0.0f);
}

TEST_F(ReplayRecorderTest, CrossingAPeriodWritesAKeyRecordOfTheCar)
{
    m_recorder.SetRecording(true);
    m_recorder.Record(2990.0f, 0, m_car.get());
    // The input did not change: nothing within the period.
    EXPECT_EQ(Length(), 0u);
    // The total becomes 3010 ms, in the next period, so a key record is written although the input
    // is still 0.
    m_recorder.Record(20.0f, 0, m_car.get());
    ASSERT_EQ(Length(), ReplayRecorder::kKeyRecordSize);
    // The number is checked beside the constant, so that changing kKeyRecordSize alone cannot
    // change the file format unnoticed.
    ASSERT_EQ(Length(), 57u);

    std::vector<Decoded> records;
    ASSERT_TRUE(Decode(Records(), records));
    ASSERT_EQ(records.size(), 1u);
    const Decoded& key = records[0];
    EXPECT_TRUE(key.key);
    EXPECT_EQ(key.time, 3010.0f);
    EXPECT_EQ(key.input, 0);
    EXPECT_EQ(key.position[0], 120.5f);
    EXPECT_EQ(key.position[1], -3.0f);
    EXPECT_EQ(key.position[2], 4400.0f);
    const tessel::core::quaternion rotation = m_car->getRotation();
    EXPECT_EQ(key.rotation[0], rotation.X);
    EXPECT_EQ(key.rotation[1], rotation.Y);
    EXPECT_EQ(key.rotation[2], rotation.Z);
    EXPECT_EQ(key.rotation[3], rotation.W);
    EXPECT_EQ(key.waypoint, 17);
    EXPECT_EQ(key.fraction, 0.25f);
    EXPECT_EQ(key.speed, 812.0f);
    EXPECT_EQ(key.heading[0], 0.0f);
    EXPECT_EQ(key.heading[1], 0.0f);
    EXPECT_EQ(key.heading[2], 1.0f);
}

TEST_F(ReplayRecorderTest, EachCallWritesWhatItsInputAndStepCallFor)
{
    struct Step {
        float dt;
        uint8_t input;
        uint32_t written;  // bytes
    };
    // The times add up over the steps. Reaching 3000 exactly already counts as the new period.
    // 6001 and 8999 both divide down to 2, so the last step writes 5 bytes for its new input and
    // no key record.
    const Step steps[] = {
        {16.0f, 2, 5},     // a new input
        {16.0f, 2, 0},     // the same input, dt 16: nothing
        {16.0f, 3, 5},     // a change
        {0.0f, 3, 5},      // dt 0 always writes
        {16.0f, 3, 0},     // 64 ms
        {2936.0f, 3, 57},  // 3000 ms: the next period
        {1.0f, 0, 5},      // 3001 ms
        {3000.0f, 0, 57},  // 6001 ms
        {2998.0f, 1, 5},   // 8999 ms: still the third period
    };
    m_recorder.SetRecording(true);
    for (const Step& step : steps) {
        SCOPED_TRACE(testing::Message() << step.dt << " " << static_cast<int>(step.input));
        const uint32_t before = Length();
        m_recorder.Record(step.dt, step.input, m_car.get());
        EXPECT_EQ(Length() - before, step.written);
    }
    std::vector<Decoded> records;
    ASSERT_TRUE(Decode(Records(), records));
    // Nine steps give seven records, as two of them wrote nothing. The time 48 appears twice
    // because the step of 0 adds no time.
    ASSERT_EQ(records.size(), 7u);
    const float times[] = {16.0f, 48.0f, 48.0f, 3000.0f, 3001.0f, 6001.0f, 8999.0f};
    const uint8_t inputs[] = {2, 3, 3, 3, 0, 0, 1};
    const bool keys[] = {false, false, false, true, false, true, false};
    for (size_t i = 0; i < records.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(records[i].time, times[i]);
        EXPECT_EQ(records[i].input, inputs[i]);
        EXPECT_EQ(records[i].key, keys[i]);
    }
}

TEST_F(ReplayRecorderTest, SavingWhileNotRecordingWritesNoFileAndKeepsTheStream)
{
    m_recorder.SetRecording(true);
    m_recorder.Record(16.0f, 4, m_car.get());
    m_recorder.Record(16.0f, 5, m_car.get());
    m_recorder.SetRecording(false);
    const std::string before = Records();
    // Two changes of input within the first period, at 5 bytes each.
    ASSERT_EQ(before.size(), 10u);
    m_recorder.Save();
    EXPECT_EQ(Records(), before);
    EXPECT_FALSE(m_folder.Has(std::string("home/") + ReplayRecorder::kFileName));
    EXPECT_FALSE(m_folder.Has(std::string("work/") + ReplayRecorder::kFileName));
    // Recording without data saves nothing either.
    ReplayRecorder empty;
    empty.SetRecording(true);
    empty.Save();
    // With no records, Save returns without ending the recording, unlike a save that writes a
    // file.
    EXPECT_TRUE(empty.IsRecording());
    EXPECT_FALSE(m_folder.Has(std::string("home/") + ReplayRecorder::kFileName));
}

TEST_F(ReplayRecorderTest, SavingWritesTheRecordsWithAFinalInputZeroToTheHomeFolder)
{
    m_recorder.SetRecording(true);
    m_recorder.Record(1000.0f, 6, m_car.get());
    m_recorder.Record(2500.0f, 6, m_car.get());
    m_recorder.Record(100.0f, 7, m_car.get());
    const std::string recorded = Records();
    // 1000 ms writes a short record, 3500 ms a key record with the input unchanged, and 3600 ms a
    // short one for input 7.
    ASSERT_EQ(recorded.size(), 5u + 57 + 5);
    m_recorder.Save();
    EXPECT_FALSE(m_recorder.IsRecording());
    EXPECT_EQ(Length(), 0u);
    EXPECT_FALSE(m_folder.Has(std::string("work/") + ReplayRecorder::kFileName));
    const std::string file = m_folder.Read(std::string("home/") + ReplayRecorder::kFileName);
    // Save adds one more record of 5 bytes: input 0 at the unchanged time of 3600 ms. It is in the
    // same period as the record before it, so it is not a key record.
    ASSERT_EQ(file.size(), recorded.size() + 5);
    EXPECT_EQ(file.substr(0, recorded.size()), recorded);
    std::vector<Decoded> records;
    ASSERT_TRUE(Decode(file, records));
    ASSERT_EQ(records.size(), 4u);
    EXPECT_FALSE(records.back().key);
    EXPECT_EQ(records.back().input, 0);
    EXPECT_EQ(records.back().time, 3600.0f);
    // No temporary file may be left beside the saved one.
    EXPECT_FALSE(m_folder.Has(std::string("home/") + ReplayRecorder::kFileName + ".tmp"));

    // A reset deletes the file and stops recording; Start is the same.
    for (const bool start : {false, true}) {
        SCOPED_TRACE(start ? "Start" : "Reset");
        // The file is put back and recording switched on again for each pass, since the pass
        // before removed the one and stopped the other. Start does not begin recording; that takes
        // SetRecording.
        m_folder.Write(std::string("home/") + ReplayRecorder::kFileName, file);
        m_recorder.SetRecording(true);
        if (start) {
            m_recorder.Start();
        } else {
            m_recorder.Reset();
        }
        EXPECT_FALSE(m_recorder.IsRecording());
        EXPECT_FALSE(m_folder.Has(std::string("home/") + ReplayRecorder::kFileName));
    }
    // With no file there is nothing to delete.
    m_recorder.Reset();
    EXPECT_FALSE(m_recorder.IsRecording());
}

TEST_F(ReplayRecorderTest, AStepWithoutACarStillMarksThePeriod)
{
    m_recorder.SetRecording(true);
    m_recorder.Record(3000.0f, 1, nullptr);
    // Without a car the vehicle fields are written as zeros instead of being left out. The record
    // keeps its full size, so a reader can still find the next one.
    ASSERT_EQ(Length(), 57u);
    std::vector<Decoded> records;
    ASSERT_TRUE(Decode(Records(), records));
    ASSERT_EQ(records.size(), 1u);
    EXPECT_TRUE(records[0].key);
    EXPECT_EQ(records[0].input, 1);
    EXPECT_EQ(records[0].waypoint, 0);
    EXPECT_EQ(records[0].speed, 0.0f);
}

TEST_F(ReplayRecorderTest, ARestartDropsTheRecordsAndTheTime)
{
    m_recorder.SetRecording(true);
    m_recorder.Record(2000.0f, 9, m_car.get());
    // Unlike Reset, Restart leaves recording switched on.
    m_recorder.Restart();
    EXPECT_EQ(Length(), 0u);
    EXPECT_EQ(m_recorder.GetTime(), 0.0f);
    EXPECT_EQ(m_recorder.GetLastInput(), 0);
    EXPECT_TRUE(m_recorder.IsRecording());
    // Input 9 is new again.
    m_recorder.Record(16.0f, 9, m_car.get());
    // Had the last input stayed 9, this call would count as unchanged and write nothing.
    EXPECT_EQ(Length(), 5u);
}

}  // namespace replayrecordertest
