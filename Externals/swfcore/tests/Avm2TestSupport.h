#pragma once

#include <new>
#include <string>
#include <vector>

#include "AbcAssembler.h"
#include "AbcEncoder.h"
#include "SwfTestSupport.h"
#include "swfcore/core/Alloc.h"
#include "swfcore/core/Log.h"
#include "swfcore/core/StrongRef.h"
#include "swfcore/script/ASEnvironment.h"
#include "swfcore/script/ASObject.h"
#include "swfcore/script/ASValue.h"
#include "swfcore/script/CallMethod.h"
#include "swfcore/script/Player.h"
#include "swfcore/script/abc_def.h"
#include "swfcore/script/as_3_function.h"

namespace swftest {

// Bytecode source with every TRACE replaced by a call of the global trace
// on the value at the top of the stack.
inline std::string expand_traces(std::string code)
{
    const std::string call = "findpropstrict \"trace\"\n  swap\n  callpropvoid \"trace\" 1";
    for (size_t at = code.find("TRACE"); at != std::string::npos; at = code.find("TRACE", at + call.size())) {
        code.replace(at, 5, call);
    }
    return code;
}

// Assembled bytecode in either layout; a failed assembly fails the test.
inline std::vector<uint8_t> assemble_abc(const std::string& text, bool optimized)
{
    abcasm::AbcFile file;
    std::string error;
    if (!abcasm::AbcAssembler::assemble(text, file, error)) {
        ADD_FAILURE() << error;
        return {};
    }
    return abcasm::AbcEncoder::encode(file, {optimized, 0});
}

inline swfcore::StrongRef<swfcore::abc_def> read_abc(swfcore::Player& player, const std::vector<uint8_t>& bytes,
                                                     bool optimized)
{
    swfcore::StrongRef<swfcore::abc_def> abc(new (swfcore::swf_new(sizeof(swfcore::abc_def)))
                                                 swfcore::abc_def(&player, "test"));
    EXPECT_TRUE(abc->readBlock(bytes.data(), int32_t(bytes.size()), optimized));
    return abc;
}

// Runs a block's entry script alone through call_method, with room for
// 1000 values and a plain object with the script's slots as this; then the
// script initialisers are let go.
inline void run_entry_script(swfcore::Player& player, swfcore::abc_def& abc)
{
    swfcore::as_3_function* entry = abc.getEntryScript();
    if (entry == nullptr) {
        return;
    }
    swfcore::StrongRef<swfcore::ASObject> root(new (swfcore::swf_new(sizeof(swfcore::ASObject)))
                                                   swfcore::ASObject(&player));
    abc.giveScriptSlots(root.get(), abc.getScriptCount() - 1);
    swfcore::ASEnvironment env(&player, 1000);
    swfcore::ASValue result;
    swfcore::call_method(result, swfcore::ASValue(entry), &env, swfcore::ASValue(root.get()), 0, env.stackSize() - 1,
                         "<Entry Script>");
    abc.releaseScriptInits();
}

// Everything traced and logged joined, and the errors apart.
struct Printed {
    std::string out;
    std::string errors;
};

inline Printed take_prints(RecordingHost& host)
{
    Printed printed;
    for (const auto& [level, text] : host.prints) {
        (level != swfcore::kLogError ? printed.out : printed.errors) += text;
    }
    host.prints.clear();
    return printed;
}

// What a block's scripts print, the block assembled in one layout and run
// with an instruction budget (-1: none) in a player of its own.
inline Printed run_program(const std::string& source, bool optimized, int64_t budget = -1)
{
    ScopedLibrary library;
    swfcore::Player player;
    player.setInstructionBudget(budget);
    auto abc = read_abc(player, assemble_abc(source, optimized), optimized);
    run_entry_script(player, *abc);
    return take_prints(library.host);
}

// Runs `code` as the body of the entry script of the block `skeleton`
// assembles (one local) and answers what it reported as errors.
inline std::string errors_of_raw_code(const std::string& skeleton, const std::vector<uint8_t>& code)
{
    ScopedLibrary library;
    swfcore::Player player;
    abcasm::AbcFile file;
    std::string error;
    if (!abcasm::AbcAssembler::assemble(skeleton, file, error)) {
        ADD_FAILURE() << error;
        return {};
    }
    file.bodies[0].code = code;
    file.bodies[0].localCount = 1;
    const std::vector<uint8_t> bytes = abcasm::AbcEncoder::encode(file, {false, 0});
    auto abc = read_abc(player, bytes, false);
    run_entry_script(player, *abc);
    return take_prints(library.host).errors;
}

}  // namespace swftest
