/*
 * Keeps a table of ActionScript 3 bytecode instructions by opcode, and uses it both to log an
 * instruction's operands and to search the start of a method body for its debug file and line.
 * avm2_init_instruction_table copies the constant rows into the shared table once; before that,
 * and after avm2_free_instruction_table, lookups find nothing. avm2_find_source_position fills the
 * table itself and then steps from opcode to opcode. Its step is the length that
 * avm2_print_operands returns, so the printing code is also the length decoder, and a change to
 * how it reads an operand changes where the scan lands.
 */
#include "swfcore/script/InstructionTable.h"

#include "swfcore/core/Log.h"
#include "swfcore/core/String.h"
#include "swfcore/core/VarU32.h"
#include "swfcore/script/ClassRegistry.h"
#include "swfcore/script/abc_def.h"
#include "swfcore/script/as_3_function.h"

namespace swfcore {

namespace {

// Operand kinds.
enum : uint8_t {
    // Kinds start at 1 because 0 marks an unused place in a row's operand array. Byte, branch and
    // switch operands have decoders of their own in avm2_print_operands; the other kinds are read
    // as one variable-length u30.
    kOperandMultiname = 1,
    kOperandNamespace = 2,
    kOperandByte = 3,
    kOperandInteger = 4,
    kOperandIntConstant = 5,
    kOperandUIntConstant = 6,
    kOperandDoubleConstant = 7,
    kOperandStringIndex = 8,
    kOperandArgCount = 9,
    kOperandClassIndex = 10,
    kOperandMethodIndex = 11,
    kOperandExceptionIndex = 12,
    kOperandRegister = 13,
    kOperandSlotIndex = 14,
    kOperandBranch = 15,
    // The only kind of variable count: a default offset, a case count and then a run of offsets,
    // all under this single entry.
    kOperandSwitch = 16,
};

// Operand kinds stand in the order in which they are encoded after the opcode. Four places are
// enough for the longest row, "debug"; shorter rows leave the rest zero.
struct InstructionRow {
    uint8_t opcode;
    const char* mnemonic;
    uint8_t operands[4];
};

// clang-format off
constexpr InstructionRow kInstructionRows[] = {
    {0x03, "throw", {}}, {0x04, "getsuper", {kOperandMultiname}}, {0x05, "setsuper", {kOperandMultiname}},
    {0x06, "dxns", {kOperandStringIndex}}, {0x07, "dxnslate", {}}, {0x08, "kill", {kOperandRegister}}, {0x09, "label", {}},
    {0x0C, "ifnlt", {kOperandBranch}}, {0x0D, "ifnle", {kOperandBranch}}, {0x0E, "ifngt", {kOperandBranch}}, {0x0F, "ifnge", {kOperandBranch}},
    {0x10, "jump", {kOperandBranch}}, {0x11, "iftrue", {kOperandBranch}}, {0x12, "iffalse", {kOperandBranch}},
    {0x13, "ifeq", {kOperandBranch}}, {0x14, "ifne", {kOperandBranch}}, {0x15, "iflt", {kOperandBranch}}, {0x16, "ifle", {kOperandBranch}},
    {0x17, "ifgt", {kOperandBranch}}, {0x18, "ifge", {kOperandBranch}}, {0x19, "ifstricteq", {kOperandBranch}},
    {0x1A, "ifstrictne", {kOperandBranch}}, {0x1B, "lookupswitch", {kOperandSwitch}}, {0x1C, "pushwith", {}},
    {0x1D, "popscope", {}}, {0x1E, "nextname", {}}, {0x1F, "hasnext", {}}, {0x20, "pushnull", {}},
    {0x21, "pushundefined", {}}, {0x23, "nextvalue", {}}, {0x24, "pushbyte", {kOperandByte}},
    {0x25, "pushshort", {kOperandInteger}}, {0x26, "pushtrue", {}}, {0x27, "pushfalse", {}}, {0x28, "pushnan", {}},
    {0x29, "pop", {}}, {0x2A, "dup", {}}, {0x2B, "swap", {}}, {0x2C, "pushstring", {kOperandStringIndex}},
    {0x2D, "pushint", {kOperandIntConstant}}, {0x2E, "pushuint", {kOperandUIntConstant}},
    {0x2F, "pushdouble", {kOperandDoubleConstant}}, {0x30, "pushscope", {}}, {0x31, "pushnamespace", {kOperandNamespace}},
    {0x32, "hasnext2", {kOperandRegister, kOperandRegister}}, {0x40, "newfunction", {kOperandMethodIndex}},
    {0x41, "call", {kOperandArgCount}}, {0x42, "construct", {kOperandArgCount}}, {0x43, "callmethod", {kOperandInteger, kOperandArgCount}},
    {0x44, "callstatic", {kOperandMethodIndex, kOperandArgCount}}, {0x45, "callsuper", {kOperandMultiname, kOperandArgCount}},
    {0x46, "callproperty", {kOperandMultiname, kOperandArgCount}}, {0x47, "returnvoid", {}}, {0x48, "returnvalue", {}},
    {0x49, "constructsuper", {kOperandArgCount}}, {0x4A, "constructprop", {kOperandMultiname, kOperandArgCount}},
    {0x4C, "callproplex", {kOperandMultiname, kOperandArgCount}}, {0x4E, "callsupervoid", {kOperandMultiname, kOperandArgCount}},
    {0x4F, "callpropvoid", {kOperandMultiname, kOperandArgCount}}, {0x55, "newobject", {kOperandArgCount}},
    {0x56, "newarray", {kOperandArgCount}}, {0x57, "newactivation", {}}, {0x58, "newclass", {kOperandClassIndex}},
    {0x59, "getdescendants", {kOperandMultiname}}, {0x5A, "newcatch", {kOperandExceptionIndex}},
    {0x5D, "findpropstrict", {kOperandMultiname}}, {0x5E, "findproperty", {kOperandMultiname}}, {0x60, "getlex", {kOperandMultiname}},
    {0x61, "setproperty", {kOperandMultiname}}, {0x62, "getlocal", {kOperandRegister}}, {0x63, "setlocal", {kOperandRegister}},
    {0x64, "getglobalscope", {}}, {0x65, "getscopeobject", {kOperandByte}}, {0x66, "getproperty", {kOperandMultiname}},
    {0x68, "initproperty", {kOperandMultiname}}, {0x6A, "deleteproperty", {kOperandMultiname}},
    {0x6C, "getslot", {kOperandSlotIndex}}, {0x6D, "setslot", {kOperandSlotIndex}}, {0x6E, "getglobalslot", {kOperandSlotIndex}},
    {0x6F, "setglobalslot", {kOperandSlotIndex}}, {0x70, "convert_s", {}}, {0x71, "esc_xelem", {}},
    {0x72, "esc_xattr", {}}, {0x73, "convert_i", {}}, {0x74, "convert_u", {}}, {0x75, "convert_d", {}},
    {0x76, "convert_b", {}}, {0x77, "convert_o", {}}, {0x78, "checkfilter", {}}, {0x80, "coerce", {kOperandMultiname}},
    {0x82, "coerce_a", {}}, {0x85, "coerce_s", {}}, {0x86, "astype", {kOperandMultiname}}, {0x87, "astypelate", {}},
    {0x90, "negate", {}}, {0x91, "increment", {}}, {0x92, "inclocal", {kOperandRegister}}, {0x93, "decrement", {}},
    {0x94, "declocal", {kOperandRegister}}, {0x95, "typeof", {}}, {0x96, "not", {}}, {0x97, "bitnot", {}},
    {0xA0, "add", {}}, {0xA1, "subtract", {}}, {0xA2, "multiply", {}}, {0xA3, "divide", {}},
    {0xA4, "modulo", {}}, {0xA5, "lshift", {}}, {0xA6, "rshift", {}}, {0xA7, "urshift", {}},
    {0xA8, "bitand", {}}, {0xA9, "bitor", {}}, {0xAA, "bitxor", {}}, {0xAB, "equals", {}},
    {0xAC, "strictequals", {}}, {0xAD, "lessthan", {}}, {0xAE, "lessequals", {}}, {0xAF, "greaterthan", {}},
    {0xB0, "greaterequals", {}}, {0xB1, "instanceof", {}}, {0xB2, "istype", {kOperandMultiname}},
    {0xB3, "istypelate", {}}, {0xB4, "in", {}}, {0xC0, "increment_i", {}}, {0xC1, "decrement_i", {}},
    {0xC2, "inclocal_i", {kOperandRegister}}, {0xC3, "declocal_i", {kOperandRegister}}, {0xC4, "negate_i", {}},
    {0xC5, "add_i", {}}, {0xC6, "subtract_i", {}}, {0xC7, "multiply_i", {}},
    {0xD0, "getlocal_0", {}}, {0xD1, "getlocal_1", {}}, {0xD2, "getlocal_2", {}}, {0xD3, "getlocal_3", {}},
    {0xD4, "setlocal_0", {}}, {0xD5, "setlocal_1", {}}, {0xD6, "setlocal_2", {}}, {0xD7, "setlocal_3", {}},
    {0xEF, "debug", {kOperandByte, kOperandStringIndex, kOperandByte, kOperandInteger}}, {0xF0, "debugline", {kOperandInteger}},
    {0xF1, "debugfile", {kOperandStringIndex}},
};
// clang-format on

InstructionTable sInstructionTable;

// Counted in bytes from the start of the code. It limits where an instruction may begin, not where
// it ends: one that starts at byte 63 is still decoded whole.
constexpr int32_t kScanLimit = 64;

// Reads a signed 24-bit number, lowest byte first. The caller must have checked that three bytes
// are there.
int32_t scan_s24(const uint8_t* at)
{
    const int32_t raw = int32_t(at[0]) | (int32_t(at[1]) << 8) | (int32_t(at[2]) << 16);
    // Bit 23 is the sign. Bytes FE FF FF give 0xFFFFFE, and taking away 0x1000000 leaves -2; bytes
    // 05 00 00 stay 5.
    return (raw & 0x800000) != 0 ? raw - 0x1000000 : raw;
}

// A string-pool text, or the index form outside the pool.
void scan_print_string(const char* label, const abc_def& abc, uint32_t index)
{
    // The comparison is unsigned, so an index such as 0xFFFFFFFF counts as too large and never as
    // -1. The cast to a signed index comes only after this test.
    if (index < uint32_t(abc.getStringPool().size())) {
        log_message("\t\t%s: %s\n", label, abc.getString(int32_t(index)).c_str());
    } else {
        log_message("\t\t%s: index %u\n", label, index);
    }
}

}  // namespace

// A table that has entries counts as built, so repeated calls cost one test. After
// avm2_free_instruction_table the next call builds it again.
void avm2_init_instruction_table()
{
    if (sInstructionTable.count() != 0) {
        return;
    }
    for (const InstructionRow& row : kInstructionRows) {
        InstructionInfo* info = sInstructionTable.findOrInsert(row.opcode);
        info->mnemonic = row.mnemonic;
        for (uint8_t kind : row.operands) {
            // Drops the zero padding, so that the stored list holds real operands only and is
            // empty for a one-byte instruction. The scan relies on that emptiness.
            if (kind != 0) {
                info->operands.push_back(kind);
            }
        }
    }
}

// Pointers from avm2_find_instruction point into the table and must not be used after this call.
void avm2_free_instruction_table()
{
    sInstructionTable.clear();
}

// Gives null for an opcode without a row, such as 0x01, and for every opcode while the table is
// empty. The table keeps ownership of the result.
const InstructionInfo* avm2_find_instruction(int32_t opcode)
{
    const int32_t entry = sInstructionTable.find(opcode);
    return entry >= 0 ? &sInstructionTable.entryAt(entry).value : nullptr;
}

int32_t avm2_instruction_count()
{
    return sInstructionTable.count();
}

// Logs the operands of the instruction whose opcode is at position and returns its full length in
// bytes, opcode included. Returns -1 when an operand would run past size; lines logged up to then
// stay in the log. For "callproperty" encoded as 46 05 02, the multiname index 5 and the count 2
// take a byte each, so the result is 3.
int32_t avm2_print_operands(const InstructionInfo& info, const abc_def& abc, const uint8_t* code, int32_t size,
                            int32_t position)
{
    int32_t at = position + 1;
    for (int32_t kind : info.operands) {
        uint32_t value = 0;
        if (kind == kOperandByte) {
            if (at >= size) {
                return -1;
            }
            // The byte is read unsigned: 0xFF is logged as 255, not -1.
            log_message("\t\tvalue: %i\n", int(code[at++]));
            continue;
        }
        if (kind == kOperandBranch) {
            if (at + 3 > size) {
                return -1;
            }
            log_message("\t\toffset: %i\n", scan_s24(code + at));
            at += 3;
            continue;
        }
        if (kind == kOperandSwitch) {
            if (at + 3 > size) {
                return -1;
            }
            log_message("\t\tdefault offset: %i\n", scan_s24(code + at));
            at += 3;
            uint32_t cases = 0;
            // The stored count is one less than the number of offsets that follow: 2 means three
            // offsets, or 9 bytes. The sum is done in 64 bits because a count of 0xFFFFFFFF plus
            // one would wrap to 0 in 32 bits and let the check pass.
            if (!read_u30(code, size, at, cases) || int64_t(at) + (int64_t(cases) + 1) * 3 > size) {
                return -1;
            }
            // Runs up to and including cases, to match the extra offset in the size check above.
            // Stopping one short would leave the returned length 3 bytes too small and put the
            // scan inside the operand.
            for (uint32_t i = 0; i <= cases; ++i) {
                log_message("\t\toffset %i: %i\n", int(i), scan_s24(code + at));
                at += 3;
            }
            continue;
        }
        // A successful read also moves at past the number, which is why no case below advances it.
        if (!read_u30(code, size, at, value)) {
            return -1;
        }
        // The signed form is for pool access and printing. Range tests use the unsigned value, so
        // a negative index does not get through them.
        const int32_t index = int32_t(value);
        switch (kind) {
        case kOperandMultiname:
            if (value < uint32_t(abc.getNameIds().size())) {
                log_message("\t\tmultiname: %s\n", abc.getRegistry()->getName(abc.getNameIds()[index]).c_str());
            } else {
                log_message("\t\tmultiname: runtime %i\n", index);
            }
            break;
        case kOperandNamespace:
            if (value < uint32_t(abc.getNamespacePool().size())) {
                // A namespace entry holds the string index of its name above the low eight bits:
                // 0x0508 names string 5.
                scan_print_string("namespace", abc, abc.getNamespacePool()[index] >> 8);
            } else {
                log_message("\t\tnamespace: index %u\n", value);
            }
            break;
        case kOperandIntConstant:
            if (value < uint32_t(abc.getIntPool().size())) {
                log_message("\t\tvalue: %i\n", abc.getIntPool()[index]);
            } else {
                log_message("\t\tvalue: index %u\n", value);
            }
            break;
        case kOperandUIntConstant:
            if (value < uint32_t(abc.getUIntPool().size())) {
                log_message("\t\tvalue: %ui\n", abc.getUIntPool()[index]);
            } else {
                log_message("\t\tvalue: index %u\n", value);
            }
            break;
        case kOperandDoubleConstant:
            if (value < uint32_t(abc.getDoublePool().size())) {
                // The value passes through float first, so it is shown in single precision:
                // 16777217 is logged as 16777216.000000.
                log_message("\t\tvalue: %f\n", double(float(abc.getDoublePool()[index])));
            } else {
                log_message("\t\tvalue: index %u\n", value);
            }
            break;
        case kOperandStringIndex:
            scan_print_string("string", abc, value);
            break;
        case kOperandMethodIndex: {
            // An index in range can still give a null method; both cases end in the index form.
            as_3_function* method = value < uint32_t(abc.getMethodCount()) ? abc.getMethod(index) : nullptr;
            if (method != nullptr) {
                scan_print_string("function", abc, uint32_t(method->name));
            } else {
                log_message("\t\tfunction: index %u\n", value);
            }
            break;
        }
        case kOperandArgCount:
            log_message("\t\tcount: %i\n", index);
            break;
        case kOperandClassIndex:
            log_message("\t\tclass: %i\n", index);
            break;
        case kOperandExceptionIndex:
            log_message("\t\texception: %i\n", index);
            break;
        case kOperandRegister:
            log_message("\t\tregister: %i\n", index);
            break;
        case kOperandSlotIndex:
            log_message("\t\tslot index: %i\n", index);
            break;
        // Plain integers arrive here, such as the operand of "pushshort" or "debugline". They are
        // shown as the u30 was read, without sign extension from a shorter width.
        default:
            log_message("\t\tvalue: %i\n", index);
            break;
        }
    }
    return at - position;
}

// Looks for the first "debugline" near the start of the code and returns true with its number in
// line. The file comes from a "debugfile" met on the way, so it keeps the caller's value if none
// came first. On false, file may already have been changed, while line has not.
bool avm2_find_source_position(const uint8_t* code, int32_t size, const abc_def& abc, String& file, int32_t& line)
{
    avm2_init_instruction_table();
    int32_t position = 0;
    while (position < size && position < kScanLimit) {
        const uint8_t opcode = code[position];
        const InstructionInfo* info = avm2_find_instruction(opcode);
        if (info == nullptr) {
            log_message(":\tunknown opcode 0x%02X\n", opcode);
            // No row means no known length, so the scan moves on by one byte and tries again
            // there.
            ++position;
            continue;
        }
        if (opcode == 0xF0 || opcode == 0xF1) {
            // Works on a copy, because position must still point at the opcode when
            // avm2_print_operands measures the instruction below.
            int32_t at = position + 1;
            uint32_t value = 0;
            if (!read_u30(code, size, at, value)) {
                return false;
            }
            if (opcode == 0xF0) {
                line = int32_t(value);
                return true;
            }
            file = abc.getString(int32_t(value));
        }
        if (info->operands.empty()) {
            ++position;
            continue;
        }
        // Called for its length, but it logs the operands of each instruction passed as well. A
        // cut-off operand ends the search, because the next opcode can't be located.
        const int32_t length = avm2_print_operands(*info, abc, code, size, position);
        if (length < 0) {
            return false;
        }
        position += length;
    }
    return false;
}

}  // namespace swfcore
