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

}  // namespace tessel::scene
