/*
 * Keeps a singly linked list that grows at its tail, found by walking from this node; FreeList
 * takes the head and accepts null.
 */
#include "aulo/decoder/DataNode.h"

#include "aulo/core/Memory.h"

namespace aulo {

bool DataNode::AddNode(int32_t nodePosition, int32_t nodeSize)
{
    DataNode* last = this;
    while (last->next) {
        last = last->next;
    }
    last->next = AULO_NEW(DataNode);
    if (!last->next) {
        // The list is unchanged when no node could be made.
        return false;
    }
    last->next->position = nodePosition;
    last->next->size = nodeSize;
    return true;
}

void DataNode::FreeList(DataNode* first)
{
    while (first) {
        DataNode* next = first->next;
        Delete(first);
        first = next;
    }
}

}  // namespace aulo
