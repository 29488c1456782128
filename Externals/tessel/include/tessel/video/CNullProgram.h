#pragma once

#include "tessel/video/IShaderProgram.h"

namespace tessel::video {

// A program without driver objects, for drivers that know no shading
// language: materials get a program of the name they ask for, which reads
// positions only until attributes say otherwise, and has no parameters.
class CNullProgram : public IShaderProgram {
public:
    CNullProgram(u16 id, const char* name, IVideoDriver* driver);

    // Nothing to let go of: there is no device program.
    void unload() override {}
    // Reading attributes never changes the id, so the handle follows it.
    void deserializeAttributes(io::IAttributes* in, io::SAttributeReadWriteOptions* options = nullptr) override;

    // What stands for the device program here: the program's id.
    u32 getNativeHandle() const { return m_handle; }
    // A value a device program would carry and a null program never sets.
    u32 getNativeState() const { return m_state; }

private:
    u32 m_handle;
    u32 m_state = 0;
};

}  // namespace tessel::video
