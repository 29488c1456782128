#pragma once

#include <string>
#include <utility>
#include <vector>

namespace zkwebtools {

// Members of a JSON object as (name, compact JSON text) pairs in the order
// they were read, each name at most once.
class ExtendedFields {
public:
    using Field = std::pair<std::string, std::string>;
    using const_iterator = std::vector<Field>::const_iterator;

    // Replaces the text of an existing name, else appends the pair.
    void Set(const std::string& name, const std::string& text);
    // Exact, case-sensitive comparison; end() when absent.
    const_iterator Find(const std::string& name) const;

    const_iterator begin() const { return mFields.begin(); }
    const_iterator end() const { return mFields.end(); }
    size_t size() const { return mFields.size(); }
    bool empty() const { return mFields.empty(); }
    void clear() { mFields.clear(); }

private:
    std::vector<Field> mFields;
};

}  // namespace zkwebtools
