#pragma once

#include <cstddef>
#include <vector>

namespace iap {

// An ordered list of records held by value: what the product list and the
// billing-method list share.
template <typename Record>
class RecordList {
public:
    using const_iterator = typename std::vector<Record>::const_iterator;

    size_t size() const { return m_items.size(); }
    bool empty() const { return m_items.empty(); }
    const Record& operator[](size_t index) const { return m_items[index]; }
    const_iterator begin() const { return m_items.begin(); }
    const_iterator end() const { return m_items.end(); }
    void push_back(const Record& record) { m_items.push_back(record); }
    void clear() { m_items.clear(); }

protected:
    std::vector<Record> m_items;
};

}  // namespace iap
