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
    // Progress changed outside the events (a skipped task).
    bool changed = false;
    // The quest book has not shown the introduction yet. Only a record made
    // in this run has it: it is not saved, and a loaded record never shows
    // the introduction again.
    bool introPending = true;

    // A quest the player has just been given: new, its introduction still
    // to show, every task at 0.
    static QuestEntry Begin(std::string questName);

    // The record of the quest save: a 16-bit name length and the name, the
    // completed and new marks as ints, the progress count (2) and values.
    void Write(sociallib::CMemoryStream& stream) const;
    // Reads one record (intro pending cleared); missing progress values count as 0 and further ones
    // are read past. False (and a trace line) when the stream ends inside
    // the record, which leaves the fields it did not reach as they were.
    bool Read(sociallib::CMemoryStream& stream);
};
