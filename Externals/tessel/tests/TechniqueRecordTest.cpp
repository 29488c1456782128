/*
 * Tests technique records and the stencil setter of the material renderer. A record is built from
 * a name, a pass count, a pass array and a batching flag; it derives whether it can be batched,
 * points at the caller's passes and holds its own reference to the name. The renderer test checks
 * that changing a stencil reference touches nothing else in the pass.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "tessel/core/SSharedString.h"
#include "tessel/video/CMaterialRenderer.h"
#include "tessel/video/SRenderPass.h"
#include "zktest/tessel/SharedStringHeapScope.h"

namespace tessel::video {
namespace {

TEST(TechniqueRecordTest, OnlyOnePassAllowedToBatchIsBatchable)
{
    // Declared first so that it is destroyed last, after the shared strings made in this scope.
    zktest::tessel::SharedStringHeapScope heap;
    SRenderPass passes[2];
    // Batching needs both the permission and exactly one pass: zero or two passes rule it out even
    // when it is allowed.
    const struct {
        u8 passCount;
        bool allowed;
        bool batchable;
    } cases[] = {{1, true, true}, {1, false, false}, {2, true, false}, {2, false, false}, {0, true, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.passCount) + (c.allowed ? " allowed" : " not allowed"));
        const STechnique record(core::SSharedString("t"), c.passCount, passes, c.allowed);
        EXPECT_EQ(record.batchable != 0, c.batchable);
        EXPECT_EQ(record.constructed, 1);
        // The record keeps the pointer it was given and doesn't copy the passes, so the array must
        // outlive it.
        EXPECT_EQ(record.passes, passes);
        EXPECT_EQ(record.passCount, c.passCount);
    }
}

TEST(TechniqueRecordTest, TheRecordKeepsItsNameAlive)
{
    zktest::tessel::SharedStringHeapScope heap;
    SRenderPass pass;
    core::SSharedString name("kept technique name");
    const STechnique record(name, 1, &pass, true);
    const auto* entry = name.getEntry();
    // Drops the test's own reference. The entry must then be the same one as before, not a fresh
    // copy of the text.
    name.reset();
    EXPECT_EQ(record.name.getEntry(), entry);
    EXPECT_EQ(std::string(record.name.c_str()), "kept technique name");
    EXPECT_EQ(std::string(record.text), "kept technique name");
}

TEST(TechniqueRecordTest, StencilReferenceMarksThePassOnlyWhenItChanges)
{
    zktest::tessel::SharedStringHeapScope heap;
    CMaterialRenderer::STechnique definition{"main", 2, nullptr};
    boost::intrusive_ptr<CMaterialRenderer> renderer = new CMaterialRenderer("stencil", {definition}, 0);
    SRenderState state = renderer->getRenderState(0, 1);
    // The mask is set along with the reference so that a later write to the reference that spills
    // into the mask is noticed.
    state.setStencilFuncRef(5);
    state.setStencilFuncMask(0x3C);
    ASSERT_TRUE(renderer->setRenderState(0, 1, state));
    SRenderPass& pass = const_cast<SRenderPass&>(*renderer->getPass(0, 1));
    // Cleared by hand, because the setup above may have raised it, so that what follows shows the
    // effect of setStencilFuncRef alone.
    pass.renderStateChanged = false;
    const SRenderState before = pass.renderState;

    renderer->setStencilFuncRef(0, 1, 5);
    EXPECT_FALSE(pass.renderStateChanged);
    renderer->setStencilFuncRef(0, 1, 6);
    EXPECT_TRUE(pass.renderStateChanged);
    EXPECT_EQ(pass.renderState.getStencilFuncRef(), 6);
    EXPECT_EQ(pass.renderState.getStencilFuncMask(), 0x3C);
    SRenderState expected = before;
    expected.setStencilFuncRef(6);
    // Comparing the whole state byte for byte proves that the reference is the only thing that
    // changed from 5 to 6.
    EXPECT_EQ(std::memcmp(&expected, &pass.renderState, sizeof expected), 0);
    // Never cleared by an unchanged value.
    renderer->setStencilFuncRef(0, 1, 6);
    EXPECT_TRUE(pass.renderStateChanged);
    // Pass 0 is untouched.
    EXPECT_EQ(renderer->getRenderState(0, 0).getStencilFuncRef(), 0);
}

}  // namespace
}  // namespace tessel::video
