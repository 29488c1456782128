/*
 * Keeps linked programs findable by name and id, on top of the generic named collection. Each
 * entry holds a counted reference, so a program lives at least as long as its entry, and lookups
 * hand out plain pointers that add no reference.
 */
#pragma once

#include <boost/intrusive_ptr.hpp>

#include "tessel/core/CNamedObjectCollection.h"
#include "tessel/video/opengl/CGLSLProgram.h"

namespace tessel::video {

// Linked programs by name; an entry's id is the id stored in its program,
// and its name the program's own.
class CGLSLProgramCollection : public core::CNamedObjectCollection {
public:
    struct SProgramEntry : SEntry {
        explicit SProgramEntry(const boost::intrusive_ptr<CGLSLProgram>& value)
            : SEntry(value->getName().c_str(), false), program(value)
        {
        }
        // A count of 1 is the entry's own reference, so nobody else holds the program.
        bool isHeldOnlyByCollection() const override { return program->getReferenceCount() == 1; }

        boost::intrusive_ptr<CGLSLProgram> program;
    };

    CGLSLProgram* get(u16 id) const
    {
        auto* entry = static_cast<SProgramEntry*>(getEntry(id));
        // An id without an entry gives null.
        return entry ? entry->program.get() : nullptr;
    }
    // The id the next add gives.
    u16 getLowestFreeId() const
    {
        const u32 size = getIdTableSize();
        // The first gap wins: ids 0, 1 and 3 give 2. A table without gaps gives its size, or
        // INVALID_ID once the ids run out.
        for (u32 id = 0; id < size; ++id) {
            if (!getEntry(static_cast<u16>(id))) {
                return static_cast<u16>(id);
            }
        }
        return size < INVALID_ID ? static_cast<u16>(size) : INVALID_ID;
    }
    u16 add(const boost::intrusive_ptr<CGLSLProgram>& program)
    {
        auto* entry = new SProgramEntry(program);
        return entry ? CNamedObjectCollection::add(entry) : INVALID_ID;
    }
    template <typename F>
    void forEach(F&& visit) const
    {
        for (u16 id : getIdsInBucketOrder()) {
            // Ids that no longer have an entry are passed over.
            if (CGLSLProgram* program = get(id)) {
                visit(*program);
            }
        }
    }
};

}  // namespace tessel::video
