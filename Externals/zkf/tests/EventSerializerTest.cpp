/*
 * Checks that events survive being written and read back, both as little-endian binary records and
 * as lines of text, and that damaged records are refused with a null result. Build() makes a
 * sample event in a caller's buffer, the serializer writes it and reads it into a second buffer,
 * and ExpectSameFields() compares the two. Other tests assemble records by hand to fix the byte
 * layout or to plant a bad value. The fixture sets a 1136 by 640 screen because positions are
 * stored as fractions of it.
 */
#include <gtest/gtest.h>

#include "zkf/event/AppEvents.h"
#include "zkf/event/ByteArray.h"
#include "zkf/event/ByteArrayReader.h"
#include "zkf/event/EventSerializer.h"
#include "zkf/input/InputEvents.h"
#include "zktest/AssertRecorder.h"

#include <cstring>
#include <limits>
#include <sstream>

namespace zkf {
namespace {

class EventSerializerTest : public ::testing::Test {
protected:
    void SetUp() override { SetEventScreenSize(1136, 640); }
    void TearDown() override { SetEventScreenSize(0, 0); }
};

TEST_F(EventSerializerTest, ByteArrayWritesLittleEndianAndGrowsToTheLargestEnd)
{
    ByteArray bytes;
    EXPECT_EQ(bytes.GetData(), nullptr);
    bytes.WriteInt16(0x0102);
    bytes.WriteInt32(0x03040506);
    bytes.WriteFloat(1.0f);
    ASSERT_EQ(bytes.GetSize(), 10);
    // The 2 + 4 + 4 bytes of the three writes. The float is stored low byte first like the
    // integers: 1.0f has the bit pattern 0x3f800000.
    const uint8_t expected[] = {0x02, 0x01, 0x06, 0x05, 0x04, 0x03, 0x00, 0x00, 0x80, 0x3f};
    EXPECT_EQ(std::memcmp(bytes.GetData(), expected, sizeof(expected)), 0);

    ByteArrayReader reader(bytes.GetData(), bytes.GetSize());
    EXPECT_EQ(reader.ReadInt16(), 0x0102);
    EXPECT_EQ(reader.ReadInt32(), 0x03040506);
    EXPECT_EQ(reader.ReadFloat(), 1.0f);
    EXPECT_FALSE(reader.Failed());
}

TEST_F(EventSerializerTest, ReadsPastTheEndAreReportedAndYieldZero)
{
    zktest::AssertRecorder asserts;
    const uint8_t bytes[3] = {1, 2, 3};
    ByteArrayReader reader(bytes, 3);
    EXPECT_EQ(reader.ReadInt32(), 0);
    EXPECT_TRUE(reader.Failed());
    // The failed four-byte read consumed nothing, so all three bytes are still there: 1 and 2 form
    // 0x0201, 3 comes next, and the read after that is past the end and gives 0.
    EXPECT_EQ(reader.ReadInt16(), 0x0201);
    EXPECT_EQ(reader.ReadInt8(), 3);
    EXPECT_EQ(reader.ReadInt8(), 0);
    EXPECT_GE(asserts.Count(), 1);
}

// One event of every type with fields, with distinct values in each field.
CoreEvent* Build(void* buffer, int type)
{
    // Events are constructed inside the caller's buffer, which must be suitably aligned and hold
    // CoreEvent::MAX_SIZE bytes. The returned pointer belongs to that buffer and must not be
    // deleted.
    if (type == AET_ORIENTATION) {
        auto* e = new (buffer) OrientationEvent();
        e->mOrientation = 2;
        return e;
    }
    if (type == AET_SYSTEM) {
        auto* e = new (buffer) SystemEvent();
        e->mState = SYSTEM_STATE_BACKGROUND;
        return e;
    }
    // From here on the upper bounds rely on the order of the type numbers: mouse, key, sensor,
    // touch. If the key check came first, mouse types would be built as KeyEvent. A type above all
    // the bounds becomes a TouchEvent.
    if (type <= IET_MOUSE_WHEEL) {
        auto* e = new (buffer) MouseEvent(type);
        e->mButton = 2;
        e->mX = 568;
        e->mY = 320;
        e->mWheelDelta = -1.5f;
        return e;
    }
    if (type <= IET_KEY_RELEASED) {
        auto* e = new (buffer) KeyEvent(type);
        e->mCharacter = 0x0141;
        e->mKeyCode = 52;
        e->mModifiers = KEY_MODIFIER_SHIFT | KEY_MODIFIER_ALT;
        return e;
    }
    if (type <= IET_GAMEPAD_SENSOR_GYROSCOPE_CHANGED) {
        auto* e = new (buffer) GamepadSensorEvent(type);
        e->mIndex = 1;
        // These fractions are exact in binary and short in decimal, so they come back from text
        // unchanged and can be compared with plain equality.
        e->mX = 0.25f;
        e->mY = -0.5f;
        e->mZ = 9.75f;
        return e;
    }
    auto* e = new (buffer) TouchEvent(type);
    e->mTouchPad = 1;
    e->mTouchId = 7;
    e->mX = 568;
    e->mY = 320;
    return e;
}

// Picks the subclass with the same ladder of checks as Build(); the two must change together, or
// the casts read an object as the wrong class. Flags are left to the caller, because the text
// reader hands them back separately. A type mismatch ends this function but not the calling test.
void ExpectSameFields(const CoreEvent& a, const CoreEvent& b)
{
    ASSERT_EQ(a.mType, b.mType);
    const int type = a.mType;
    if (type == AET_ORIENTATION) {
        EXPECT_EQ(static_cast<const OrientationEvent&>(a).mOrientation,
                  static_cast<const OrientationEvent&>(b).mOrientation);
    } else if (type == AET_SYSTEM) {
        EXPECT_EQ(static_cast<const SystemEvent&>(a).mState, static_cast<const SystemEvent&>(b).mState);
    } else if (type <= IET_MOUSE_WHEEL) {
        const auto& x = static_cast<const MouseEvent&>(a);
        const auto& y = static_cast<const MouseEvent&>(b);
        EXPECT_EQ(x.mButton, y.mButton);
        EXPECT_EQ(x.mX, y.mX);
        EXPECT_EQ(x.mY, y.mY);
        EXPECT_EQ(x.mWheelDelta, y.mWheelDelta);
    } else if (type <= IET_KEY_RELEASED) {
        const auto& x = static_cast<const KeyEvent&>(a);
        const auto& y = static_cast<const KeyEvent&>(b);
        EXPECT_EQ(x.mCharacter, y.mCharacter);
        EXPECT_EQ(x.mKeyCode, y.mKeyCode);
        EXPECT_EQ(x.mModifiers, y.mModifiers);
    } else if (type <= IET_GAMEPAD_SENSOR_GYROSCOPE_CHANGED) {
        const auto& x = static_cast<const GamepadSensorEvent&>(a);
        const auto& y = static_cast<const GamepadSensorEvent&>(b);
        EXPECT_EQ(x.mIndex, y.mIndex);
        EXPECT_EQ(x.mX, y.mX);
        EXPECT_EQ(x.mY, y.mY);
        EXPECT_EQ(x.mZ, y.mZ);
    } else {
        const auto& x = static_cast<const TouchEvent&>(a);
        const auto& y = static_cast<const TouchEvent&>(b);
        EXPECT_EQ(x.mTouchPad, y.mTouchPad);
        EXPECT_EQ(x.mTouchId, y.mTouchId);
        EXPECT_EQ(x.mX, y.mX);
        EXPECT_EQ(x.mY, y.mY);
    }
}

// A type added here needs its own branch in Build() and ExpectSameFields() unless the existing
// ranges already lead to the right class.
constexpr int kTypesWithFields[] = {AET_ORIENTATION,
                                    AET_SYSTEM,
                                    IET_MOUSE_BTN_DOWN,
                                    IET_MOUSE_BTN_UP,
                                    IET_MOUSE_MOVED,
                                    IET_MOUSE_WHEEL,
                                    IET_KEY_PRESSED,
                                    IET_KEY_RELEASED,
                                    IET_GAMEPAD_SENSOR_STICK_CHANGED,
                                    IET_GAMEPAD_SENSOR_ACCELEROMETER_CHANGED,
                                    IET_GAMEPAD_SENSOR_GYROSCOPE_CHANGED,
                                    IET_TOUCHPAD_BEGAN,
                                    IET_TOUCHPAD_MOVED,
                                    IET_TOUCHPAD_ENDED};

TEST_F(EventSerializerTest, BinaryAndTextFormsRoundTripEveryTypeWithFields)
{
    EventSerializer serializer;
    for (int type : kTypesWithFields) {
        SCOPED_TRACE(type);
        alignas(16) unsigned char source[CoreEvent::MAX_SIZE] = {};
        alignas(16) unsigned char target[CoreEvent::MAX_SIZE] = {};
        CoreEvent* event = Build(source, type);
        event->mFlags = EVENT_FLAG_EXTERNAL;

        ByteArray bytes;
        ASSERT_TRUE(serializer.Write(bytes, *event));
        ByteArrayReader reader(bytes.GetData(), bytes.GetSize());
        CoreEvent* read = serializer.Read(target, reader);
        ASSERT_NE(read, nullptr);
        EXPECT_EQ(read->mFlags, EVENT_FLAG_EXTERNAL);
        // Reading must consume exactly what was written, or a record stored behind this one would
        // be read from the wrong offset.
        EXPECT_EQ(reader.GetRemaining(), 0);
        ExpectSameFields(*event, *read);

        std::stringstream text;
        DumpEvent(text, *event, 0);
        int flags = -1;
        // Cleared so that fields left over from the binary read cannot make the text read pass.
        std::memset(target, 0, sizeof(target));
        read = ReadEventText(target, type, text, flags);
        ASSERT_NE(read, nullptr) << text.str();
        // The -1 shows that the reader really sets the value. What comes back is the 0 passed to
        // DumpEvent(), although the event itself carries EVENT_FLAG_EXTERNAL.
        EXPECT_EQ(flags, 0);
        ExpectSameFields(*event, *read);
    }
}

TEST_F(EventSerializerTest, PositionsTravelNormalisedOnTheDesignSpace)
{
    alignas(16) unsigned char buffer[CoreEvent::MAX_SIZE] = {};
    CoreEvent* touch = Build(buffer, IET_TOUCHPAD_BEGAN);
    ByteArray bytes;
    ASSERT_TRUE(WriteEvent(bytes, *touch, 0));
    // type, flags, pad index, pad, id, then x and y.
    ByteArrayReader reader(bytes.GetData(), bytes.GetSize());
    reader.ReadInt16();
    reader.ReadInt16();
    reader.ReadInt32();
    reader.ReadInt32();
    reader.ReadInt32();
    // The position starts after 2 + 2 + 4 + 4 + 4 = 16 bytes and is stored as 568 / 1136 and 320 /
    // 640, so the record holds no pixel values.
    EXPECT_EQ(reader.ReadFloat(), 0.5f);
    EXPECT_EQ(reader.ReadFloat(), 0.5f);

    std::stringstream text;
    DumpEvent(text, *touch, 0);
    EXPECT_EQ(text.str(), " none 0 0 1 7 0.5 0.5\n");
}

TEST_F(EventSerializerTest, TypesWithoutFieldsWriteTheirHeadAndReadAsNull)
{
    NotificationEvent notification;
    ByteArray bytes;
    EXPECT_FALSE(WriteEvent(bytes, notification, 0));
    // Type and flags, two bytes each, are written even though the call returns false, so the
    // caller cannot take false to mean that the array is unchanged.
    EXPECT_EQ(bytes.GetSize(), 4);

    ByteArray display;
    EXPECT_FALSE(WriteEvent(display, DisplayEvent(), 0));
    ByteArrayReader reader(display.GetData(), display.GetSize());
    alignas(16) unsigned char buffer[CoreEvent::MAX_SIZE] = {};
    int flags = 0;
    EXPECT_EQ(ReadEvent(buffer, reader, flags), nullptr);
}

struct BrokenCase {
    const char* name;
    int deviceIndex;
    int dropBytes;  // taken off the end of a good record
};

TEST_F(EventSerializerTest, OutOfRangeDevicesAndShortRecordsAreRefused)
{
    const BrokenCase cases[] = {
        {"index 4", 4, 0},      {"index -1", -1, 0},  {"index 1000000", 1000000, 0},
        {"short record", 0, 3}, {"head only", 0, 22},
    };
    for (const BrokenCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh one for each case, so asserts raised by these deliberate failures are captured
        // per record.
        zktest::AssertRecorder asserts;
        ByteArray bytes;
        bytes.WriteInt16(IET_KEY_PRESSED);
        bytes.WriteInt16(0);
        bytes.WriteInt32(c.deviceIndex);
        bytes.WriteInt16(65);
        bytes.WriteInt32(10);
        // The complete record is 2 + 2 + 4 + 2 + 4 + 4 = 18 bytes; dropping 3 leaves 15 and cuts
        // into this last field. The index cases keep all 18, so the device index is the sole
        // reason for their refusal.
        bytes.WriteInt32(0);
        ByteArrayReader reader(bytes.GetData(), bytes.GetSize() - c.dropBytes);
        alignas(16) unsigned char buffer[CoreEvent::MAX_SIZE] = {};
        int flags = 0;
        EXPECT_EQ(ReadEvent(buffer, reader, flags), nullptr);

        std::stringstream text;
        // The text form does not follow the byte count: any non-zero dropBytes leaves out the
        // character, key code and modifiers together.
        text << "none 0 " << c.deviceIndex << (c.dropBytes ? "" : " 65 10 0");
        EXPECT_EQ(ReadEventText(buffer, IET_KEY_PRESSED, text, flags), nullptr);
    }
}

// Positions scale to 16-bit screen coordinates: one that is not a number or
// lies far off the screen is a broken record, not a wrapped coordinate.
TEST_F(EventSerializerTest, PositionsFarOffTheScreenAreRefused)
{
    struct Case {
        const char* name;
        float x;
        float y;
        bool read;
    };
    // Moderate overshoot is legal: 1.5 * 1136 = 1704 and -2 * 1136 = -2272 are accepted. The limit
    // is tighter than the 16-bit range, since -40 is refused although -40 * 640 = -25600 would
    // still fit. It therefore lies somewhere between 2 and 40 screens.
    const Case cases[] = {
        {"just off the screen", 1.5f, -0.25f, true},
        {"two screens off", -2.0f, 2.0f, true},
        {"far off", 1e30f, 0.5f, false},
        {"far off upwards", 0.5f, -40.0f, false},
        {"infinite", std::numeric_limits<float>::infinity(), 0.5f, false},
        {"not a number", std::numeric_limits<float>::quiet_NaN(), 0.5f, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ByteArray bytes;
        bytes.WriteInt16(IET_MOUSE_MOVED);
        bytes.WriteInt16(0);
        bytes.WriteInt32(0);   // device
        bytes.WriteInt32(-1);  // button
        bytes.WriteFloat(c.x);
        bytes.WriteFloat(c.y);
        bytes.WriteFloat(0.0f);  // wheel
        ByteArrayReader reader(bytes.GetData(), bytes.GetSize());
        alignas(16) unsigned char buffer[CoreEvent::MAX_SIZE] = {};
        int flags = 0;
        EXPECT_EQ(ReadEvent(buffer, reader, flags) != nullptr, c.read);

        // NaN is the one value that differs from itself, so that case checks the binary form
        // alone. Infinity does go through the text form and must be refused there too.
        if (c.x == c.x) {
            std::stringstream text;
            text << "none 0 0 -1 " << c.x << ' ' << c.y << " 0";
            EXPECT_EQ(ReadEventText(buffer, IET_MOUSE_MOVED, text, flags) != nullptr, c.read) << text.str();
        }
    }
}

}  // namespace
}  // namespace zkf
