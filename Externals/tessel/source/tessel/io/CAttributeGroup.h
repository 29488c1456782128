#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "CAttributeNameIndex.h"
#include "tessel/io/IAttribute.h"

namespace tessel::io {

// One named group of a container: its attributes in the order they were
// appended and its child groups in the order they were created. A group owns
// its subtree.
//
// Lookups by name answer the first attribute of the name in list order. A
// long list answers through an index of each name's first position; the
// index covers a prefix of the list and catches up on the next lookup, so an
// append costs nothing until a name is asked for, and short lists, where a
// scan is quicker than hashing, never build one. Appending cannot change the
// first position of a name already indexed; removing or clearing drops the
// index, which is rebuilt on the next lookup. Attribute names never change,
// so the index can view the names the attributes hold.
class CAttributeGroup {
public:
    CAttributeGroup(std::string name, CAttributeGroup* parent);

    const std::vector<boost::intrusive_ptr<IAttribute>>& attributes() const { return m_attributes; }
    // Position of the first attribute named `name`, or -1.
    s32 find(std::string_view name) const;
    // Takes a reference to `attribute`.
    void append(IAttribute* attribute);
    void erase(std::size_t position);
    void clearAttributes();

    std::string name;
    std::vector<std::unique_ptr<CAttributeGroup>> children;
    CAttributeGroup* parent;

private:
    void catchUpIndex() const;

    std::vector<boost::intrusive_ptr<IAttribute>> m_attributes;
    // Lookups are const; the index is a cache of the list. Used by one thread
    // at a time, as the container is.
    mutable CAttributeNameIndex m_index;
    mutable std::size_t m_indexed = 0;
};

}  // namespace tessel::io
