#pragma once

#include <cstdint>

namespace aulo {

// One "data" chunk of a WAV file, in a list in file order.
struct DataNode {
    int32_t position = 0;  // stream offset of the chunk's 8-byte header
    int32_t size = 0;      // bytes of audio after the header
    DataNode* next = nullptr;

    // Appends a node after the last one; false when memory is out.
    bool AddNode(int32_t nodePosition, int32_t nodeSize);
    // Frees a whole list; null is ignored.
    static void FreeList(DataNode* first);
};

}  // namespace aulo
