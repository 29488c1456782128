// "VISUALZR" against the test client over loopback. Frames are stepped on
// the test's thread; a COMMON identification request fences what the host
// sent before it.

#include "zkf/debugger/Debugger.h"
#include "zkf/debugger/ObjectIds.h"
#include "zkf/debugger/VisualizerModule.h"

#include "DbgClient.h"
#include "HostTestSupport.h"

#include <zktest/AssertRecorder.h>

#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace visualizermoduletest {

using hosttest::Connect;
using hosttest::Host;
using hosttest::PumpUntilDisconnected;
using zkf::debugger::ObjectIds;
using zkf::debugger::PacketWriter;
using zkf::debugger::Visualizable;
using zkf::debugger::VisualizerCategory;
using zkf::debugger::VisualizerModule;
using zkf::debugger::VisualizerShape;
using zkf::debugger::VisualizerWriter;

using hosttest::Fence;
// Limits the result to this module, leaving out the answers to the COMMON fence.
std::vector<dbgclient::Message> Drain(dbgclient::Connection& client)
{
    return hosttest::Drain(client, "VISUALZR");
}

// Made on first use and deliberately never deleted: the visualizer lists it by pointer for the
// rest of the program, across all tests.
VisualizerCategory& TestCategory()
{
    static VisualizerCategory* category = new VisualizerCategory("test objects");
    return *category;
}

// The parent pointer is what gives an object its depth in a frame. Name and parent are not owned,
// so a parent has to be declared before its children to be destroyed after them.
struct Thing : Visualizable {
    Thing(const char* name, Visualizable* parent) : Visualizable(&TestCategory()), name(name), parent(parent) {}
    Visualizable* GetParent() override { return parent; }
    const char* GetName() override { return name; }
    // The single property that FramesOnlyWhileSwitchedOn looks for, with the bytes of "thing" as
    // its value.
    void Describe(VisualizerWriter& writer) override { writer.WriteString("Kind", "thing"); }
    const char* name;
    Visualizable* parent;
};

// The visualizer is one shared instance, so switches changed by a test stay changed until
// something sets them back.
class VisualizerModuleTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Makes sure the category exists before the connection, so that it is in the list sent to
        // the client.
        TestCategory();
        Connect(client);
    }
    void TearDown() override
    {
        // CategorySwitches ends with "<immediate>" off; left so, the geometry drawn by another
        // test would be missing from its frame.
        for (VisualizerCategory* category : visualizer.GetCategories())
            category->SetEnabled(true);
        client.Close();
        PumpUntilDisconnected();
    }

    // The first frame sent by one step after `draw`.
    dbgclient::VisualFrame FrameAfter(const std::function<void()>& draw)
    {
        // Frames sent earlier are received and thrown away here, so the one returned cannot
        // predate the drawing.
        Fence(client);
        Drain(client);
        draw();
        // What was drawn goes out with the host's next step; the fence after it waits for the
        // frame to arrive.
        Host().Update();
        Fence(client);
        for (const dbgclient::Message& message : Drain(client)) {
            dbgclient::VisualFrame frame;
            if (message.type == 3) {
                EXPECT_TRUE(dbgclient::DecodeVisualFrame(message.payload, frame));
                return frame;
            }
        }
        // Reached when sending is switched off or no frame came. The caller gets an empty frame
        // and goes on, so it should check a frame before indexing into its objects.
        ADD_FAILURE() << "no frame";
        return {};
    }

    // The fence makes sure the host has handled the message before the test goes on. A failed
    // ASSERT here leaves this helper only, not the test that called it.
    void Send(int32_t type, const std::vector<uint8_t>& payload = {})
    {
        ASSERT_TRUE(client.Send({"VISUALZR", type, payload}));
        Fence(client);
    }

    // Gives the first match, or null. The pointer leads into the given frame and is invalid once
    // that frame is assigned anew.
    static const dbgclient::VisualObject* Named(const dbgclient::VisualFrame& frame, const std::string& name)
    {
        for (const dbgclient::VisualObject& object : frame.objects) {
            if (object.name == name)
                return &object;
        }
        return nullptr;
    }

    VisualizerModule& visualizer = *VisualizerModule::GetInstance();
    dbgclient::Connection client;
};

