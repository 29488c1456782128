#include "tessel/video/opengl/CGLEngineMatrices.h"

namespace tessel::video {

namespace {

enum E_MATRIX_OP : u8 { EMO_STORED, EMO_PRODUCT, EMO_INVERSE, EMO_TRANSPOSE };

// How each semantic's matrix is formed: the operation and its operands
// (semantics; a product is first x second).
struct SMatrixRecipe {
    E_MATRIX_OP op;
    u8 first;
    u8 second;
};

constexpr SMatrixRecipe kMatrixRecipes[CGLEngineMatrices::COUNT] = {
    {EMO_STORED, 0, 0},       // 77 projection compensation
    {EMO_STORED, 0, 0},       // 78 projection
    {EMO_STORED, 0, 0},       // 79 view
    {EMO_STORED, 0, 0},       // 80 model
    {EMO_PRODUCT, 79, 80},    // 81 model view
    {EMO_PRODUCT, 83, 80},    // 82 model view projection
    {EMO_PRODUCT, 78, 79},    // 83 view projection
    {EMO_INVERSE, 80, 0},     // 84 model inverse
    {EMO_INVERSE, 79, 0},     // 85 view inverse
    {EMO_INVERSE, 83, 0},     // 86 view projection inverse
    {EMO_INVERSE, 81, 0},     // 87 model view inverse
    {EMO_INVERSE, 82, 0},     // 88 model view projection inverse
    {EMO_TRANSPOSE, 84, 0},   // 89 model inverse transpose
    {EMO_TRANSPOSE, 85, 0},   // 90 view inverse transpose
    {EMO_TRANSPOSE, 86, 0},   // 91 view projection inverse transpose
    {EMO_TRANSPOSE, 83, 0},   // 92 view projection transpose
    {EMO_TRANSPOSE, 87, 0},   // 93 model view inverse transpose
    {EMO_TRANSPOSE, 88, 0},   // 94 model view projection inverse transpose
    {EMO_TRANSPOSE, 80, 0},   // 95 model transpose
    {EMO_TRANSPOSE, 79, 0},   // 96 view transpose
    {EMO_TRANSPOSE, 81, 0},   // 97 model view transpose
    {EMO_TRANSPOSE, 82, 0},   // 98 model view projection transpose
    {EMO_INVERSE, 78, 0},     // 99 projection inverse
    {EMO_TRANSPOSE, 78, 0},   // 100 projection transpose
    {EMO_TRANSPOSE, 99, 0},   // 101 projection inverse transpose
    {EMO_INVERSE, 77, 0},     // 102 compensation inverse
    {EMO_TRANSPOSE, 77, 0},   // 103 compensation transpose
    {EMO_TRANSPOSE, 102, 0},  // 104 compensation inverse transpose
};

const core::matrix4 kIdentityMatrix;

}  // namespace

CGLEngineMatrices::CGLEngineMatrices() = default;

void CGLEngineMatrices::setProjection(const core::matrix4& projection, const core::matrix4& compensation)
{
    m_matrices[78 - FIRST_SEMANTIC] = projection;
    m_matrices[77 - FIRST_SEMANTIC] = compensation;
    m_dirty |= PROJECTION_MASK | COMPENSATION_MASK;
}

void CGLEngineMatrices::setView(const core::matrix4& view)
{
    m_matrices[79 - FIRST_SEMANTIC] = view;
    m_dirty |= VIEW_MASK;
}

void CGLEngineMatrices::setModel(const core::matrix4& model)
{
    m_matrices[80 - FIRST_SEMANTIC] = model;
    m_dirty |= MODEL_MASK;
}

const core::matrix4& CGLEngineMatrices::get(u32 semantic)
{
    if (semantic < FIRST_SEMANTIC || semantic > LAST_SEMANTIC) {
        return kIdentityMatrix;
    }
    const u32 index = semantic - FIRST_SEMANTIC;
    if ((m_dirty & (1u << index)) == 0) {
        return m_matrices[index];
    }
    const SMatrixRecipe& recipe = kMatrixRecipes[index];
    core::matrix4& out = m_matrices[index];
    switch (recipe.op) {
    case EMO_PRODUCT:
        out = get(recipe.first) * get(recipe.second);
        break;
    case EMO_INVERSE:
        get(recipe.first).getInverse(out);
        break;
    case EMO_TRANSPOSE:
        get(recipe.first).getTransposed(out);
        break;
    case EMO_STORED:
        break;
    }
    m_dirty &= ~(1u << index);
    if (m_trace != nullptr) {
        m_trace->push_back(semantic);
    }
    return out;
}

}  // namespace tessel::video
