/*
 * Exercises the three steps of batching one mesh item into a shared buffer: index conversion,
 * vertex conversion, and the two joined by batchItem. The index cases run from a table through one
 * helper that builds a source, converts it and reads the target back. The vertex cases share a
 * fixture whose helpers fill m_source and m_target, after which the test calls the batching
 * function and reads raw bytes from the target buffer. Order matters: useProgram comes before
 * makeSource, which takes the current material, and fields such as firstVertex or instanceId are
 * set after makeTarget or makeSource, because both start from a fresh struct.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "BatchFixtures.h"
#include "RecordingLogger.h"
#include "tessel/core/matrix3.h"
#include "tessel/core/matrix4.h"
#include "tessel/video/BatchItem.h"
#include "tessel/video/E_PRIMITIVE_TYPE.h"
#include "tessel/video/SIndexStream.h"
#include "zktest/tessel/SharedStringHeapScope.h"

namespace tessel::video {
namespace {

using tesseltest::CBatchProgram;
using tesseltest::makeBuffer;
using tesseltest::parameter;
using tesseltest::streamIndex;

// Text must match in full and the level must be a warning, so a reworded message, or the same text
// at another level, counts as not logged.
bool logged(const tesseltest::RecordingLogger& log, const std::string& text)
{
    for (const auto& m : log.messages) {
        if (m.text == text && m.level == ELL_WARNING) {
            return true;
        }
    }
    return false;
}

// ---- Index step ----

struct SIndexCase {
    // Shown through SCOPED_TRACE, so a failure in the table names its row.
    const char* what;
    u16 primitiveType;
    u16 sourceType;  // EIT_NONE: no index buffer
    // Written as 32-bit values for every row and narrowed to sourceType when the buffer is made.
    // Values must therefore fit that type; the list stays empty for EIT_NONE.
    std::vector<u32> indices;
    u32 firstPrimitive;
    // Exclusive: the range 0 to 3 of a fan converts primitives 0, 1 and 2.
    u32 endPrimitive;
    u16 targetType;
    // Added to each index on its way to the target, and may be negative: 70000 with a delta of -5
    // becomes 69995.
    s32 delta;
    // The triangle list read back from the target. Empty means the primitive type gives no
    // triangles and zero bytes are reported.
    std::vector<u32> expected;
};

// Builds the source stream, converts it at target triangle 1 and returns what was written, widened
// to 32 bits. The reported byte count goes out through bytes and also decides how many indices are
// read back, so a wrong count shows up in the returned list too.
std::vector<u32> runIndices(const SIndexCase& c, u32& bytes)
{
    boost::intrusive_ptr<IBuffer> source;
    if (c.sourceType == EIT_8BIT) {
        source = makeBuffer(EBT_INDEX, std::vector<u8>(c.indices.begin(), c.indices.end()));
    } else if (c.sourceType == EIT_16BIT) {
        source = makeBuffer(EBT_INDEX, std::vector<u16>(c.indices.begin(), c.indices.end()));
    } else if (c.sourceType == EIT_32BIT) {
        source = makeBuffer(EBT_INDEX, c.indices);
    }
    // With a buffer the stream claims just the indices the case holds, which lets a range run past
    // the end. Without one it claims 64, enough for the consecutive cases, which need at most 6
    // vertices.
    const u32 count = source ? static_cast<u32>(c.indices.size()) : 64;
    const SIndexStream stream(source, 0, count, 0, 64, c.sourceType, c.primitiveType);
    // An 8-bit target also gets 4 here. That only sizes the buffer, since the 8-bit case expects
    // zero bytes and the read-back loop then does not run.
    const u32 width = c.targetType == EIT_16BIT ? 2 : 4;
    // One triangle of room in front shows that output starts at the first
    // target triangle.
    boost::intrusive_ptr<IBuffer> target = makeBuffer(EBT_INDEX, nullptr, 64 * width);
    bytes = batchIndices(stream, c.firstPrimitive, c.endPrimitive, target.get(), c.targetType, 1, c.delta);
    std::vector<u32> out;
    // Skips the one triangle left free in front: 3 indices, so 6 bytes in a 16-bit target and 12
    // in a 32-bit one. Output written at the very start of the buffer would be read from the wrong
    // place and fail the comparison.
    const u8* data = static_cast<const u8*>(target->getClientData()) + 3 * width;
    for (u32 i = 0; i < bytes / width; ++i) {
        // Cleared first because a 16-bit index fills only two of the four bytes. The result is the
        // right number on a little-endian machine, where those two are the low ones.
        u32 v = 0;
        std::memcpy(&v, data + i * width, width);
        out.push_back(v);
    }
    return out;
}

TEST(BatchIndicesTest, PrimitivesBecomeTrianglesMovedByTheVertexDelta)
{
    // An odd strip triangle has two corners exchanged to keep the winding of the even ones:
    // primitive 1 of 10, 11, 12, 13 gives 12, 11, 13. The consecutive form gives 1, 3, 2, a
    // rotation of 2, 1, 3 and so the same winding. A fan repeats its first index, primitive 2 of 5
    // to 9 being 5, 8, 9. Quads split into two triangles only when indexed; consecutive quads,
    // points and lines yield nothing.
    const SIndexCase cases[] = {
        {"even strip triangle", EPT_TRIANGLE_STRIP, EIT_16BIT, {10, 11, 12, 13}, 0, 1, EIT_16BIT, 0, {10, 11, 12}},
        {"odd strip triangle", EPT_TRIANGLE_STRIP, EIT_16BIT, {10, 11, 12, 13}, 1, 2, EIT_16BIT, 0, {12, 11, 13}},
        {"fan of three", EPT_TRIANGLE_FAN, EIT_16BIT, {5, 6, 7, 8, 9}, 0, 3, EIT_16BIT, 0, {5, 6, 7, 5, 7, 8, 5, 8, 9}},
        {"fan range from the middle", EPT_TRIANGLE_FAN, EIT_16BIT, {5, 6, 7, 8, 9}, 2, 3, EIT_16BIT, 0, {5, 8, 9}},
        {"8-bit triangles into 32 bits", EPT_TRIANGLES, EIT_8BIT, {1, 2, 3}, 0, 1, EIT_32BIT, 100, {101, 102, 103}},
        {"32-bit triangles into 16 bits", EPT_TRIANGLES, EIT_32BIT, {7, 8, 9}, 0, 1, EIT_16BIT, 1, {8, 9, 10}},
        {"16-bit triangles copied",
         EPT_TRIANGLES,
         EIT_16BIT,
         {0, 1, 2, 2, 1, 3},
         0,
         2,
         EIT_16BIT,
         0,
         {0, 1, 2, 2, 1, 3}},
        {"32-bit into 32 bits past 65535",
         EPT_TRIANGLES,
         EIT_32BIT,
         {70000, 70001, 70002},
         0,
         1,
         EIT_32BIT,
         -5,
         {69995, 69996, 69997}},
        {"indexed quads", EPT_QUADS, EIT_16BIT, {0, 1, 2, 3}, 0, 1, EIT_16BIT, 0, {1, 0, 2, 2, 0, 3}},
        {"indexed quad strip", EPT_QUAD_STRIP, EIT_16BIT, {0, 1, 2, 3}, 0, 1, EIT_16BIT, 0, {0, 1, 2, 2, 1, 3}},
        {"consecutive triangles", EPT_TRIANGLES, EIT_NONE, {}, 0, 2, EIT_16BIT, 4, {4, 5, 6, 7, 8, 9}},
        {"consecutive odd strip triangle", EPT_TRIANGLE_STRIP, EIT_NONE, {}, 1, 2, EIT_32BIT, 0, {1, 3, 2}},
        {"consecutive fan", EPT_TRIANGLE_FAN, EIT_NONE, {}, 0, 2, EIT_16BIT, 3, {3, 4, 5, 3, 5, 6}},
        {"consecutive quads", EPT_QUADS, EIT_NONE, {}, 0, 1, EIT_16BIT, 0, {}},
        {"points", EPT_POINTS, EIT_16BIT, {0, 1, 2}, 0, 3, EIT_16BIT, 0, {}},
        {"lines", EPT_LINES, EIT_16BIT, {0, 1, 2, 3}, 0, 2, EIT_16BIT, 0, {}},
        {"line strip", EPT_LINE_STRIP, EIT_NONE, {}, 0, 2, EIT_16BIT, 0, {}},
    };
    for (const SIndexCase& c : cases) {
        SCOPED_TRACE(c.what);
        u32 bytes = 0;
        const std::vector<u32> out = runIndices(c, bytes);
        EXPECT_EQ(out, c.expected);
        // Bytes, not indices: the fan of three triangles has 9 indices and reports 18 in 16 bits.
        EXPECT_EQ(bytes, c.expected.size() * (c.targetType == EIT_16BIT ? 2u : 4u));
    }
}

TEST(BatchIndicesTest, RefusalsWriteNothing)
{
    tesseltest::RecordingLogger log;
    const SIndexCase unsupported{"8-bit target", EPT_TRIANGLES, EIT_16BIT, {0, 1, 2}, 0, 1, EIT_8BIT, 0, {}};
    // Starts at a nonzero value so that the zero checked below must come from the call.
    u32 bytes = 1;
    runIndices(unsupported, bytes);
    EXPECT_EQ(bytes, 0u);
    EXPECT_TRUE(logged(log, "Trying to batch object with not supported index type"));

    // An index that would wrap round a 16-bit target.
    const SIndexCase wraps{"wraps", EPT_TRIANGLES, EIT_16BIT, {0, 1, 2}, 0, 1, EIT_16BIT, 65534, {}};
    // Indices 0 and 1 become 65534 and 65535, which still fit; index 2 becomes 65536, which does
    // not. The one bad index makes the whole call report zero bytes.
    runIndices(wraps, bytes);
    EXPECT_EQ(bytes, 0u);

    // Primitives past the indices the source holds are not read.
    const SIndexCase past{"past the end", EPT_TRIANGLES, EIT_16BIT, {0, 1, 2}, 0, 2, EIT_16BIT, 0, {}};
    // Two triangles need 6 indices and the source has 3. The complete first triangle is not
    // reported either: the range is taken whole or not at all.
    runIndices(past, bytes);
    EXPECT_EQ(bytes, 0u);
}

// ---- Whole items ----

// Positions (float) of `count` vertices in one stream, and 16-bit
// triangle indices.
// Streams of `mask`, texture coordinates kept at their own set numbers.
bool makeStreams(boost::intrusive_ptr<CVertexStreams>& out, u32 mask)
{
    // The highest set number plus one, not the number of sets in the mask. A mask with only
    // TexCoord9 gives 10; a count would give 1 and leave no room for set 9 under its own number.
    u32 sets = 0;
    for (u32 a = EVA_TEXCOORD0; a <= EVA_TEXCOORD13; ++a) {
        if ((mask >> a) & 1u) {
            sets = a - EVA_TEXCOORD0 + 1;
        }
    }
    return createVertexStreams(out, sets, mask);
}

class BatchItemTest : public ::testing::Test {
protected:
    // A program reading only positions and taking no parameters, for tests that do not care about
    // the material. Others call useProgram again and replace it.
    void SetUp() override { useProgram({{EVA_POSITION, {}}}, {}, {}); }

    // The source material: a renderer over a program reading `attributes`
    // with stage-0 parameters `parameters` (bound to renderer parameters of
    // the same definitions, in order).
    void useProgram(const std::vector<CBatchProgram::SAttribute>& attributes,
                    std::vector<SShaderParameterDef> programParameters, std::vector<SShaderParameterDef> parameters)
    {
        m_program = new CBatchProgram(9, attributes, std::move(programParameters));
        m_renderer = tesseltest::makeBatchRenderer(nullptr, "source", m_program, std::move(parameters));
        ASSERT_TRUE(m_renderer);
        // A new material each time, so parameter values set on the previous one are gone. Set
        // parameters after this call and before batching.
        m_material = new CMaterial(m_renderer.get());
    }

    // A batch of `mask`'s attributes laid out in one buffer of 64 vertices
    // of `stride` bytes at the given offsets, and 64 triangles of 16 bits.
    void makeTarget(u32 mask, const std::vector<std::pair<u32, u32>>& offsets, u16 stride, u16 indexType = EIT_16BIT)
    {
        ASSERT_TRUE(makeStreams(m_targetStreams, mask));
        // The buffer starts zeroed. A test that expects zeros as a result has to fill it with
        // something else first, or it could not tell written from untouched.
        m_targetBuffer = makeBuffer(EBT_VERTEX, nullptr, 64 * stride);
        for (const auto& [attribute, offset] : offsets) {
            // Positions and normals get 3 components, colours 4 and instance ids 1. Anything not
            // named here falls through to 2, which suits texture coordinates.
            const u16 count = attribute == EVA_POSITION || attribute == EVA_NORMAL ? 3
                              : attribute == EVA_COLOR0                            ? 4
                              : attribute == EVA_INSTANCE_ID                       ? 1
                                                                                   : 2;
            const u16 type = attribute == EVA_COLOR0 || attribute == EVA_INSTANCE_ID ? ECT_UNSIGNED_BYTE : ECT_FLOAT;
            m_targetStreams->setStream(streamIndex(*m_targetStreams, attribute),
                                       SVertexStream(m_targetBuffer, offset, type, count, stride), false);
        }
        m_targetIndices = makeBuffer(EBT_INDEX, nullptr, 64 * 3 * (indexType == EIT_16BIT ? 2 : 4));
        // Resets firstVertex and firstTriangle to their defaults, so a test that wants another
        // place in the batch sets them after this call.
        m_target = SBatchTarget();
        m_target.streams = m_targetStreams.get();
        // Built from the streams made above; a target with new streams needs a new map.
        mapStreamsOfAttributes(m_targetStreams.get(), m_target.streamOfAttribute);
        m_target.attributeMask = 0xFFFFFFFFu;
        m_target.indexBuffer = m_targetIndices.get();
        m_target.indexType = indexType;
    }

    // A source of `mask`'s attributes, each stream set by `set`.
    void makeSource(u32 mask, u32 vertices)
    {
        // The streams exist from here on but have no buffer yet. An attribute in the mask that
        // never gets a setSourceStream call is one the mesh declares without data, which one test
        // relies on.
        ASSERT_TRUE(makeStreams(m_sourceStreams, mask));
        m_sourceStreams->setVertexCount(vertices);
        m_source = SBatchSource();
        m_source.streams = m_sourceStreams.get();
        m_source.firstVertex = 0;
        // Exclusive, so the whole source is converted: 3 vertices cover 0, 1 and 2.
        m_source.endVertex = vertices;
        m_source.material = m_material.get();
        m_source.technique = 0;
    }
    template <class T>
    void setSourceStream(u32 attribute, const std::vector<T>& values, u16 type, u16 count)
    {
        // Values are tightly packed from offset 0, the stride being one element: three shorts give
        // 6 bytes. The list must hold count values for each vertex.
        m_sourceStreams->setStream(
            streamIndex(*m_sourceStreams, attribute),
            SVertexStream(makeBuffer(EBT_VERTEX, values), 0, type, count, static_cast<u16>(sizeof(T) * count)), false);
        // makeSource leaves the attribute map at its default, and this line fills it. It is redone
        // for each stream, so the order of the calls does not matter.
        mapStreamsOfAttributes(m_sourceStreams.get(), m_source.streamOfAttribute);
    }
    template <class T>
    T read(u32 vertex, u32 offset, u32 component = 0) const
    {
        // Copied out bytewise, so an offset need not be aligned for T. Vertex 5, offset 0,
        // component 1 with a stride of 12 reads the float at byte 5 * 12 + 4 = 64.
        T value;
        const u8* base = static_cast<const u8*>(m_targetBuffer->getClientData());
        std::memcpy(&value, base + vertex * m_stride + offset + component * sizeof(T), sizeof(T));
        return value;
    }

    // Parameter names are interned; first in, last out.
    zktest::tessel::SharedStringHeapScope m_heap;
    boost::intrusive_ptr<IShaderProgram> m_program;
    boost::intrusive_ptr<CMaterialRenderer> m_renderer;
    boost::intrusive_ptr<CMaterial> m_material;
    boost::intrusive_ptr<CVertexStreams> m_sourceStreams;
    boost::intrusive_ptr<CVertexStreams> m_targetStreams;
    boost::intrusive_ptr<IBuffer> m_targetBuffer;
    boost::intrusive_ptr<IBuffer> m_targetIndices;
    SBatchSource m_source;
    SBatchTarget m_target;
    // Used only by read and not set by makeTarget. A test with a wider layout must set both to the
    // same stride, or read looks at the wrong vertex. The default 12 is a position of three
    // floats.
    u32 m_stride = 12;
};

TEST_F(BatchItemTest, PositionsGoToWorldSpaceWithTheirDecodeFoldedIn)
{
    makeTarget(1u << EVA_POSITION, {{EVA_POSITION, 0}}, 12);
    core::matrix4 world;
    world.setTranslation(core::vector3df(0.0f, 100.0f, 0.0f));
    // Scale and translation sit on different axes, so each shows up separately in the results.
    world[0] = 2.0f;  // x doubled

    // Shorts decoded by scale (2, 2, 2) and offset (10, 0, 0).
    makeSource(1u << EVA_POSITION, 1);
    setSourceStream<s16>(EVA_POSITION, {1, 2, 3}, ECT_SHORT, 3);
    m_sourceStreams->setFlags(m_sourceStreams->getFlags() | CVertexStreams::EVSF_POSITION_SCALE_OFFSET);
    // Entry 0 belongs to the position; the flag set above is what makes it count. Decoding comes
    // before the world matrix: x is (1 * 2 + 10) * 2 = 24, while the other order would give (1 *
    // 2) * 2 + 10 = 14.
    m_sourceStreams->getScaleOffsets()[0] = {core::vector3df(2.0f, 2.0f, 2.0f), core::vector3df(10.0f, 0.0f, 0.0f)};
    ASSERT_TRUE(batchVertices(m_source, m_target, world, true, true, true));
    EXPECT_FLOAT_EQ(read<f32>(0, 0, 0), 2.0f * (1 * 2 + 10));
    EXPECT_FLOAT_EQ(read<f32>(0, 0, 1), 2 * 2 + 100.0f);
    EXPECT_FLOAT_EQ(read<f32>(0, 0, 2), 3 * 2);

    // Floats at the target's first vertex; untransformed on request.
    makeSource(1u << EVA_POSITION, 1);
    setSourceStream<f32>(EVA_POSITION, {1.5f, 2.5f, 3.5f}, ECT_FLOAT, 3);
    // Vertex 5 starts at byte 60. The new source streams do not carry the decode flag of the first
    // half, so the floats arrive unchanged once the world transform is switched off.
    m_target.firstVertex = 5;
    ASSERT_TRUE(batchVertices(m_source, m_target, world, false, true, true));
    EXPECT_FLOAT_EQ(read<f32>(5, 0, 0), 1.5f);
    EXPECT_FLOAT_EQ(read<f32>(5, 0, 1), 2.5f);
    EXPECT_FLOAT_EQ(read<f32>(5, 0, 2), 3.5f);
}

TEST_F(BatchItemTest, DirectionsAreScaledByTheirTypeAndTurnedByTheUpperPartOnly)
{
    useProgram({{EVA_POSITION, {}}, {EVA_NORMAL, {}}, {EVA_TANGENT0, {}}, {EVA_BINORMAL0, {}}}, {}, {});
    m_stride = 48;
    makeTarget((1u << EVA_POSITION) | (1u << EVA_NORMAL) | (1u << EVA_TANGENT0) | (1u << EVA_BINORMAL0),
               {{EVA_POSITION, 0}, {EVA_NORMAL, 12}, {EVA_TANGENT0, 24}, {EVA_BINORMAL0, 36}}, 48);
    core::matrix4 world;
    // Must not appear in any result: a direction that picked up the translation would be off by
    // 50.
    world.setTranslation(core::vector3df(50.0f, 50.0f, 50.0f));
    world[5] = 3.0f;  // y tripled, never renormalised

    struct SCase {
        const char* what;
        u32 attribute;
        u16 type;
        f32 x, y, z;
    };
    // Integer directions are divided by the largest value of their type, 127 or 32767, so the
    // three sources mean the same (1, -1, 0). The matrix then turns it into (1, -3, 0), whose
    // length is left as it is.
    const SCase cases[] = {
        {"bytes", EVA_NORMAL, ECT_BYTE, 127.0f / 127.0f, 3.0f * (-127.0f / 127.0f), 0.0f},
        {"shorts", EVA_TANGENT0, ECT_SHORT, 32767.0f / 32767.0f, 3.0f * (-32767.0f / 32767.0f), 0.0f},
        {"floats", EVA_BINORMAL0, ECT_FLOAT, 1.0f, -3.0f, 0.0f},
    };
    // The source has no position although program and batch do. The call is still expected to
    // succeed and only the three directions are checked.
    makeSource((1u << EVA_NORMAL) | (1u << EVA_TANGENT0) | (1u << EVA_BINORMAL0), 1);
    setSourceStream<s8>(EVA_NORMAL, {127, -127, 0}, ECT_BYTE, 3);
    setSourceStream<s16>(EVA_TANGENT0, {32767, -32767, 0}, ECT_SHORT, 3);
    setSourceStream<f32>(EVA_BINORMAL0, {1.0f, -1.0f, 0.0f}, ECT_FLOAT, 3);
    ASSERT_TRUE(batchVertices(m_source, m_target, world, true, true, true));
    // Same order as the cases above: normal, tangent, binormal. The loop pairs them by index.
    const u32 offsets[] = {12, 24, 36};
    for (u32 i = 0; i < 3; ++i) {
        SCOPED_TRACE(cases[i].what);
        EXPECT_NEAR(read<f32>(0, offsets[i], 0), cases[i].x, 1e-6);
        EXPECT_NEAR(read<f32>(0, offsets[i], 1), cases[i].y, 1e-6);
        EXPECT_NEAR(read<f32>(0, offsets[i], 2), cases[i].z, 1e-6);
    }
}

TEST_F(BatchItemTest, TextureTransformsOfTheChannelAreBakedIntoItsCoordinates)
{
    // Coordinates multiply as a row vector. For (1, 2) this gives u = 2 + 0.5 = 2.5 and v = 1 +
    // 0.25 = 1.25. Swapping the axes makes a transposed matrix show up.
    core::matrix3 swap;
    // u' = v, v' = u, then + (0.5, 0.25) from the third row.
    swap[0] = 0, swap[1] = 1, swap[2] = 0, swap[3] = 1, swap[4] = 0, swap[5] = 0, swap[6] = 0.5f, swap[7] = 0.25f,
    swap[8] = 1;
    struct SCase {
        const char* what;
        std::vector<SShaderParameterDef> parameters;
        // A plain function pointer, so the lambdas capture nothing. The matrix is handed in as an
        // argument for the one case that needs it.
        void (*set)(CMaterial&, const core::matrix3&);
        f32 u, v;  // the result for (1, 2)
    };
    // Results for (1, 2): scale and offset in one vector give 1 * 2 + 0.5 = 2.5 and 2 * 3 + 0.25 =
    // 6.25. Separate scale and offset give 1 * 2 + 1 = 3 and 2 * 4 + 1 = 9; applying the offset
    // first would give 4 and 12.
    const SCase cases[] = {
        {"none", {}, [](CMaterial&, const core::matrix3&) {}, 1.0f, 2.0f},
        {"scale offset",
         {parameter("so", ESPS_TEXCOORD_SCALE_OFFSET, ESPT_FLOAT4)},
         [](CMaterial& m, const core::matrix3&) { m.setParameterVector4(0, 0, core::vector4df(2, 3, 0.5f, 0.25f)); },
         2.5f,
         6.25f},
        {"texture matrix 3x3",
         {parameter("tm", ESPS_TEXTURE_MATRIX, ESPT_FLOAT3X3)},
         [](CMaterial& m, const core::matrix3& q) { m.setParameter(0, 0, q); },
         2.5f,
         1.25f},
        {"scale then offset of the same index",
         {parameter("s", ESPS_TEXCOORD_SCALE, ESPT_FLOAT2), parameter("o", ESPS_TEXCOORD_OFFSET, ESPT_FLOAT2)},
         [](CMaterial& m, const core::matrix3&) {
             m.setParameter(0, 0, core::vector2df(2, 4));
             m.setParameter(1, 0, core::vector2df(1, 1));
         },
         3.0f,
         9.0f},
        {"offset alone",
         {parameter("o", ESPS_TEXCOORD_OFFSET, ESPT_FLOAT2)},
         [](CMaterial& m, const core::matrix3&) { m.setParameter(0, 0, core::vector2df(1, 1)); },
         2.0f,
         3.0f},
    };
    for (const SCase& c : cases) {
        SCOPED_TRACE(c.what);
        // The channel's transform is the first parameter; a following
        // offset is found through it.
        const std::vector<u16> links = c.parameters.empty() ? std::vector<u16>{} : std::vector<u16>{0};
        // The same definitions serve program and renderer, so parameter i of the material feeds
        // stage-0 parameter i. This also creates a new material, which is why the values are set
        // only afterwards.
        useProgram({{EVA_POSITION, {}}, {EVA_TEXCOORD0, links, !links.empty()}}, c.parameters, c.parameters);
        c.set(*m_material, swap);
        m_stride = 20;
        makeTarget((1u << EVA_POSITION) | (1u << EVA_TEXCOORD0), {{EVA_POSITION, 0}, {EVA_TEXCOORD0, 12}}, 20);
        makeSource(1u << EVA_TEXCOORD0, 1);
        setSourceStream<f32>(EVA_TEXCOORD0, {1.0f, 2.0f}, ECT_FLOAT, 2);
        ASSERT_TRUE(batchVertices(m_source, m_target, core::matrix4(), true, true, true));
        EXPECT_FLOAT_EQ(read<f32>(0, 12, 0), c.u);
        EXPECT_FLOAT_EQ(read<f32>(0, 12, 1), c.v);
        // Without texture transforms the coordinates stay.
        ASSERT_TRUE(batchVertices(m_source, m_target, core::matrix4(), true, true, false));
        EXPECT_FLOAT_EQ(read<f32>(0, 12, 0), 1.0f);
        EXPECT_FLOAT_EQ(read<f32>(0, 12, 1), 2.0f);
    }
}

TEST_F(BatchItemTest, TheChannelDecodeComesAfterTheTextureMatrix)
{
    const std::vector<SShaderParameterDef> parameters{parameter("so", ESPS_TEXCOORD_SCALE_OFFSET, ESPT_FLOAT4)};
    useProgram({{EVA_POSITION, {}}, {EVA_TEXCOORD0, {0}, true}}, parameters, parameters);
    // Scale 2 on both axes, offset 1 on u only.
    m_material->setParameterVector4(0, 0, core::vector4df(2, 2, 1, 0));
    m_stride = 20;
    makeTarget((1u << EVA_POSITION) | (1u << EVA_TEXCOORD0), {{EVA_POSITION, 0}, {EVA_TEXCOORD0, 12}}, 20);
    makeSource(1u << EVA_TEXCOORD0, 1);
    setSourceStream<s16>(EVA_TEXCOORD0, {100, 200}, ECT_SHORT, 2);
    m_sourceStreams->setFlags(m_sourceStreams->getFlags() | (1u << 3));
    // Entry 1 serves texture set 0, entry 0 being the position's. The stored shorts decode to 100
    // * 0.01 + 1 = 2 and 200 * 0.001 = 0.2. Only u shows the order of the two steps: transforming
    // first would give 201 * 0.01 + 1 = 3.01 instead of 5, while v is 0.4 either way.
    m_sourceStreams->getScaleOffsets()[1] = {core::vector3df(0.01f, 0.001f, 0), core::vector3df(1, 0, 0)};
    ASSERT_TRUE(batchVertices(m_source, m_target, core::matrix4(), true, true, true));
    // decoded (2, 0.2), then scaled by 2 and moved by (1, 0)
    EXPECT_NEAR(read<f32>(0, 12, 0), 5.0f, 1e-5);
    EXPECT_NEAR(read<f32>(0, 12, 1), 0.4f, 1e-5);
}

TEST_F(BatchItemTest, MissingAttributesGetTheirDefaults)
{
    for (const bool diffuse : {false, true}) {
        SCOPED_TRACE(diffuse ? "diffuse colour" : "white");
        std::vector<SShaderParameterDef> parameters;
        // The missing colour comes from the material's diffuse parameter if the program has one,
        // otherwise it is white.
        if (diffuse) {
            parameters.push_back(parameter("d", ESPS_DIFFUSE_COLOR, ESPT_COLOR));
        }
        useProgram({{EVA_POSITION, {}}, {EVA_TEXCOORD0, {}}, {EVA_NORMAL, {}}, {EVA_COLOR0, {}}, {EVA_INSTANCE_ID, {}}},
                   parameters, parameters);
        if (diffuse) {
            // Alpha comes first in the constructor but last in the vertex: (40, 10, 20, 30) is
            // stored as the bytes 10, 20, 30, 40.
            m_material->setParameter(0, 0, SColor(40, 10, 20, 30));
        }
        m_stride = 40;
        makeTarget((1u << EVA_POSITION) | (1u << EVA_TEXCOORD0) | (1u << EVA_NORMAL) | (1u << EVA_COLOR0) |
                       (1u << EVA_INSTANCE_ID),
                   {{EVA_POSITION, 0}, {EVA_TEXCOORD0, 12}, {EVA_NORMAL, 20}, {EVA_COLOR0, 32}, {EVA_INSTANCE_ID, 36}},
                   40);
        // Overwrites the zeroed buffer, so the zeros expected below must have been written, and
        // the vertex after the item can be seen to be untouched.
        std::memset(m_targetBuffer->getClientData(), 0x7F, 64 * 40);
        makeSource(1u << EVA_POSITION, 2);
        setSourceStream<f32>(EVA_POSITION, {1, 2, 3, 4, 5, 6}, ECT_FLOAT, 3);
        // Stands in for the missing instance id stream and is written to each vertex of the item.
        // It has to follow makeSource, which resets the struct.
        m_source.instanceId = 9;
        ASSERT_TRUE(batchVertices(m_source, m_target, core::matrix4(), true, true, true));
        for (u32 v = 0; v < 2; ++v) {
            EXPECT_EQ(read<f32>(v, 12, 0), 0.0f);
            EXPECT_EQ(read<f32>(v, 12, 1), 0.0f);
            EXPECT_EQ(read<f32>(v, 20, 0), 0.0f);
            EXPECT_EQ(read<f32>(v, 20, 1), 1.0f);
            EXPECT_EQ(read<f32>(v, 20, 2), 0.0f);
            const u8 rgba[4] = {read<u8>(v, 32, 0), read<u8>(v, 32, 1), read<u8>(v, 32, 2), read<u8>(v, 32, 3)};
            const u8 white[4] = {255, 255, 255, 255};
            const u8 colour[4] = {10, 20, 30, 40};
            EXPECT_EQ(std::memcmp(rgba, diffuse ? colour : white, 4), 0);
            EXPECT_EQ(read<u8>(v, 36), 9);
        }
        // The vertex after the item is left alone.
        EXPECT_EQ(read<u8>(2, 36), 0x7F);
    }
}

TEST_F(BatchItemTest, ColoursAndInstanceIdsAreCopiedAsTheyAre)
{
    useProgram({{EVA_POSITION, {}}, {EVA_COLOR0, {}}, {EVA_INSTANCE_ID, {}}}, {}, {});
    m_stride = 20;
    makeTarget((1u << EVA_POSITION) | (1u << EVA_COLOR0) | (1u << EVA_INSTANCE_ID),
               {{EVA_POSITION, 0}, {EVA_COLOR0, 12}, {EVA_INSTANCE_ID, 16}}, 20);
    makeSource((1u << EVA_COLOR0) | (1u << EVA_INSTANCE_ID), 1);
    setSourceStream<u8>(EVA_COLOR0, {1, 2, 3, 4}, ECT_UNSIGNED_BYTE, 4);
    // Where the mesh has its own instance ids they are copied, and the item's instanceId is not
    // used.
    setSourceStream<u8>(EVA_INSTANCE_ID, {77}, ECT_UNSIGNED_BYTE, 1);
    ASSERT_TRUE(batchVertices(m_source, m_target, core::matrix4(), true, true, true));
    EXPECT_EQ(read<u8>(0, 12, 0), 1);
    EXPECT_EQ(read<u8>(0, 12, 3), 4);
    EXPECT_EQ(read<u8>(0, 16), 77);
}

TEST_F(BatchItemTest, AStreamTheBatchCannotTakeFailsTheItem)
{
    const u32 texCoord9 = EVA_TEXCOORD0 + 9;
    useProgram({{EVA_POSITION, {}}, {static_cast<u8>(texCoord9), {}}}, {}, {});
    m_stride = 20;
    // The item fails in both passes: a batch that wants TexCoord9 refuses it whether the mesh has
    // data for it or not.
    for (const bool meshHasIt : {true, false}) {
        SCOPED_TRACE(meshHasIt ? "in the mesh" : "only in the batch");
        // A new logger for each pass, so the message of the first cannot satisfy the check of the
        // second.
        tesseltest::RecordingLogger log;
        makeTarget((1u << EVA_POSITION) | (1u << texCoord9), {{EVA_POSITION, 0}, {texCoord9, 12}}, 20);
        makeSource((1u << EVA_POSITION) | (1u << texCoord9), 1);
        setSourceStream<f32>(EVA_POSITION, {1, 2, 3}, ECT_FLOAT, 3);
        if (meshHasIt) {
            setSourceStream<f32>(texCoord9, {1, 2}, ECT_FLOAT, 2);
        }
        EXPECT_FALSE(batchVertices(m_source, m_target, core::matrix4(), true, true, true));
        EXPECT_TRUE(logged(log, "Cannot batch an item with stream TexCoord9"));
        // What came before the failing attribute stays written.
        EXPECT_EQ(read<f32>(0, 0, 2), 3.0f);
    }
}

TEST_F(BatchItemTest, ItemsCopyIndicesThenVerticesAndRefuseWhatTheIndexTypeCannotReach)
{
    makeTarget(1u << EVA_POSITION, {{EVA_POSITION, 0}}, 12);
    makeSource(1u << EVA_POSITION, 3);
    setSourceStream<f32>(EVA_POSITION, {0, 0, 0, 1, 0, 0, 0, 1, 0}, ECT_FLOAT, 3);
    const SIndexStream triangle(makeBuffer(EBT_INDEX, std::vector<u16>{0, 1, 2}), 0, 3, 0, 3, EIT_16BIT, EPT_TRIANGLES);
    // Points at a local of this test, which must stay alive through the batchItem calls that use
    // it.
    m_source.indexStream = &triangle;
    m_source.endPrimitive = 1;
    // The first vertex doubles as the index delta, so 0, 1, 2 become 4, 5, 6. Triangle 2 starts at
    // index 2 * 3 = 6 of the target.
    m_target.firstVertex = 4;
    m_target.firstTriangle = 2;
    core::matrix4 world;
    world.setTranslation(core::vector3df(0, 0, 7));
    ASSERT_TRUE(batchItem(m_source, m_target, world));
    const auto* indices = static_cast<const u16*>(m_targetIndices->getClientData());
    EXPECT_EQ(indices[6], 4);
    EXPECT_EQ(indices[7], 5);
    EXPECT_EQ(indices[8], 6);
    // Target vertex 5 is source vertex 1, (1, 0, 0), moved by 7 along z.
    EXPECT_EQ(read<f32>(5, 0, 0), 1.0f);
    EXPECT_EQ(read<f32>(5, 0, 2), 7.0f);

    // The last vertex would be 65,536: in 16 bits it would wrap onto vertex
    // 0, so the item is refused; 32 bits take it.
    for (const u16 type : {EIT_16BIT, EIT_32BIT}) {
        SCOPED_TRACE(type);
        tesseltest::RecordingLogger log;
        makeTarget(1u << EVA_POSITION, {{EVA_POSITION, 0}}, 12, type);
        // Leaves only the index step to judge. The vertex buffer holds 64 vertices, and vertex
        // 65534 would lie far outside it.
        m_target.streams = nullptr;
        m_target.firstVertex = 65534;
        EXPECT_EQ(batchItem(m_source, m_target, world), type == EIT_32BIT);
        // A refusal leaves a message, a success leaves none.
        EXPECT_EQ(log.messages.empty(), type == EIT_32BIT);
    }

    // Points write no triangles: the item fails.
    makeTarget(1u << EVA_POSITION, {{EVA_POSITION, 0}}, 12);
    const SIndexStream points(makeBuffer(EBT_INDEX, std::vector<u16>{0, 1, 2}), 0, 3, 0, 3, EIT_16BIT, EPT_POINTS);
    m_source.indexStream = &points;
    m_source.endPrimitive = 3;
    EXPECT_FALSE(batchItem(m_source, m_target, world));

    // Without an index stream the vertices alone are copied.
    m_source.indexStream = nullptr;
    // This succeeds where the points failed: having no index stream is a valid item, having one
    // that yields no triangles is not.
    EXPECT_TRUE(batchItem(m_source, m_target, world));
}

}  // namespace
}  // namespace tessel::video
