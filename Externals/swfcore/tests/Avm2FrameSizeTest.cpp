#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Avm2TestSupport.h"

// The stack a call prepares follows the method's code, not the max_stack
// its block declares: a hostile block declaring 65535 on a method called in
// a loop made each call build and clear that many values, so that a small
// instruction budget still ran for minutes.
namespace avm2_frame_size_test {

using swftest::ScopedLibrary;

std::string block(int maxStack)
{
    return "method $f\nend\nbody $f\n  maxstack " + std::to_string(maxStack) +
           "\n  locals 1\n  pushbyte 1\n  pop\n  returnvoid\nend\nscript\n  init $f\nend\n";
}

// Allocations one call of the block's method makes, after a first call.
int64_t allocations_of_a_call(int maxStack)
{
    swfcore::Player player;
    const std::vector<uint8_t> bytes = swftest::assemble_abc(block(maxStack), false);
    swfcore::StrongRef<swfcore::abc_def> abc = swftest::read_abc(player, bytes, false);
    swfcore::as_3_function* f = abc->getMethod(0);
    EXPECT_NE(f, nullptr);
    if (f == nullptr) {
        return -1;
    }
    swfcore::StrongRef<swfcore::ASObject> self(new (swfcore::swf_new(sizeof(swfcore::ASObject)))
                                                   swfcore::ASObject(&player));
    swfcore::ASEnvironment env(&player, 16);
    swfcore::ASValue result;
    swfcore::call_method(result, swfcore::ASValue(f), &env, swfcore::ASValue(self.get()), 0, env.stackSize() - 1, "f");
    const int64_t before = swftest::CountingAllocator::allocations();
    swfcore::call_method(result, swfcore::ASValue(f), &env, swfcore::ASValue(self.get()), 0, env.stackSize() - 1, "f");
    return swftest::CountingAllocator::allocations() - before;
}

TEST(Avm2FrameSize, DeclaredStackDepthBeyondTheCodeCostsNothing)
{
    ScopedLibrary library;
    EXPECT_EQ(allocations_of_a_call(65535), allocations_of_a_call(2));
}

}  // namespace avm2_frame_size_test
