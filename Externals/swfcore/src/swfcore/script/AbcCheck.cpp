/*
 * Walks the bytes of one ABC block from front to back, building nothing, and tells whether its
 * counts, indices and lengths fit together. The constant pool comes first because its sizes are
 * the limits for later indices; the method, metadata and class totals follow for the same reason.
 * Two layouts are understood: the plain one keeps method and metadata records in place, while the
 * optimized one has no metadata records and puts the method records behind the scripts, each led
 * by its length, as bodies are too. The first fault is kept with its position, and the record
 * loops then end.
 */
#include "swfcore/script/AbcCheck.h"

#include "AbcCursor.h"

namespace swfcore {

namespace {

// Walks one block; the first fault stops the walk.
class Checker {
public:
    Checker(const uint8_t* bytes, int32_t size) : c(bytes, size) {}

    bool run(bool optimized)
    {
        c.u16();
        c.u16();
        pool();
        // Classes and scripts check their method indices against this total, so it must be known
        // here even when the optimized layout brings the method records later.
        mMethods = count();
        if (!optimized) {
            for (uint32_t i = 0; i < mMethods && ok(); ++i) {
                methodInfo();
            }
        }
        // Needed before the first trait list, since traits with metadata compare their indices
        // with it.
        mMetadata = optimized ? bareCount() : count();
        if (!optimized) {
            for (uint32_t i = 0; i < mMetadata && ok(); ++i) {
                index(c.u30(), mStrings);
                const uint32_t items = count();
                for (uint32_t k = 0; k < items && ok(); ++k) {
                    index(c.u30(), mStrings);
                    index(c.u30(), mStrings);
                }
            }
        }
        // Set before any trait list is read, so that a class trait may name a class that stands
        // later in the block.
        mClasses = count();
        for (uint32_t i = 0; i < mClasses && ok(); ++i) {
            index(c.u30(), mMultinames);
            index(c.u30(), mMultinames);
            const uint32_t flags = c.u8();
            // The protected namespace is in the bytes only when this flag is set; reading it
            // without the flag would shift the fields behind it.
            if ((flags & 0x08) != 0) {
                index(c.u30(), mNamespaces);
            }
            const uint32_t interfaces = count();
            for (uint32_t k = 0; k < interfaces && ok(); ++k) {
                index(c.u30(), mMultinames);
            }
            method(c.u30());
            traits();
        }
        // The static halves of the classes follow as a second run without a count of their own, so
        // the count of the instance records is used again.
        for (uint32_t i = 0; i < mClasses && ok(); ++i) {
            method(c.u30());
            traits();
        }
        const uint32_t scripts = count();
        for (uint32_t i = 0; i < scripts && ok(); ++i) {
            method(c.u30());
            traits();
        }
        if (optimized) {
            // The optimized layout repeats the method count in front of the records. ok() is
            // tested first so that nothing more is read after a fault.
            if (ok() && c.u30() != mMethods) {
                fail("the two method counts differ");
            }
            for (uint32_t i = 0; i < mMethods && ok(); ++i) {
                measured([this] { methodInfo(); });
            }
        }
        const uint32_t bodies = count();
        for (uint32_t i = 0; i < bodies && ok(); ++i) {
            // The method index stands before the record length and is not part of the measured
            // bytes.
            method(c.u30());
            if (optimized) {
                measured([this] { body(); });
            } else {
                body();
            }
        }
        // The cursor only raises a flag when it runs out, so an overrun that no check has reported
        // gets its message here.
        if (c.overrun() && mError == nullptr) {
            mError = "the block runs past the end of its tag";
        }
        return ok();
    }

    const char* error() const { return mError; }
    // The cursor position when the fault was noted, which is behind the field read last. After a
    // failed skip that is the end of the bytes, because the cursor has already moved there.
    int32_t offset() const { return mErrorAt; }

private:
    bool ok() const { return mError == nullptr && !c.overrun(); }

    // Keeps only the first fault, since later ones may just follow from it. It does not leave the
    // caller: reading goes on until a loop or a return tests ok().
    void fail(const char* message)
    {
        if (mError == nullptr) {
            mError = message;
            mErrorAt = c.position();
        }
    }

    // A count of records that follow at once, each at least one byte long.
    uint32_t count() { return bounded(c.u30(), 0); }
    // A count whose records take no bytes here (the optimized layout keeps
    // no metadata records): only its size is checked.
    uint32_t bareCount()
    {
        const uint32_t n = c.u30();
        if (n > AbcCheck::kMaxCount) {
            fail("a count needs more than 24 bits");
            return 0;
        }
        return n;
    }
    // A pool's count: entry 0 is implicit, so only entries 1 to n - 1
    // follow, and a count of 1 may stand at the very end of the bytes.
    uint32_t poolCount()
    {
        const uint32_t n = bounded(c.u30(), 1);
        // Gives the records to read, not the pool's size: a stored 0 or 1 gives 0 and a stored 5
        // gives 4. pool() adds 1 again, so that pool has size 5 and indices 0 to 4 are valid.
        return n == 0 ? 0 : n - 1;
    }
    // `implicit` of the n records are not in the bytes.
    uint32_t bounded(uint32_t n, uint32_t implicit)
    {
        if (n > AbcCheck::kMaxCount) {
            fail("a count needs more than 24 bits");
            return 0;
        }
        // The first test keeps the unsigned subtraction from wrapping when n is 0. With n 5, one
        // implicit record and 3 bytes left, 4 > 3 fails, so a small block can't ask for a huge
        // loop.
        if (n > implicit && n - implicit > uint32_t(c.left())) {
            fail("a count promises more records than bytes are left");
            return 0;
        }
        return n;
    }

