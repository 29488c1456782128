#pragma once

#include <vector>

// The inspector commands of "dbgclient swf ADDRESS PORT <command> PLAYER ...":
// members, set, tree, log, classes, instances, paths, scopes, timings,
// bitmaps, mark, timemark; the reports timeline, frame, goto, fonts, caches,
// swd, source and the display requests isolate, show, drawmode; and the
// execution control break, clear, step, continue, pause (a sequence of
// them on one connection). `operands` are the words after the port. Answers the
// exit status (0 done, 1 nothing answered or the connection failed, 2 usage),
// or -1 when the command is not one of these.
int SwfInspectCommand(char** argv, const std::vector<const char*>& operands, int waitMs);
