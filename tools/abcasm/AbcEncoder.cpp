/*
 * Appends the model to a growing byte vector, front to back, through small functions that each
 * write one kind of record. Indexes and flags go out as stored, without checks, and a record's own
 * flags or kind decide which optional fields follow. Both layouts share these functions. The
 * optimized one builds each method info and body in a temporary writer first, because the length
 * stands before the record and is known only once the record is written. The bytes depend on
 * nothing but the model and the options.
 */
#include "AbcEncoder.h"

#include <cstring>

namespace abcasm {

namespace {

class ByteWriter {
public:
    std::vector<uint8_t> bytes;

    void u8(uint32_t v) { bytes.push_back(uint8_t(v)); }
    void u16(uint32_t v)
    {
        u8(v & 0xFF);
        u8((v >> 8) & 0xFF);
    }
    void u30(uint32_t v)
    {
        // The loop tests at its end so that zero still writes one byte. The top bit marks that
        // more follow: 300 leaves 0x2C with 2 to come, giving AC 02.
        do {
            const uint8_t low = v & 0x7F;
            v >>= 7;
            u8(v != 0 ? (low | 0x80) : low);
        } while (v != 0);
    }
    void d64(double d)
    {
        uint64_t bits;
        // Takes the bit pattern of the double; the shifts below then fix the order as low byte
        // first on every host.
        std::memcpy(&bits, &d, sizeof bits);
        for (int i = 0; i < 8; ++i) {
            u8(uint32_t(bits >> (8 * i)) & 0xFF);
        }
    }
    void raw(const std::vector<uint8_t>& more) { bytes.insert(bytes.end(), more.begin(), more.end()); }
};

// Gives the number to write before a list. A filled pool counts its implicit entry 0 as well, so
// two entries give 3 and none gives 0; other lists give their plain size.
uint32_t countOf(const AbcFile& file, CountField field, size_t size, bool pool)
{
    const auto& o = file.countOverride[int(field)];
    // An override changes the number alone. The records written after it stay those in the model,
    // so the two may disagree.
    if (o) {
        return *o;
    }
    if (pool) {
        return size == 0 ? 0 : uint32_t(size + 1);
    }
    return uint32_t(size);
}

void writeTraits(ByteWriter& w, const std::vector<Trait>& traits)
{
    w.u30(uint32_t(traits.size()));
    for (const Trait& t : traits) {
        w.u30(t.name);
        w.u8(t.kind);
        // Mirrors readTraits: kinds 0 and 6 have a value, 1 to 5 have two numbers, and higher ones
        // have no fields here.
        const int kind = t.kind & 0x0F;
        if (kind == 0 || kind == 6) {
            w.u30(t.id);
            w.u30(t.index);
            w.u30(t.valueIndex);
            // A zero index means no value, and then valueKind is left out whatever it holds.
            if (t.valueIndex != 0) {
                w.u8(t.valueKind);
            }
        } else if (kind <= 5) {
            w.u30(t.id);
            w.u30(t.index);
        }
        // The attribute bit decides, not the list: without it, entries in metadata are not
        // written.
        if ((t.kind & 0x40) != 0) {
            w.u30(uint32_t(t.metadata.size()));
            for (uint32_t m : t.metadata) {
                w.u30(m);
            }
        }
    }
}

void writeConstantPool(ByteWriter& w, const AbcFile& f)
{
    w.u30(countOf(f, CountField::Ints, f.ints.size(), true));
    for (int32_t v : f.ints) {
        // The cast keeps the 32-bit pattern, so a negative number takes five bytes: -1 becomes FF
        // FF FF FF 0F.
        w.u30(uint32_t(v));
    }
    w.u30(countOf(f, CountField::UInts, f.uints.size(), true));
    for (uint32_t v : f.uints) {
        w.u30(v);
    }
    w.u30(countOf(f, CountField::Doubles, f.doubles.size(), true));
    for (double v : f.doubles) {
        w.d64(v);
    }
    w.u30(countOf(f, CountField::Strings, f.strings.size(), true));
    for (const std::string& s : f.strings) {
        // The length is in bytes, not characters.
        w.u30(uint32_t(s.size()));
        w.raw(std::vector<uint8_t>(s.begin(), s.end()));
    }
    w.u30(countOf(f, CountField::Namespaces, f.namespaces.size(), true));
    for (const auto& [kind, name] : f.namespaces) {
        w.u8(kind);
        w.u30(name);
    }
    w.u30(countOf(f, CountField::Sets, f.sets.size(), true));
    for (const auto& set : f.sets) {
        w.u30(uint32_t(set.size()));
        for (uint32_t ns : set) {
            w.u30(ns);
        }
    }
    w.u30(countOf(f, CountField::Multinames, f.multinames.size(), true));
    for (const Multiname& m : f.multinames) {
        w.u8(m.kind);
        // The field order for each kind must match the decoder's switch.
        switch (m.kind) {
        case 0x07:
        case 0x0D:
            w.u30(m.ns);
            w.u30(m.name);
            break;
        case 0x0F:
        case 0x10:
            w.u30(m.name);
            break;
        case 0x09:
        case 0x0E:
            w.u30(m.name);
            w.u30(m.set);
            break;
        case 0x1B:
        case 0x1C:
            w.u30(m.set);
            break;
        case 0x1D:
            // params holds the base name first, so the count is one less than its size: a base and
            // one parameter write 1. The empty case is kept apart because size() - 1 would wrap;
            // it writes a zero base and a zero count.
            w.u30(m.params.empty() ? 0 : m.params[0]);
            w.u30(m.params.empty() ? 0 : uint32_t(m.params.size() - 1));
            for (size_t i = 1; i < m.params.size(); ++i) {
                w.u30(m.params[i]);
            }
            break;
        default:
            break;
        }
    }
}

void writeMethodInfo(ByteWriter& w, const MethodInfo& m)
{
    // Written as stored, not taken from paramTypes. A reader uses it to find the end of the types,
    // and of the names if flagged, so all three must agree for the record to read back correctly.
    w.u30(m.paramCount);
    w.u30(m.returnType);
    for (uint32_t t : m.paramTypes) {
        w.u30(t);
    }
    w.u30(m.name);
    w.u8(m.flags);
    if ((m.flags & 0x08) != 0) {
        w.u30(uint32_t(m.options.size()));
        for (const auto& [index, kind] : m.options) {
            w.u30(index);
            w.u8(kind);
        }
    }
    if ((m.flags & 0x80) != 0) {
        // No count goes before the names; a reader expects paramCount of them.
        for (uint32_t n : m.paramNames) {
            w.u30(n);
        }
    }
}

void writeInstance(ByteWriter& w, const InstanceInfo& c)
{
    w.u30(c.name);
    w.u30(c.superName);
    w.u8(c.flags);
    if ((c.flags & 0x08) != 0) {
        w.u30(c.protectedNs);
    }
    w.u30(uint32_t(c.interfaces.size()));
    for (uint32_t i : c.interfaces) {
        w.u30(i);
    }
    w.u30(c.iinit);
    writeTraits(w, c.traits);
}

// A body from max_stack on.
void writeBodyRest(ByteWriter& w, const MethodBody& b)
{
    // The owning method's index is left to the caller, because the optimized layout puts the
    // length between that index and these fields.
    w.u30(b.maxStack);
    w.u30(b.localCount);
    w.u30(b.initScopeDepth);
    w.u30(b.maxScopeDepth);
    w.u30(uint32_t(b.code.size()));
    w.raw(b.code);
    w.u30(uint32_t(b.exceptions.size()));
    for (const ExceptionInfo& e : b.exceptions) {
        w.u30(e.from);
        w.u30(e.to);
        w.u30(e.target);
        w.u30(e.type);
        w.u30(e.name);
    }
    writeTraits(w, b.traits);
}

void writeLengthPrefixed(ByteWriter& w, const ByteWriter& part, int32_t skew)
{
    // The sum is made in 64 bits and then cut to 32, so a skew below the true size wraps: 4 bytes
    // with a skew of -5 write 0xFFFFFFFF. The record's bytes are never changed, only the number
    // before them.
    w.u30(uint32_t(int64_t(part.bytes.size()) + skew));
    w.raw(part.bytes);
}

}  // namespace

std::vector<uint8_t> AbcEncoder::encode(const AbcFile& f, const Options& options)
{
    ByteWriter w;
    w.u16(f.minor);
    w.u16(f.major);
    writeConstantPool(w, f);
    // Kept because the optimized layout writes it twice, here and again ahead of the moved method
    // infos. An override therefore shows in both places.
    const uint32_t methodCount = countOf(f, CountField::Methods, f.methods.size(), false);
    w.u30(methodCount);
    if (!options.optimized) {
        for (const MethodInfo& m : f.methods) {
            writeMethodInfo(w, m);
        }
    }
    // The count is written in both layouts, though in the optimized one no records follow it.
    w.u30(countOf(f, CountField::Metadata, f.metadata.size(), false));
    if (!options.optimized) {
        for (const Metadata& m : f.metadata) {
            w.u30(m.name);
            w.u30(uint32_t(m.items.size()));
            for (const auto& [key, value] : m.items) {
                w.u30(key);
                w.u30(value);
            }
        }
    }
    w.u30(countOf(f, CountField::Classes, f.instances.size(), false));
    for (const InstanceInfo& c : f.instances) {
        writeInstance(w, c);
    }
    // No count goes out here: readers reuse the one written before the instances, so classes must
    // have as many entries as instances.
    for (const InitTraits& c : f.classes) {
        w.u30(c.init);
        writeTraits(w, c.traits);
    }
    w.u30(countOf(f, CountField::Scripts, f.scripts.size(), false));
    for (const InitTraits& s : f.scripts) {
        w.u30(s.init);
        writeTraits(w, s.traits);
    }
    if (options.optimized) {
        w.u30(methodCount);
        for (const MethodInfo& m : f.methods) {
            ByteWriter part;
            writeMethodInfo(part, m);
            writeLengthPrefixed(w, part, options.lengthSkew);
        }
    }
    w.u30(countOf(f, CountField::Bodies, f.bodies.size(), false));
    for (const MethodBody& b : f.bodies) {
        // Stays outside the length, so a reader knows whose body this is before deciding to pass
        // over it.
        w.u30(b.method);
        if (!options.optimized) {
            writeBodyRest(w, b);
            continue;
        }
        // A fresh writer for each body, so that its size is that of this body alone.
        ByteWriter part;
        writeBodyRest(part, b);
        writeLengthPrefixed(w, part, options.lengthSkew);
    }
    return w.bytes;
}

}  // namespace abcasm
