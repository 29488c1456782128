/*
 * Maps AVM2 opcode bytes and instruction names to the operands that follow them. Each row of the
 * table gives the byte, the name and the operand kinds in the order they stand in the code.
 * Decoding starts from the byte and writing from the name, and both lookups end at the same row.
 * The table is constant data built at compile time, so it needs no set-up call, and the pointers
 * handed out stay valid for the whole program without being owned by the caller.
 */
#pragma once

#include <cstdint>
#include <string_view>

namespace swfcore {

// What follows an AVM2 opcode in the code bytes. Pool indices and immediates
// are variable-length integers; branch offsets are 24-bit signed values
// counted from the end of the instruction.
enum class Avm2Operand : uint8_t {
    // Has to stay the first enumerator: its value 0 is what unlisted operand slots are initialised
    // to, so a row written with {} has four of these.
    None,
    U8,         // one byte (pushbyte, getscopeobject)
    // Gives the encoding only, not the meaning: pushshort, getslot and debugline use it as well as
    // the call counts, so which range check applies depends on the opcode.
    U30,        // an immediate count or register number
    // A jump at position 10 takes one opcode byte and three offset bytes, so it ends at 14, and an
    // offset of 5 leads to 19. The same offset in a lookupswitch at 10 leads to 15, because that
    // one counts from its own start.
    S24,        // a branch offset
    // The index kinds from here on share one encoding; they are kept apart so that an index is
    // looked up in, and checked against, the right table.
    IntIndex,   // integer pool
    UIntIndex,  // unsigned integer pool
    DoubleIndex,
    StringIndex,
    NamespaceIndex,
    MultinameIndex,
    MethodIndex,
    ClassIndex,
    // Used by newcatch alone; it selects an entry of the running method body's exception table
    // rather than of a constant pool.
    ExceptionIndex,
    // lookupswitch: s24 default, u30 case count - 1, then that many + 1 s24
    // cases, all counted from the start of the instruction.
    Switch,
};

// One instruction. The name views a string literal, so a copied row stays usable.
struct Avm2Opcode {
    // Must be unique in the table: the lookup takes the first match, and a later row with the same
    // code could be reached only by its name.
    uint8_t code;
    std::string_view name;
    // In byte order: callproperty has the name index first and the argument count second. Unused
    // slots at the end are None, but debug fills all four, so a loop over them must stop at four
    // as well as at None.
    Avm2Operand operands[4];
};

// Every instruction the assembler writes and the interpreter decodes, in
// code order. Both read this one table.
inline constexpr Avm2Opcode kAvm2Opcodes[] = {
    // clang-format off
    {0x01, "bkpt", {}}, {0x02, "nop", {}}, {0x03, "throw", {}},
    {0x04, "getsuper", {Avm2Operand::MultinameIndex}}, {0x05, "setsuper", {Avm2Operand::MultinameIndex}},
    {0x06, "dxns", {Avm2Operand::StringIndex}}, {0x07, "dxnslate", {}},
    {0x08, "kill", {Avm2Operand::U30}}, {0x09, "label", {}},
    {0x0C, "ifnlt", {Avm2Operand::S24}}, {0x0D, "ifnle", {Avm2Operand::S24}},
    {0x0E, "ifngt", {Avm2Operand::S24}}, {0x0F, "ifnge", {Avm2Operand::S24}},
    {0x10, "jump", {Avm2Operand::S24}}, {0x11, "iftrue", {Avm2Operand::S24}},
    {0x12, "iffalse", {Avm2Operand::S24}}, {0x13, "ifeq", {Avm2Operand::S24}},
    {0x14, "ifne", {Avm2Operand::S24}}, {0x15, "iflt", {Avm2Operand::S24}},
    {0x16, "ifle", {Avm2Operand::S24}}, {0x17, "ifgt", {Avm2Operand::S24}},
    {0x18, "ifge", {Avm2Operand::S24}}, {0x19, "ifstricteq", {Avm2Operand::S24}},
    {0x1A, "ifstrictne", {Avm2Operand::S24}}, {0x1B, "lookupswitch", {Avm2Operand::Switch}},
    {0x1C, "pushwith", {}}, {0x1D, "popscope", {}}, {0x1E, "nextname", {}}, {0x1F, "hasnext", {}},
    {0x20, "pushnull", {}}, {0x21, "pushundefined", {}}, {0x23, "nextvalue", {}},
    {0x24, "pushbyte", {Avm2Operand::U8}}, {0x25, "pushshort", {Avm2Operand::U30}},
    {0x26, "pushtrue", {}}, {0x27, "pushfalse", {}}, {0x28, "pushnan", {}},
    {0x29, "pop", {}}, {0x2A, "dup", {}}, {0x2B, "swap", {}},
    {0x2C, "pushstring", {Avm2Operand::StringIndex}}, {0x2D, "pushint", {Avm2Operand::IntIndex}},
    {0x2E, "pushuint", {Avm2Operand::UIntIndex}}, {0x2F, "pushdouble", {Avm2Operand::DoubleIndex}},
    {0x30, "pushscope", {}}, {0x31, "pushnamespace", {Avm2Operand::NamespaceIndex}},
    {0x32, "hasnext2", {Avm2Operand::U30, Avm2Operand::U30}},
    {0x35, "li8", {}}, {0x36, "li16", {}}, {0x37, "li32", {}}, {0x38, "lf32", {}}, {0x39, "lf64", {}},
    {0x3A, "si8", {}}, {0x3B, "si16", {}}, {0x3C, "si32", {}}, {0x3D, "sf32", {}}, {0x3E, "sf64", {}},
    {0x40, "newfunction", {Avm2Operand::MethodIndex}}, {0x41, "call", {Avm2Operand::U30}},
    {0x42, "construct", {Avm2Operand::U30}}, {0x43, "callmethod", {Avm2Operand::U30, Avm2Operand::U30}},
    {0x44, "callstatic", {Avm2Operand::MethodIndex, Avm2Operand::U30}},
    {0x45, "callsuper", {Avm2Operand::MultinameIndex, Avm2Operand::U30}},
    {0x46, "callproperty", {Avm2Operand::MultinameIndex, Avm2Operand::U30}},
    {0x47, "returnvoid", {}}, {0x48, "returnvalue", {}}, {0x49, "constructsuper", {Avm2Operand::U30}},
    {0x4A, "constructprop", {Avm2Operand::MultinameIndex, Avm2Operand::U30}},
    {0x4C, "callproplex", {Avm2Operand::MultinameIndex, Avm2Operand::U30}},
    {0x4E, "callsupervoid", {Avm2Operand::MultinameIndex, Avm2Operand::U30}},
    {0x4F, "callpropvoid", {Avm2Operand::MultinameIndex, Avm2Operand::U30}},
    {0x50, "sxi1", {}}, {0x51, "sxi8", {}}, {0x52, "sxi16", {}},
    {0x53, "applytype", {Avm2Operand::U30}}, {0x55, "newobject", {Avm2Operand::U30}},
    {0x56, "newarray", {Avm2Operand::U30}}, {0x57, "newactivation", {}},
    {0x58, "newclass", {Avm2Operand::ClassIndex}}, {0x59, "getdescendants", {Avm2Operand::MultinameIndex}},
    {0x5A, "newcatch", {Avm2Operand::ExceptionIndex}},
    {0x5D, "findpropstrict", {Avm2Operand::MultinameIndex}}, {0x5E, "findproperty", {Avm2Operand::MultinameIndex}},
    {0x5F, "finddef", {Avm2Operand::MultinameIndex}}, {0x60, "getlex", {Avm2Operand::MultinameIndex}},
    {0x61, "setproperty", {Avm2Operand::MultinameIndex}}, {0x62, "getlocal", {Avm2Operand::U30}},
    {0x63, "setlocal", {Avm2Operand::U30}}, {0x64, "getglobalscope", {}},
    {0x65, "getscopeobject", {Avm2Operand::U8}}, {0x66, "getproperty", {Avm2Operand::MultinameIndex}},
    {0x68, "initproperty", {Avm2Operand::MultinameIndex}}, {0x6A, "deleteproperty", {Avm2Operand::MultinameIndex}},
    {0x6C, "getslot", {Avm2Operand::U30}}, {0x6D, "setslot", {Avm2Operand::U30}},
    {0x6E, "getglobalslot", {Avm2Operand::U30}}, {0x6F, "setglobalslot", {Avm2Operand::U30}},
    {0x70, "convert_s", {}}, {0x71, "esc_xelem", {}}, {0x72, "esc_xattr", {}}, {0x73, "convert_i", {}},
    {0x74, "convert_u", {}}, {0x75, "convert_d", {}}, {0x76, "convert_b", {}}, {0x77, "convert_o", {}},
    {0x78, "checkfilter", {}},
    {0x80, "coerce", {Avm2Operand::MultinameIndex}}, {0x81, "coerce_b", {}}, {0x82, "coerce_a", {}},
    {0x83, "coerce_i", {}}, {0x84, "coerce_d", {}}, {0x85, "coerce_s", {}},
    {0x86, "astype", {Avm2Operand::MultinameIndex}}, {0x87, "astypelate", {}},
    {0x88, "coerce_u", {}}, {0x89, "coerce_o", {}},
    {0x90, "negate", {}}, {0x91, "increment", {}}, {0x92, "inclocal", {Avm2Operand::U30}},
    {0x93, "decrement", {}}, {0x94, "declocal", {Avm2Operand::U30}}, {0x95, "typeof", {}},
    {0x96, "not", {}}, {0x97, "bitnot", {}},
    {0xA0, "add", {}}, {0xA1, "subtract", {}}, {0xA2, "multiply", {}}, {0xA3, "divide", {}},
    {0xA4, "modulo", {}}, {0xA5, "lshift", {}}, {0xA6, "rshift", {}}, {0xA7, "urshift", {}},
    {0xA8, "bitand", {}}, {0xA9, "bitor", {}}, {0xAA, "bitxor", {}}, {0xAB, "equals", {}},
    {0xAC, "strictequals", {}}, {0xAD, "lessthan", {}}, {0xAE, "lessequals", {}},
    {0xAF, "greaterthan", {}}, {0xB0, "greaterequals", {}}, {0xB1, "instanceof", {}},
    {0xB2, "istype", {Avm2Operand::MultinameIndex}}, {0xB3, "istypelate", {}}, {0xB4, "in", {}},
    {0xC0, "increment_i", {}}, {0xC1, "decrement_i", {}}, {0xC2, "inclocal_i", {Avm2Operand::U30}},
    {0xC3, "declocal_i", {Avm2Operand::U30}}, {0xC4, "negate_i", {}}, {0xC5, "add_i", {}},
    {0xC6, "subtract_i", {}}, {0xC7, "multiply_i", {}},
    {0xD0, "getlocal0", {}}, {0xD1, "getlocal1", {}}, {0xD2, "getlocal2", {}}, {0xD3, "getlocal3", {}},
    {0xD4, "setlocal0", {}}, {0xD5, "setlocal1", {}}, {0xD6, "setlocal2", {}}, {0xD7, "setlocal3", {}},
    {0xEF, "debug", {Avm2Operand::U8, Avm2Operand::StringIndex, Avm2Operand::U8, Avm2Operand::U30}},
    {0xF0, "debugline", {Avm2Operand::U30}}, {0xF1, "debugfile", {Avm2Operand::StringIndex}},
    {0xF2, "bkptline", {Avm2Operand::U30}}, {0xF3, "timestamp", {}},
    // clang-format on
};

// The entry of an opcode or a name; null when there is none.
constexpr const Avm2Opcode* find_avm2_opcode(uint8_t code)
{
    // Walks the rows by reference, since the address returned must be that of the table's row and
    // not of a loop copy.
    for (const Avm2Opcode& op : kAvm2Opcodes) {
        if (op.code == code) {
            return &op;
        }
    }
    // The codes have gaps: 0x22, for example, has no row and ends here, so a byte taken from
    // bytecode needs a null check before its row is used.
    return nullptr;
}
// Compares the whole name, case included: "getlocal" gives 0x62 and "getlocal0" gives 0xD0, while
// "GetLocal" finds nothing.
constexpr const Avm2Opcode* find_avm2_opcode(std::string_view name)
{
    for (const Avm2Opcode& op : kAvm2Opcodes) {
        if (op.name == name) {
            return &op;
        }
    }
    return nullptr;
}

// Checked while compiling: removing either row also stops the build, because reading through a
// null pointer is not a constant expression. This line covers the lookup by code and the next one
// the lookup by name.
static_assert(find_avm2_opcode(uint8_t(0x1B))->operands[0] == Avm2Operand::Switch);
static_assert(find_avm2_opcode("returnvoid")->code == 0x47);

}  // namespace swfcore
