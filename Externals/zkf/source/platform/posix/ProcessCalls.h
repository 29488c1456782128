#pragma once

// Starting and reaping child processes, as plain functions so that the
// debugger includes no system header.
namespace zkf::posix {

// Starts `path` with the argument vector `arguments` (null-terminated; never
// through a shell) and this process's environment. 0 with `pid` set, or the
// system's error number.
int SpawnProcess(const char* path, char* const arguments[], int& pid);
// Reaps the child `pid` when it has ended; never waits.
bool HasProcessEnded(int pid);

}  // namespace zkf::posix
