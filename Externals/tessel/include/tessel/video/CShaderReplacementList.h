#pragma once

#include <cstddef>
#include <vector>

namespace tessel::video {

// The macro calls the shader preprocessor found in a file text, in text
// order. The text itself is not copied: each record points into it, and the
// stage loader hands GL the pieces between the calls and the expansions.
class CShaderReplacementList {
public:
    struct SReplacement {
        // The keyword's first character and the character after the call.
        const char* start;
        const char* end;
        // Terminated; from the process buffer heap when owned.
        char* expansion;
        bool owned;
    };

    CShaderReplacementList() = default;
    ~CShaderReplacementList() { clear(); }

    CShaderReplacementList(const CShaderReplacementList&) = delete;
    CShaderReplacementList& operator=(const CShaderReplacementList&) = delete;

    // Takes over `expansion` when `owned`; it is released on the thread that
    // clears or destroys the list, which must be the one that allocated it.
    void add(const char* start, const char* end, char* expansion, bool owned);
    // Releases the owned expansions.
    void clear();

    bool empty() const { return m_replacements.empty(); }
    size_t size() const { return m_replacements.size(); }
    const SReplacement& operator[](size_t index) const { return m_replacements[index]; }
    auto begin() const { return m_replacements.begin(); }
    auto end() const { return m_replacements.end(); }

private:
    std::vector<SReplacement> m_replacements;
};

}  // namespace tessel::video
