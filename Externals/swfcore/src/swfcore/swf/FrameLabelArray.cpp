/*
 * Builds a script array with one ASFrameLabel for each label the definition reports, in the same
 * order, or returns null when there is no player or no array.
 */
#include "swfcore/swf/FrameLabelArray.h"

#include <new>

#include "swfcore/core/Alloc.h"
#include "swfcore/script/ASArray.h"
#include "swfcore/script/ASFrameLabel.h"
#include "swfcore/script/ASValue.h"
#include "swfcore/script/Player.h"
#include "swfcore/swf/MovieDefinition.h"

namespace swfcore {

StrongRef<ASObject> buildFrameLabelArray(MovieDefinition& definition)
{
    Player* player = definition.getPlayer();
    if (player == nullptr) {
        return nullptr;
    }
    StrongRef<ASObject> array = createArray(player);
    if (array.get() == nullptr) {
        return nullptr;
    }
    // The StrongRef already holds the array at this point, as it does each entry below.
    player->removeHeapObject(array.get());
    Array<FrameLabel> labels;
    definition.getFrameLabels(labels);
    for (const FrameLabel& label : labels) {
        void* block = swf_new(sizeof(ASFrameLabel));
        // When memory runs out the array is still returned, with the labels added so far.
        if (block == nullptr) {
            break;
        }
        StrongRef<ASObject> entry(new (block) ASFrameLabel(player, label.frame, label.label));
        player->removeHeapObject(entry.get());
        append_element(array.get(), ASValue(entry.get()));
    }
    return array;
}

}  // namespace swfcore
