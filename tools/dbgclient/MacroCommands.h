#pragma once

// The "macro" and "rm-peer" commands of dbgclient; each answers the exit
// status (0 done, 1 nothing answered or the connection failed, 2 usage).
int MacroCommand(int argc, char** argv);
int RemotePeerCommand(int argc, char** argv);
