// Parametric controllers over data our ".bdae" writer makes, mutated by the
// fuzzer: byte 0 picks one of the six writer-made controllers (or, with bit
// 7, takes the rest of the input as the data itself), bytes 1 to 12 are a
// parameter, and every further 3 bytes patch the data (16-bit position,
// byte). The controller checks the data when it is made; evaluation must
// then stay inside it whatever the parameter.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "FuzzSupport.h"
#include "bdae/PackageRecords.h"
#include "tessel/collada/animation/IParametricController.h"

namespace {

std::vector<std::vector<uint8_t>> makeControllerData()
{
    std::vector<std::vector<uint8_t>> data;
    bdae::ParametricController linear;
    linear.type = 0;
    linear.points = {{0, {0, 0, 0}}, {1, {10, 0, 0}}, {2, {20, 0, 0}}};
    data.push_back(bdae::encodeControllerData(linear));
    bdae::ParametricController circular;
    circular.type = 1;
    circular.axis1 = {0, 0, 1};
    circular.points = {{0, {0.1f, 0, 0}}, {1, {0.5f, 0, 0}}, {2, {0.9f, 0, 0}}};
    data.push_back(bdae::encodeControllerData(circular));
    bdae::ParametricController planar;
    planar.type = 2;
    planar.points = {{0, {0, 0, 0}}, {1, {10, 0, 0}}, {2, {10, 10, 0}}, {3, {0, 10, 0}}};
    planar.triangles = {{0, 1, 2}, {0, 2, 3}};
    data.push_back(bdae::encodeControllerData(planar));
    bdae::ParametricController directional;
    directional.type = 3;
    directional.points = {{0, {1, 0, 0}}, {1, {0, 1, 0}}, {2, {0, 0, 1}}, {3, {-1, 0, 0}}};
    directional.triangles = {{0, 1, 2}, {1, 3, 2}};
    data.push_back(bdae::encodeControllerData(directional));
    bdae::ParametricController cube;
    cube.type = 4;
    cube.points = {{0, {0, 0, 0}}, {1, {1, 0, 0}}, {2, {0, 1, 0}}, {3, {0, 0, 1}}, {4, {1, 1, 1}}};
    cube.tetrahedra = {{0, 1, 2, 3}, {1, 2, 3, 4}};
    cube.gridCells = 2;
    data.push_back(bdae::encodeControllerData(cube));
    cube.type = 5;
    data.push_back(bdae::encodeControllerData(cube));
    return data;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* input, size_t size)
{
    if (size < 13 || size > (1u << 20)) {
        return 0;
    }
    zkfuzz::ContinueOnAssertions();
    static const std::vector<std::vector<uint8_t>> made = makeControllerData();
    const int type = input[0] & 0x7f;
    std::vector<uint8_t> data;
    if ((input[0] & 0x80) != 0) {
        data.assign(input + 13, input + size);
    } else {
        data = made[static_cast<size_t>(type) % made.size()];
        for (size_t at = 13; at + 3 <= size; at += 3) {
            const size_t position = static_cast<size_t>(input[at] | (input[at + 1] << 8));
            if (position < data.size()) {
                data[position] = input[at + 2];
            }
        }
    }
    float parameter[3];
    std::memcpy(parameter, input + 1, sizeof parameter);
    const tessel::collada::SParametricData view{data.data(), static_cast<tessel::u32>(data.size()), data.data()};
    const auto controller = tessel::collada::IParametricController::create(type % 6, "fuzz", nullptr, view);
    if (!controller) {
        return 0;
    }
    tessel::collada::SParametricResult results[tessel::collada::IParametricController::MaxResults];
    tessel::core::vector3df clamped;
    const tessel::core::vector3df probes[] = {
        {parameter[0], parameter[1], parameter[2]}, {0, 0, 0}, {0.5f, 0.5f, 0.5f}, {-3, 7, 1e30f}, {NAN, 1, 1}};
    for (const tessel::core::vector3df& p : probes) {
        controller->computeWeights(p, results, &clamped);
    }
    return 0;
}