    // 0 names nothing and is always allowed; anything else an entry.
    void index(uint32_t i, uint32_t size)
    {
        if (i != 0 && i >= size) {
            fail("an index names no entry of its pool");
        }
    }
    void index16(uint32_t i, uint32_t size)
    {
        index(i, size);
        if (i > AbcCheck::kMaxNamespaceIndex) {
            fail("a namespace or set index needs more than 16 bits");
        }
    }
    // Unlike a pool index, 0 is a real entry here, so a block without methods has no valid method
    // index at all.
    void method(uint32_t i)
    {
        if (i >= mMethods) {
            fail("a method index names no method");
        }
    }

    // The order is that of the bytes and also of the checks: namespaces point to strings, sets to
    // namespaces, and multinames to all three, so each size is stored before the pool that needs
    // it is walked.
    void pool()
    {
        const uint32_t ints = poolCount();
        for (uint32_t i = 0; i < ints && ok(); ++i) {
            c.u30();
        }
        mInts = ints + 1;
        const uint32_t uints = poolCount();
        for (uint32_t i = 0; i < uints && ok(); ++i) {
            c.u30();
        }
        mUInts = uints + 1;
        const uint32_t doubles = poolCount();
        // poolCount() only made sure of one byte per entry; the full eight are tested here. A
        // count of at most 24 bits times 8 still fits in 32 bits.
        if (ok() && !c.skip(doubles * 8)) {
            fail("the double pool runs past the end of its tag");
        }
        mDoubles = doubles + 1;
        const uint32_t strings = poolCount();
        for (uint32_t i = 0; i < strings && ok(); ++i) {
            if (!c.skip(c.u30())) {
                fail("a string runs past the end of its tag");
            }
        }
        mStrings = strings + 1;
        const uint32_t namespaces = poolCount();
        for (uint32_t i = 0; i < namespaces && ok(); ++i) {
            c.u8();
            index(c.u30(), mStrings);
        }
        mNamespaces = namespaces + 1;
        const uint32_t sets = poolCount();
        for (uint32_t i = 0; i < sets && ok(); ++i) {
            const uint32_t n = count();
            for (uint32_t k = 0; k < n && ok(); ++k) {
                index16(c.u30(), mNamespaces);
            }
        }
        mSets = sets + 1;
        const uint32_t multinames = poolCount();
        // Stored before the loop, unlike the other pools, because a 0x1D entry names other
        // multinames and may name one that comes after it.
        mMultinames = multinames + 1;
        for (uint32_t i = 0; i < multinames && ok(); ++i) {
            // The kind decides which fields follow, and each case must read exactly its own, or
            // the next entry would start at the wrong byte. A kind not listed is taken to have no
            // fields.
            switch (c.u8()) {
            case 0x07:
            case 0x0D:
                index16(c.u30(), mNamespaces);
                index(c.u30(), mStrings);
                break;
            case 0x0F:
            case 0x10:
                index(c.u30(), mStrings);
                break;
            case 0x09:
            case 0x0E:
                index(c.u30(), mStrings);
                index16(c.u30(), mSets);
                break;
            case 0x1B:
            case 0x1C:
                index16(c.u30(), mSets);
                break;
            // A generic type: the multiname of the base type, then a counted list of multinames
            // for its parameters.
            case 0x1D: {
                index(c.u30(), mMultinames);
                const uint32_t n = count();
                for (uint32_t k = 0; k < n && ok(); ++k) {
                    index(c.u30(), mMultinames);
                }
                break;
            }
            default:
                break;
            }
        }
    }

    // Checks a constant's index against the pool its kind selects. Kinds without a pool, such as
    // true, false and null, leave the index unchecked.
    void value(uint32_t index, uint32_t kind)
    {
        switch (kind) {
        case 0x01:
            // The parameter hides the method of the same name, hence this-> in these calls.
            this->index(index, mStrings);
            break;
        case 0x03:
            this->index(index, mInts);
            break;
        case 0x04:
            this->index(index, mUInts);
            break;
        case 0x06:
            this->index(index, mDoubles);
            break;
        case 0x05:
        case 0x08:
        case 0x16:
        case 0x17:
        case 0x18:
        case 0x19:
        case 0x1A:
            this->index(index, mNamespaces);
            break;
        default:
            break;
        }
    }