TEST_F(VisualizerModuleTest, CategoriesAfterEachConnection)
{
    EXPECT_EQ(Host().FindModule("VISUALZR"), &visualizer);
    // The second round shows that the list is sent for each connection and not just once per
    // program.
    for (int round = 0; round < 2; ++round) {
        // The tool announces itself, as the desktop tool does.
        ASSERT_TRUE(client.Send({"COMMON", 3, {}}));
        // The announcement must have been handled before the step below, which is the one that
        // sends the list.
        Fence(client);
        // The step after the announcement sends the list.
        Host().Update();
        Fence(client);
        std::vector<dbgclient::VisualCategory> categories;
        for (const dbgclient::Message& message : Drain(client)) {
            if (message.type == 4) {
                EXPECT_TRUE(dbgclient::DecodeVisualCategories(message.payload, categories));
            }
        }
        // The two built-in categories and the one made by TestCategory; others may be registered
        // too.
        ASSERT_GE(categories.size(), 3u) << "round " << round;
        EXPECT_EQ(categories[0].name, "<default>");
        EXPECT_EQ(categories[1].name, "<immediate>");
        EXPECT_EQ(categories[size_t(TestCategory().GetIndex())].name, "test objects");
        for (size_t i = 0; i < categories.size(); ++i) {
            // The index equals the position in the list. Type 2 messages name a category by this
            // index.
            EXPECT_EQ(categories[i].index, int32_t(i));
            EXPECT_TRUE(categories[i].enabled);
        }
        client.Close();
        PumpUntilDisconnected();
        Connect(client);
    }
}

