// The choice of a track handler for a channel, the checks made when it is
// chosen, and the preload binding the handlers of a file.
#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "AnimationFixtures.h"
#include "RecordingLogger.h"
#include "tessel/collada/CAnimationTrackHandlerBase.h"
#include "tessel/collada/TrackHandlers.h"

namespace {

using tessel::s32;
using tessel::u8;
using tessel::collada::ETrackHandler;
using tesseltest::ChannelFixture;
using tesseltest::ChannelSpec;
using E = ETrackHandler;

// Marks a case without a quantization record. A case that needs an unknown negative encoding must
// use another number, which is why the table below has one written as -1 - 1.
constexpr s32 kNoQuantization = -1;

// One row of the table: what the channel's records say, and the handler that has to come out.
struct ChoiceCase {
    s32 type;
    s32 encoding;  // kNoQuantization: no quantization record
    s32 componentType;
    // Components stored per key. This can be fewer than the target has: type 2 stores one float
    // and still drives a position.
    s32 components;
    s32 paramComponents;  // 0: no target parameters
    // Chooses among the components of a material parameter: 1, 2, 4 and 8 stand for x, y, z and w,
    // and 15 for the whole value.
    s32 selector;
    E expected;
};

// Builds the channel for a row. Fields the row does not have, such as key times, keep the defaults
// of ChannelSpec.
ChannelSpec choiceSpec(const ChoiceCase& c)
{
    ChannelSpec spec;
    spec.type = c.type;
    spec.componentType = c.componentType;
    spec.components = c.components;
    // The encoding is set only for rows that have one, so that the other channels are built
    // without a quantization record.
    if (c.encoding != kNoQuantization) {
        spec.encoding = c.encoding;
    }
    spec.params = c.paramComponents != 0;
    spec.paramComponents = c.paramComponents;
    spec.selector = c.selector;
    return spec;
}

// Node channels are chosen by type and encoding: 0 gives the 8-bit handler, 1 the 16-bit one, and
// 2 or no record the float one. Other encodings give none. For most other types the encoding plays
// no part, as type 16 with encoding 7 shows. Type 114 is chosen by key type, component count and
// selector.
TEST(TrackHandlerChoice, ByTargetEncodingAccessorAndParameters)
{
    // In the material rows, several stored components choose the handler by their count alone. A
    // single one is placed by the selector: parameter 3 with selector 4 gives MaterialVector3Z,
    // while parameter 2 with selector 4 has no such component and gives None. Colour keys do not
    // look at the parameter's size in this way: 2 with selector 8 still gives MaterialRGBAW.
    const ChoiceCase cases[] = {
        // Node channels by key encoding; a channel without quantization has float keys.
        {1, kNoQuantization, 6, 3, 0, 0, E::PositionFloat},
        {1, 1, 6, 3, 0, 0, E::PositionInt16},
        {1, 0, 6, 3, 0, 0, E::PositionInt8},
        {2, 2, 6, 1, 0, 0, E::PositionXFloat},
        {3, 1, 6, 1, 0, 0, E::PositionYInt16},
        {4, 0, 6, 1, 0, 0, E::PositionZInt8},
        {5, kNoQuantization, 6, 4, 0, 0, E::RotationFloat},
        {5, 1, 6, 4, 0, 0, E::RotationInt16},
        {5, 0, 6, 4, 0, 0, E::RotationInt8},
        {6, 2, 6, 1, 0, 0, E::AxisRotationFloat},
        {9, 1, 6, 1, 0, 0, E::AxisRotationInt16},
        {10, 2, 6, 3, 0, 0, E::ScaleFloat},
        {11, 0, 6, 1, 0, 0, E::ScaleXInt8},
        {13, 1, 6, 1, 0, 0, E::ScaleZInt16},
        {5, 3, 6, 4, 0, 0, E::None},
        {1, -1 - 1, 6, 3, 0, 0, E::None},
        // Whatever the encoding.
        {14, 1, 6, 1, 0, 0, E::CameraFov},
        {15, kNoQuantization, 6, 1, 0, 0, E::CameraOrthoHalfHeight},
        {16, 7, 6, 1, 0, 0, E::CameraNear},
        {17, 2, 6, 1, 0, 0, E::CameraFar},
        {18, 2, 6, 1, 0, 0, E::MorphWeight},
        {19, 2, 1, 3, 0, 0, E::LightColour},
        {20, 2, 6, 1, 0, 0, E::LightScalar},
        {36, 1, 6, 3, 0, 0, E::PlainVector3},
        {69, 2, 6, 1, 0, 0, E::PlainVector3X},
        {96, 2, 6, 1, 0, 0, E::PlainVector3Y},
        {58, 2, 6, 1, 0, 0, E::PlainVector3Z},
        {77, 2, 6, 5, 0, 0, E::PlainFloat5},
        {83, 2, 1, 4, 0, 0, E::MaterialRGBA},
        {88, 2, 6, 4, 0, 0, E::PlainFloat4},
        {89, 2, 6, 1, 0, 0, E::PlainFloat4X},
        {92, 2, 6, 1, 0, 0, E::PlainFloat4W},
        // The animation subsystem's own three.
        {24, 2, 4, 1, 0, 0, E::NodeVisibility},
        {32, 2, 6, 1, 0, 0, E::AnimatedFloat},
        {50, 1, 6, 1, 0, 0, E::AnimatedFloat},
        {63, 2, 6, 1, 0, 0, E::AnimatedFloat},
        {76, 2, 6, 1, 0, 0, E::AnimatedFloat},
        {93, 2, 6, 1, 0, 0, E::AnimatedFloat},
        {98, 2, 6, 1, 0, 0, E::AnimatedFloat},
        {115, 2, 6, 5, 0, 0, E::AnimatedFloat5},
        {119, 0, 6, 5, 0, 0, E::AnimatedFloat5},
        // Material parameters: float keys.
        {114, 2, 6, 2, 0, 0, E::MaterialFloat2},
        {114, 2, 6, 3, 0, 0, E::MaterialVector3},
        {114, 2, 6, 4, 0, 0, E::MaterialFloat4},
        {114, 2, 6, 5, 0, 0, E::None},
        {114, 2, 6, 1, 0, 0, E::MaterialFloat},
        {114, 2, 6, 1, 1, 1, E::MaterialFloat},
        {114, 2, 6, 1, 1, 2, E::None},
        {114, 2, 6, 1, 1, 0, E::MaterialFloat},
        {114, 2, 6, 1, 2, 1, E::MaterialFloat2X},
        {114, 2, 6, 1, 2, 2, E::MaterialFloat2Y},
        {114, 2, 6, 1, 2, 4, E::None},
        {114, 2, 6, 1, 2, 15, E::MaterialFloat2},
        {114, 2, 6, 1, 3, 4, E::MaterialVector3Z},
        {114, 2, 6, 1, 3, 8, E::None},
        {114, 2, 6, 1, 3, 3, E::MaterialVector3},
        {114, 2, 6, 1, 4, 8, E::MaterialFloat4W},
        {114, 2, 6, 1, 4, 15, E::MaterialFloat4},
        {114, 2, 6, 1, 5, 1, E::None},
        // Material parameters: colour keys.
        {114, 2, 1, 4, 0, 0, E::MaterialRGBA},
        {114, 2, 1, 3, 0, 0, E::MaterialRGB},
        {114, 2, 1, 2, 0, 0, E::None},
        {114, 2, 1, 1, 1, 1, E::None},
        {114, 2, 1, 1, 0, 0, E::None},
        {114, 2, 1, 1, 4, 15, E::MaterialRGBA},
        {114, 2, 1, 1, 4, 1, E::MaterialRGBAX},
        {114, 2, 1, 1, 2, 8, E::MaterialRGBAW},
        {114, 2, 1, 1, 4, 3, E::None},
        {114, 2, 5, 4, 0, 0, E::None},
    };
    for (const ChoiceCase& c : cases) {
        // Each row gets an image of its own, so no row sees records of another.
        ChannelFixture fixture(choiceSpec(c));
        EXPECT_EQ(fixture.choose(), c.expected)
            << "type " << c.type << " encoding " << c.encoding << " keys " << c.componentType << "x" << c.components
            << " parameter " << c.paramComponents << "/" << c.selector;
    }
}

TEST(TrackHandlerChoice, TypesWithoutHandlers)
{
    // These types and the ranges below fill gaps between types that do have handlers. 78 to 82,
    // for example, lie between 77 and 83, which the table above maps to PlainFloat5 and
    // MaterialRGBA. A type that gains a handler has to be taken out here.
    std::vector<s32> types = {0, -1, 21, 22, 23, 120, 1000};
    for (s32 t = 25; t <= 31; ++t) {
        types.push_back(t);
    }
    for (s32 t = 78; t <= 82; ++t) {
        types.push_back(t);
    }
    for (s32 t = 84; t <= 87; ++t) {
        types.push_back(t);
    }
    for (s32 t = 99; t <= 113; ++t) {
        types.push_back(t);
    }
    for (s32 type : types) {
        // Only the type differs from the default channel, so None comes from the type and not from
        // damaged records.
        ChannelSpec spec;
        spec.type = type;
        ChannelFixture fixture(spec);
        EXPECT_EQ(fixture.choose(), E::None) << type;
    }
}

// Every kind has its own object, with the value's type code, component count
// and size, and the classification the animators read.
TEST(TrackHandlerChoice, KindsAndTheirObjects)
{
    struct KindCase {
        E kind;
        s32 typeCode;
        int count;
        // Bytes of a decoded value, not of a stored key. RotationInt8 has 8-bit keys but yields
        // four floats, 16 bytes, and PositionYInt16 stores one component but yields all three, 12
        // bytes. Colours take one byte per component.
        s32 size;
        // In these rows rotations give 64, the position 7, the scale 56 and all other kinds 57.
        s32 classification;
    };
    const KindCase cases[] = {
        {E::RotationInt8, 6, 4, 16, 64},  {E::AxisRotationFloat, 6, 4, 16, 64}, {E::PositionYInt16, 6, 3, 12, 7},
        {E::ScaleZFloat, 6, 3, 12, 56},   {E::CameraFov, 6, 1, 4, 57},          {E::LightColour, 0, 3, 3, 57},
        {E::PlainFloat5, 6, 5, 20, 57},   {E::MaterialFloat2Y, 6, 2, 8, 57},    {E::MaterialRGBAW, 0, 4, 4, 57},
        {E::NodeVisibility, 4, 1, 4, 57}, {E::AnimatedFloat, 6, 1, 4, 57},      {E::AnimatedFloat5, 6, 5, 20, 57},
    };
    for (const KindCase& c : cases) {
        tessel::collada::CAnimationTrackHandlerBase* handler = tessel::collada::getTrackHandler(c.kind);
        ASSERT_NE(handler, nullptr) << static_cast<int>(c.kind);
        EXPECT_EQ(handler->getValueType(), c.typeCode) << static_cast<int>(c.kind);
        EXPECT_EQ(handler->getComponentCount(), c.count) << static_cast<int>(c.kind);
        EXPECT_EQ(handler->getValueSize(), c.size) << static_cast<int>(c.kind);
        EXPECT_EQ(handler->getKind(), c.classification) << static_cast<int>(c.kind);
        // Looking a handler up by number must give the very same object as looking it up by
        // enumerator.
        EXPECT_EQ(handler, tessel::collada::getTrackHandler(static_cast<tessel::u32>(c.kind)));
    }
    // Collects the handler of each kind, to show that no two kinds share an object.
    std::vector<const void*> objects;
    // Starts at 1 because None has no handler, and stops before Count, which is not a kind.
    for (tessel::u32 k = 1; k < static_cast<tessel::u32>(E::Count); ++k) {
        objects.push_back(tessel::collada::getTrackHandler(k));
        ASSERT_NE(objects.back(), nullptr) << k;
    }
    // std::unique finds only neighbouring duplicates, so the addresses are sorted first. If it
    // returns the old end, all of them differ.
    std::sort(objects.begin(), objects.end());
    EXPECT_EQ(std::unique(objects.begin(), objects.end()), objects.end());
    // 69 handlers from index 1 means that E::Count is 70. Adding a kind changes this number.
    EXPECT_EQ(objects.size(), 66u + 3u);
    EXPECT_EQ(tessel::collada::getTrackHandler(E::None), nullptr);
    EXPECT_EQ(tessel::collada::getTrackHandler(static_cast<tessel::u32>(E::Count)), nullptr);
    // Without a channel record and an image there is nothing to choose from, and the result is
    // null.
    EXPECT_EQ(tessel::collada::createTrackHandler(nullptr, nullptr, 0), nullptr);
}

// A channel whose records do not hold what its handler reads keeps no
// handler and is logged; its fellows with whole records bind.
TEST(TrackHandlerChoice, DamagedChannelsKeepNoHandler)
{
    struct DamageCase {
        const char* name;
        ChannelSpec spec;
        // Otherwise a part of the one message that must be logged.
        const char* why;  // null: binds
    };
    // Encoding 1 means 16-bit keys, which need a scale and a bias to become floats. Either list
    // can be left empty to build a channel without it.
    auto quantized = [](s32 type, s32 components, std::vector<float> scale, std::vector<float> bias) {
        ChannelSpec spec;
        spec.type = type;
        spec.components = components;
        spec.encoding = 1;
        spec.scale = std::move(scale);
        spec.bias = std::move(bias);
        return spec;
    };
    // A channel that stores one component of a vector. The rest of the value comes from the
    // defaults, so these must hold the whole vector: three floats, 12 bytes.
    auto oneComponent = [](s32 type, std::vector<u8> defaults) {
        ChannelSpec spec;
        spec.type = type;
        spec.params = true;
        spec.defaults = std::move(defaults);
        return spec;
    };
    // A camera channel has float keys and needs neither scale nor defaults, so the time type is
    // the only thing wrong with it.
    ChannelSpec badTimes;
    badTimes.type = 14;
    badTimes.timeType = 2;
    const DamageCase cases[] = {
        {"scale and bias for every component", quantized(1, 3, {1, 1, 1}, {0, 0, 0}), nullptr},
        {"no scale", quantized(1, 3, {}, {0, 0, 0}), "no scale or bias for its keys"},
        {"no bias", quantized(5, 4, {1, 1, 1, 1}, {}), "no scale or bias for its keys"},
        {"defaults of a whole value", oneComponent(2, std::vector<u8>(12)), nullptr},
        {"no target parameters", oneComponent(2, {}), "no default components"},
        {"axis", oneComponent(7, std::vector<u8>(12)), nullptr},
        {"key times of type 2", badTimes, "key times of an unknown type"},
    };
    for (const DamageCase& c : cases) {
        // A new logger for each case, in place before bind runs, so that the count below covers
        // this channel's messages only.
        tesseltest::RecordingLogger logger;
        ChannelFixture fixture(c.spec);
        fixture.bind();
        if (c.why == nullptr) {
            EXPECT_NE(fixture.kind, E::None) << c.name;
            EXPECT_TRUE(logger.messages.empty()) << c.name;
            continue;
        }
        EXPECT_EQ(fixture.kind, E::None) << c.name;
        // Ends the test if the count is wrong, since the next line reads the first message.
        ASSERT_EQ(logger.messages.size(), 1u) << c.name;
        EXPECT_NE(logger.messages[0].text.find(c.why), std::string::npos) << logger.messages[0].text;
    }
}

// Records that leave the image give no handler rather than an overread.
TEST(TrackHandlerChoice, RecordsOutsideTheImage)
{
    ChannelSpec spec;
    spec.type = 5;
    spec.components = 4;
    ChannelFixture fixture(spec);
    // The true size and start of the image. The calls below pass them on or replace the size,
    // while the memory itself stays whole.
    const tessel::u32 size = fixture.image.size();
    const u8* image = fixture.image.at(0);
    // The image is said to be only 31 bytes long. The records are still there in memory, but they
    // lie beyond the stated size and must not be used.
    EXPECT_EQ(tessel::collada::chooseTrackHandler(fixture.record(), image, 31), E::None);
    // The s32 at channel + 16 is overwritten, first with the size of the image and then with a
    // negative number, so that both ends of the range are tried.
    fixture.image.put<s32>(fixture.channel + 16, static_cast<s32>(size));
    EXPECT_EQ(tessel::collada::chooseTrackHandler(fixture.record(), image, size), E::None);
    fixture.image.put<s32>(fixture.channel + 16, -1000);
    EXPECT_EQ(tessel::collada::chooseTrackHandler(fixture.record(), image, size), E::None);
}

}  // namespace
