/*
 * Checks CProgrammableGLDriver::getLightVector, which turns a light's type and transform and a
 * model inverse into the four floats of a light semantic. A table drives it: each row builds a
 * transform with lightAt and an inverse holding just a translation, then compares the output.
 * Positions of point lights carry w 1, so translations move them; directions, and the position of
 * a directional light, carry w 0.
 */
#include <gtest/gtest.h>

#include "tessel/video/CLight.h"
#include "tessel/video/E_SHADER_PARAMETER_SEMANTIC.h"
#include "tessel/video/opengl/CProgrammableGLDriver.h"

using namespace tessel;
using namespace tessel::video;

namespace {

// A light transformation placing the light at `position` with its
// direction (third column) `direction`.
core::matrix4 lightAt(const core::vector3df& position, const core::vector3df& direction)
{
    core::matrix4 m;
    m[8] = direction.X;
    m[9] = direction.Y;
    m[10] = direction.Z;
    m.setTranslation(position);
    return m;
}

TEST(GLLightVectorTest, PositionsAndDirectionsFollowTheLightType)
{
    struct Case {
        const char* name;
        u32 semantic;
        u16 type;
        core::vector3df position;
        core::vector3df inverseTranslation;
        f32 expected[4];
    };
    const core::vector3df down(0.0f, -1.0f, 0.0f);
    // Object-space rows apply the inverse translation: (3, 4, 5) moved by (-1, 0, 0) is (2, 4, 5).
    // The object-space direction of a point light is its position normalised, so (0, 30, 40), of
    // length 50, gives (0, 0.6, 0.8).
    const Case cases[] = {
        {"directional position is its direction, w 0",
         ESPS_LIGHT_POSITION,
         ELT_DIRECTIONAL,
         {3, 4, 5},
         {},
         {0, -1, 0, 0}},
        {"point position, w 1", ESPS_LIGHT_POSITION, ELT_POINT, {3, 4, 5}, {}, {3, 4, 5, 1}},
        {"direction of any light, w 0", ESPS_LIGHT_DIRECTION, ELT_POINT, {3, 4, 5}, {}, {0, -1, 0, 0}},
        {"object-space position moves by the model inverse",
         ESPS_LIGHT_POSITION_IN_OBJECT_SPACE,
         ELT_POINT,
         {3, 4, 5},
         {-1, 0, 0},
         {2, 4, 5, 1}},
        {"directional object-space direction ignores translation",
         ESPS_LIGHT_DIRECTION_IN_OBJECT_SPACE,
         ELT_DIRECTIONAL,
         {3, 4, 5},
         {-1, 0, 0},
         {0, -1, 0, 0}},
        // A light at (1, 0, 0) is a unit direction: w takes no part in the
        // length and is 0.
        {"object-space direction of a point light is unit length",
         ESPS_LIGHT_DIRECTION_IN_OBJECT_SPACE,
         ELT_POINT,
         {1, 0, 0},
         {},
         {1, 0, 0, 0}},
        {"a far point light gives a unit direction too",
         ESPS_LIGHT_DIRECTION_IN_OBJECT_SPACE,
         ELT_POINT,
         {0, 30, 40},
         {},
         {0, 0.6f, 0.8f, 0}},
        {"a zero vector stays zero", ESPS_LIGHT_DIRECTION_IN_OBJECT_SPACE, ELT_POINT, {0, 0, 0}, {}, {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        core::matrix4 inverse;
        inverse.setTranslation(c.inverseTranslation);
        // Filled with 9 so that a component the function leaves unwritten fails the comparison.
        f32 out[4] = {9, 9, 9, 9};
        ASSERT_TRUE(CProgrammableGLDriver::getLightVector(c.semantic, c.type, lightAt(c.position, down), inverse, out))
            << c.name;
        for (u32 i = 0; i < 4; ++i) {
            EXPECT_NEAR(out[i], c.expected[i], 1e-6f) << c.name << ", component " << i;
        }
    }
    // A semantic that is not a light position or direction is refused with false.
    f32 out[4] = {};
    EXPECT_FALSE(
        CProgrammableGLDriver::getLightVector(ESPS_LIGHT_INTENSITY, ELT_POINT, core::matrix4(), core::matrix4(), out));
}

}  // namespace
