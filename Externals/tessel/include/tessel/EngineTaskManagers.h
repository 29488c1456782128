#pragma once

namespace zkf {
class TaskManager;
}

namespace tessel {

// The engine's task queues, one per kind of work. Tasks may be pushed from
// any thread; the device's pumps run the first two on the main thread.
enum E_ENGINE_TASK_KIND {
    // Texture, shader and similar loading that needs the graphics context.
    EETK_GRAPHICS = 0,
    // Other engine jobs finished on the main thread.
    EETK_MAIN = 1,
    // Work that any thread may take.
    EETK_BACKGROUND = 2,
    EETK_COUNT = 3,
};

// The process-wide queue of `kind`, made on first use and kept until the
// process ends. An unknown kind gets the background queue.
zkf::TaskManager& getEngineTaskManager(E_ENGINE_TASK_KIND kind);

}  // namespace tessel
