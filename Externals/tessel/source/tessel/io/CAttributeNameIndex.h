#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "tessel/io/IAttribute.h"

namespace tessel::io {

// The first position of each name in a list of attributes, for lookups by
// name in long lists. An open-addressed table of positions: it holds no
// names of its own but compares against the names the attributes hold, which
// never change, and keeps each name's hash so that most mismatches cost no
// comparison. Adding a name already present keeps the earlier position.
class CAttributeNameIndex {
public:
    using Attributes = std::vector<boost::intrusive_ptr<IAttribute>>;

    // Position of the first attribute named `name`, or -1. `attributes` is the
    // list the positions were added from.
    s32 find(std::string_view name, const Attributes& attributes) const;
    // Indexes attributes[position] unless its name is indexed already.
    void add(const Attributes& attributes, u32 position);
    void clear();

private:
    struct Slot {
        u32 hash = 0;
        // 0 marks an empty slot.
        u32 positionPlusOne = 0;
    };

    static u32 hashOf(std::string_view name);
    void grow();

    std::vector<Slot> m_slots;
    std::size_t m_count = 0;
};

}  // namespace tessel::io
