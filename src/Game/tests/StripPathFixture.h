#pragma once

#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "CarTestOptions.h"
#include "Game/Town/GuidePath.h"
#include "Game/Town/LanePoint.h"
#include "Game/Town/TrackItem.h"
#include "tessel/core/quaternion.h"
#include "tessel/core/vector3d.h"

// Straight guide paths of a chosen length for the builder's strips, and the
// strip options as tests set them.
namespace strippathfixture {

constexpr float kPi = 3.14159265f;

// A path point heading along +z, as the pieces read them from their models
// (the point's own +z along the way the points run).
inline PiecePathPoint PointAlongZ(float z)
{
    PiecePathPoint point;
    point.position = tessel::core::vector3df(0, 0, z);
    return point;
}

// A piece in cell (0, 0, `cell`) whose lane runs along +z through `points`
// (cells from the piece's centre).
inline std::unique_ptr<TrackItem> PieceAlongZ(float cell, const std::vector<float>& points)
{
    auto piece = std::make_unique<TrackItem>(tessel::core::vector3df(0, 0, cell), "TRK_A", nullptr, 0);
    std::vector<PiecePathPoint> lane;
    for (const float z : points) {
        lane.push_back(PointAlongZ(z));
    }
    piece->AddSegment({0, 0, 0.5f}, {0, 0, -0.5f}, std::move(lane));
    return piece;
}

// An open path along +z from world z = -150, `length` world units long
// (over 30): whole cells with a point every quarter cell, then the rest
// (below 400 units) on one more piece in up to three equal steps.
// The path's length matches `length` to float rounding, and a length given
// in whole cells and thirds of a cell comes out at least as long as asked.
inline GuidePath StraightPath(float length)
{
    int32_t cells = static_cast<int32_t>(std::floor(length / 300.0f));
    float rest = length - 300.0f * static_cast<float>(cells);
    // Each step of the last piece must pass the path's node spacing.
    if (cells > 0 && rest > 0.0f && rest < 100.0f) {
        --cells;
        rest += 300.0f;
    }
    GuidePath path;
    path.SetClosed(false);
    std::vector<std::unique_ptr<TrackItem>> pieces;
    for (int32_t i = 0; i < cells; ++i) {
        pieces.push_back(PieceAlongZ(static_cast<float>(i), {-0.5f, -0.25f, 0.0f, 0.25f, 0.5f}));
    }
    if (rest > 0.0f) {
        const int32_t steps = rest > 200.0f ? 3 : 1;
        std::vector<float> points = {-0.5f};
        for (int32_t s = 1; s <= steps; ++s) {
            points.push_back(-0.5f + rest / 300.0f * static_cast<float>(s) / static_cast<float>(steps));
        }
        pieces.push_back(PieceAlongZ(static_cast<float>(cells), points));
    }
    for (const std::unique_ptr<TrackItem>& piece : pieces) {
        path.AppendPiece(*piece);
    }
    return path;
}

// The guide's options: rows per 1000 units and per texture repeat, and the
// rest as the sample data gives them.
inline void SetGuideOptions(int32_t striplen, int32_t uvlen)
{
    cartestoptions::SetInt("TY_EXP_guide_striplen", striplen);
    cartestoptions::SetInt("TY_EXP_guide_uvlen", uvlen);
    cartestoptions::SetFloat("TY_EXP_guide_yoffset", 10.0f);
    cartestoptions::SetFloat("TY_EXP_guide_width", 0.5f);
    cartestoptions::SetInt("TY_EXP_guide_red", 255);
    cartestoptions::SetInt("TY_EXP_guide_green", 200);
    cartestoptions::SetInt("TY_EXP_guide_blue", 40);
    cartestoptions::SetFloat("TY_EXP_guide_opa", 1.0f);
    cartestoptions::SetInt("TY_TRK_guide_red", 40);
    cartestoptions::SetInt("TY_TRK_guide_green", 120);
    cartestoptions::SetInt("TY_TRK_guide_blue", 255);
    cartestoptions::SetFloat("TY_TRK_guide_opa", 0.4f);
    cartestoptions::SetFloat("TY_TRK_guide_swt_opa", 1.0f);
}

// The tar's options likewise.
inline void SetTarOptions(int32_t striplen, int32_t uvlen)
{
    cartestoptions::SetInt("TY_EXP_tar_striplen", striplen);
    cartestoptions::SetInt("TY_EXP_tar_uvlen", uvlen);
    cartestoptions::SetFloat("TY_EXP_tar_yoffset", 5.0f);
    cartestoptions::SetFloat("TY_EXP_tar_width", 0.8f);
    cartestoptions::SetFloat("TY_EXP_tar_speed", 0.5f);
    cartestoptions::SetFloat("TY_EXP_tar_attack", 0.3f);
    cartestoptions::SetFloat("TY_EXP_tar_shd_level", 0.0f);
    cartestoptions::SetFloat("TY_EXP_tar_shd_morph", 0.0f);
    cartestoptions::SetFloat("TY_EXP_tar_shd_brighness", 1.0f);
}

}  // namespace strippathfixture
