#pragma once

#include <string>

namespace iap {

// The store's product list. Until the product records land it keeps the
// text it was last given.
class StoreItemLegacyArray {
public:
    void SetFromText(const std::string& text) { m_text = text; }
    const std::string& GetText() const { return m_text; }

private:
    std::string m_text;
};

}  // namespace iap
