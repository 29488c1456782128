#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace sociallib {
class CMemoryStream;
}

// One active quest: its name, whether it is completed, the progress of each
// of its two tasks and the marks the quest popup shows.
class QuestEntry {
public:
    static constexpr int32_t kTaskCount = 2;

    std::string name;
    bool completed = false;
    std::vector<int32_t> progress = std::vector<int32_t>(kTaskCount, 0);
    // Every task reached its target.
    bool done = false;
    // Shown as new; it takes no progress while the mark is set.
    bool isNew = false;
    // A task reached its target.
    bool taskReached = false;

    // The record of the quest save: a 16-bit name length and the name, the
    // completed and new marks as ints, the progress count (2) and values.
    void Write(sociallib::CMemoryStream& stream) const;
    // Reads one record; missing progress values count as 0 and further ones
    // are read past. False (and a trace line) when the stream ends inside
    // the record, which leaves the fields it did not reach as they were.
    bool Read(sociallib::CMemoryStream& stream);
};
