#pragma once

#include "zkf/core/Assert.h"

namespace zkfuzz {

inline int AnswerContinue(const zkf::AssertReport&, void*)
{
    return zkf::ASSERT_CONTINUE;
}

// Bad input is what a fuzzer feeds: its reports are expected and must
// neither stop the run nor wait for an answer.
inline void ContinueOnAssertions()
{
    zkf::SetAssertHook(&AnswerContinue, nullptr);
}

}  // namespace zkfuzz
