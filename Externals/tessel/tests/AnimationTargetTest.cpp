// The database's lookups for the animation binding: the channel animating a
// target and the target's value in the file.
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <boost/intrusive_ptr.hpp>

#include "FileTestFolder.h"
#include "RecordingLogger.h"
#include "bdae/Scene.h"
#include "bdae/Writer.h"
#include "tessel/collada/CColladaDatabase.h"
#include "tessel/collada/CColladaResFile.h"
#include "tessel/collada/CColladaResFileManager.h"
#include "tessel/collada/animation/SAnimationTargetDescription.h"
#include "tessel/collada/res/ResLayout.h"
#include "tessel/io/CFileSystem.h"

namespace {

using tessel::f32;
using tessel::s32;
using tessel::u32;
using tessel::u8;
using tessel::collada::CColladaDatabase;
using tessel::collada::SAnimationTargetDescription;
namespace lay = tessel::collada::res::layout;
// Builds one small file in memory with bdae::Writer, saves it in a test folder and opens it by
// name through CColladaDatabase. The STargetFile constructor writes every record the tests look
// up: nodes, camera, light, material, morph weights and animation channels. One test asks which
// channel animates a target and compares record indices, the other asks for the value stored in
// the file and compares what the returned address points at. The expected results are tied to the
// order of kTargetChannels and to the numbers in the constructor, so a change to either needs
// matching changes in the case tables.
constexpr u32 kTargetRoot = bdae::Writer::Root;

// subIndex and parameter share one four-byte slot of the target record, so a row uses one or the
// other: a non-null parameter wins and its subIndex is not written.
struct SChannelTarget {
    const char* id;
    s32 type;
    u32 subIndex;
    const char* parameter;
};

// Channels 0..: their targets in this order.
constexpr SChannelTarget kTargetChannels[] = {
    {"hero", 3, 0, nullptr},   // 0: position y
    {"hero", 1, 0, nullptr},   // 1: position
    {"hero", 9, 0, nullptr},   // 2: rotation about an axis
    {"hero", 11, 2, nullptr},  // 3: scale x, sub-index 2
    {"hero", 11, 0, nullptr},  // 4: scale x, sub-index 0
    {"Hero", 10, 0, nullptr},  // 5: another id
    {"mat", 114, 0, "shine"},  // 6
    {"mat", 114, 0, "tint"},   // 7
    {"sys", 117, 0, nullptr},  // 8
    {"cam", 14, 0, nullptr},   // 9
    {"hero", 7, 0, nullptr},   // 10: rotation about y
};

// Records of the file that the rest values point into: body positions.
struct STargetFile {
    bdae::Writer writer;
    u32 channels = 0;
    u32 shine = 0;

