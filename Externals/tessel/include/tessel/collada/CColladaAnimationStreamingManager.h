#pragma once

namespace tessel::collada {

// Streams animation data of resource files on demand. One exists at a time:
// the device makes it and it becomes the process-wide instance.
class CColladaAnimationStreamingManager {
public:
    CColladaAnimationStreamingManager();
    ~CColladaAnimationStreamingManager();

    CColladaAnimationStreamingManager(const CColladaAnimationStreamingManager&) = delete;
    CColladaAnimationStreamingManager& operator=(const CColladaAnimationStreamingManager&) = delete;

    // The living manager, or null.
    static CColladaAnimationStreamingManager* getInstance();
};

}  // namespace tessel::collada
