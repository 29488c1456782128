#pragma once

namespace dbgclient {

// "dbgclient tessel ...": the engine debugger's textures, scene and breaks
// (TesselCommands.cpp lists the forms). The exit status as main's.
int TesselCommand(int argc, char** argv);

}  // namespace dbgclient
