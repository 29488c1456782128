#pragma once

#include <memory>
#include <string>
#include <vector>

#include <boost/intrusive_ptr.hpp>

#include "tessel/io/IAttribute.h"

namespace tessel::io {

// One named group of a container: its attributes in the order they were
// appended and its child groups in the order they were created. A group owns
// its subtree.
class CAttributeGroup {
public:
    CAttributeGroup(std::string name, CAttributeGroup* parent) : name(std::move(name)), parent(parent) {}

    std::string name;
    std::vector<boost::intrusive_ptr<IAttribute>> attributes;
    std::vector<std::unique_ptr<CAttributeGroup>> children;
    CAttributeGroup* parent;
};

}  // namespace tessel::io