// Type 0 switches the frames on and type 1 switches them off. Objects made before the switch must
// still show up in the first frame.
TEST_F(VisualizerModuleTest, FramesOnlyWhileSwitchedOn)
{
    Thing top("top", nullptr);
    Thing middle("middle", &top);
    Thing leaf("leaf", &middle);
    Fence(client);
    Drain(client);
    Host().Update();
    Fence(client);
    for (const dbgclient::Message& message : Drain(client))
        EXPECT_NE(message.type, 3);

    Send(0);
    const float matrix[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    // Kind 2 uses just the first of the three parameters, here 0.5.
    const VisualizerShape shape{2, nullptr, 0, nullptr, 0, {0.5f, 0, 0}};
    dbgclient::VisualFrame frame = FrameAfter([&] { visualizer.DrawGeometry("drawn", matrix, 0xFF00FF00u, shape); });
    // The drawn object, the immediate root and the three things.
    ASSERT_GE(frame.objects.size(), 5u);
    // The immediate object comes first, below the immediate root.
    const dbgclient::VisualObject& drawn = frame.objects[0];
    EXPECT_EQ(drawn.name, "drawn");
    EXPECT_EQ(drawn.depth, 2u);
    ASSERT_EQ(drawn.properties.size(), 3u);
    EXPECT_EQ(drawn.properties[0].name, "Matrix");
    EXPECT_EQ(drawn.properties[0].type, 10);
    EXPECT_EQ(drawn.properties[1].name, "Color");
    // The colour is written lowest byte first, so 0xFF00FF00 becomes 00 FF 00 FF.
    EXPECT_EQ(drawn.properties[1].value, (std::vector<uint8_t>{0x00, 0xFF, 0x00, 0xFF}));
    EXPECT_EQ(drawn.properties[2].name, "Geometry");
    EXPECT_EQ(drawn.properties[2].type, 11);
    const dbgclient::VisualObject* root = Named(frame, "<Immediate>");
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(drawn.parent, root->id);
    EXPECT_EQ(root->depth, 1u);

    struct Case {
        const char* name;
        // A reference, because the id belongs to the object's address and a copy would have
        // another one.
        const Thing& thing;
        uint32_t depth;
        const Visualizable* parent;
    };
    // Depth counts from 1 for an object without a parent, so the chain of three gives 1, 2 and 3.
    const Case cases[] = {{"top", top, 1, nullptr}, {"middle", middle, 2, &top}, {"leaf", leaf, 3, &middle}};
    for (const Case& c : cases) {
        const dbgclient::VisualObject* object = Named(frame, c.name);
        ASSERT_NE(object, nullptr) << c.name;
        EXPECT_EQ(object->id, ObjectIds::GetId(&c.thing));
        // For "top" this compares with the id given for a null pointer.
        EXPECT_EQ(object->parent, ObjectIds::GetId(c.parent));
        EXPECT_EQ(object->depth, c.depth);
        ASSERT_EQ(object->properties.size(), 1u);
        EXPECT_EQ(std::string(object->properties[0].value.begin(), object->properties[0].value.end()), "thing");
    }

    // Off: no more frames, and what was drawn meanwhile is dropped.
    Send(1);
    Fence(client);
    Drain(client);
    // Drawn and stepped while off. If it were kept, it would turn up in the first frame after
    // switching on again.
    visualizer.DrawNamedGeometry("dropped", matrix, 0, "box");
    Host().Update();
    Send(0);
    frame = FrameAfter([] {});
    EXPECT_EQ(Named(frame, "dropped"), nullptr);
    Send(1);
}

// A type 2 payload is a count followed by that many pairs of a four-byte index and a one-byte
// flag. Index 0 is "<default>" and index 1 is "<immediate>".
TEST_F(VisualizerModuleTest, CategorySwitches)
{
    const float matrix[16] = {};
    const VisualizerShape shape{};
    Send(0);
    // "<default>" off: the immediate root goes, the immediate objects stay.
    Send(2, dbgclient::PayloadWriter().Int32(1).Int32(0).Int8(0).Data());
    dbgclient::VisualFrame frame = FrameAfter([&] { visualizer.DrawGeometry("still", matrix, 0, shape); });
    EXPECT_EQ(Named(frame, "<Immediate>"), nullptr);
    EXPECT_NE(Named(frame, "still"), nullptr);

    // "<immediate>" off: DrawGeometry writes nothing.
    Send(2, dbgclient::PayloadWriter().Int32(2).Int32(0).Int8(1).Int32(1).Int8(0).Data());
    // The message held two pairs, (0, 1) and (1, 0), so one message turned "<default>" back on and
    // "<immediate>" off.
    EXPECT_FALSE(VisualizerCategory::Immediate().IsEnabled());
    EXPECT_TRUE(VisualizerCategory::Default().IsEnabled());
    frame = FrameAfter([&] {
        visualizer.DrawGeometry("gone", matrix, 0, shape);
        visualizer.DrawNamedGeometry("gone too", matrix, 0, "box");
    });
    EXPECT_EQ(Named(frame, "gone"), nullptr);
    EXPECT_EQ(Named(frame, "gone too"), nullptr);
    // The root follows "<default>", so it is back even with nothing drawn below it.
    EXPECT_NE(Named(frame, "<Immediate>"), nullptr);

    // Out-of-range indices and a count larger than the payload are ignored.
    std::vector<bool> before;
    for (VisualizerCategory* category : visualizer.GetCategories())
        before.push_back(category->IsEnabled());
    // The count says 3 but two pairs follow, both with indices outside the list.
    Send(2, dbgclient::PayloadWriter().Int32(3).Int32(-1).Int8(1).Int32(9999).Int8(1).Data());
    // Here 1000 pairs are promised and the payload ends after the first index. Category 0 is on,
    // so taking the absent flag as 0 would switch it off and show in the comparison.
    Send(2, dbgclient::PayloadWriter().Int32(1000).Int32(0).Data());
    std::vector<bool> after;
    for (VisualizerCategory* category : visualizer.GetCategories())
        after.push_back(category->IsEnabled());
    EXPECT_EQ(after, before);
    Send(1);
}

// Works on the writer alone, without a connection. The kind is one byte, followed by what that
// kind needs: vertices for 0, vertices and indices for 1, one to three parameters for 2 to 6,
// nothing for 7.
TEST(VisualizerShapes, KindsEncodeAsTheirTableSays)
{
    const float vertices[6] = {1, 2, 3, 4, 5, 6};
    // The -1 checks that indices are written as two bytes in two's complement, FF FF.
    const int16_t indices[3] = {0, 1, -1};
    // Spells out each float lowest byte first: 1.0 has the bits 0x3F800000 and gives 00 00 80 3F.
    const auto floats = [](std::initializer_list<float> values) {
        std::vector<uint8_t> bytes;
        for (float value : values) {
            const uint32_t bits = std::bit_cast<uint32_t>(value);
            for (int i = 0; i < 4; ++i)
                bytes.push_back(uint8_t(bits >> (8 * i)));
        }
        return bytes;
    };
    const auto concat = [](std::vector<std::vector<uint8_t>> parts) {
        std::vector<uint8_t> out;
        for (const auto& part : parts)
            out.insert(out.end(), part.begin(), part.end());
        return out;
    };
    struct Case {
        VisualizerShape shape;
        std::vector<uint8_t> bytes;
    };
    // Counts take four bytes and count vertices, not floats. Kind 1 is thus 1 + 4 + 24 + 4 + 6 =
    // 39 bytes: kind, vertex count, six floats, index count, three indices. Parameters a kind does
    // not use are set as well, to show that they are left out.
    const Case cases[] = {
        {{0, vertices, 2, nullptr, 0, {}}, concat({{0, 2, 0, 0, 0}, floats({1, 2, 3, 4, 5, 6})})},
        {{1, vertices, 2, indices, 3, {}},
         concat({{1, 2, 0, 0, 0}, floats({1, 2, 3, 4, 5, 6}), {3, 0, 0, 0, 0, 0, 1, 0, 0xFF, 0xFF}})},
        {{2, nullptr, 0, nullptr, 0, {7, 8, 9}}, concat({{2}, floats({7})})},
        {{3, nullptr, 0, nullptr, 0, {7, 8, 9}}, concat({{3}, floats({7, 8})})},
        {{4, nullptr, 0, nullptr, 0, {7, 8, 9}}, concat({{4}, floats({7, 8})})},
        {{5, nullptr, 0, nullptr, 0, {7, 8, 9}}, concat({{5}, floats({7, 8, 9})})},
        {{6, nullptr, 0, nullptr, 0, {7, 8, 9}}, concat({{6}, floats({7, 8})})},
        {{7, vertices, 2, nullptr, 0, {7, 8, 9}}, {7}},
        // A vertex count without vertices writes none.
        {{0, nullptr, 5, nullptr, 0, {}}, {0, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        // A new packet for each case, so that the bytes compared are those of one shape.
        PacketWriter packet;
        packet.Begin(5);
        VisualizerWriter::WriteShape(packet, c.shape);
        EXPECT_EQ(std::vector<uint8_t>(packet.GetData(), packet.GetData() + packet.GetSize()), c.bytes)
            << "kind " << c.shape.kind;
    }
}

TEST(VisualizerImmediate, NestedBeginIsReported)
{
    VisualizerModule& visualizer = *VisualizerModule::GetInstance();
    // Must exist before the first begin, so that the assertion provoked below is recorded and the
    // test can go on.
    zktest::AssertRecorder asserts;
    visualizer.ImmediateBegin("outer");
    EXPECT_EQ(asserts.Count(), 0);
    visualizer.ImmediateBegin("inner");
    EXPECT_TRUE(asserts.Saw("sImmediateReady"));
    // Both begins are closed, the reported one included, so the shared instance is usable again.
    visualizer.ImmediateEnd();
    visualizer.ImmediateEnd();
    // Balanced again: the next pair is quiet.
    const int before = asserts.Count();
    visualizer.ImmediateBegin("again");
    visualizer.ImmediateEnd();
    EXPECT_EQ(asserts.Count(), before);
    Host().Update();
}

}  // namespace visualizermoduletest
