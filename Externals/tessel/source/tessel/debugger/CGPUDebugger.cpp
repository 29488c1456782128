#include "tessel/debugger/CGPUDebugger.h"

#include "tessel/debugger/CScopedProfileEvent.h"
#include "zkf/core/Assert.h"
#include "zkf/debugger/Profiler.h"

namespace tessel::debugger {

namespace {

// Fixed report texts. Callers and tests match them word for word, so they
// keep the wording they were first written with, even where it quotes the
// expressions of another platform.
constexpr char kSecondDebuggerText[] = "sThis == 0";

// Deeper scopes are still forwarded and counted; only their ids go unchecked.
constexpr uint32_t kMaxCheckedDepth = 64;

struct ScopeStack {
    uint32_t generation;
    uint32_t depth;
    uint32_t ids[kMaxCheckedDepth];
};

constinit thread_local ScopeStack tStack{};

std::atomic<CGPUDebugger*> sThis{nullptr};
std::atomic<uint32_t> sGenerations{0};

// The calling thread's stack for the debugger of `generation`; a stack left by
// an earlier debugger starts empty.
ScopeStack& callerStack(uint32_t generation)
{
    ScopeStack& stack = tStack;
    if (stack.generation != generation) {
        stack.generation = generation;
        stack.depth = 0;
    }
    return stack;
}

}  // namespace

CGPUDebugger::CGPUDebugger(IDevice* device)
    : m_device(device), m_generation(sGenerations.fetch_add(1, std::memory_order_relaxed) + 1)
{
    CGPUDebugger* expected = nullptr;
    const bool first = sThis.compare_exchange_strong(expected, this, std::memory_order_acq_rel);
    ZKF_ASSERT_MSG(first, kSecondDebuggerText);
}

CGPUDebugger::~CGPUDebugger()
{
    CGPUDebugger* self = this;
    sThis.compare_exchange_strong(self, nullptr, std::memory_order_acq_rel);
}

CGPUDebugger* CGPUDebugger::getInstance()
{
    return sThis.load(std::memory_order_acquire);
}

void CGPUDebugger::beginScope(const SScopeRecord& record, const SDrawInfo* /*draw*/)
{
    ScopeStack& stack = callerStack(m_generation);
    if (stack.depth < kMaxCheckedDepth) {
        stack.ids[stack.depth] = record.id;
    }
    ++stack.depth;
    m_openedTotal.fetch_add(1, std::memory_order_relaxed);
    // The names are the table's literals: the profiler may keep them as they are.
    zkf::debugger::Profiler::GetInstance()->BeginEvent(record.name, nullptr, 0, false);
}

void CGPUDebugger::endScope(uint32_t id)
{
    ScopeStack& stack = callerStack(m_generation);
    ZKF_ASSERT_MSG(stack.depth > 0, "endScope(%u) without an open scope", id);
    if (stack.depth == 0) {
        return;
    }
    --stack.depth;
    // A mismatch is reported, but the innermost scope is closed all the same,
    // so that the profiler's events stay paired.
    if (stack.depth < kMaxCheckedDepth) {
        ZKF_ASSERT_MSG(stack.ids[stack.depth] == id, "endScope(%u) while scope %u is innermost", id,
                       stack.ids[stack.depth]);
    }
    zkf::debugger::Profiler::GetInstance()->EndEvent();
}

uint32_t CGPUDebugger::getOpenScopeCount() const
{
    return callerStack(m_generation).depth;
}

uint32_t CGPUDebugger::getCurrentScopeId() const
{
    const ScopeStack& stack = callerStack(m_generation);
    if (stack.depth == 0 || stack.depth > kMaxCheckedDepth) {
        return EPS_NONE;
    }
    return stack.ids[stack.depth - 1];
}

}  // namespace tessel::debugger
