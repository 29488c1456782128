#pragma once

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "tessel/core/StringFunctions.h"

namespace tessel::io {

// Splits a stored entry name (already lower-cased when the archive ignores
// case) at its last '/': `path` up to and including it, `lookupName` the rest
// when ignoring paths, else the whole name.
template <class Entry>
void splitStoredName(const std::string& storedName, bool ignorePaths, Entry& entry)
{
    const size_t slash = storedName.rfind('/');
    entry.path = slash == std::string::npos ? std::string() : storedName.substr(0, slash + 1);
    if (!ignorePaths || slash == std::string::npos) {
        entry.lookupName = storedName;
        return;
    }
    entry.lookupName = storedName.substr(slash + 1);
}

// A name asked for, normalised as the entries were: lower-cased when ignoring
// case, then cut after its last '/' or '\' when ignoring paths.
inline std::string makeLookupKey(const char* name, bool ignoreCase, bool ignorePaths)
{
    if (!name) {
        return std::string();
    }
    // Only the part that is kept is copied, so short names stay in the
    // string's own buffer.
    if (ignorePaths) {
        for (const char* at = name; *at; ++at) {
            if (*at == '/' || *at == '\\') {
                name = at + 1;
            }
        }
    }
    std::string key = name;
    if (ignoreCase) {
        core::makeLower(key);
    }
    return key;
}

// In-place heap sort of archive entries by lookup name: byte-wise, the shorter
// name first on a common prefix. Not stable; among equal lookup names (an
// archive that ignores paths may list several) the heap order decides which
// one a lookup finds, the same on every run.
template <class Entry>
void heapSortByLookupName(std::vector<Entry>& entries)
{
    const size_t count = entries.size();
    if (count < 2) {
        return;
    }
    // Heap positions are 1-based: position p holds entries[p - 1].
    auto less = [&entries](size_t a, size_t b) { return entries[a - 1].lookupName < entries[b - 1].lookupName; };
    auto siftDown = [&](size_t position, size_t heapSize) {
        while (position * 2 <= heapSize) {
            size_t child = position * 2;
            if (child < heapSize && less(child, child + 1)) {
                ++child;
            }
            if (!less(position, child)) {
                return;
            }
            std::swap(entries[position - 1], entries[child - 1]);
            position = child;
        }
    };
    for (size_t position = count / 2; position >= 1; --position) {
        siftDown(position, count);
    }
    for (size_t heapSize = count; heapSize > 1; --heapSize) {
        std::swap(entries[0], entries[heapSize - 1]);
        siftDown(1, heapSize - 1);
    }
}

// Index of the entry whose lookup name equals `key`, or -1. The entries are
// sorted by lookup name.
template <class Entry>
int findByLookupName(const std::vector<Entry>& entries, const std::string& key)
{
    size_t low = 0;
    size_t high = entries.size();
    while (low < high) {
        const size_t middle = low + (high - low) / 2;
        if (entries[middle].lookupName < key) {
            low = middle + 1;
        } else {
            high = middle;
        }
    }
    if (low == entries.size() || entries[low].lookupName != key) {
        return -1;
    }
    return static_cast<int>(low);
}

}  // namespace tessel::io