    void methodInfo()
    {
        const uint32_t params = count();
        if (params > AbcCheck::kMaxFrameSize) {
            fail("a parameter count needs more than 16 bits");
        }
        index(c.u30(), mMultinames);
        for (uint32_t k = 0; k < params && ok(); ++k) {
            index(c.u30(), mMultinames);
        }
        index(c.u30(), mStrings);
        const uint32_t flags = c.u8();
        if ((flags & 0x08) != 0) {
            const uint32_t options = count();
            if (options > params) {
                fail("a method has more optional values than parameters");
            }
            for (uint32_t k = 0; k < options && ok(); ++k) {
                // Read in a statement of its own because C++ does not fix the order in which
                // arguments are evaluated, and the index stands before the kind byte.
                const uint32_t i = c.u30();
                value(i, c.u8());
            }
        }
        // Parameter names have no count of their own: there is one for each parameter.
        if ((flags & 0x80) != 0) {
            for (uint32_t k = 0; k < params && ok(); ++k) {
                index(c.u30(), mStrings);
            }
        }
    }

    // Reads the trait list that ends each instance, class, script and body record. Too long a list
    // fails before the loop, which then does not start.
    void traits()
    {
        const uint32_t n = count();
        if (n > AbcCheck::kMaxTraits) {
            fail("a trait list holds more than 32767 traits");
        }
        for (uint32_t i = 0; i < n && ok(); ++i) {
            index(c.u30(), mMultinames);
            const uint32_t kind = c.u8();
            // The low four bits are the kind and the high bits are flags: 0x41 is a method (1)
            // with metadata (0x40).
            switch (kind & 0x0F) {
            case 0:
            case 6: {
                slotId(c.u30());
                index(c.u30(), mMultinames);
                const uint32_t v = c.u30();
                // The kind byte is present only when the value index is not 0.
                if (v != 0) {
                    value(v, c.u8());
                }
                break;
            }
            case 1:
            case 2:
            case 3:
                c.u30();
                method(c.u30());
                break;
            case 4:
                slotId(c.u30());
                if (c.u30() >= mClasses) {
                    fail("a class index names no class");
                }
                break;
            case 5:
                slotId(c.u30());
                method(c.u30());
                break;
            default:
                break;
            }
            if ((kind & 0x40) != 0) {
                const uint32_t m = count();
                for (uint32_t k = 0; k < m && ok(); ++k) {
                    // Metadata and class indices count from 0 with no implicit entry, so they are
                    // compared directly and not through index().
                    if (c.u30() >= mMetadata) {
                        fail("a metadata index names no entry");
                    }
                }
            }
        }
    }

    void slotId(uint32_t id)
    {
        // Id 0 passes; layoutSlots() then picks the number. It also keeps the highest id plus one
        // as the next free slot, so 32766 leads to 32767.
        if (id > AbcCheck::kMaxSlotId) {
            fail("a slot id passes 32766");
        }
    }

    // Checks the frame around the code; the instructions themselves are skipped, not decoded.
    void body()
    {
        for (int k = 0; k < 4; ++k) {
            // max stack, local count, init scope depth, max scope depth
            if (c.u30() > AbcCheck::kMaxFrameSize) {
                fail("a frame size needs more than 16 bits");
            }
        }
        const uint32_t length = c.u30();
        if (!c.skip(length)) {
            fail("code runs past the end of its tag");
            return;
        }
        const uint32_t exceptions = count();
        for (uint32_t k = 0; k < exceptions && ok(); ++k) {
            for (int j = 0; j < 3; ++j) {
                // The start, end and target of a range may equal the code length, since a range
                // can end right behind the last instruction: with length 10, 10 passes and 11
                // fails.
                if (c.u30() > length) {
                    fail("an exception range lies outside its code");
                }
            }
            index(c.u30(), mMultinames);
            index(c.u30(), mMultinames);
        }
        traits();
    }

    // A record led by its byte length, which must be exact.
    template <class Record>
    void measured(Record&& record)
    {
        const uint32_t length = c.u30();
        if (length > uint32_t(c.left())) {
            fail("a record length runs past the end of its tag");
            return;
        }
        // The length was just held against the bytes left, so the sum stays within the block. A
        // record of 12 bytes that starts at 100 must leave the cursor at 112; the cursor is
        // compared with that end, never moved to it.
        const int32_t end = c.position() + int32_t(length);
        record();
        if (ok() && c.position() != end) {
            fail("a record length does not match its record");
        }
    }

    AbcCursor c;
    const char* mError = nullptr;
    int32_t mErrorAt = 0;
    // Pool sizes include the implicit entry 0, so they are at least 1 once pool() has passed them.
    uint32_t mInts = 0, mUInts = 0, mDoubles = 0, mStrings = 0, mNamespaces = 0, mSets = 0, mMultinames = 0;
    uint32_t mMethods = 0, mMetadata = 0, mClasses = 0;
};

}  // namespace

// Both outputs are written on success too, where error becomes null. The messages are string
// literals, so the pointer outlives the checker.
bool AbcCheck::check(const uint8_t* bytes, int32_t size, bool optimized, const char*& error, int32_t& offset)
{
    Checker checker(bytes, size);
    const bool ok = checker.run(optimized);
    error = checker.error();
    offset = checker.offset();
    return ok;
}

}  // namespace swfcore
