#include "CAttributeGroup.h"

#include <utility>

namespace tessel::io {

namespace {

// Below this many attributes a scan beats hashing the name.
constexpr std::size_t kIndexFrom = 16;

}  // namespace

CAttributeGroup::CAttributeGroup(std::string name, CAttributeGroup* parent) : name(std::move(name)), parent(parent) {}

s32 CAttributeGroup::find(std::string_view name) const
{
    if (m_attributes.size() < kIndexFrom) {
        for (std::size_t i = 0; i < m_attributes.size(); ++i) {
            if (std::string_view(m_attributes[i]->getNameString()) == name) {
                return static_cast<s32>(i);
            }
        }
        return -1;
    }
    catchUpIndex();
    return m_index.find(name, m_attributes);
}

void CAttributeGroup::catchUpIndex() const
{
    for (; m_indexed < m_attributes.size(); ++m_indexed) {
        m_index.add(m_attributes, static_cast<u32>(m_indexed));
    }
}

void CAttributeGroup::append(IAttribute* attribute)
{
    m_attributes.emplace_back(attribute);
}

void CAttributeGroup::erase(std::size_t position)
{
    // The index views the name of the attribute that goes and counts the
    // positions after it, so it is dropped first.
    m_index.clear();
    m_indexed = 0;
    m_attributes.erase(m_attributes.begin() + static_cast<std::ptrdiff_t>(position));
}

void CAttributeGroup::clearAttributes()
{
    m_index.clear();
    m_indexed = 0;
    m_attributes.clear();
}

}  // namespace tessel::io
