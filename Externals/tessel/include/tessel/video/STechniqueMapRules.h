#pragma once

#include <utility>
#include <vector>

#include "tessel/core/SSharedString.h"
#include "tessel/core/tessel_types.h"

namespace tessel::video {

// The rules that give renderers their technique maps: for renderers whose
// name matches a rule's pattern, which base technique each (map, material
// group) draws instead of each base technique. Nothing reads them from a
// file yet; their owner builds them in memory.
struct STechniqueMapRules {
    struct SGroupBlock {
        // Empty: every group.
        std::vector<u16> groups;
        // Source technique name pattern (null: every base technique) and the
        // target technique's name.
        std::vector<std::pair<core::SSharedString, core::SSharedString>> pairs;
    };
    struct SEntry {
        // Empty: every map.
        std::vector<u16> maps;
        std::vector<SGroupBlock> groupBlocks;
    };
    struct SRule {
        core::SSharedString rendererPattern;
        std::vector<SEntry> entries;
    };

    std::vector<core::SSharedString> mapNames;
    std::vector<core::SSharedString> groupNames;
    std::vector<SRule> rules;
};

}  // namespace tessel::video
