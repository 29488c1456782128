// The level-of-detail selectors 'rang' and 'proj': level choice with
// hysteresis, projected areas against a brute-force hull, stream round
// trips, subsets and the checking constructor.
#include <algorithm>
#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include <boost/intrusive_ptr.hpp>

#include "VectorWriteFile.h"
#include "tessel/collada/ILODSelector.h"
#include "tessel/io/CMemoryReadFile.h"
#include "tessel/scene/CCameraSceneNode.h"

namespace tessel::collada {
namespace {

// Both updates are made here because the tests use the camera directly, with no scene manager
// drawing a frame that would refresh its position and its view matrix.
boost::intrusive_ptr<scene::CCameraSceneNode> selectorCameraAt(const core::vector3df& position,
                                                               const core::vector3df& target = core::vector3df(0, 0, 0))
{
    boost::intrusive_ptr<scene::CCameraSceneNode> camera(new scene::CCameraSceneNode(-1, position, target));
    camera->updateAbsolutePosition();
    camera->updateView();
    return camera;
}

// A camera at `distance` from the unit box at the origin, along +x.
boost::intrusive_ptr<scene::CCameraSceneNode> selectorCameraAtDistance(f32 distance)
{
    // The box's near face lies at x = 1, so the offset of 1 makes `distance` the gap to the box
    // and not to its centre: 11 puts the camera at x = 12.
    return selectorCameraAt(core::vector3df(1.0f + distance, 0, 0));
}

const core::aabbox3df kSelectorUnitBox(-1, -1, -1, 1, 1, 1);

TEST(LODSelectorTest, DistanceLevelsWithHysteresis)
{
    // Two thresholds divide the distances into three levels: 0 below 10, 1 up to 20 and 2 beyond.
    const f32 thresholds[] = {10, 20};
    const f32 hysteresis[] = {2, 2};
    CDistanceLODSelector selector(thresholds, hysteresis, 2);
    EXPECT_EQ(selector.getLevelCount(), 3);
    EXPECT_EQ(selector.getType(), ELODS_DISTANCE);
    // The hysteresis shows only on the way to a coarser level. At 19 the plain level is 1; coming
    // from level 0, 19 + 2 = 21 passes 20 and gives 2, while from level 1 the answer stays 1.
    // Going finer adds nothing: 9 from level 1 drops to 0, although 9 + 2 would pass 10.
    const struct {
        f32 distance;
        s32 current;
        s32 expected;
        // Squared distances add squared hysteresis values, which is not
        // the same: 19 + 2 reaches 20, but 19^2 + 2^2 stays below 20^2.
        s32 expectedSquared;
    } cases[] = {
        {11, 0, 1, 1}, {19, 0, 2, 1}, {9, 1, 0, 0}, {19, 1, 1, 1}, {5, 2, 0, 0}, {25, 0, 2, 2},
    };
    for (const auto& c : cases) {
        const auto camera = selectorCameraAtDistance(c.distance);
        // A maximum of -1 means no limit here; taken as a real limit it would put each case on
        // level 2.
        EXPECT_EQ(selector.selectLevel(camera.get(), kSelectorUnitBox, c.current, -1.0f), c.expected)
            << c.distance << " from level " << c.current;
        const core::vector3df point(1.0f + c.distance, 0, 0);
        EXPECT_EQ(selector.selectLevelFromPoint(nullptr, point, kSelectorUnitBox, c.current, 1e30f), c.expectedSquared)
            << c.distance << " from level " << c.current;
    }
    // A maximum distance reached gives the coarsest level.
    const auto near = selectorCameraAtDistance(5);
    EXPECT_EQ(selector.selectLevel(near.get(), kSelectorUnitBox, 0, 4.0f), 2);
    // The limit of this call is a squared distance, and reaching it exactly is enough: the point
    // is 5 away from the box and 5 * 5 = 25. Compared unsquared, 5 would stay below 25 and give
    // level 0.
    EXPECT_EQ(selector.selectLevelFromPoint(nullptr, core::vector3df(6, 0, 0), kSelectorUnitBox, 0, 25.0f), 2);
    // Without a camera: the coarsest level; without thresholds: level 0.
    EXPECT_EQ(selector.selectLevel(nullptr, kSelectorUnitBox, 0, -1.0f), 2);
    CDistanceLODSelector empty;
    EXPECT_EQ(empty.getLevelCount(), 1);
    EXPECT_EQ(empty.selectLevel(near.get(), kSelectorUnitBox, 0, -1.0f), 0);
}

TEST(LODSelectorTest, ProjectedAreaLevels)
{
    // Areas shrink with distance, so these thresholds fall where the distance thresholds rise: a
    // large area gives level 0, one between 0.5 and 0.1 gives level 1, a smaller one level 2.
    const f32 thresholds[] = {0.5f, 0.1f};
    const f32 hysteresis[] = {0.05f, 0.05f};
    CProjectedAreaLODSelector selector(thresholds, hysteresis, 2);
    EXPECT_EQ(selector.getType(), ELODS_PROJECTED);
    // No camera: area 0, the coarsest level; a camera inside the box: -1.
    EXPECT_EQ(selector.selectLevel(nullptr, kSelectorUnitBox, 0, -1.0f), 2);
    // The target has to be given: the default one is the origin, where this camera stands, and
    // would leave it without a viewing direction.
    const auto inside = selectorCameraAt(core::vector3df(0, 0, 0), core::vector3df(0, 0, 1));
    EXPECT_EQ(CProjectedAreaLODSelector::getProjectedArea(*inside, kSelectorUnitBox), -1.0f);
    // The -1 for a camera inside the box is not treated as a huge area; it ends on the coarsest
    // level like the area 0.
    EXPECT_EQ(selector.selectLevel(inside.get(), kSelectorUnitBox, 0, -1.0f), 2);

    // Straight ahead, the box's front face fills a known square: the face
    // at distance d with half size 1 spans 2 / (d tan(fov / 2) ) in height.
    const auto camera = selectorCameraAt(core::vector3df(0, 0, -6), core::vector3df(0, 0, 0));
    const f32 area = CProjectedAreaLODSelector::getProjectedArea(*camera, kSelectorUnitBox);
    const f32 f = 1.0f / std::tan(scene::CCameraSceneNode::kDefaultFOV / 2.0f);
    // The camera at z = -6 is 5 away from the front face at z = -1. The back face, 7 away,
    // projects inside the front one and adds nothing. Both factors are in normalized device
    // coordinates, where the whole screen is 2 by 2, and only the width is divided by the aspect
    // ratio.
    const f32 expected = (2.0f * f / 5.0f / scene::CCameraSceneNode::kDefaultAspect) * (2.0f * f / 5.0f);
    EXPECT_NEAR(area, expected, 1e-4f);
    const f32 a = area;
    // These guards keep the level checks meaningful if the default camera changes: above 0.15 the
    // area clears the lower threshold even with its hysteresis taken off.
    ASSERT_GT(a, 0.1f + 0.05f);
    ASSERT_LT(a, 0.5f);
    // Between the thresholds: level 1, also from level 1 and coarser.
    EXPECT_EQ(selector.selectLevel(camera.get(), kSelectorUnitBox, 0, -1.0f), 1);
    EXPECT_EQ(selector.selectLevel(camera.get(), kSelectorUnitBox, 2, -1.0f), 1);
}

// Brute force: the area of the convex hull of the eight projected corners.
f32 selectorHullArea(std::vector<std::pair<f32, f32>> points)
{
    // Monotone chain: with the points sorted by x, then y, the first pass builds the lower side of
    // the hull and the second, over the reversed points, the upper side. The vector is taken by
    // value because it is reordered here.
    std::sort(points.begin(), points.end());
    std::vector<std::pair<f32, f32>> hull;
    auto cross = [](const auto& o, const auto& a, const auto& b) {
        return (a.first - o.first) * (b.second - o.second) - (a.second - o.second) * (b.first - o.first);
    };
    for (int pass = 0; pass < 2; ++pass) {
        const std::size_t start = hull.size();
        for (const auto& p : points) {
            // A cross product of 0 or less means no left turn, so collinear and duplicate points
            // go as well. Counting from `start` keeps the second pass from removing points of the
            // finished lower side.
            while (hull.size() >= start + 2 && cross(hull[hull.size() - 2], hull.back(), p) <= 0) {
                hull.pop_back();
            }
            hull.push_back(p);
        }
        // The last point of each pass is also the first of the other one, so it is dropped here to
        // appear only once.
        hull.pop_back();
        std::reverse(points.begin(), points.end());
    }
    // Shoelace formula: for the unit square the terms add up to 2, and half of that is the area 1.
    f32 sum = 0;
    for (std::size_t i = 0; i < hull.size(); ++i) {
        const auto& p = hull[i];
        const auto& q = hull[(i + 1) % hull.size()];
        sum += p.first * q.second - q.first * p.second;
    }
    return std::abs(sum) * 0.5f;
}

TEST(LODSelectorTest, EverySilhouetteMatchesTheProjectedHull)
{
    // The box is neither centred nor a cube, so mixed-up axes or edges would change the area.
    const core::aabbox3df box(-1, -2, -1.5f, 2, 1, 1);
    // Each axis has one value below the box, one within its range and one above it. The 27
    // combinations cover the views onto 6 faces, 12 edges and 8 corners, plus one eye inside the
    // box.
    const f32 xs[] = {-6, 0.5f, 7};
    const f32 ys[] = {-8, -0.5f, 6};
    const f32 zs[] = {-7, 0, 8};
    int tested = 0;
    for (const f32 x : xs) {
        for (const f32 y : ys) {
            for (const f32 z : zs) {
                const core::vector3df eye(x, y, z);
                if (box.isPointInside(eye)) {
                    continue;
                }
                // Looking at the box from outside keeps every corner in front.
                const auto camera = selectorCameraAt(eye, core::vector3df(0.5f, -0.5f, -0.25f));
                std::vector<std::pair<f32, f32>> corners;
                for (int c = 0; c < 8; ++c) {
                    // The bits of c choose the edges: c = 5 takes the maximum X, the minimum Y and
                    // the maximum Z.
                    core::vector3df p((c & 1) ? box.MaxEdge.X : box.MinEdge.X, (c & 2) ? box.MaxEdge.Y : box.MinEdge.Y,
                                      (c & 4) ? box.MaxEdge.Z : box.MinEdge.Z);
                    camera->getViewMatrix().transformVect(p);
                    core::vector4df clip;
                    camera->getProjectionMatrix().transformVect(clip, core::vector4df(p.X, p.Y, p.Z, 1));
                    corners.emplace_back(clip.X / clip.W, clip.Y / clip.W);
                }
                const f32 area = CProjectedAreaLODSelector::getProjectedArea(*camera, box);
                // The tolerance is relative for areas above 1 and a fixed 0.001 below, so small
                // areas don't demand more than float precision gives.
                EXPECT_NEAR(area, selectorHullArea(corners), 1e-3f * std::max(1.0f, selectorHullArea(corners)))
                    << x << " " << y << " " << z;
                ++tested;
            }
        }
    }
    // Only the eye inside may be skipped; the count would reveal a grid or box edit that drops
    // more views.
    EXPECT_EQ(tested, 26);
}

TEST(LODSelectorTest, WriteThenReadRoundTrips)
{
    const f32 thresholds[] = {10, 20, 40};
    const f32 hysteresis[] = {1, 2, 3};
    boost::intrusive_ptr<ILODSelector> selectors[] = {new CDistanceLODSelector(thresholds, hysteresis, 3),
                                                      new CProjectedAreaLODSelector(thresholds, hysteresis, 3)};
    for (const auto& source : selectors) {
        source->setName("tree");
        tesseltest::VectorWriteFile out;
        source->write(out);
        // type, name length 4, name, count 3 + 12 bytes, count 3 + 12 bytes
        ASSERT_EQ(out.data.size(), 4u + 2 + 4 + 1 + 12 + 1 + 12);
        // The type word is not checked: a 'proj' stream reads into 'rang'.
        CDistanceLODSelector copy;
        io::CMemoryReadFile in(out.data.data(), static_cast<s32>(out.data.size()), "selector", false);
        ASSERT_TRUE(copy.read(in));
        EXPECT_STREQ(copy.getName(), "tree");
        EXPECT_EQ(copy.getThresholds(), source->getThresholds());
        EXPECT_EQ(copy.getHysteresis(), source->getHysteresis());
        // The squared tables came back too.
        EXPECT_EQ(copy.selectLevelFromPoint(nullptr, core::vector3df(16, 0, 0), kSelectorUnitBox, 0, 1e30f), 1);
        // A short stream changes nothing.
        CDistanceLODSelector untouched;
        // One byte less than the 36 written cuts into the last hysteresis value, so everything
        // before it can still be read when the failure is noticed.
        io::CMemoryReadFile shortIn(out.data.data(), static_cast<s32>(out.data.size()) - 1, "short", false);
        EXPECT_FALSE(untouched.read(shortIn));
        EXPECT_EQ(untouched.getLevelCount(), 1);
    }
    tesseltest::VectorWriteFile raw;
    selectors[0]->writeRaw(raw);
    // The raw form takes 33 bytes against 36 for the stream above, so the two layouts can't be
    // exchanged.
    EXPECT_EQ(raw.data.size(), 12u + 12 + 4 + 5);
}

TEST(LODSelectorTest, SubsetsAndTheCheckingConstructor)
{
    const f32 thresholds[] = {10, 20, 30};
    const f32 hysteresis[] = {1, 2, 3};
    CDistanceLODSelector distance(thresholds, hysteresis, 3);
    CProjectedAreaLODSelector area(thresholds, hysteresis, 3);
    // For the distance selector the mask bits are levels, and threshold i divides levels i and i +
    // 1. Mask 0101 keeps levels 0 and 2 with both 10 and 20 between them; keepFirst picks 10. Mask
    // 1010 without it picks the later one, 30. The area selector returns as many thresholds as
    // bits are set: 0101 gives 10 and 30, and 0110 with keepFirst gives 10 and 20.
    const struct {
        const ILODSelector* source;
        u32 mask;
        bool keepFirst;
        std::vector<f32> expected;
    } cases[] = {
        {&distance, 0b1111, false, {10, 20, 30}}, {&distance, 0b0101, true, {10}},
        {&distance, 0b1110, false, {20, 30}},     {&distance, 0b1010, false, {30}},
        {&distance, 0b0011, false, {10}},         {&area, 0b0111, true, {10, 20, 30}},
        {&area, 0b0101, false, {10, 30}},         {&area, 0b0110, true, {10, 20}},
    };
    for (const auto& c : cases) {
        const boost::intrusive_ptr<ILODSelector> subset = c.source->createSubset(c.mask, c.keepFirst);
        EXPECT_EQ(subset->getThresholds(), c.expected) << c.mask << " " << c.keepFirst;
        EXPECT_EQ(subset->getType(), c.source->getType());
    }
    // Bad vectors leave one level.
    EXPECT_EQ(CDistanceLODSelector({10, 20}, {1}).getLevelCount(), 1);
    EXPECT_EQ(CDistanceLODSelector({10, 0}, {1, 0}).getLevelCount(), 1);
    // The hysteresis 25 is larger than its own threshold 20; with 2 in its place, the next line
    // gets all three levels.
    EXPECT_EQ(CDistanceLODSelector({10, 20}, {1, 25}).getLevelCount(), 1);
    EXPECT_EQ(CDistanceLODSelector({10, 20}, {1, 2}).getLevelCount(), 3);
    EXPECT_EQ(CProjectedAreaLODSelector({1e10f}, {0}).getLevelCount(), 1);
    // One good threshold makes two levels, which sets the single level of the refused vectors
    // apart from a normal result.
    EXPECT_EQ(CProjectedAreaLODSelector({0.5f}, {0.1f}).getLevelCount(), 2);
}

}  // namespace
}  // namespace tessel::collada
