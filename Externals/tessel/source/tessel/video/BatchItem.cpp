/*
 * Merges one item's geometry into the buffers of a batch, converting it on the CPU. batchItem
 * first lets batchIndices turn the item's primitives into plain triangles with shifted vertex
 * numbers, then has batchVertices write the vertices to the matching place, so both depend on the
 * same first vertices of source and target. batchVertices walks the attributes of the material's
 * first pass, finds their streams through the tables that mapStreamsOfAttributes can fill, and
 * transforms, copies or supplies defaults. Indices go first, so a failure in the vertex step
 * leaves them in the batch.
 */
#include "tessel/video/BatchItem.h"

#include <algorithm>
#include <cstring>

#include "tessel/core/matrix3.h"
#include "tessel/core/matrix4.h"
#include "tessel/os/Printer.h"
#include "tessel/video/BufferTypes.h"
#include "tessel/video/CGlobalMaterialParameterManager.h"
#include "tessel/video/CMaterial.h"
#include "tessel/video/CMaterialRenderer.h"
#include "tessel/video/CVertexStreams.h"
#include "tessel/video/E_PRIMITIVE_TYPE.h"
#include "tessel/video/E_SHADER_PARAMETER_SEMANTIC.h"
#include "tessel/video/E_SHADER_PARAMETER_TYPE.h"
#include "tessel/video/EngineEnumerationNames.h"
#include "tessel/video/IBuffer.h"
#include "tessel/video/IShaderProgram.h"
#include "tessel/video/ITexture.h"
#include "tessel/video/IVideoDriver.h"
#include "tessel/video/SIndexStream.h"
#include "tessel/video/SShaderVertexAttribute.h"

