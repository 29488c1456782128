#pragma once

#include "tessel/video/IShaderProgram.h"

namespace tessel::video {

// A program without driver objects, for drivers that know no shading
// language: materials get a program of the name they ask for, which reads
// positions only and has no parameters.
class CPlaceholderShaderProgram : public IShaderProgram {
public:
    CPlaceholderShaderProgram(u16 id, const char* name, IVideoDriver* driver);

    // Nothing to let go of.
    void unload() override {}
};

}  // namespace tessel::video
