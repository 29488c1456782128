// The post-processing chain's geometry and weights: level sizes, the blur
// kernel and table, the choice of material by alpha and of the path Apply
// takes with the levels it has.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Game/Render/PostEffectChain.h"

namespace {

using tessel::core::vector2di;

TEST(PostEffectChainLevelsTest, HalvesDownToTheLastOfAtLeastEight)
{
    const struct {
        int32_t width;
        int32_t height;
        std::vector<vector2di> sizes;
    } cases[] = {
        {1136, 640, {{568, 320}, {284, 160}, {142, 80}, {71, 40}, {35, 20}, {17, 10}}},
        {568, 320, {{284, 160}, {142, 80}, {71, 40}, {35, 20}, {17, 10}}},
        {100, 40, {{50, 20}, {25, 10}}},
        {15, 15, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
        EXPECT_EQ(PostEffectChain::LevelSizes(c.width, c.height), c.sizes);
    }
}

TEST(PostEffectChainBlurTest, KernelAndTable)
{
    const struct {
        float radius;
        uint32_t kernel;
        bool weighted;  // the table holds weights at 1136 x 640
    } cases[] = {
        {3.0f, 4, true},   {1.0f, 2, true},     {0.0f, 1, false},
        {-5.0f, 0, false}, {127.0f, 128, true}, {128.0f, 129, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.radius);
        EXPECT_EQ(PostEffectChain::BlurKernelSize(c.radius), c.kernel);
        PostEffectChain::BlurTable table;
        for (auto& entry : table) {
            entry.weight = 99;
        }
        PostEffectChain::ComputeBlurTable(table, 1136, 640, c.radius);
        int nonZero = 0;
        for (const auto& entry : table) {
            nonZero += entry.weight != 0 ? 1 : 0;
        }
        EXPECT_EQ(nonZero != 0, c.weighted);
        if (c.weighted) {
            EXPECT_GT(table[16].weight, 0) << "base weight";
            for (int p = 0; p < 16; ++p) {
                EXPECT_GE(table[p].factor, 0.0f);
                EXPECT_LE(table[p].factor, 1.0f);
            }
            // Six levels: no factor or weight past them.
            for (int p = 7; p < 16; ++p) {
                EXPECT_EQ(table[p].weight, 0) << p;
                EXPECT_EQ(table[16 + p].weight, 0) << p;
            }
        }
    }
    // A screen too small for one level leaves the table zero.
    PostEffectChain::BlurTable small;
    PostEffectChain::ComputeBlurTable(small, 15, 15, 3.0f);
    for (const auto& entry : small) {
        EXPECT_EQ(entry.weight, 0);
    }
}

TEST(PostEffectChainBlurTest, RadiusThreeWeights)
{
    // sigma 1: weights exp(-i^2 / 2) over 0..3, normalised; the factor of
    // level 0 is the mean of w(0) over one texel.
    PostEffectChain::BlurTable table;
    PostEffectChain::ComputeBlurTable(table, 1136, 640, 3.0f);
    const double w0 = 1.0 / (1.0 + std::exp(-0.5) + std::exp(-2.0) + std::exp(-4.5));
    const double w1 = std::exp(-0.5) * w0;
    // Level 1 averages w(1) over 2 texels after level 2 (w(2), w(3)).
    const double level2 = (std::exp(-2.0) + std::exp(-4.5)) * w0 / 2.0;
    EXPECT_NEAR(table[2].factor, level2 * 4.0, 1e-5);
    EXPECT_NEAR(table[1].factor, (w1 - level2) * 2.0, 1e-5);
    EXPECT_NEAR(table[0].factor, std::min(1.0, w0 - w1), 1e-5);
}

TEST(PostEffectChainApplyTest, MaterialsAndPaths)
{
    EXPECT_FALSE(PostEffectChain::BlitBlends(1.0f)) << "exactly 1.0 copies";
    EXPECT_TRUE(PostEffectChain::BlitBlends(0.999f));
    EXPECT_TRUE(PostEffectChain::BlitBlends(0.0f));

    using Mode = PostEffectChain::ApplyMode;
    const struct {
        size_t levels;
        bool variable;
        Mode mode;
    } cases[] = {
        {6, true, Mode::VariableBlur}, {3, true, Mode::VariableBlur}, {2, true, Mode::UniformBlur},
        {1, true, Mode::UniformBlur},  {0, true, Mode::CopyScene},    {6, false, Mode::UniformBlur},
        {0, false, Mode::CopyScene},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.levels) + (c.variable ? " variable" : " uniform"));
        EXPECT_EQ(PostEffectChain::ChooseApplyMode(c.levels, c.variable), c.mode);
    }
    // A chain without a driver or levels applies without reading any level.
    PostEffectChain chain;
    chain.Apply(nullptr, 1.0f, 3.0f, true);
    EXPECT_EQ(chain.Blur(3.0f), 0.0f);
    chain.Release();
}

}  // namespace
