#pragma once

#include <cstdint>

#include "swfcore/core/Array.h"
#include "swfcore/core/Hash.h"
#include "swfcore/core/HashFunctions.h"
#include "swfcore/core/RefCounted.h"
#include "swfcore/core/String.h"
#include "swfcore/core/StrongRef.h"
#include "swfcore/script/InstanceInfo.h"
#include "swfcore/script/TraitsInfo.h"

namespace swfcore {

class ASClass;
class ASObject;
class ASValue;
class ClassRegistry;
class Player;
class Stream;
class as_3_function;

// One block of ActionScript 3 bytecode, from a DoABC tag (standard layout)
// or a tag 300 (optimized layout: no metadata records, method infos after
// the scripts, and a byte length before each method info and body so that
// the methods of classes already defined are passed over unread).
//
// Reading interns every name in the Player's class registry, makes one
// function object per method and one class per class, adds the classes to
// their packages, and drops the code of classes a package already holds.
// A first pass checks the whole block against the bytes of its tag before
// anything is made: a refused block logs one line and leaves the registry
// as it was.
class abc_def : public RefCounted {
public:
    enum ConstantKind : uint8_t {
        kUndefined = 0x00,
        kUtf8 = 0x01,
        kInt = 0x03,
        kUInt = 0x04,
        kPrivateNs = 0x05,
        kDouble = 0x06,
        kNamespace = 0x08,
        kFalse = 0x0A,
        kTrue = 0x0B,
        kNull = 0x0C,
    };
    enum MultinameKind : uint8_t {
        kQName = 0x07,
        kQNameA = 0x0D,
        kRTQName = 0x0F,
        kRTQNameA = 0x10,
        kRTQNameL = 0x11,
        kRTQNameLA = 0x12,
        kMultiname = 0x09,
        kMultinameA = 0x0E,
        kMultinameL = 0x1B,
        kMultinameLA = 0x1C,
        kTypeName = 0x1D,
    };
    // The kind in the low 8 bits of the word, the name's string index above;
    // `ns` a QName's namespace, or the namespace a Multiname resolved to.
    struct Multiname {
        uint32_t word = 0;
        uint16_t ns = 0;
        uint16_t set = 0;
        uint8_t kind() const { return uint8_t(word & 0xFF); }
        int32_t name() const { return int32_t(word >> 8); }
    };
    // Method states while a block is read.
    enum MethodState : uint8_t { kNormal = 0, kRunOnce = 1, kSkipped = 2 };

    abc_def(Player* player, const char* name);

    // The block from the stream's position to the end of the innermost open
    // tag (or of the file). False, with one line logged, for a refused block.
    bool read(Stream& stream);
    bool readOptimized(Stream& stream);
    // The same over bytes in memory.
    bool readBlock(const uint8_t* bytes, int32_t size, bool optimized);

    const String& getName() const { return mName; }
    // The registry text of a string-pool entry ("" outside the pool).
    const String& getString(int32_t index) const;
    int32_t getStringId(int32_t index) const;
    // The package name of a multiname (see the reader's notes).
    const String& getNamespaceName(int32_t multiname);
    // The namespace-pool index of a multiname's namespace, 0 when none.
    int32_t getMultinameNamespace(int32_t multiname) const;
    // A constant by kind and pool index; unknown kinds leave undefined.
    void getConstant(int32_t kind, int32_t index, ASValue& result) const;
    ASObject* createInstance(const String& packageName, const String& className);
    as_3_function* getEntryScript() const;
    // Runs every script of the block once, `self` as this, each in an
    // environment of `stackSize` values, reporting what it leaves uncaught:
    // the other scripts in block order, then the entry script. Compilers
    // register classes and give static variables their first values there,
    // which the entry script's code reads at once. Then releases them.
    void runScripts(ASObject* self, int32_t stackSize);
    // Gives the global object a script runs on room for the script's slots
    // (getglobalslot, getslot on the global scope); an object with traits of
    // its own keeps their numbering.
    void giveScriptSlots(ASObject* global, int32_t script) const;
    void releaseScriptInits();
    // Marks every method function object live in the running cycle.
    void markAlive();

