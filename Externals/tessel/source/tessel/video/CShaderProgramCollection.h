#pragma once

#include <boost/intrusive_ptr.hpp>

#include "tessel/core/CNamedObjectCollection.h"
#include "tessel/video/IBatcher.h"
#include "tessel/video/IShaderProgram.h"

namespace tessel::video {

// A shader manager's programs by name, each with its batching object (null
// until first asked). An entry's id is the id stored in its program, and its
// name the program's own.
class CShaderProgramCollection : public core::CNamedObjectCollection {
public:
    struct SProgramEntry : SEntry {
        explicit SProgramEntry(const boost::intrusive_ptr<IShaderProgram>& value)
            : SEntry(value->getName().c_str(), false), program(value)
        {
        }
        // The batching object does not hold the program.
        bool isHeldOnlyByCollection() const override { return program->getReferenceCount() == 1; }

        boost::intrusive_ptr<IDynamicBatcher> batcher;
        boost::intrusive_ptr<IShaderProgram> program;
    };

    SProgramEntry* getProgramEntry(u16 id) const { return static_cast<SProgramEntry*>(getEntry(id)); }
    IShaderProgram* get(u16 id) const
    {
        SProgramEntry* entry = getProgramEntry(id);
        return entry ? entry->program.get() : nullptr;
    }
    // The id the next add gives.
    u16 getLowestFreeId() const
    {
        const u32 size = getIdTableSize();
        for (u32 id = 0; id < size; ++id) {
            if (!getEntry(static_cast<u16>(id))) {
                return static_cast<u16>(id);
            }
        }
        return size < INVALID_ID ? static_cast<u16>(size) : INVALID_ID;
    }
    u16 add(const boost::intrusive_ptr<IShaderProgram>& program)
    {
        auto* entry = new SProgramEntry(program);
        return entry ? CNamedObjectCollection::add(entry) : INVALID_ID;
    }
    template <typename F>
    void forEachEntry(F&& visit) const
    {
        for (u16 id : getIdsInBucketOrder()) {
            if (SProgramEntry* entry = getProgramEntry(id)) {
                visit(*entry);
            }
        }
    }
};

}  // namespace tessel::video
