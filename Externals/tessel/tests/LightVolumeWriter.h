#pragma once

#include <functional>
#include <memory>

#include "tessel/scene/CLightVolume.h"
#include "tessel/scene/SLightVolumeSample.h"

// Writers of light volumes for the tests: a box with a grid of samples from
// a function of the cell.
namespace tesseltest {

// A sample with SH coefficient 0 of (r, g, b) and a colour of its own.
inline tessel::scene::SLightVolumeSample ambientSample(tessel::f32 r, tessel::f32 g, tessel::f32 b)
{
    tessel::scene::SLightVolumeSample sample;
    sample.setAmbient(r, g, b);
    sample.Color = tessel::core::vector3df(r, g, b);
    return sample;
}

struct LightVolumeDescription {
    tessel::core::vector3df minimum;
    tessel::core::vector3df maximum;
    tessel::u32 nx = 2;
    tessel::u32 ny = 2;
    tessel::u32 nz = 2;
    tessel::f32 falloff = 1.0f;
    tessel::u32 layers = 1;
};

// Cell sizes span the box with the first and last samples on its faces.
inline std::unique_ptr<tessel::scene::CLightVolume> writeLightVolume(
    const LightVolumeDescription& d,
    const std::function<tessel::scene::SLightVolumeSample(tessel::u32 x, tessel::u32 y, tessel::u32 z,
                                                          tessel::u32 layer)>& cell)
{
    auto volume = std::make_unique<tessel::scene::CLightVolume>();
    volume->Minimum = d.minimum;
    volume->Maximum = d.maximum;
    auto span = [](tessel::f32 size, tessel::u32 n) { return n > 1 ? size / static_cast<tessel::f32>(n - 1) : size; };
    volume->CellSize =
        tessel::core::vector3df(span(d.maximum.X - d.minimum.X, d.nx), span(d.maximum.Y - d.minimum.Y, d.ny),
                                span(d.maximum.Z - d.minimum.Z, d.nz));
    volume->NX = d.nx;
    volume->NY = d.ny;
    volume->NZ = d.nz;
    volume->FalloffDistance = d.falloff;
    volume->Grids.resize(d.layers);
    for (tessel::u32 layer = 0; layer < d.layers; ++layer) {
        volume->Grids[layer].resize(static_cast<size_t>(d.nx) * d.ny * d.nz);
        for (tessel::u32 z = 0; z < d.nz; ++z) {
            for (tessel::u32 y = 0; y < d.ny; ++y) {
                for (tessel::u32 x = 0; x < d.nx; ++x) {
                    volume->Grids[layer][x + (y + z * d.ny) * d.nx] = cell(x, y, z, layer);
                }
            }
        }
    }
    return volume;
}

// A volume whose every sample is the same.
inline std::unique_ptr<tessel::scene::CLightVolume> writeUniformVolume(const tessel::core::vector3df& minimum,
                                                                       const tessel::core::vector3df& maximum,
                                                                       const tessel::scene::SLightVolumeSample& sample,
                                                                       tessel::f32 falloff = 1.0f)
{
    return writeLightVolume({minimum, maximum, 2, 2, 2, falloff, 1},
                            [&](tessel::u32, tessel::u32, tessel::u32, tessel::u32) { return sample; });
}

}  // namespace tesseltest
