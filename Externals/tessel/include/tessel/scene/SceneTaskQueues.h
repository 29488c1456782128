#pragma once

namespace zkf {
class Runnable;
class TaskManager;
}  // namespace zkf

namespace tessel::scene {

// The engine task queues the scene graph uses, by their role. Deferred tree
// edits run wherever the main queue is pumped (the device's main thread);
// the update fan-out goes to the background queue, which any thread may
// help with; the update wait also helps the graphics queue, where texture
// loading finishes.
zkf::TaskManager& getSceneEditTaskManager();
zkf::TaskManager& getSceneUpdateTaskManager();
zkf::TaskManager& getTextureLoadingTaskManager();

// Queues `edit` (made by zkf::EphemeralNew, owned by the task from here on)
// as a managed task in the calling thread's current task group on the
// scene-edit queue; a synchronous queue runs it at once. A null edit (no
// memory) is reported and dropped.
void postDeferredSceneEdit(zkf::Runnable* edit);

// Runs the tasks waiting for the calling thread: the framework's queue
// (zkf::TaskManager::GetInstance) and the engine's graphics and main queues,
// where texture loads finish. With `flag` 0 it runs only what was queued
// when called and returns once the queues report no pending work or that
// budget is spent, so a caller that waits in a loop stays in charge of the
// time; otherwise it runs until every queue is empty. The count of tasks
// still pending.
int run_pending_tasks(int flag);

}  // namespace tessel::scene