namespace tessel::video {

// Starts with no attribute mapped. The marker is written over the whole table because zeros would
// mean stream 0.
SBatchSource::SBatchSource()
{
    std::memset(streamOfAttribute, BATCH_NO_STREAM, sizeof(streamOfAttribute));
}

// Filled like the source's table, so that an attribute not yet mapped is not taken for stream 0.
SBatchTarget::SBatchTarget()
{
    std::memset(streamOfAttribute, BATCH_NO_STREAM, sizeof(streamOfAttribute));
}

// Turns the stream list into a table from attribute to stream number. The table is cleared first,
// so a null list leaves each attribute without a stream, and it has to be built again when the
// order of the streams changes.
void mapStreamsOfAttributes(const CVertexStreams* streams, u8 (&streamOfAttribute)[EVA_COUNT])
{
    std::memset(streamOfAttribute, BATCH_NO_STREAM, sizeof(streamOfAttribute));
    if (streams == nullptr) {
        return;
    }
    // Stream numbers stay below BATCH_NO_STREAM so that none can be mistaken for the marker. If
    // two streams carry the same attribute, the later one wins.
    for (u32 i = 0; i < streams->getStreamCount() && i < BATCH_NO_STREAM; ++i) {
        const SVertexStream& stream = streams->getStreams()[i];
        if (stream.Attribute < EVA_COUNT && stream.hasStream()) {
            streamOfAttribute[stream.Attribute] = static_cast<u8>(i);
        }
    }
}

// Returns how many attributes were written. The order of the program's list is kept because
// batchVertices passes the position in it to textureMatrix as the record number.
u32 getPassVertexAttributes(const IShaderProgram* program, u8 (&attributes)[256])
{
    if (program == nullptr) {
        return 0;
    }
    u32 count = 0;
    if (program->getVertexAttributes() != nullptr && program->getVertexAttributeCount() != 0) {
        for (u32 i = 0; i < program->getVertexAttributeCount(); ++i) {
            attributes[count++] = program->getVertexAttributes()[i].type;
        }
        return count;
    }
    // Programs without a list (no linked stage) still read their mask.
    const u32 mask = program->getVertexAttributeMask();
    // A mask of 0x0B gives the attributes 0, 1 and 3, in rising order.
    for (u32 a = 0; a < 32; ++a) {
        if ((mask >> a) & 1u) {
            attributes[count++] = static_cast<u8>(a);
        }
    }
    return count;
}

namespace {

// Needs the range test because batchVertices also reports attributes at or beyond EVA_COUNT, for
// which the table has no name.
const char* attributeName(u32 attribute)
{
    return attribute < EVA_COUNT ? getVertexAttributeNames()[attribute] : "unknown";
}

bool isTexCoord(u32 a)
{
    return a >= EVA_TEXCOORD0 && a <= EVA_TEXCOORD0 + 7;
}
// A range test: whatever is numbered from the first tangent to the fourth binormal counts as a
// direction and is transformed without translation.
bool isDirection(u32 a)
{
    return a == EVA_NORMAL || (a >= EVA_TANGENT0 && a < EVA_BINORMAL0 + 4);
}

// ---- Index step ----

u32 indexSize(u16 type)
{
    // Any type other than 8 or 16 bits counts as 4 bytes, the same fallback that convertIndices
    // uses.
    return type == EIT_8BIT ? 1 : type == EIT_16BIT ? 2 : 4;
}

// A result of 0 makes batchIndices refuse the item, so the converters below are reached just with
// types that yield triangles.
u32 trianglesPerPrimitive(u16 type, bool indexed)
{
    switch (type) {
    case EPT_TRIANGLE_STRIP:
    case EPT_TRIANGLE_FAN:
    case EPT_TRIANGLES:
        return 1;
    case EPT_QUAD_STRIP:
        return 2;
    case EPT_QUADS:
        // Nothing tells which corners of a non-indexed quad belong together
        // beyond what indexed quads say, and no caller draws them.
        return indexed ? 2 : 0;
    default:
        return 0;
    }
}

// Position in the index list one past the last index primitive `end - 1`
// reads.
u64 indicesRead(u16 type, u32 end)
{
    // Widened first, because 4 * end could pass 32 bits. For end = 3 a strip reads 5 indices, a
    // triangle list 9, a quad strip 8 and quads 12.
    const u64 e = end;
    switch (type) {
    case EPT_TRIANGLE_STRIP:
    case EPT_TRIANGLE_FAN:
        return e + 2;
    case EPT_TRIANGLES:
        return 3 * e;
    case EPT_QUAD_STRIP:
        return 2 * e + 2;
    case EPT_QUADS:
        return 4 * e;
    default:
        return 0;
    }
}

// Triangle j of a strip over the index function `at`.
template <class At>
void stripTriangle(At&& at, u32 j, s64 (&out)[3])
{
    // Odd triangles swap their first two corners to keep the winding of the even ones: triangle 0
    // is 0, 1, 2 and triangle 1 is 2, 1, 3.
    if ((j & 1u) == 0) {
        out[0] = at(j);
        out[1] = at(j + 1);
    } else {
        out[0] = at(j + 1);
        out[1] = at(j);
    }
    out[2] = at(j + 2);
}

// Writes the triangles of primitives [first, end); `at(n)` is the source
// vertex number of index n. False when an index leaves [0, limit].
template <class At, class Out>
bool convertIndexed(u16 type, u32 first, u32 end, At&& at, s64 delta, s64 limit, Out* out)
{
    s64 t[3];
    // Shifts one triangle by `delta` and writes it, or writes none of it if a corner leaves the
    // range. Signed 64-bit values let a negative result be noticed before the cast to `Out` would
    // wrap it.
    auto emit = [&](s64 a, s64 b, s64 c) {
        a += delta;
        b += delta;
        c += delta;
        if (std::min({a, b, c}) < 0 || std::max({a, b, c}) > limit) {
            return false;
        }
        out[0] = static_cast<Out>(a);
        out[1] = static_cast<Out>(b);
        out[2] = static_cast<Out>(c);
        out += 3;
        return true;
    };
    // `first` selects source primitives only: the output starts at `out[0]` whatever the range is.
    // A failure part way leaves the earlier triangles written.
    for (u32 k = first; k < end; ++k) {
        bool ok = true;
        switch (type) {
        case EPT_TRIANGLE_STRIP:
            stripTriangle(at, k, t);
            ok = emit(t[0], t[1], t[2]);
            break;
        case EPT_TRIANGLE_FAN:
            // The hub is index 0 of the whole fan even when the range starts later, so primitive 3
            // uses indices 0, 4 and 5.
            ok = emit(at(0), at(k + 1), at(k + 2));
            break;
        case EPT_TRIANGLES:
            ok = emit(at(3 * k), at(3 * k + 1), at(3 * k + 2));
            break;
        case EPT_QUAD_STRIP:
            // Quad k consists of the strip triangles 2k and 2k + 1: for k = 1 these are 2, 3, 4
            // and 4, 3, 5.
            stripTriangle(at, 2 * k, t);
            ok = emit(t[0], t[1], t[2]);
            stripTriangle(at, 2 * k + 1, t);
            ok = ok && emit(t[0], t[1], t[2]);
            break;
        case EPT_QUADS:
            // Both halves share the diagonal between corners 0 and 2 and run the same way round:
            // quad 0 gives 1, 0, 2 and 2, 0, 3.
            ok = emit(at(4 * k + 1), at(4 * k), at(4 * k + 2)) && emit(at(4 * k + 2), at(4 * k), at(4 * k + 3));
            break;
        default:
            break;
        }
        if (!ok) {
            return false;
        }
    }
    return true;
}

// Vertices without indices: primitive k of the table of consecutive vertices.
template <class Out>
bool convertConsecutive(u16 type, u32 first, u32 end, s64 base, s64 limit, Out* out)
{
    // `base` already contains the delta, so the numbers are checked here but not shifted.
    auto emit = [&](s64 a, s64 b, s64 c) {
        if (std::min({a, b, c}) < 0 || std::max({a, b, c}) > limit) {
            return false;
        }
        out[0] = static_cast<Out>(a);
        out[1] = static_cast<Out>(b);
        out[2] = static_cast<Out>(c);
        out += 3;
        return true;
    };
    for (u32 k = first; k < end; ++k) {
        const s64 d = base;
        bool ok = true;
        switch (type) {
        case EPT_TRIANGLE_STRIP:
            // Odd triangles swap their last two corners instead of the first two. From base 10,
            // triangle 1 is 11, 13, 12, which has the same winding as the 12, 11, 13 that
            // convertIndexed would give.
            ok = (k & 1u) == 0 ? emit(d + k, d + k + 1, d + k + 2) : emit(d + k, d + k + 2, d + k + 1);
            break;
        case EPT_TRIANGLE_FAN:
            ok = emit(d, d + k + 1, d + k + 2);
            break;
        case EPT_TRIANGLES:
            ok = emit(d + 3 * k, d + 3 * k + 1, d + 3 * k + 2);
            break;
        case EPT_QUAD_STRIP:
            // For k = 1 and base 0 this gives 2, 3, 4 and 3, 5, 4; the loop ends at the first
            // triangle out of range.
            for (u32 j = 2 * k; j < 2 * k + 2 && ok; ++j) {
                ok = (j & 1u) == 0 ? emit(d + j, d + j + 1, d + j + 2) : emit(d + j, d + j + 2, d + j + 1);
            }
            break;
        default:
            break;
        }
        if (!ok) {
            return false;
        }
    }
    return true;
}

// Chooses how an index is fetched once per call, outside the loop over primitives. Null `indices`
// means consecutive vertices, counted from FirstVertex and shifted by the delta.
template <class Out>
bool convertIndices(const SIndexStream& source, const u8* indices, u32 first, u32 end, s64 delta, s64 limit, Out* out)
{
    if (indices == nullptr) {
        return convertConsecutive(source.PrimitiveType, first, end, static_cast<s64>(source.FirstVertex) + delta, limit,
                                  out);
    }
    switch (source.IndexType) {
    case EIT_8BIT:
        return convertIndexed(
            source.PrimitiveType, first, end, [indices](u32 n) { return static_cast<s64>(indices[n]); }, delta, limit,
            out);
    case EIT_16BIT:
        return convertIndexed(
            source.PrimitiveType, first, end,
            [indices](u32 n) {
                u16 v;
                // Copied with memcpy because the list may start at an offset that is not aligned
                // for the index type.
                std::memcpy(&v, indices + 2 * static_cast<size_t>(n), 2);
                return static_cast<s64>(v);
            },
            delta, limit, out);
    default:
        return convertIndexed(
            source.PrimitiveType, first, end,
            [indices](u32 n) {
                u32 v;
                std::memcpy(&v, indices + 4 * static_cast<size_t>(n), 4);
                return static_cast<s64>(v);
            },
            delta, limit, out);
    }
}

// ---- Vertex step ----

// A mapped stream: its first vertex and its stride.
struct SMapped {
    IBuffer* buffer = nullptr;
    u8* data = nullptr;
    const SVertexStream* stream = nullptr;
};

// Mappings of one call, each buffer mapping undone once at the end.
class CMappings {
public:
    // Runs on each way out of batchVertices, so the early returns there need no unmapping of their
    // own.
    ~CMappings()
    {
        for (u32 i = 0; i < m_count; ++i) {
            m_buffers[i]->unmap();
        }
    }
    // The stream's data at vertex 0; null when it cannot be mapped.
    u8* map(const SVertexStream& stream, u32 access)
    {
        // A full table gives null just like a failed mapping, so the caller reports it and nothing
        // is stored past the array.
        if (!stream.Buffer || m_count == kMax) {
            return nullptr;
        }
        // The whole buffer is mapped and the stream's offset added afterwards. Two streams in one
        // buffer get a mapping and an unmap each; a failed mapping is not recorded, as there is
        // nothing to undo.
        IBuffer* buffer = stream.Buffer.get();
        void* base = buffer->map(access, 0, buffer->getSize(), 0);
        if (base == nullptr) {
            return nullptr;
        }
        m_buffers[m_count++] = buffer;
        return static_cast<u8*>(base) + stream.Offset;
    }

private:
    // Source and target streams of one item, at most 30 each.
    static constexpr u32 kMax = 2 * EVA_COUNT;
    // Plain pointers: the streams have to keep their buffers alive for as long as this object
    // exists.
    IBuffer* m_buffers[kMax] = {};
    u32 m_count = 0;
};

// Whether vertices [first, first + count) of a stream lie inside its buffer.
bool inside(const SVertexStream& stream, u32 first, u32 count, u32 elementBytes)
{
    // Handled first, since first + count - 1 could wrap round for an empty range.
    if (count == 0) {
        return true;
    }
    // The last vertex needs just its element, not a whole stride: 10 vertices of stride 32 with
    // 12-byte elements at offset 0 end at 9 * 32 + 12 = 300.
    const u64 last =
        static_cast<u64>(stream.Offset) + static_cast<u64>(first + count - 1) * stream.Stride + elementBytes;
    return last <= stream.Buffer->getSize();
}

u32 elementBytes(const SVertexStream& stream)
{
    return getComponentTypeSize(stream.ComponentType) * stream.ComponentCount;
}

// The work for one attribute. `from` and `to` point at vertex 0 of their streams, and the writers
// add the first vertex themselves. Both source pointers stay null when a default is filled in.
struct SVertexJob {
    const SBatchSource& source;
    const SBatchTarget& target;
    u32 count;
    u8* from = nullptr;
    const SVertexStream* fromStream = nullptr;
    u8* to = nullptr;
    const SVertexStream* toStream = nullptr;
};

// Reads vertex components of one source type as floats: the type, and
// whether the source has every component, are chosen once per stream, not
// per vertex.
template <class T, bool Full>
struct SComponentReader {
    u32 count;
    f32 scale;
    void operator()(const u8* p, f32 (&out)[3]) const
    {
        // Copied out because a vertex may lie at any byte offset. Missing components read as 0, so
        // a pair (u, v) becomes (u, v, 0); a fourth component is ignored.
        T v[3];
        if constexpr (Full) {
            std::memcpy(v, p, sizeof(v));
        } else {
            v[0] = v[1] = v[2] = T(0);
            std::memcpy(v, p, std::min<u32>(count, 3) * sizeof(T));
        }
        for (u32 c = 0; c < 3; ++c) {
            out[c] = static_cast<f32>(v[c]) * scale;
        }
    }
};

// Makes the component test a compile-time choice, so the full reader copies a constant number of
// bytes per vertex.
template <class T, class Body>
void withReaderOf(const SVertexStream& stream, f32 scale, Body&& body)
{
    if (stream.ComponentCount >= 3) {
        body(SComponentReader<T, true>{stream.ComponentCount, scale});
    } else {
        body(SComponentReader<T, false>{stream.ComponentCount, scale});
    }
}

// Calls `body` with the reader of the source stream's component type.
template <class Body>
void withReader(const SVertexStream& stream, f32 scale, Body&& body)
{
    switch (stream.ComponentType) {
    case ECT_BYTE:
        withReaderOf<s8>(stream, scale, body);
        break;
    case ECT_SHORT:
        withReaderOf<s16>(stream, scale, body);
        break;
    // Floats are taken as they are, whatever scale was passed; component types not listed above
    // are read as floats too.
    default:
        withReaderOf<f32>(stream, 1.0f, body);
        break;
    }
}

// Writes `written` floats per vertex: the 3x4 affine part of `matrix`
// applied to up to three source components (translation only with
// `affine`).
void writeTransformed(const SVertexJob& job, const core::matrix4& matrix, f32 scale, bool affine, u32 written)
{
    // Locals, so that the stores through byte pointers cannot make the
    // compiler read the matrix again for every vertex.
    const f32 m0 = matrix[0], m1 = matrix[1], m2 = matrix[2], m4 = matrix[4], m5 = matrix[5], m6 = matrix[6];
    const f32 m8 = matrix[8], m9 = matrix[9], m10 = matrix[10];
    // Directions pass `affine` as false, because moving an object must not change where its
    // normals point.
    const f32 t0 = affine ? matrix[12] : 0.0f, t1 = affine ? matrix[13] : 0.0f, t2 = affine ? matrix[14] : 0.0f;
    const u32 fromStride = job.fromStream->Stride;
    const u32 toStride = job.toStream->Stride;
    // The mapped pointers refer to vertex 0, so the start of the range is added here on both
    // sides.
    const u8* from = job.from + static_cast<size_t>(job.source.firstVertex) * fromStride;
    u8* to = job.to + static_cast<size_t>(job.target.firstVertex) * toStride;
    const u32 count = job.count;
    withReader(*job.fromStream, scale, [=](const auto& read) {
        const u8* in = from;
        u8* out8 = to;
        for (u32 v = 0; v < count; ++v, in += fromStride, out8 += toStride) {
            f32 p[3];
            read(in, p);
            // Each result sums the three components times their matrix elements and adds one of
            // elements 12 to 14. A matrix that only moves by 5 in x takes (1, 2, 3) to (6, 2, 3).
            const f32 out[3] = {p[0] * m0 + p[1] * m4 + p[2] * m8 + t0, p[0] * m1 + p[1] * m5 + p[2] * m9 + t1,
                                p[0] * m2 + p[1] * m6 + p[2] * m10 + t2};
            // With two floats the third result is dropped, so whatever follows the pair in an
            // interleaved vertex is left alone.
            if (written == 3) {
                std::memcpy(out8, out, 3 * sizeof(f32));
            } else {
                std::memcpy(out8, out, 2 * sizeof(f32));
            }
        }
    });
}

// Stored shorts are used at face value, since batchVertices has already put any packing scale and
// offset into the matrix.
void writePositions(const SVertexJob& job, const core::matrix4& m)
{
    writeTransformed(job, m, 1.0f, true, 3);
}

void writeDirections(const SVertexJob& job, const core::matrix4& m)
{
    // Integer directions are normalised: a byte of 127 and a short of 32767 both become 1.0.
    const f32 scale = job.fromStream->ComponentType == ECT_BYTE    ? 1.0f / 127.0f
                      : job.fromStream->ComponentType == ECT_SHORT ? 1.0f / 32767.0f
                                                                   : 1.0f;
    writeTransformed(job, m, scale, false, 3);
}

void writeTexCoords(const SVertexJob& job, const core::matrix4& m)
{
    // Three-component targets take the matrix unchanged, with the translation in elements 12 to 14
    // as for positions.
    if (job.toStream->ComponentCount == 3) {
        writeTransformed(job, m, 1.0f, true, 3);
        return;
    }
    // (u, v) -> (M0 u + M4 v + M8, M1 u + M5 v + M9): the 2D matrix keeps
    // its translation in the third row.
    core::matrix4 planar;
    // Rewrites the 2D layout into the one writeTransformed expects. Elements 8 and 9 move to 12
    // and 13, and the third row is cleared so that a third source component has no effect. With
    // m[0] = 2 and m[8] = 0.25, the point (0.5, 0) gets u = 1.25.
    planar[0] = m[0];
    planar[1] = m[1];
    planar[4] = m[4];
    planar[5] = m[5];
    planar[8] = 0.0f;
    planar[9] = 0.0f;
    planar[10] = 0.0f;
    planar[12] = m[8];
    planar[13] = m[9];
    planar[14] = 0.0f;
    writeTransformed(job, planar, 1.0f, true, 2);
}

// Copies without conversion. `bytes` must not exceed the element on either side; the range checks
// in batchVertices come before this call.
void copyBytes(const SVertexJob& job, u32 bytes)
{
    const u8* from = job.from + static_cast<size_t>(job.source.firstVertex) * job.fromStream->Stride;
    u8* to = job.to + static_cast<size_t>(job.target.firstVertex) * job.toStream->Stride;
    for (u32 v = 0; v < job.count; ++v, from += job.fromStream->Stride, to += job.toStream->Stride) {
        std::memcpy(to, from, bytes);
    }
}

// Repeats one value over the target range, for attributes the item has no stream for.
void fill(const SVertexJob& job, const void* value, u32 bytes)
{
    u8* to = job.to + static_cast<size_t>(job.target.firstVertex) * job.toStream->Stride;
    for (u32 v = 0; v < job.count; ++v, to += job.toStream->Stride) {
        std::memcpy(to, value, bytes);
    }
}

// Reads parameter `id` of the material, or of the global manager when bit
// 15 is set.
template <class Value>
bool readParameter(const CMaterial& material, u16 id, Value& value)
{
    // Tested before the flag bit, so that the marker is not looked up as an id.
    if (id == CMaterialRenderer::UNBOUND) {
        return false;
    }
    if ((id & CMaterialRenderer::GLOBAL_BINDING) == 0) {
        return material.getParameter(id, 0, value);
    }
    const CMaterialRenderer* renderer = material.getMaterialRenderer();
    IVideoDriver* driver = renderer != nullptr ? renderer->getVideoDriver() : nullptr;
    CGlobalMaterialParameterManager* globals =
        driver != nullptr ? driver->getGlobalMaterialParameterManager() : nullptr;
    // The flag bit is removed because the manager's own ids do not contain it.
    return globals != nullptr &&
           globals->getParameter(static_cast<u16>(id & ~CMaterialRenderer::GLOBAL_BINDING), 0, value);
}

// Resolves ids in the same way as readParameter, so that the definition and the value of one id
// come from the same place. Null means that nothing is bound or that it cannot be looked up.
const SShaderParameterDef* parameterDef(const CMaterial& material, u16 id)
{
    const CMaterialRenderer* renderer = material.getMaterialRenderer();
    if (id == CMaterialRenderer::UNBOUND || renderer == nullptr) {
        return nullptr;
    }
    if ((id & CMaterialRenderer::GLOBAL_BINDING) == 0) {
        return renderer->getParameterDef(id);
    }
    IVideoDriver* driver = renderer->getVideoDriver();
    CGlobalMaterialParameterManager* globals =
        driver != nullptr ? driver->getGlobalMaterialParameterManager() : nullptr;
    return globals != nullptr ? globals->getParameterDef(static_cast<u16>(id & ~CMaterialRenderer::GLOBAL_BINDING))
                              : nullptr;
}

// An offset parameter (two or three floats) into the translation of a
// texture matrix; a missing value leaves zeros.
void writeTexcoordOffset(const CMaterial& material, u16 id, const SShaderParameterDef& def, bool three,
                         core::matrix4& p)
{
    core::vector3df o;
    core::vector2df o2;
    if (def.valueType == ESPT_FLOAT2 && readParameter(material, id, o2)) {
        o.X = o2.X;
        o.Y = o2.Y;
    } else if (def.valueType == ESPT_FLOAT3) {
        readParameter(material, id, o);
    }
    // Three-component coordinates keep the offset in elements 12 to 14; two-component ones keep it
    // in 8 and 9, where writeTexCoords picks it up.
    const u32 zOffset = three ? 12 : 8;
    p[zOffset] = o.X;
    p[zOffset + 1] = o.Y;
    if (three) {
        p[14] = o.Z;
    }
}

// The matrix of one parameter bound to a texture-coordinate channel.
core::matrix4 parameterMatrix(const CMaterial& material, u16 id, bool three, bool& textureSeen)
{
    core::matrix4 p;
    const SShaderParameterDef* def = parameterDef(material, id);
    // An unknown parameter yields the identity, which leaves the product in textureMatrix as it
    // was.
    if (def == nullptr) {
        return p;
    }
    const u32 zOffset = three ? 12 : 8;
    switch (def->semantic) {
    case ESPS_TEXTURE: {
        ITexture* texture = nullptr;
        // The first texture that can be read contributes its scale and offset, and later ones are
        // ignored; the caller keeps the flag across the links of one attribute. An unset texture
        // does not use up the turn.
        if (!textureSeen && readParameter(material, id, texture) && texture != nullptr) {
            textureSeen = true;
            core::vector3df scale(1.0f, 1.0f, 1.0f);
            core::vector3df offset;
            texture->getTextureMatrixScaleOffset(scale, offset);
            p[0] = scale.X;
            p[5] = scale.Y;
            p[zOffset] = offset.X;
            p[zOffset + 1] = offset.Y;
        }
        break;
    }
    case ESPS_TEXTURE_MATRIX:
        if (def->valueType == ESPT_FLOAT3X3) {
            core::matrix3 q;
            if (readParameter(material, id, q)) {
                // The 3x3 rows become the upper left of the 4x4 matrix, so a 2D translation in
                // q[6] and q[7] lands in elements 8 and 9.
                const f32 widened[16] = {q[0], q[1], q[2], 0, q[3], q[4], q[5], 0, q[6], q[7], q[8], 0, 0, 0, 0, 1};
                p.setM(widened);
            }
        } else if (def->valueType == ESPT_FLOAT4X4) {
            readParameter(material, id, p);
        }
        break;
    case ESPS_TEXCOORD_SCALE_OFFSET: {
        core::vector4df v;
        if (readParameter(material, id, v)) {
            // X and Y are the scale, Z and W the offset: (2, 2, 0.5, 0) maps u to 2u + 0.5.
            p[0] = v.X;
            p[5] = v.Y;
            p[zOffset] = v.Z;
            p[zOffset + 1] = v.W;
        }
        break;
    }
    case ESPS_TEXCOORD_SCALE: {
        core::vector3df s(1.0f, 1.0f, 1.0f);
        core::vector2df s2;
        // A two-float scale leaves Z at 1. If the value cannot be read, the case ends before the
        // matrix is touched.
        if (def->valueType == ESPT_FLOAT2 && readParameter(material, id, s2)) {
            s.X = s2.X;
            s.Y = s2.Y;
        } else if (def->valueType != ESPT_FLOAT3 || !readParameter(material, id, s)) {
            break;
        }
        p[0] = s.X;
        p[5] = s.Y;
        if (three) {
            p[10] = s.Z;
        }
        // A scale followed in the renderer's order by the offset of the same
        // semantic index takes it too.
        const u16 next = static_cast<u16>(id + 1);
        const SShaderParameterDef* following = parameterDef(material, next);
        // The semantic index must agree as well, so that the offset of another texture channel is
        // not picked up.
        if (following != nullptr && following->semantic == ESPS_TEXCOORD_OFFSET && following->subId == def->subId) {
            writeTexcoordOffset(material, next, *following, three, p);
        }
        break;
    }
    case ESPS_TEXCOORD_OFFSET: {
        writeTexcoordOffset(material, id, *def, three, p);
        break;
    }
    default:
        break;
    }
    return p;
}

// The accumulated texture matrix of attribute record `record` of the pass.
core::matrix4 textureMatrix(const CMaterial& material, const SRenderPass& pass, u32 record, bool three)
{
    // Stays the identity when there is no program, no link or no binding table.
    core::matrix4 accumulated;
    const IShaderProgram* program = pass.program;
    u32 count = 0;
    const u16* links = program != nullptr ? program->getAttributeLinks(record, count) : nullptr;
    const u16* ids = pass.getBindingIds();
    const IShaderProgram::SStage& stage = program != nullptr ? program->getStage(0) : IShaderProgram::SStage();
    bool textureSeen = false;
    for (u32 i = 0; i < count && ids != nullptr; ++i) {
        // Links count over the whole stage, while the binding ids start at its first bindable
        // parameter: with firstBindable 2, link 5 reads ids[3]. Links outside that range have no
        // id and are skipped.
        if (links[i] < stage.firstBindable || links[i] >= stage.count) {
            continue;
        }
        const u16 id = ids[links[i] - stage.firstBindable];
        // The order of the links matters because matrix products do not commute; each new matrix
        // goes to the left of what has been gathered.
        accumulated = parameterMatrix(material, id, three, textureSeen) * accumulated;
    }
    return accumulated;
}

// The default colour: the material's first "Diffuse Color", else white.
void diffuseColour(const CMaterial* material, u8 (&rgba)[4])
{
    // White is set first, so that each early return leaves a complete colour.
    rgba[0] = rgba[1] = rgba[2] = rgba[3] = 255;
    const CMaterialRenderer* renderer = material != nullptr ? material->getMaterialRenderer() : nullptr;
    if (renderer == nullptr) {
        return;
    }
    const u16 id = renderer->getParameterIDBySemantic(ESPS_DIFFUSE_COLOR);
    if (id == CMaterialRenderer::UNBOUND) {
        return;
    }
    SColor colour;
    SColorf colourf;
    core::vector4df v;
    // The parameter may be held as a byte colour, a float colour or four floats; the first type
    // the material returns a value for is used.
    if (material->getParameter(id, 0, colour)) {
        rgba[0] = static_cast<u8>(colour.getRed());
        rgba[1] = static_cast<u8>(colour.getGreen());
        rgba[2] = static_cast<u8>(colour.getBlue());
        rgba[3] = static_cast<u8>(colour.getAlpha());
        return;
    }
    if (material->getParameter(id, 0, colourf)) {
        v = core::vector4df(colourf.r, colourf.g, colourf.b, colourf.a);
    } else if (!material->getParameter(id, 0, v)) {
        return;
    }
    const f32 c[4] = {v.X, v.Y, v.Z, v.W};
    for (u32 i = 0; i < 4; ++i) {
        // Clamping comes before the cast because a float outside the range of u8 has no defined
        // conversion. Adding 0.5 rounds to the nearest value, so 0.5 gives 128.
        rgba[i] = static_cast<u8>(std::clamp(c[i], 0.0f, 1.0f) * 255.0f + 0.5f);
    }
}

}  // namespace

// Returns the number of bytes written. 0 stands for a failure and also for an empty range, and
// batchItem treats both as a refusal.
u32 batchIndices(const SIndexStream& source, u32 firstPrimitive, u32 endPrimitive, IBuffer* target, u16 targetIndexType,
                 u32 firstTriangle, s32 vertexDelta)
{
    if (targetIndexType != EIT_16BIT && targetIndexType != EIT_32BIT) {
        os::Printer::logf(ELL_WARNING, "Trying to batch object with not supported index type");
        return 0;
    }
    const bool indexed = static_cast<bool>(source.Buffer);
    const u32 perPrimitive = trianglesPerPrimitive(source.PrimitiveType, indexed);
    if (target == nullptr || endPrimitive <= firstPrimitive || perPrimitive == 0) {
        return 0;
    }
    const u32 outSize = targetIndexType == EIT_16BIT ? 2 : 4;
    // Ten indexed quads become 20 triangles, so 60 indices or 120 bytes at 16 bits. The sizes are
    // computed in 64 bits so that a large range cannot wrap round and pass the test below.
    const u64 bytes = static_cast<u64>(endPrimitive - firstPrimitive) * perPrimitive * 3 * outSize;
    const u64 targetOffset = static_cast<u64>(firstTriangle) * 3 * outSize;
    if (targetOffset + bytes > target->getSize()) {
        os::Printer::logf(ELL_WARNING, "Cannot batch an item past the end of the batch's index buffer");
        return 0;
    }
    const u8* indices = nullptr;
    bool sourceMapped = false;
    if (indexed) {
        // Checking the end of the range is enough, as no earlier primitive reads further. Both the
        // stream's index count and the buffer's size must cover it, since a buffer may hold more
        // than this list.
        const u64 needed =
            source.Offset + indicesRead(source.PrimitiveType, endPrimitive) * indexSize(source.IndexType);
        if (indicesRead(source.PrimitiveType, endPrimitive) > source.IndexCount || needed > source.Buffer->getSize()) {
            os::Printer::logf(ELL_WARNING, "Cannot batch primitives past the end of an item's indices");
            return 0;
        }
        void* mapped = source.Buffer->map(EBMA_READ, 0, source.Buffer->getSize(), 0);
        if (mapped == nullptr) {
            os::Printer::logf(ELL_WARNING, "Cannot map input buffer for batching indices.");
            return 0;
        }
        // Remembered so that the source is unmapped even when mapping the target fails.
        sourceMapped = true;
        indices = static_cast<const u8*>(mapped) + source.Offset;
    }
    // Maps just the item's own slice, so the converters can write from position 0.
    void* out = target->map(EBMA_WRITE, static_cast<u32>(targetOffset), static_cast<u32>(bytes), 0);
    bool ok = out != nullptr;
    if (!ok) {
        os::Printer::logf(ELL_WARNING, "Cannot map output buffer for batching indices.");
    } else {
        const s64 limit = outSize == 2 ? 0xFFFF : 0xFFFFFFFFll;
        ok = outSize == 2 ? convertIndices(source, indices, firstPrimitive, endPrimitive, vertexDelta, limit,
                                           static_cast<u16*>(out))
                          : convertIndices(source, indices, firstPrimitive, endPrimitive, vertexDelta, limit,
                                           static_cast<u32*>(out));
        // Triangles converted before the failure stay in the target; the returned 0 tells the
        // caller not to count them.
        if (!ok) {
            os::Printer::logf(ELL_WARNING, "Cannot batch an item whose indices do not fit %u-bit indices", outSize * 8);
        }
        target->unmap();
    }
    if (sourceMapped) {
        source.Buffer->unmap();
    }
    // `bytes` cannot be 0 here, because empty ranges and types without triangles have returned
    // earlier.
    return ok ? static_cast<u32>(bytes) : 0;
}

// Writes the item's vertices attribute by attribute. Turning a transform off substitutes the
// identity, so the data still takes the same path. The first attribute that fails ends the call,
// with earlier ones already written.
bool batchVertices(const SBatchSource& source, const SBatchTarget& target, const core::matrix4& world,
                   bool transformPositions, bool transformNormals, bool applyTextureTransforms)
{
    const CMaterialRenderer* renderer = source.material != nullptr ? source.material->getMaterialRenderer() : nullptr;
    const SRenderPass* pass = renderer != nullptr ? renderer->getPass(source.technique, 0) : nullptr;
    // Without streams on both sides there is nothing to write; this counts as success and is
    // therefore tested before the missing pass.
    if (source.streams == nullptr || target.streams == nullptr) {
        return true;
    }
    if (pass == nullptr) {
        os::Printer::logf(ELL_WARNING, "Cannot batch an item whose material has no technique %u",
                          static_cast<unsigned>(source.technique));
        return false;
    }
    u8 attributes[256];
    const u32 attributeCount = getPassVertexAttributes(pass->program, attributes);
    // A reversed or empty range counts as 0 vertices: the streams are still checked, but no vertex
    // is written.
    const u32 count = source.endVertex > source.firstVertex ? source.endVertex - source.firstVertex : 0;
    const core::matrix4 identity;
    const core::matrix4& positionMatrix = transformPositions ? world : identity;
    const core::matrix4& normalMatrix = transformNormals ? world : identity;
    // An attribute is written only if the batch asks for it and the target streams have it.
    const u32 targetMask = target.attributeMask & target.streams->getAttributeMask();
    const u16 sourceFlags = source.streams->getFlags();
    const CVertexStreams::SScaleOffset* decode = source.streams->getScaleOffsets();

    CMappings mappings;
    // Indexed by stream number, so that a stream is mapped once even if the pass names its
    // attribute again.
    u8* sourceData[EVA_COUNT] = {};
    u8* targetData[EVA_COUNT] = {};
    bool colourRead = false;
    u8 colour[4];
    for (u32 i = 0; i < attributeCount; ++i) {
        const u32 a = attributes[i];
        const u8 ti = a < EVA_COUNT ? target.streamOfAttribute[a] : BATCH_NO_STREAM;
        const u8 si = a < EVA_COUNT ? source.streamOfAttribute[a] : BATCH_NO_STREAM;
        const SVertexStream* t = ti < target.streams->getStreamCount() ? &target.streams->getStreams()[ti] : nullptr;
        const SVertexStream* s = si < source.streams->getStreamCount() ? &source.streams->getStreams()[si] : nullptr;
        // An entry without a buffer is treated as absent, so the defaults below apply.
        if (s != nullptr && !s->hasStream()) {
            s = nullptr;
        }
        if (t != nullptr && ((targetMask >> a) & 1u) == 0) {
            continue;
        }
        // An attribute missing on both sides is ignored, but a number at or beyond EVA_COUNT
        // cannot be looked up and makes the item unfit for the batch.
        if (s == nullptr && t == nullptr) {
            if (a >= EVA_COUNT) {
                os::Printer::logf(ELL_WARNING, "Cannot batch an item with stream %s", attributeName(a));
                return false;
            }
            continue;
        }
        if (s != nullptr && t == nullptr) {
            continue;
        }
        // For any other attribute there is no rule to convert it, and the batch would be left with
        // unwritten data, so the item is refused.
        const bool known =
            a == EVA_POSITION || isTexCoord(a) || isDirection(a) || a == EVA_COLOR0 || a == EVA_INSTANCE_ID;
        if (!known) {
            os::Printer::logf(ELL_WARNING, "Cannot batch an item with stream %s", attributeName(a));
            return false;
        }
        if (targetData[ti] == nullptr) {
            targetData[ti] = t->hasStream() ? mappings.map(*t, EBMA_WRITE) : nullptr;
            if (targetData[ti] == nullptr) {
                os::Printer::logf(ELL_WARNING, "Cannot map output buffer for batching stream %s.", attributeName(a));
                return false;
            }
        }
        // Bytes per vertex for the bounds check: 12 for three floats, 8 or 12 for texture
        // coordinates, 4 for a colour and 1 for the instance number.
        const u32 written = a == EVA_POSITION || isDirection(a) ? 12
                            : isTexCoord(a)   ? 4 * std::max<u32>(2, std::min<u32>(t->ComponentCount, 3))
                            : a == EVA_COLOR0 ? 4
                                              : 1;
        // Comes after the mapping, which has shown that the stream has a buffer; `inside` reads
        // its size without a test.
        if (!inside(*t, target.firstVertex, count, written)) {
            os::Printer::logf(ELL_WARNING, "Cannot batch an item past the end of the batch's stream %s",
                              attributeName(a));
            return false;
        }
        SVertexJob job{source, target, count, nullptr, s, targetData[ti], t};
        if (s == nullptr) {
            // Positions have no default, so the target keeps what it holds.
            if (a == EVA_POSITION) {
                continue;
            }
            if (isTexCoord(a)) {
                const f32 zero[3] = {0.0f, 0.0f, 0.0f};
                fill(job, zero, written);
            } else if (isDirection(a)) {
                const f32 up[3] = {0.0f, 1.0f, 0.0f};
                fill(job, up, 12);
            } else if (a == EVA_COLOR0) {
                // Looked up when first needed, so items with their own colours skip the parameter
                // search.
                if (!colourRead) {
                    diffuseColour(source.material, colour);
                    colourRead = true;
                }
                fill(job, colour, 4);
            } else {
                fill(job, &source.instanceId, 1);
            }
            continue;
        }
        if (sourceData[si] == nullptr) {
            sourceData[si] = mappings.map(*s, EBMA_READ);
            if (sourceData[si] == nullptr) {
                os::Printer::logf(ELL_WARNING, "Cannot map input buffer for batching stream %s.", attributeName(a));
                return false;
            }
        }
        if (!inside(*s, source.firstVertex, count, elementBytes(*s))) {
            os::Printer::logf(ELL_WARNING, "Cannot batch vertices past the end of an item's stream %s",
                              attributeName(a));
            return false;
        }
        job.from = sourceData[si];
        // Applies to positions and texture coordinates; directions may also be bytes, which
        // writeDirections scales.
        const bool convertible = s->ComponentType == ECT_SHORT || s->ComponentType == ECT_FLOAT;
        if (a == EVA_POSITION) {
            if (!convertible) {
                continue;
            }
            core::matrix4 m = positionMatrix;
            if ((sourceFlags & CVertexStreams::EVSF_POSITION_SCALE_OFFSET) != 0 && decode != nullptr) {
                core::vector3df translation;
                // Packed positions decode as stored * Scale + Offset, and folding this into the
                // matrix saves a step per vertex. The transformed offset becomes the new
                // translation, so it has to be computed before the loop scales the matrix. With
                // the identity, Scale 0.01 and Offset 5, a stored 300 gives 3 + 5 = 8.
                m.transformVect(translation, decode[0].Offset);
                const f32 scale[3] = {decode[0].Scale.X, decode[0].Scale.Y, decode[0].Scale.Z};
                for (u32 column = 0; column < 3; ++column) {
                    for (u32 row = 0; row < 3; ++row) {
                        m[4 * column + row] *= scale[column];
                    }
                }
                m[12] = translation.X;
                m[13] = translation.Y;
                m[14] = translation.Z;
            }
            writePositions(job, m);
        } else if (isTexCoord(a)) {
            if (!convertible) {
                continue;
            }
            const bool three = t->ComponentCount == 3;
            core::matrix4 m = applyTextureTransforms ? textureMatrix(*source.material, *pass, i, three) : identity;
            const u32 channel = a - EVA_TEXCOORD0;
            // Bit 3 marks the first texture channel as packed and bit 6 the fourth; channels from
            // 4 on are taken as stored.
            const bool decoded = channel < 4 && (sourceFlags & (1u << (3 + channel))) != 0 && decode != nullptr &&
                                 channel < source.streams->getTexCoordSetCount();
            if (decoded) {
                // Entry 0 belongs to the positions, so the channels start at 1.
                const CVertexStreams::SScaleOffset& d = decode[1 + channel];
                const u32 z = three ? 12 : 8;
                // The offset has to be added while the matrix is still unscaled. With m[0] = 2,
                // Offset.X = 0.5 and Scale.X = 0.25 the translation grows by 1 and m[0] becomes
                // 0.5, so a stored 4 gives 3, the same as 2 * (4 * 0.25 + 0.5).
                m[z] += m[0] * d.Offset.X + m[4] * d.Offset.Y;
                m[z + 1] += m[1] * d.Offset.X + m[5] * d.Offset.Y;
                m[0] *= d.Scale.X;
                m[1] *= d.Scale.X;
                m[4] *= d.Scale.Y;
                m[5] *= d.Scale.Y;
            }
            writeTexCoords(job, m);
        } else if (isDirection(a)) {
            writeDirections(job, normalMatrix);
        } else if (a == EVA_COLOR0) {
            // A source element smaller than 4 bytes is copied as far as it goes, which leaves the
            // rest of the target colour as it was.
            copyBytes(job, std::min<u32>(4, elementBytes(*s)));
        } else {
            copyBytes(job, 1);
        }
    }
    return true;
}

// Either part may be absent: without an index stream or index buffer just the vertices are
// written, and without vertex streams just the indices.
bool batchItem(const SBatchSource& source, const SBatchTarget& target, const core::matrix4& world)
{
    if (source.indexStream != nullptr && target.indexBuffer != nullptr) {
        // An item with vertices 100 to 149 placed at vertex 40 gets a delta of -60, so its last
        // vertex becomes 89.
        const s64 delta = static_cast<s64>(target.firstVertex) - static_cast<s64>(source.firstVertex);
        // A 16-bit batch reaches vertex 65,535 at most: an item past it would
        // wrap round onto other items' vertices.
        const s64 limit = target.indexType == EIT_16BIT ? 0xFFFF : 0xFFFFFFFFll;
        // Tests the vertex range itself, before anything is written, so an item is refused even if
        // its indices would not reach the last vertex.
        if (source.endVertex > source.firstVertex && static_cast<s64>(source.endVertex) - 1 + delta > limit) {
            os::Printer::logf(ELL_WARNING,
                              "Cannot batch an item whose last vertex %lld does not fit the batch's index type",
                              static_cast<long long>(static_cast<s64>(source.endVertex) - 1 + delta));
            return false;
        }
        if (batchIndices(*source.indexStream, source.firstPrimitive, source.endPrimitive, target.indexBuffer,
                         target.indexType, target.firstTriangle, static_cast<s32>(delta)) == 0) {
            return false;
        }
    }
    if (source.streams == nullptr || target.streams == nullptr) {
        return true;
    }
    return batchVertices(source, target, world, true, true, true);
}

}  // namespace tessel::video
