/*
 * Rebuilds the model from a block in one forward pass, in the order the bytes hold the records:
 * versions, constant pools, method infos, metadata, instances, classes, scripts, bodies. A single
 * reader carries the position and a failure mark through all of it. A read past the end sets the
 * mark and yields zero or nothing, so the loops run on without testing it and decode looks once,
 * at the end. Field order and conditions must stay in step with the encoder's standard layout, or
 * a block no longer survives the round trip.
 */
#include "AbcDecoder.h"

#include <cstring>

namespace abcasm {

namespace {

// The position only moves forward and the failure mark is never cleared, so one late check covers
// every earlier read. A failed read leaves the position where it was.
class ByteReader {
public:
    // Keeps a reference, not a copy: the vector must outlive the reader.
    explicit ByteReader(const std::vector<uint8_t>& bytes) : mBytes(bytes) {}

    bool failed() const { return mFailed; }
    size_t left() const { return mBytes.size() - mPos; }

    uint32_t u8()
    {
        if (mPos >= mBytes.size()) {
            mFailed = true;
            return 0;
        }
        return mBytes[mPos++];
    }
    uint32_t u16()
    {
        // Read in its own statement because the operands of | may be evaluated in either order,
        // which could swap the two bytes.
        const uint32_t low = u8();
        return low | (u8() << 8);
    }
    uint32_t u30()
    {
        uint32_t value = 0;
        // Seven bits a byte, lowest group first, while the top bit is set: AC 02 gives 0x2C + (2
        // << 7) = 300. Five bytes is the limit even if the fifth asks for more, and only the low
        // four bits of that fifth byte fit in the result.
        for (int shift = 0; shift < 35; shift += 7) {
            const uint32_t b = u8();
            value |= (b & 0x7F) << shift;
            if ((b & 0x80) == 0) {
                break;
            }
        }
        return value;
    }
    double d64()
    {
        uint64_t bits = 0;
        for (int i = 0; i < 8; ++i) {
            bits |= uint64_t(u8()) << (8 * i);
        }
        double d;
        // Copies the bit pattern; a cast would convert the integer's value instead.
        std::memcpy(&d, &bits, sizeof d);
        return d;
    }
    std::vector<uint8_t> bytes(uint32_t n)
    {
        // Compared with what is left rather than added to mPos, so a huge length cannot wrap the
        // sum where size_t has 32 bits.
        if (n > left()) {
            mFailed = true;
            return {};
        }
        std::vector<uint8_t> out(mBytes.begin() + long(mPos), mBytes.begin() + long(mPos + n));
        mPos += n;
        return out;
    }
    // A count of records that each take at least one byte.
    uint32_t count()
    {
        const uint32_t n = u30();
        // Callers size vectors with the result, so a few bytes claiming billions of records must
        // be stopped before the allocation.
        if (n > left()) {
            mFailed = true;
            return 0;
        }
        return n;
    }
    uint32_t poolCount()
    {
        const uint32_t n = count();
        // The stored count includes the implicit entry 0: 3 means two entries follow, while 0 and
        // 1 both mean none.
        return n == 0 ? 0 : n - 1;
    }

private:
    const std::vector<uint8_t>& mBytes;
    size_t mPos = 0;
    bool mFailed = false;
};

std::vector<Trait> readTraits(ByteReader& r)
{
    std::vector<Trait> traits(r.count());
    for (Trait& t : traits) {
        t.name = r.u30();
        t.kind = uint8_t(r.u8());
        // The low nibble decides which fields follow; above 6 there are none, and reading goes
        // straight on to the metadata test.
        const int kind = t.kind & 0x0F;
        if (kind == 0 || kind == 6) {
            t.id = r.u30();
            t.index = r.u30();
            t.valueIndex = r.u30();
            // The kind byte is present only when the value index is not zero. Reading it
            // regardless would shift everything after it by one byte.
            t.valueKind = t.valueIndex != 0 ? uint8_t(r.u8()) : 0;
        } else if (kind <= 5) {
            t.id = r.u30();
            t.index = r.u30();
        }
        if ((t.kind & 0x40) != 0) {
            t.metadata.resize(r.count());
            for (uint32_t& m : t.metadata) {
                m = r.u30();
            }
        }
    }
    return traits;
}

}  // namespace

bool AbcDecoder::decode(const std::vector<uint8_t>& bytes, AbcFile& f, std::string& error)
{
    ByteReader r(bytes);
    // Drops whatever the caller's model held, count overrides included, so encoding the result
    // writes real counts.
    f = AbcFile();
    f.minor = uint16_t(r.u16());
    f.major = uint16_t(r.u16());
    f.ints.resize(r.poolCount());
    for (int32_t& v : f.ints) {
        // Negative values are stored as their 32-bit pattern: FF FF FF FF 0F reads as 0xFFFFFFFF
        // and becomes -1.
        v = int32_t(r.u30());
    }
    f.uints.resize(r.poolCount());
    for (uint32_t& v : f.uints) {
        v = r.u30();
    }
    f.doubles.resize(r.poolCount());
    for (double& v : f.doubles) {
        v = r.d64();
    }
    f.strings.resize(r.poolCount());
    for (std::string& s : f.strings) {
        const std::vector<uint8_t> text = r.bytes(r.u30());
        s.assign(text.begin(), text.end());
    }
    f.namespaces.resize(r.poolCount());
    for (auto& [kind, name] : f.namespaces) {
        kind = uint8_t(r.u8());
        name = r.u30();
    }
    f.sets.resize(r.poolCount());
    for (auto& set : f.sets) {
        set.resize(r.count());
        for (uint32_t& ns : set) {
            ns = r.u30();
        }
    }
    f.multinames.resize(r.poolCount());
    for (Multiname& m : f.multinames) {
        m.kind = uint8_t(r.u8());
        // Each kind has its own fields in its own order. A kind not listed takes no bytes beyond
        // the kind itself.
        switch (m.kind) {
        case 0x07:
        case 0x0D:
            m.ns = r.u30();
            m.name = r.u30();
            break;
        case 0x0F:
        case 0x10:
            m.name = r.u30();
            break;
        case 0x09:
        case 0x0E:
            m.name = r.u30();
            m.set = r.u30();
            break;
        case 0x1B:
        case 0x1C:
            m.set = r.u30();
            break;
        case 0x1D: {
            // The base name comes before the count and is not part of it, so a count of 1 leaves
            // two entries in params.
            m.params.push_back(r.u30());
            const uint32_t n = r.count();
            for (uint32_t i = 0; i < n; ++i) {
                m.params.push_back(r.u30());
            }
            break;
        }
        default:
            break;
        }
    }
    f.methods.resize(r.count());
    for (MethodInfo& m : f.methods) {
        m.paramCount = r.count();
        m.returnType = r.u30();
        m.paramTypes.resize(m.paramCount);
        for (uint32_t& t : m.paramTypes) {
            t = r.u30();
        }
        m.name = r.u30();
        m.flags = uint8_t(r.u8());
        if ((m.flags & 0x08) != 0) {
            m.options.resize(r.count());
            for (auto& [index, kind] : m.options) {
                index = r.u30();
                kind = uint8_t(r.u8());
            }
        }
        if ((m.flags & 0x80) != 0) {
            // The names have no count of their own; there is one for each parameter.
            m.paramNames.resize(m.paramCount);
            for (uint32_t& n : m.paramNames) {
                n = r.u30();
            }
        }
    }
    f.metadata.resize(r.count());
    for (Metadata& m : f.metadata) {
        m.name = r.u30();
        m.items.resize(r.count());
        for (auto& [key, value] : m.items) {
            key = r.u30();
            value = r.u30();
        }
    }
    f.instances.resize(r.count());
    for (InstanceInfo& c : f.instances) {
        c.name = r.u30();
        c.superName = r.u30();
        c.flags = uint8_t(r.u8());
        if ((c.flags & 0x08) != 0) {
            c.protectedNs = r.u30();
        }
        c.interfaces.resize(r.count());
        for (uint32_t& i : c.interfaces) {
            i = r.u30();
        }
        c.iinit = r.u30();
        c.traits = readTraits(r);
    }
    // Class infos carry no count in the block: there is one for each instance, in the same order.
    f.classes.resize(f.instances.size());
    for (InitTraits& c : f.classes) {
        c.init = r.u30();
        c.traits = readTraits(r);
    }
    f.scripts.resize(r.count());
    for (InitTraits& s : f.scripts) {
        s.init = r.u30();
        s.traits = readTraits(r);
    }
    f.bodies.resize(r.count());
    for (MethodBody& b : f.bodies) {
        b.method = r.u30();
        b.maxStack = r.u30();
        b.localCount = r.u30();
        b.initScopeDepth = r.u30();
        b.maxScopeDepth = r.u30();
        b.code = r.bytes(r.u30());
        b.exceptions.resize(r.count());
        for (ExceptionInfo& e : b.exceptions) {
            e.from = r.u30();
            e.to = r.u30();
            e.target = r.u30();
            e.type = r.u30();
            e.name = r.u30();
        }
        b.traits = readTraits(r);
    }
    // Tested before the leftover bytes, since a refused length leaves its bytes unread and would
    // otherwise be reported as trailing data. On false the model may be partly filled with zeros
    // and must not be used.
    if (r.failed()) {
        error = "the block ends before its records do";
        return false;
    }
    if (r.left() != 0) {
        error = "bytes follow the last method body";
        return false;
    }
    return true;
}

}  // namespace abcasm
