/*
 * Checks the key, pointer, string and stream helpers. The key tests write raw state words straight
 * into keyboard 0 of an input manager, with no frame update in between, and the helpers read them
 * from there without being handed the manager. The string and stream tests need no input and work
 * on tables and small buffers.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "Core/GameUtils.h"
#include "sociallib/CDynamicMemoryStream.h"
#include "zkf/input/InputManager.h"
#include "zkf/input/JoystickSource.h"
#include "zkf/input/Keyboard.h"
#include "zkf/input/Mouse.h"

namespace {

// No joystick at all.
class NoJoysticks : public zkf::JoystickSource {
public:
    void Update() override {}
    Handle Open(int) override { return nullptr; }
    void Close(Handle) override {}
    const char* GetName(Handle) override { return ""; }
    int GetButtonCount(Handle) override { return 0; }
    bool GetButton(Handle, int) override { return false; }
    int GetHatCount(Handle) override { return 0; }
    uint8_t GetHat(Handle, int) override { return 0; }
    int16_t GetAxis(Handle, int) override { return 0; }
};

// The state word as the cases below use it: the top bit says the key is down now, the next one
// that it was down when the frame began, and the low bits count the changes within the frame.
constexpr uint16_t kDown = 0x8000;
constexpr uint16_t kDownAtStart = 0x4000;

class GameUtilsKeyTest : public ::testing::Test {
protected:
    void SetKey(int key, uint16_t state) { mInput.GetKeyboard(0)->GetButton(key).mState = state; }

    // The manager needs a joystick source and takes ownership of this one.
    zkf::InputManager mInput{std::make_unique<NoJoysticks>()};
};

TEST_F(GameUtilsKeyTest, StateWordsOfAFrame)
{
    struct Case {
        const char* name;
        uint16_t state;
        bool down, pressed, released;
    };
    // Only the first change of a frame is reported: with any change, a key that began up counts as
    // pressed and one that began down as released. So "released and pressed again" (start bit, 2
    // changes) is released and down, but not pressed.
    const Case cases[] = {
        {"up all frame", 0, false, false, false},
        {"held all frame", kDown | kDownAtStart, true, false, false},
        {"pressed", kDown | 1, true, true, false},
        {"pressed and released within the frame", 2, false, true, false},
        {"released", kDownAtStart | 1, false, false, true},
        {"released and pressed again", kDown | kDownAtStart | 2, true, false, true},
        {"released, pressed and released", kDownAtStart | 3, false, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetKey(30, c.state);
        EXPECT_EQ(GameUtils::IsKeyDown(30), c.down);
        EXPECT_EQ(GameUtils::WasKeyPressed(30), c.pressed);
        EXPECT_EQ(GameUtils::WasKeyReleased(30), c.released);
        // Key 31 stays up throughout, so the pair's answer is that of key 30.
        EXPECT_EQ(GameUtils::WasEitherKeyReleased(31, 30), c.released);
    }
}

TEST_F(GameUtilsKeyTest, FirstReleasedKeyOfARun)
{
    SetKey(12, kDownAtStart | 1);
    SetKey(14, kDownAtStart | 1);
    struct Case {
        int first, count, offset;
    };
    // Keys 12 and 14 are released. The answer is an offset from the first key, not a key number:
    // 10 + 3 covers 10 to 12 and gives 2, 13 + 5 gives 1 for key 14, and 10 + 2 stops short of 12.
    const Case cases[] = {{10, 0, -1}, {10, 2, -1}, {10, 3, 2}, {10, 10, 2}, {13, 5, 1}, {15, 3, -1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.first << " + " << c.count);
        EXPECT_EQ(GameUtils::FirstReleasedKey(c.first, c.count), c.offset);
    }
    // Keys outside the keyboard read as up.
    EXPECT_FALSE(GameUtils::IsKeyDown(-1));
    EXPECT_FALSE(GameUtils::IsKeyDown(1 << 20));
}

TEST_F(GameUtilsKeyTest, InputPositionIsMouseZerosPointer)
{
    mInput.GetMouse(0)->GetCursor(0).Set(true, 120, -7);
    EXPECT_EQ(GameUtils::GetInputPosition(), tessel::core::vector2di(120, -7));
}

TEST(GameUtilsStringTest, FindTailNoCase)
{
    struct Case {
        const char* text;
        const char* part;
        int offset;  // -1: none
    };
    // The part has to end the text: "ca" occurs inside "abcabc" but is not found. The answer
    // points at where the tail begins, and an empty part finds nothing.
    const Case cases[] = {
        {"abcABC", "bc", 4},      {"abcabc", "ca", -1}, {"abc", "", -1},   {"", "a", -1},
        {"Car.BDAE", ".bdae", 3}, {"ab", "abc", -1},    {"abc", "ABC", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " / " + c.part);
        const char* found = GameUtils::FindTailNoCase(c.text, c.part);
        EXPECT_EQ(found ? static_cast<int>(found - c.text) : -1, c.offset);
    }
    EXPECT_EQ(GameUtils::FindTailNoCase(nullptr, "a"), nullptr);
    EXPECT_EQ(GameUtils::FindTailNoCase("a", nullptr), nullptr);
}

TEST(GameUtilsStringTest, StartsWithAndEndsWith)
{
    struct Case {
        const char* text;
        const char* piece;
        bool starts, ends;
    };
    // Unlike FindTailNoCase, these two respect case and accept an empty piece, even in an empty
    // text.
    const Case cases[] = {
        {"ab", "abc", false, false}, {"abc", "", true, true},      {"", "", true, true},
        {"abcab", "ab", true, true}, {"abc", "ABC", false, false}, {"abc", "bc", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " / " + c.piece);
        EXPECT_EQ(GameUtils::StartsWith(c.text, c.piece), c.starts);
        EXPECT_EQ(GameUtils::EndsWith(c.text, c.piece), c.ends);
    }
}

TEST(GameUtilsStringTest, ToWideStringUsesFourByteCharacters)
{
    // Stops the build on a platform whose wide characters have another size.
    static_assert(sizeof(wchar_t) == 4);
    const std::string text = "Lap 3/5 \x7f";
    // The caller provides the room: the text takes 9 characters plus the terminator.
    wchar_t wide[16];
    EXPECT_EQ(GameUtils::ToWideString(wide, text), wide);
    EXPECT_EQ(std::wstring(wide), std::wstring(L"Lap 3/5 \x7f"));
    EXPECT_EQ(std::wstring(GameUtils::ToWideString(wide, "")), L"");
}

TEST(GameUtilsStreamTest, ArraysOfEightByteElements)
{
    sociallib::CDynamicMemoryStream stream;
    const int64_t values[3] = {1, -2, INT64_C(0x0102030405060708)};
    // The answer counts bytes, not elements: 3 * 8 = 24.
    EXPECT_EQ(GameUtils::WriteArray64(stream, values, 3), 24u);
    EXPECT_EQ(stream.GetLength(), 24u);
    // Byte 16 is the first of the third element, and the lowest byte of its value comes first.
    EXPECT_EQ(stream.GetBuffer()[16], 0x08);  // as stored: little-endian, no count
    // Reading continues from the position that writing left behind, so it has to go back first.
    stream.Seek(0);
    int64_t read[4] = {};
    EXPECT_EQ(GameUtils::ReadArray64(stream, read, 3), 24u);
    EXPECT_EQ(read[2], values[2]);
    EXPECT_EQ(read[1], -2);
    // Reads run to the capacity: past what was written the stream's spare
    // bytes read as zero.
    stream.Seek(16);
    // From 16, four elements reach to byte 48, though only 24 bytes were written. The first is the
    // last value written, the rest is spare room.
    ASSERT_GE(stream.GetCapacity(), 48u);
    EXPECT_EQ(GameUtils::ReadArray64(stream, read, 4), 32u);
    EXPECT_EQ(read[0], values[2]);
    EXPECT_EQ(read[3], 0);
}

}  // namespace