    STargetFile()
    {
        writer.putString(kTargetRoot + lay::RootVersion, lay::VersionText);
        bdae::Node hero;
        hero.id = "hero";
        hero.position = {1, 2, 3};
        // A unit quaternion about y (0.36 + 0.64 = 1). Its numbers differ from those of position
        // and scale, so a lookup that returns the wrong field of the node shows up.
        hero.rotation = {0, 0.6f, 0, 0.8f};
        hero.scale = {4, 5, 6};
        hero.visible = false;
        bdae::Node root;
        root.id = "root";
        // The hero sits below root, so finding it by id takes a search into the children and not
        // just a look at the library's top nodes.
        root.children.push_back(hero);
        bdae::NodeLibrary library;
        library.id = "scene";
        library.nodes.push_back(root);
        bdae::putNodeLibraries(writer, {library});
        // RestValues reads these back by type: 14 and 15 both give 0.5, 16 gives 2 and 17 gives
        // 300.
        bdae::putCameras(writer, {{"cam", 0.5f, 2.0f, 300.0f, ""}});
        bdae::putLights(writer, {{"lamp", {10, 20, 30}, 0.75f}});
        // A material whose parameters are "tint" without a stored value and
        // "shine" with one.
        const u32 materialRecord = writer.allocateArray(kTargetRoot + lay::RootMaterials, 1, lay::MaterialSize);
        writer.putString(materialRecord, "mat");
        writer.putS32(materialRecord + 24, -2);
        // Each parameter entry takes 24 bytes, with its name at 0 and the link to its value at 20.
        // The second entry therefore starts at parameters + 24.
        const u32 parameters = writer.allocateArray(materialRecord + 16, 2, 24);
        writer.putString(parameters, "tint");
        writer.putString(parameters + 24, "shine");
        shine = writer.allocate(4);
        writer.putF32(shine, 0.25f);
        // 24 + 20 is the link of the second entry. The first entry's link, at 20, is left unset,
        // which is what makes "tint" a parameter without a stored value.
        writer.putSelfRelative(parameters + 24 + 20, shine);

        // A morph controller whose data holds three weights at 24.
        const u32 controller = writer.allocateArray(kTargetRoot + lay::RootControllers, 1, lay::ControllerSize);
        writer.putU32(controller, 1);
        writer.putString(controller + 4, "morph");
        const u32 block = writer.allocate(lay::BlockSize);
        writer.putSelfRelative(controller + 8, block);
        std::vector<u8> data(48, 0);
        const u32 count = 3;
        // The link is relative to its own place: the field is at 28 and the weights start at 32,
        // so it holds 4.
        const s32 distance = 32 - 28;
        const f32 weights[3] = {0.1f, 0.2f, 0.3f};
        std::memcpy(data.data() + 24, &count, 4);
        std::memcpy(data.data() + 28, &distance, 4);
        std::memcpy(data.data() + 32, weights, 12);
        // The 28 passed here is the offset of that link field inside the data. It has to move
        // along if the layout of the 48 bytes changes.
        writer.putTailBlock(block, data, {28}, false);

        // One record per row, written in table order, so a record's index equals its row number.
        // ChannelsByTarget relies on this.
        channels = writer.allocateArray(kTargetRoot + lay::RootChannels, std::size(kTargetChannels), lay::ChannelSize);
        for (u32 c = 0; c < std::size(kTargetChannels); ++c) {
            const u32 target = writer.allocate(12);
            // The channel links at 16 to a 12-byte target: id at 0, type at 4, and at 8 either the
            // parameter name or the sub-index.
            writer.putSelfRelative(channels + c * lay::ChannelSize + 16, target);
            writer.putString(target, kTargetChannels[c].id);
            writer.putS32(target + 4, kTargetChannels[c].type);
            if (kTargetChannels[c].parameter != nullptr) {
                writer.putString(target + 8, kTargetChannels[c].parameter);
            } else {
                writer.putU32(target + 8, kTargetChannels[c].subIndex);
            }
        }
    }
};

class AnimationTargetTest : public ::testing::Test {
protected:
    AnimationTargetTest()
        : fileSystem(new tessel::io::CFileSystem(&folder.fs())),
          manager(new tessel::collada::CColladaResFileManager(fileSystem.get()))
    {
    }
    // Members are built in this order and destroyed in reverse. The file system is given the
    // address of folder.fs() and the manager is given the file system, so moving folder or
    // fileSystem down would hand out members that do not exist yet.
    tesseltest::FileTestFolder folder;
    boost::intrusive_ptr<tessel::io::CFileSystem> fileSystem;
    boost::intrusive_ptr<tessel::collada::CColladaResFileManager> manager;
};

TEST_F(AnimationTargetTest, ChannelsByTarget)
{
    STargetFile file;
    const std::vector<u8> bytes = file.writer.finish();
    // The file has to be in the folder before the database below opens it by name.
    folder.write("targets.bdae", std::string(bytes.begin(), bytes.end()));
    const CColladaDatabase database("targets.bdae");
    ASSERT_NE(database.getRoot(), nullptr);
    struct FindCase {
        SAnimationTargetDescription wanted;
        int channel;  // -1: none
    };
    // Rows worth tracing: type 2 on "hero" is stored by no channel, yet finds channel 0 of type 3,
    // and type 4 does so even with sub-index 9. Type 5 settles on channel 2 of type 9, which comes
    // before channel 10. Type 11 with sub-index 0 has to pass over channel 3 to reach channel 4.
    // Ids are compared whole and with case, so "her" finds nothing and "Hero" is a separate
    // target. Types 115 and 119 both reach the "sys" channel of type 117.
    const FindCase cases[] = {
        // Position types find any channel of the group; the first one wins.
        {{"hero", 2, 0, nullptr}, 0},
        {{"hero", 1, 0, nullptr}, 0},
        {{"hero", 4, 9, nullptr}, 0},
        {{"hero", 5, 0, nullptr}, 2},
        {{"hero", 9, 0, nullptr}, 2},
        // Other types need their own type and sub-index byte.
        {{"hero", 7, 0, nullptr}, 10},
        {{"hero", 8, 0, nullptr}, -1},
        {{"hero", 11, 0, nullptr}, 4},
        {{"hero", 11, 2, nullptr}, 3},
        {{"hero", 11, 1, nullptr}, -1},
        {{"hero", 10, 0, nullptr}, -1},
        {{"Hero", 10, 0, nullptr}, 5},
        {{"her", 1, 0, nullptr}, -1},
        {{"mat", 114, 0, "tint"}, 7},
        {{"mat", 114, 0, "shine"}, 6},
        {{"mat", 114, 0, "gloss"}, -1},
        {{"mat", 114, 0, nullptr}, -1},
        {{"sys", 115, 0, nullptr}, 8},
        {{"sys", 119, 3, nullptr}, 8},
        {{"cam", 14, 0, nullptr}, 9},
        {{"cam", 15, 0, nullptr}, -1},
        {{nullptr, 1, 0, nullptr}, -1},
    };
    // The start of the channel array, from which the index of a found record is worked out below.
    u8* first = database.getAnimationChannel(0);
    ASSERT_NE(first, nullptr);
    for (const FindCase& c : cases) {
        u8* found = database.findAnimationChannel(&c.wanted);
        // The pointers are byte pointers, so their distance divided by the record size is the row
        // number: a record 10 x ChannelSize past the first is channel 10. Null is turned into -1
        // first, because it cannot be subtracted.
        const int index = found == nullptr ? -1 : static_cast<int>((found - first) / lay::ChannelSize);
        // The last row has a null id, which must not be streamed as a C string. The sub-index is
        // widened to int so that it prints as a number and not as a character.
        EXPECT_EQ(index, c.channel) << (c.wanted.Id != nullptr ? c.wanted.Id : "(null)") << " type " << c.wanted.Type
                                    << " sub-index " << int{c.wanted.SubIndex};
    }
    // A null description is a valid question with the answer "none".
    EXPECT_EQ(database.findAnimationChannel(nullptr), nullptr);
}

TEST_F(AnimationTargetTest, RestValues)
{
    STargetFile file;
    const std::vector<u8> bytes = file.writer.finish();
    folder.write("targets.bdae", std::string(bytes.begin(), bytes.end()));
    const CColladaDatabase database("targets.bdae");
    ASSERT_NE(database.getRoot(), nullptr);
    struct RestCase {
        SAnimationTargetDescription wanted;
        std::vector<f32> expected;  // empty: false
    };
    // A component type returns the whole vector: type 3 on "hero" gives {1, 2, 3} and not just the
    // 2, and type 8 gives all four rotation numbers. The "Tessel_MotionNode-node" id answers with
    // fixed values although the constructor writes no such node. For "morph" the sub-index picks
    // the weight: 2 gives 0.3, and 3 is refused because the count is 3.
    const RestCase cases[] = {
        {{"hero", 1, 0, nullptr}, {1, 2, 3}},
        {{"hero", 3, 0, nullptr}, {1, 2, 3}},
        {{"hero", 5, 0, nullptr}, {0, 0.6f, 0, 0.8f}},
        {{"hero", 8, 0, nullptr}, {0, 0.6f, 0, 0.8f}},
        {{"hero", 12, 0, nullptr}, {4, 5, 6}},
        {{"root", 10, 0, nullptr}, {1, 1, 1}},
        {{"nobody", 1, 0, nullptr}, {}},
        {{"Tessel_MotionNode-node", 2, 0, nullptr}, {0, 0, 0}},
        {{"Tessel_MotionNode-node", 6, 0, nullptr}, {0, 0, 0, 1}},
        {{"Tessel_MotionNode-node", 10, 0, nullptr}, {0, 0, 0}},
        {{"Tessel_MotionNode-node", 24, 0, nullptr}, {}},
        {{"cam", 14, 0, nullptr}, {0.5f}},
        {{"cam", 15, 0, nullptr}, {0.5f}},
        {{"cam", 16, 0, nullptr}, {2}},
        {{"cam", 17, 0, nullptr}, {300}},
        {{"nocam", 17, 0, nullptr}, {}},
        {{"lamp", 20, 0, nullptr}, {0.75f}},
        {{"morph", 18, 2, nullptr}, {0.3f}},
        {{"morph", 18, 0, nullptr}, {0.1f}},
        {{"morph", 18, 3, nullptr}, {}},
        {{"nomorph", 18, 0, nullptr}, {}},
        {{"mat", 114, 0, "shine"}, {0.25f}},
        {{"mat", 114, 0, "gloss"}, {}},
        {{"hero", 21, 0, nullptr}, {}},
        {{"hero", 0, 0, nullptr}, {}},
    };
    for (const RestCase& c : cases) {
        // Starts as a non-null address, so that the null expected after a failed lookup must have
        // been written by the call.
        const void* out = &c;
        const bool found = database.getTargetRestValue(&c.wanted, out);
        EXPECT_EQ(found, !c.expected.empty()) << c.wanted.Id << " type " << c.wanted.Type;
        if (!found) {
            EXPECT_EQ(out, nullptr) << c.wanted.Id << " type " << c.wanted.Type;
            // Without a value there is nothing to compare, and copying from the null address would
            // crash.
            continue;
        }
        ASSERT_NE(out, nullptr);
        std::vector<f32> values(c.expected.size());
        // Copies exactly as many floats as the case expects. The result says nothing about its
        // length, so the caller has to know it from the type.
        std::memcpy(values.data(), out, 4 * values.size());
        // Exact comparison works because the floats are stored and read back without any
        // arithmetic.
        EXPECT_EQ(values, c.expected) << c.wanted.Id << " type " << c.wanted.Type;
    }

    // Bytes and ints: the light colour, the node's visibility.
    const void* out = nullptr;
    const SAnimationTargetDescription colour{"lamp", 19, 0, nullptr};
    ASSERT_TRUE(database.getTargetRestValue(&colour, out));
    // The colour is three single bytes, unlike the float values above. Reading it as floats would
    // give nonsense and run past the third byte.
    EXPECT_EQ(std::vector<u8>(static_cast<const u8*>(out), static_cast<const u8*>(out) + 3),
              (std::vector<u8>{10, 20, 30}));
    const SAnimationTargetDescription visibility{"hero", 24, 0, nullptr};
    ASSERT_TRUE(database.getTargetRestValue(&visibility, out));
    // The hero was written with visible = false, and that flag comes back as a full 32-bit
    // integer.
    EXPECT_EQ(*static_cast<const s32*>(out), 0);
    // A parameter without a stored value is found, with no address.
    const SAnimationTargetDescription tint{"mat", 114, 0, "tint"};
    // Points somewhere on purpose, so that the null below is known to come from the call. True
    // together with a null address means the caller must test both before reading.
    out = &colour;
    EXPECT_TRUE(database.getTargetRestValue(&tint, out));
    EXPECT_EQ(out, nullptr);

    // Created only now, so that the message count below covers just the missing material.
    tesseltest::RecordingLogger logger;
    const SAnimationTargetDescription missing{"nomat", 114, 0, "tint"};
    EXPECT_FALSE(database.getTargetRestValue(&missing, out));
    ASSERT_EQ(logger.messages.size(), 1u);
    // The / binds tighter than the +, so the folder and file name are joined into a path before
    // the text around it is added.
    EXPECT_EQ(logger.messages[0].text, "database " + folder / "targets.bdae" + ": material \"nomat\" not found");
    EXPECT_EQ(logger.messages[0].level, tessel::ELL_WARNING);
}

}  // namespace