    // Lays out the slots of one trait list into a target: the pass of
    // traits with an explicit slot id, or of those without. An id below
    // `lowestId` (one that would land on an inherited slot) counts as none.
    // Methods and accessors of an instance target get method indices
    // instead of slots.
    void layoutSlots(TraitsInfo& target, const TraitsInfo& source, bool explicitIds, int32_t lowestId = 1);
    // An instance's slots: every class of the chain from the root base
    // down, each numbered after its bases' slots: its explicit slot ids
    // first (as compilers count them, from the first slot of the root
    // base), then the traits with id 0 after the highest given so far.
    void layoutInstanceSlots(InstanceInfo& target, ASClass* asClass);
    // A class info's or a script's own slots, explicit ids first.
    void layoutStaticSlots(TraitsInfo& target);
    // Gives an object the values of a trait list: slot defaults, methods in
    // the shared method table, accessors, classes.
    void installTraits(ASObject* object, const TraitsInfo& list);
    // The name id of a public name given a slot or a method, or -1.
    int32_t findPublicName(const String& name) const;
    bool hasPrivateName(const String& name) const { return mPrivateNames.find(&name) >= 0; }
    // Whether a multiname names a private namespace (and no set).
    bool isPrivateName(int32_t multiname) const;
    // Takes a method out of the table (and the Player's heap list).
    void dropMethod(int32_t index);
    // Classes whose package already held one of their name (`skip`, one flag
    // per class): before the bodies are read their class and instance
    // initialisers are marked skipped in `marks` (one state per method) and
    // their trait lists let go; after the bodies the instance initialiser's
    // function is dropped and the lists let go again (nothing left to free).
    void dropSkippedClassTraits(const Array<uint8_t>& skip, Array<uint8_t>& marks);
    void dropSkippedClassInitialisers(const Array<uint8_t>& skip);
    // The name id of the first of the record's traits whose name is `name`
    // (the same interned text, or equal bytes), or -1.
    int32_t findTraitName(const InstanceInfo& info, const String& name) const;
    ClassRegistry* getRegistry() const { return mRegistry; }

    // Other names the movie reader's code uses for the same operations.
    ASObject* createObject(const String& packageName, const String& className)
    {
        return createInstance(packageName, className);
    }
    const String& resolveMultinamePackage(int32_t multiname) { return getNamespaceName(multiname); }
    void getDefaultValue(int32_t kind, int32_t index, ASValue& result) const { getConstant(kind, index, result); }
    void markMethods() { markAlive(); }

    // Pools, as read (entry 0 present only when the count was at least 1).
    const Array<int32_t>& getIntPool() const { return mInts; }
    const Array<uint32_t>& getUIntPool() const { return mUInts; }
    const Array<double>& getDoublePool() const { return mDoubles; }
    const Array<int32_t>& getStringPool() const { return mStrings; }
    const Array<uint32_t>& getNamespacePool() const { return mNamespaces; }
    const Array<Array<int32_t>>& getNamespaceSetPool() const { return mNamespaceSets; }
    const Array<Multiname>& getMultinamePool() const { return mMultinames; }
    // The registry name id of each multiname.
    const Array<int32_t>& getNameIds() const { return mNameIds; }
    int32_t getMethodCount() const { return mMethods.size(); }
    // Null for a dropped method.
    as_3_function* getMethod(int32_t index) const;
    int32_t getMetadataCount() const { return mMetadataCount; }
    int32_t getClassCount() const { return mInstances.size(); }
    const InstanceInfo& getInstanceInfo(int32_t index) const { return mInstances[index]; }
    const TraitsInfo& getClassInfo(int32_t index) const { return mClassInfos[index]; }
    InstanceInfo& getInstanceInfo(int32_t index) { return mInstances[index]; }
    TraitsInfo& getClassInfo(int32_t index) { return mClassInfos[index]; }
    // The class made for class `index`, null when its package already held
    // one of its name.
    ASClass* getClass(int32_t index) const;
    const Array<int32_t>& getScriptInits() const { return mScriptInits; }
    // The trait lists of the scripts, in block order, their slots laid out.
    int32_t getScriptCount() const { return mScripts.size(); }
    const TraitsInfo& getScriptTraits(int32_t index) const { return mScripts[index]; }
    // The traits of a method body with an activation (see
    // as_3_function::activationTraits), slots laid out; null for -1 or
    // another number outside the list.
    TraitsInfo* getActivationTraits(int32_t index)
    {
        return index >= 0 && index < mActivations.size() ? &mActivations[index] : nullptr;
    }

protected:
    ~abc_def() override;

private:
    class Reader;
    // Records a name given a slot or a method in the public or the private
    // table, as getNameId of objects looks names up.
    void enterName(const TraitsInfo& source, int32_t traitIndex, int32_t nameId);
    void releaseClassTraits(int32_t classIndex);

    Player* mPlayer;
    String mName;
    ClassRegistry* mRegistry;
    Array<int32_t> mInts;
    Array<uint32_t> mUInts;
    Array<double> mDoubles;
    Array<uint32_t> mNamespaces;
    Array<Array<int32_t>> mNamespaceSets;
    Array<Multiname> mMultinames;
    Array<int32_t> mNameIds;
    Array<int32_t> mStrings;
    Hash<const String*, int32_t, InternedNameHash, InternedEqualBytes> mPublicNames;
    Hash<const String*, uint8_t, InternedNameHash, InternedEqualBytes> mPrivateNames;
    Array<StrongRef<as_3_function>> mMethods;
    int32_t mMetadataCount = 0;
    Array<InstanceInfo> mInstances;
    Array<TraitsInfo> mClassInfos;
    Array<StrongRef<ASClass>> mClasses;
    Array<int32_t> mScriptInits;
    // Kept for as long as the block: objects made on them (activations)
    // name their slots through them.
    Array<TraitsInfo> mScripts;
    Array<TraitsInfo> mActivations;
};

}  // namespace swfcore
