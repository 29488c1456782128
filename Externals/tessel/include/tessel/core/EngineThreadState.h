#pragma once

namespace zkf {
class ThreadManager;
}

// The engine's per-thread state: each framework thread's process buffer heap
// and random generator. The first engine device registers the start and exit
// handlers with the thread manager, so that every framework thread started
// afterwards makes its state on start and frees it on exit; the device runs
// the start handler itself on the main thread, which started before.
namespace tessel::core {

class CProcessBufferHeap;
class CRandom48;

// The calling thread's heap; null until its start handler ran.
CProcessBufferHeap* getThreadProcessBufferHeap();
// The calling thread's generator.
CRandom48& getThreadRandom();

// Start handler: gives the calling thread a heap with default size 0 unless it
// has one (so that, never sized, it serves every request from the general
// heap while the fallback is on), then seeds its generator with the low 32
// bits of the real-time clock in microseconds.
void startEngineThreadState();
// Exit handler: destroys the calling thread's heap, reporting blocks still in
// use, and clears it.
void exitEngineThreadState();

// Installs both handlers with `manager`. False when they are installed
// already or the manager has no free slot. Registration belongs to one
// thread (the device's).
bool registerEngineThreadHandlers(zkf::ThreadManager& manager);
// Removes them from the manager they were installed with; false when they
// were not installed.
bool unregisterEngineThreadHandlers();
bool areEngineThreadHandlersRegistered();

}  // namespace tessel::core
