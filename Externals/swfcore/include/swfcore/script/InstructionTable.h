#pragma once

#include <cstdint>

#include "swfcore/core/Array.h"
#include "swfcore/core/Hash.h"
#include "swfcore/core/HashFunctions.h"

namespace swfcore {

class String;
class abc_def;

// What the source-position walk knows of one instruction: its mnemonic and
// the kinds of its operands in order (see InstructionTable.cpp).
struct InstructionInfo {
    const char* mnemonic = "";
    Array<int32_t> operands;
};

// Opcode to instruction, process-wide: built on first use, emptied when the
// library shuts down.
using InstructionTable = Hash<int32_t, InstructionInfo, IntegerHash, IntegerEqual>;

void avm2_init_instruction_table();
void avm2_free_instruction_table();
// The entry of an opcode, null when the table has none (nop and applytype
// among them).
const InstructionInfo* avm2_find_instruction(int32_t opcode);
int32_t avm2_instruction_count();

// Logs the operands of the instruction whose opcode is at `position` and
// answers its length in bytes (1 plus its operands), or -1 when an operand
// would pass the end of the code. Pool indices outside their pool print as
// the index.
int32_t avm2_print_operands(const InstructionInfo& info, const abc_def& abc, const uint8_t* code, int32_t size,
                            int32_t position);

// Walks at most the first 64 bytes of a method's code for its source
// position: a debugfile sets `file`; the first debugline sets `line` and
// answers true. False at the end of the code, the 64-byte limit or an
// operand cut by the end of the code (the file may have been set).
bool avm2_find_source_position(const uint8_t* code, int32_t size, const abc_def& abc, String& file, int32_t& line);

}  // namespace swfcore
