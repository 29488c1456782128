/*
 * Turns a block of ActionScript bytecode into the constant tables, methods and classes that the
 * script engine runs. A read copies the rest of the open tag into memory, has AbcCheck walk it,
 * and only then lets the nested Reader fill this object's arrays in the order the block stores
 * them. While classes are registered, the Reader keeps a state per method and a mark per class;
 * these decide which methods are left out or dropped again. After loading, the getters resolve
 * block indexes with range checks, and runScripts runs the script initialisers in block order and
 * then releases them.
 */
#include "swfcore/script/abc_def.h"

#include <cstring>
#include <new>
#include <unordered_map>

#include "AbcCursor.h"
#include "swfcore/core/Alloc.h"
#include "swfcore/core/FileStream.h"
#include "swfcore/core/Log.h"
#include "swfcore/core/MemBuf.h"
#include "swfcore/core/ProfilerCategories.h"
#include "swfcore/core/Stream.h"
#include "swfcore/script/ASClass.h"
#include "swfcore/script/ASEnvironment.h"
#include "swfcore/script/ASPackage.h"
#include "swfcore/script/ASValue.h"
#include "swfcore/script/AbcCheck.h"
#include "swfcore/script/CallMethod.h"
#include "swfcore/script/ClassRegistry.h"
#include "swfcore/script/Player.h"
#include "swfcore/script/as_3_function.h"
#include "zkf/core/ProfilerScope.h"

namespace swfcore {

namespace {
zkf::debugger::ProfilerCategory& loadingCategory()
{
    return get_profiler_category(SPC_LOADING);
}
}  // namespace

// The second pass: the first one has checked every count, length and index,
// so this one only reads.
class abc_def::Reader {
public:
    Reader(abc_def& abc, const uint8_t* bytes, int32_t size) : d(abc), c(bytes, size) {}

    // Sections are read strictly in stored order, since each one starts where the last one ended.
    // The plain layout stores the method records up front. The optimized layout stores them after
    // the scripts, each with its byte length, so a method already marked as skipped is jumped over
    // and never created.
    void run(bool optimized)
    {
        // Both leading 16-bit fields are read past to bring the cursor to the constant pool.
        c.u16();
        c.u16();
        readConstantPool();
        // Needs the strings, namespaces, sets and multinames, so it can only follow the whole
        // pool.
        resolveNameIds();
        const int32_t methodCount = int32_t(c.u30());
        d.mMethods.resize(methodCount);
        // Runs parallel to mMethods. Classes and scripts mark entries as they are read, and the
        // method and body loops below act on the marks.
        mStates.resize(methodCount);
        // Here the records come before the classes, so it is not yet known which methods are
        // unwanted. All are created, and the skipped ones are dropped later.
        if (!optimized) {
            for (int32_t i = 0; i < methodCount; ++i) {
                readMethodInfo(*createMethod(i));
            }
        }
        d.mMetadataCount = int32_t(c.u30());
        if (!optimized) {
            // Metadata is not kept, but its numbers must be consumed to reach the classes. An
            // entry with 3 items takes 8 reads: two leading values and 3 * 2 for the items.
            for (int32_t i = 0; i < d.mMetadataCount; ++i) {
                c.u30();
                const uint32_t items = c.u30();
                for (uint32_t k = 0; k < items * 2; ++k) {
                    c.u30();
                }
            }
        }
        const int32_t classCount = int32_t(c.u30());
        d.mInstances.resize(classCount);
        d.mClassInfos.resize(classCount);
        d.mClasses.resize(classCount);
        mDefined.resize(classCount);
        for (int32_t i = 0; i < classCount; ++i) {
            readInstanceInfo(d.mInstances[i], i);
        }
        // Reads nothing from the cursor, so it can sit between the two class sections. It has to
        // come before readClassInfo, which looks at mDefined to see whether the static methods are
        // wanted.
        assignClasses();
        for (int32_t i = 0; i < classCount; ++i) {
            readClassInfo(i);
        }
        const int32_t scriptCount = int32_t(c.u30());
        d.mScripts.resize(scriptCount);
        for (int32_t i = 0; i < scriptCount; ++i) {
            TraitsInfo& script = d.mScripts[i];
            script.init = int32_t(c.u30());
            readTraits(script, TraitsInfo::kScript);
            // Same order as mScripts: runScripts uses one index for both lists, and getEntryScript
            // takes the last entry.
            d.mScriptInits.push_back(script.init);
            mStates[script.init] = kRunOnce;
        }
        // Placed after the class and script records, so that kSkipped replaces the kRunOnce that
        // readClassInfo gave a skipped class's initialiser, and before the optimized method
        // records, so that those initialisers are never created.
        d.dropSkippedClassTraits(mDefined, mStates);
        if (optimized) {
            // This value is read past; the loop uses the count read at the start, which also sized
            // mMethods and mStates.
            c.u30();
            for (int32_t i = 0; i < methodCount; ++i) {
                const uint32_t length = c.u30();
                if (mStates[i] == kSkipped) {
                    c.skip(length);
                    continue;
                }
                readMethodInfo(*createMethod(i));
            }
        }
        const int32_t bodyCount = int32_t(c.u30());
        for (int32_t i = 0; i < bodyCount; ++i) {
            const int32_t method = int32_t(c.u30());
            if (optimized) {
                // The length counts from here, after the method index, so a skipped body can be
                // jumped in one step. The plain layout has no length, and readBody must parse such
                // a body to find its end.
                const uint32_t length = c.u30();
                if (mStates[method] == kSkipped) {
                    c.skip(length);
                    continue;
                }
            }
            readBody(method);
        }
        // This call, the loop below and readBody can all meet the same index. That does no harm,
        // because dropMethod returns early when the entry is already empty.
        d.dropSkippedClassInitialisers(mDefined);
        // Skipped methods without a body go too, so both layouts keep the
        // same functions.
        for (int32_t i = 0; i < methodCount; ++i) {
            if (mStates[i] == kSkipped) {
                dropMethod(i);
            }
        }
        // Every name has its id by now; the lists are complete.
        for (TraitsInfo& script : d.mScripts) {
            d.layoutStaticSlots(script);
        }
        // mActivations also holds the one-variable lists that addCatchTraits made for catch
        // scopes, so this loop covers those too.
        for (TraitsInfo& activation : d.mActivations) {
            d.layoutStaticSlots(activation);
        }
    }

private:
    // Each stored count includes an entry 0 that has no data in the block. A count of 4 is
    // followed by three values for indexes 1 to 3, while a count of 0 leaves the array empty. That
    // is why the loops start at 1.
    void readConstantPool()
    {
        const zkf::debugger::ProfilerScope scope("[SwfCore] read_cpool", nullptr, loadingCategory());
        int32_t n = int32_t(c.u30());
        if (n > 0) {
            d.mInts.resize(n);
            for (int32_t i = 1; i < n; ++i) {
                d.mInts[i] = int32_t(c.u30());
            }
        }
        n = int32_t(c.u30());
        if (n > 0) {
            d.mUInts.resize(n);
            for (int32_t i = 1; i < n; ++i) {
                d.mUInts[i] = c.u30();
            }
        }
        n = int32_t(c.u30());
        if (n > 0) {
            d.mDoubles.resize(n);
            for (int32_t i = 1; i < n; ++i) {
                // The eight bytes come lowest first. They are gathered into an integer and then
                // copied as a bit pattern, since a cast would convert the number instead.
                uint64_t bits = 0;
                for (int b = 0; b < 8; ++b) {
                    bits |= uint64_t(c.u8()) << (8 * b);
                }
                std::memcpy(&d.mDoubles[i], &bits, sizeof bits);
            }
        }
        n = int32_t(c.u30());
        if (n > 0) {
            d.mStrings.resize(n);
            // Entry 0 has no bytes in the block but still gets an interned id, so index 0 resolves
            // like the others.
            d.mStrings[0] = d.mRegistry->internName(String(""), true);
            for (int32_t i = 1; i < n; ++i) {
                const int32_t length = int32_t(c.u30());
                // The pointer is taken before the skip moves the cursor on. The length has to go
                // with it, because the next entry follows the characters directly.
                const char* text = reinterpret_cast<const char*>(c.here());
                c.skip(uint32_t(length));
                d.mStrings[i] = d.mRegistry->internName(String(text, length), true);
            }
        }
        n = int32_t(c.u30());
        if (n > 0) {
            d.mNamespaces.resize(n);
            for (int32_t i = 1; i < n; ++i) {
                const uint32_t kind = c.u8();
                // Kind and name share one word: the kind in the low 8 bits, the string index
                // above. Kind 8 with string 3 becomes 8 + 3 * 256 = 776. Readers of the word use &
                // 0xFF and >> 8.
                d.mNamespaces[i] = kind | (c.u30() << 8);
            }
        }
        n = int32_t(c.u30());
        if (n > 0) {
            d.mNamespaceSets.resize(n);
            for (int32_t i = 1; i < n; ++i) {
                const int32_t count = int32_t(c.u30());
                d.mNamespaceSets[i].resize(count);
                for (int32_t k = 0; k < count; ++k) {
                    d.mNamespaceSets[i][k] = int32_t(c.u30());
                }
            }
        }
        n = int32_t(c.u30());
        if (n > 0) {
            d.mMultinames.resize(n);
            for (int32_t i = 1; i < n; ++i) {
                readMultiname(d.mMultinames[i]);
            }
        }
    }

    // The word is packed like a namespace, with the kind in the low byte and the name's string
    // index above it. The order of the fields depends on the kind: a QName stores its namespace
    // before the name, a Multiname its name before the set. Swapping the reads would mix up the
    // two indexes.
    void readMultiname(Multiname& m)
    {
        const uint32_t kind = c.u8();
        m.word = kind;
        switch (kind) {
        case kQName:
        case kQNameA:
            m.ns = uint16_t(c.u30());
            m.word |= c.u30() << 8;
            break;
        case kRTQName:
        case kRTQNameA:
            m.word |= c.u30() << 8;
            break;
        case kMultiname:
        case kMultinameA:
            m.word |= c.u30() << 8;
            m.set = uint16_t(c.u30());
            break;
        case kMultinameL:
        case kMultinameLA:
            m.set = uint16_t(c.u30());
            break;
        case kTypeName: {
            // Base name and parameters are read past: the record keeps its kind.
            c.u30();
            const uint32_t params = c.u30();
            for (uint32_t k = 0; k < params; ++k) {
                c.u30();
            }
            break;
        }
        // Nothing more is read for the remaining kinds; the record keeps only its kind byte.
        default:
            break;
        }
    }

    // Public names share one id across the Player's blocks; a name in a
    // private namespace gets an id of its own per namespace.
    void resolveNameIds()
    {
        const int32_t count = d.mMultinames.size();
        d.mNameIds.resize(count);
        // Lives for this call only, so a private id is never shared with another block, even when
        // namespace and text are the same.
        std::unordered_map<uint64_t, int32_t> privateIds;
        for (int32_t i = 0; i < count; ++i) {
            const Multiname& m = d.mMultinames[i];
            const int32_t stringIndex = m.name();
            const String& text = d.getString(stringIndex);
            const int32_t ns = d.getMultinameNamespace(i);
            const bool hasSet = m.kind() == kMultiname || m.kind() == kMultinameA || m.kind() == kMultinameL ||
                                m.kind() == kMultinameLA;
            // Namespace index in the upper half, string index in the lower: namespace 2 and string
            // 7 give 0x0000000200000007.
            const uint64_t key = (uint64_t(uint32_t(ns)) << 32) | uint32_t(stringIndex);
            const auto found = privateIds.find(key);
            if (!hasSet && ns > 0 && (d.mNamespaces[ns] & 0xFF) == kPrivateNs) {
                // The pool may list the same private name more than once; every occurrence must
                // end up with the same id.
                if (found != privateIds.end()) {
                    d.mNameIds[i] = found->second;
                    continue;
                }
                const int32_t id = d.mRegistry->internName(text, false);
                privateIds.emplace(key, id);
                d.mNameIds[i] = id;
                continue;
            }
            // A name with a namespace set is looked up by the first namespace of its set. If an
            // earlier entry gave that pair a private id, the id is reused; otherwise the name gets
            // the shared id of its text.
            d.mNameIds[i] = found != privateIds.end() ? found->second : d.mRegistry->internName(text, true);
        }
    }

    as_3_function* createMethod(int32_t index)
    {
        void* block = swf_new(sizeof(as_3_function));
        as_3_function* f = block != nullptr ? new (block) as_3_function(&d, index, d.mPlayer) : nullptr;
        // The strong reference in mMethods keeps the object; the returned pointer only borrows it.
        d.mMethods[index] = f;
        return f;
    }

    void readMethodInfo(as_3_function& f)
    {
        const uint32_t params = c.u30();
        f.paramCount = uint16_t(params);
        f.returnType = int32_t(c.u30());
        // Parameter types are read past; only their count is kept.
        for (uint32_t k = 0; k < params; ++k) {
            c.u30();
        }
        f.name = int32_t(c.u30());
        f.flags = uint8_t(c.u8());
        // Each default is a constant index with a kind. as_3_function::call hands both to
        // getConstant when the argument is missing.
        if ((f.flags & 0x08) != 0) {
            const int32_t options = int32_t(c.u30());
            f.optionalValues.resize(options);
            for (int32_t k = 0; k < options; ++k) {
                f.optionalValues[k].index = c.u30();
                f.optionalValues[k].kind = uint8_t(c.u8());
            }
        }
        // There is no count of its own here: one name follows for each parameter.
        if ((f.flags & 0x80) != 0) {
            f.paramNames.resize(int32_t(params));
            for (uint32_t k = 0; k < params; ++k) {
                f.paramNames[int32_t(k)] = int32_t(c.u30());
            }
        }
    }

    void readTraits(TraitsInfo& info, int16_t kind)
    {
        // Set before the count is read, so that an empty list has its owner and kind as well.
        info.abc = &d;
        info.kind = kind;
        const int32_t count = int32_t(c.u30());
        info.traits.resize(count);
        for (int32_t i = 0; i < count; ++i) {
            info.traits[i].readFrom(c);
        }
    }

    void readInstanceInfo(InstanceInfo& info, int32_t classIndex)
    {
        const zkf::debugger::ProfilerScope scope("[SwfCore] instance_info", nullptr, loadingCategory());
        info.name = int32_t(c.u30());
        info.superName = int32_t(c.u30());
        info.flags = uint8_t(c.u8());
        // The field is in the block only when the flag is set. Reading it regardless would shift
        // everything after it.
        if ((info.flags & InstanceInfo::kProtectedNamespace) != 0) {
            info.protectedNamespace = int32_t(c.u30());
        }
        const int32_t interfaces = int32_t(c.u30());
        info.interfaces.resize(interfaces);
        for (int32_t k = 0; k < interfaces; ++k) {
            info.interfaces[k] = int32_t(c.u30());
        }
        info.iinit = int32_t(c.u30());
        readTraits(info, TraitsInfo::kInstance);
        // For an instance record, init is the index of its class; the method index of the
        // constructor is in iinit.
        info.init = classIndex;
    }

    // Marks only methods that appear as traits. The two initialisers are not in the trait lists,
    // and dropSkippedClassTraits marks them separately.
    void skipMethods(const TraitsInfo& info)
    {
        for (const Trait& t : info.traits) {
            if (t.isMethodLike()) {
                mStates[t.index] = kSkipped;
            }
        }
    }

    // Classes are made in block order: a base defined later in the same
    // block is not found yet, and its subclass gets no instance factory.
    void assignClasses()
    {
        const zkf::debugger::ProfilerScope scope("[SwfCore] assign", nullptr, loadingCategory());
        for (int32_t i = 0; i < d.mInstances.size(); ++i) {
            const InstanceInfo& info = d.mInstances[i];
            const String packageName = d.getNamespaceName(info.name);
            const String& localName = d.getString(d.mMultinames[info.name].name());
            ASPackage* package = d.mRegistry->findPackage(packageName, true);
            if (package == nullptr) {
                continue;
            }
            // The first definition of a class wins. A second one gets no ASClass: its instance
            // methods are marked here, its static ones in readClassInfo, and mDefined tells the
            // later steps to drop the rest.
            if (package->findClass(localName, false) != nullptr) {
                skipMethods(info);
                mDefined[i] = 1;
                continue;
            }
            ASClass* base = nullptr;
            if (info.superName != 0) {
                const String basePackage = d.getNamespaceName(info.superName);
                const String& baseName = d.getString(d.mMultinames[info.superName].name());
                base = d.mRegistry->lookupClass(basePackage, baseName, false);
                if (base == nullptr) {
                    // Its instances cannot be made; the rest of the block can.
                    d.mRegistry->reportMissing("base class", basePackage, baseName);
                }
            }
            // One more than the deepest base or interface: a base of depth 2 and an interface of
            // depth 4 give 5. A class without either has depth 1.
            int32_t depth = base != nullptr ? base->getDepth() + 1 : 1;
            // Collected first and attached later, because the depth has to be known before the
            // class object is made.
            Array<ASClass*> interfaces;
            for (int32_t interfaceName : info.interfaces) {
                if (interfaceName <= 0 || interfaceName >= d.mMultinames.size()) {
                    continue;
                }
                const String interfacePackage = d.getNamespaceName(interfaceName);
                ASClass* implemented =
                    d.mRegistry->lookupClass(interfacePackage, d.getString(d.mMultinames[interfaceName].name()), false);
                if (implemented != nullptr) {
                    interfaces.push_back(implemented);
                    depth = implemented->getDepth() + 1 > depth ? implemented->getDepth() + 1 : depth;
                }
            }
            if (depth > ASClass::kMaxDepth) {
                log_error("error: class '%s' of bytecode block '%s' has more than %d levels of bases; it is left out\n",
                          localName.c_str(), d.mName.c_str(), int(ASClass::kMaxDepth));
                continue;
            }
            void* block = swf_new(sizeof(ASClass));
            if (block == nullptr) {
                continue;
            }
            ASClass* asClass = new (block) ASClass(d.mPlayer, base, localName.c_str(),
                                                   base != nullptr ? base->getInstanceFactory() : nullptr, ASValue());
            // Flag and definition are set before addClass, because from then on a later class in
            // this loop can find this one as its base.
            asClass->setStaticInitPending(true);
            asClass->setDefinition(&d, i);
            for (ASClass* implemented : interfaces) {
                asClass->addInterface(implemented);
            }
            // Stored under the class's block index, which is also the index of its instance and
            // class records.
            d.mClasses[i] = asClass;
            package->addClass(asClass);
        }
    }

    void readClassInfo(int32_t i)
    {
        const zkf::debugger::ProfilerScope scope("[SwfCore] class_info", nullptr, loadingCategory());
        TraitsInfo& info = d.mClassInfos[i];
        // Here init is a method index: the static initialiser of the class.
        info.init = int32_t(c.u30());
        readTraits(info, TraitsInfo::kClassInfo);
        // For a class marked in mDefined, dropSkippedClassTraits later replaces this with
        // kSkipped.
        mStates[info.init] = kRunOnce;
        if (mDefined[i]) {
            skipMethods(info);
        }
    }

    void dropMethod(int32_t index) { d.dropMethod(index); }

    // The whole body is parsed into locals before the method is looked at. Even a body nobody
    // wants has to be walked to its end, or the next one would be read from the wrong place.
    void readBody(int32_t method)
    {
        const zkf::debugger::ProfilerScope scope("[SwfCore] body_info", nullptr, loadingCategory());
        as_3_function* f = d.mMethods[method].get();
        const uint16_t maxStack = uint16_t(c.u30());
        const uint16_t localCount = uint16_t(c.u30());
        // Read past; of the two scope depths only the next one is kept.
        c.u30();
        const uint16_t maxScope = uint16_t(c.u30());
        const int32_t length = int32_t(c.u30());
        // Points into the block, whose buffer lives only as long as the read call. The bytes are
        // therefore copied into the function below.
        const uint8_t* code = c.here();
        c.skip(uint32_t(length));
        const int32_t exceptions = int32_t(c.u30());
        Array<ExceptionInfo> table;
        table.resize(exceptions);
        for (int32_t k = 0; k < exceptions; ++k) {
            table[k].readFrom(c);
        }
        // The same list serves one body after another, so the previous body's traits are cleared
        // first.
        mActivation.traits.clear();
        readTraits(mActivation, TraitsInfo::kActivation);
        if (f == nullptr) {
            return;
        }
        // Reached in the plain layout, where the method was created before its class turned out to
        // be defined already.
        if (mStates[method] == kSkipped) {
            dropMethod(method);
            return;
        }
        f->maxStack = maxStack;
        f->localCount = localCount;
        f->maxScopeDepth = maxScope;
        f->code.resize(length);
        if (length > 0) {
            std::memcpy(f->code.data(), code, size_t(length));
        }
        f->exceptions = table;
        // Walks the function's own copy, not the local table, because catchTraits has to be stored
        // where it lasts. A record without a variable name gets no list.
        for (ExceptionInfo& record : f->exceptions) {
            if (record.name > 0) {
                record.catchTraits = addCatchTraits(record);
            }
        }
        if (!mActivation.traits.empty()) {
            // The function keeps an index, not a pointer: the array grows with every body that
            // needs it, and growing may move its elements. For the same reason the reference below
            // is taken after the resize.
            f->activationTraits = d.mActivations.size();
            d.mActivations.resize(f->activationTraits + 1);
            TraitsInfo& kept = d.mActivations[f->activationTraits];
            kept.abc = &d;
            kept.kind = TraitsInfo::kActivation;
            kept.traits = mActivation.traits;
        }
        // Set last. Until then as_3_function::call returns without running anything.
        f->hasBody = true;
    }

    // A catch scope holds its variable in slot 1, typed as the record's
    // exception type, so that the handler reaches it by slot or by name.
    int32_t addCatchTraits(const ExceptionInfo& record)
    {
        const int32_t index = d.mActivations.size();
        d.mActivations.resize(index + 1);
        TraitsInfo& list = d.mActivations[index];
        list.abc = &d;
        list.kind = TraitsInfo::kActivation;
        list.traits.resize(1);
        Trait& variable = list.traits[0];
        // The name takes the low 24 bits and the top byte stays zero.
        variable.word = uint32_t(record.name) & 0xFFFFFF;
        variable.id = 1;
        variable.index = record.type;
        return index;
    }

    abc_def& d;
    AbcCursor c;
    // One entry per method: kSkipped for those to leave out or drop, kRunOnce for script and
    // static initialisers.
    Array<uint8_t> mStates;
    // One entry per class: 1 when its package already had a class of that name, so this block's
    // version is dropped.
    Array<uint8_t> mDefined;
    // The traits of the body being read.
    TraitsInfo mActivation;
};

// Without a player there is no registry, and readBlock then refuses every block with "no player".
abc_def::abc_def(Player* player, const char* name)
    : mPlayer(player), mName(name), mRegistry(player != nullptr ? &player->getClassRegistry() : nullptr)
{
    if (mRegistry != nullptr) {
        mRegistry->addDefinition(this);
    }
}

// Methods go first, then classes. Doing it in the body means that the block's other tables still
// exist while these objects are released.
abc_def::~abc_def()
{
    for (StrongRef<as_3_function>& f : mMethods) {
        f = nullptr;
    }
    for (StrongRef<ASClass>& c : mClasses) {
        c = nullptr;
    }
}

namespace {

// The rest of the open tag, or of the stream when no tag is open: the block
// the reader walks twice (check, then build).
void readRestOfTag(Stream& stream, MemBuf& block)
{
    // INT32_MAX stands for "no limit" and turns into size -1, which selects readAll. With a tag
    // ending at 500 and the stream at 120, the size is 380.
    const int32_t end = stream.openTagCount() > 0 ? stream.getTagEndPosition() : INT32_MAX;
    const int32_t size = end == INT32_MAX ? -1 : end - stream.getPosition();
    if (size >= 0 && block.resize(size)) {
        // The second resize cuts the buffer to what the file delivered, so a short read becomes a
        // short block for AbcCheck to judge.
        block.resize(stream.file()->readBytes(block.data(), size));
    } else if (size < 0) {
        stream.file()->readAll(block);
    }
}

}  // namespace

bool abc_def::read(Stream& stream)
{
    const zkf::debugger::ProfilerScope scope("[SwfCore] abc_def::read", nullptr, loadingCategory());
    MemBuf block;
    readRestOfTag(stream, block);
    return readBlock(block.data(), block.size(), false);
}

bool abc_def::readOptimized(Stream& stream)
{
    const zkf::debugger::ProfilerScope scope("[SwfCore] abc_def::readOptimized", nullptr, loadingCategory());
    MemBuf block;
    readRestOfTag(stream, block);
    return readBlock(block.data(), block.size(), true);
}

// A refused block changes none of the tables, since the check runs before the Reader exists. Both
// passes must get the same optimized flag, because it decides where the method records are and
// whether lengths precede them.
bool abc_def::readBlock(const uint8_t* bytes, int32_t size, bool optimized)
{
    const char* error = nullptr;
    int32_t offset = 0;
    // The order of the tests matters: without a registry or bytes the check is not called, error
    // stays null and the log says "no player".
    if (mRegistry == nullptr || bytes == nullptr || !AbcCheck::check(bytes, size, optimized, error, offset)) {
        log_error("error: bytecode block '%s' refused at byte %d: %s\n", mName.c_str(), int(offset),
                  error != nullptr ? error : "no player");
        return false;
    }
    Reader reader(*this, bytes, size);
    reader.run(optimized);
    return true;
}

// Goes from pool index to interned id to text. An index outside the pool reaches getName as -1.
const String& abc_def::getString(int32_t index) const
{
    return mRegistry->getName(getStringId(index));
}

int32_t abc_def::getStringId(int32_t index) const
{
    return index >= 0 && index < mStrings.size() ? mStrings[index] : -1;
}

// Returns an index into mNamespaces, with 0 for none. A name with a set yields the set's first
// namespace until getNamespaceName has found the right one. With the set {4, 9} the result is 4,
// and becomes 9 once the class was found in namespace 9.
int32_t abc_def::getMultinameNamespace(int32_t multiname) const
{
    if (multiname <= 0 || multiname >= mMultinames.size()) {
        return 0;
    }
    const Multiname& m = mMultinames[multiname];
    switch (m.kind()) {
    case kQName:
    case kQNameA:
        return m.ns;
    case kMultiname:
    case kMultinameA:
        if (m.ns != 0) {
            return m.ns;
        }
        [[fallthrough]];
    case kMultinameL:
    case kMultinameLA: {
        if (m.set <= 0 || m.set >= mNamespaceSets.size() || mNamespaceSets[m.set].empty()) {
            return 0;
        }
        return mNamespaceSets[m.set][0];
    }
    default:
        return 0;
    }
}

// Not const, because a successful search through a namespace set is stored in the multiname and
// saves the next one.
const String& abc_def::getNamespaceName(int32_t multiname)
{
    // Static, because the function returns a reference that must outlive the call.
    static const String sEmpty;
    if (multiname <= 0 || multiname >= mMultinames.size()) {
        return sEmpty;
    }
    Multiname& m = mMultinames[multiname];
    const bool isSet = m.kind() == kMultiname || m.kind() == kMultinameA;
    if (isSet && m.ns == 0 && m.set > 0 && m.set < mNamespaceSets.size()) {
        const String& local = getString(m.name());
        for (int32_t ns : mNamespaceSets[m.set]) {
            if (ns <= 0 || ns >= mNamespaces.size()) {
                continue;
            }
            // The first namespace in set order whose package holds a class of this name wins. Sets
            // name many candidates, and a package that does not exist is simply passed over.
            ASPackage* package = mRegistry->findPackage(getString(int32_t(mNamespaces[ns] >> 8)), false);
            if (package != nullptr && package->findClass(local, false) != nullptr) {
                m.ns = uint16_t(ns);
                break;
            }
        }
        // A failed search is not remembered, so a later call tries again and can succeed once the
        // class has been registered.
        if (m.ns == 0) {
            return sEmpty;
        }
    } else if (isSet && m.ns == 0) {
        return sEmpty;
    }
    // Kinds that keep their name outside the record are not searched by class; they use the first
    // namespace of their set.
    const int32_t ns = isSet ? m.ns : getMultinameNamespace(multiname);
    if (ns <= 0 || ns >= mNamespaces.size()) {
        return sEmpty;
    }
    return getString(int32_t(mNamespaces[ns] >> 8));
}

void abc_def::getConstant(int32_t kind, int32_t index, ASValue& result) const
{
    // Set first, so an unknown kind yields undefined. A numeric index outside its pool yields 0
    // instead, and for true, false and null the kind alone is the value.
    result.setUndefined();
    switch (kind) {
    case kUtf8:
        result.setString(index < 0 ? String("") : getString(index));
        break;
    case kInt:
        result.setNumber(index >= 0 && index < mInts.size() ? mInts[index] : 0);
        break;
    case kUInt:
        result.setNumber(index >= 0 && index < mUInts.size() ? double(mUInts[index]) : 0);
        break;
    case kDouble:
        result.setNumber(index >= 0 && index < mDoubles.size() ? mDoubles[index] : 0);
        break;
    case kFalse:
        result.setBool(false);
        break;
    case kTrue:
        result.setBool(true);
        break;
    case kNull:
        result.setObject(nullptr);
        break;
    default:
        break;
    }
}

ASObject* abc_def::createInstance(const String& packageName, const String& className)
{
    return mRegistry != nullptr ? mRegistry->createInstance(packageName, className) : nullptr;
}

// The entry is emptied, not removed, so the other method indexes stay valid. The heap object is
// taken off the player's list first, since clearing the reference may destroy it.
void abc_def::dropMethod(int32_t index)
{
    as_3_function* f = getMethod(index);
    if (f == nullptr) {
        return;
    }
    if (mPlayer != nullptr) {
        mPlayer->removeHeapObject(f);
    }
    mMethods[index] = nullptr;
}

bool abc_def::isPrivateName(int32_t multiname) const
{
    if (multiname <= 0 || multiname >= mMultinames.size()) {
        return false;
    }
    // Names with a namespace set never count as private here, matching the hasSet test in
    // resolveNameIds.
    const uint8_t kind = mMultinames[multiname].kind();
    if (kind != kQName && kind != kQNameA && kind != kRTQName && kind != kRTQNameA) {
        return false;
    }
    const int32_t ns = getMultinameNamespace(multiname);
    return ns > 0 && ns < mNamespaces.size() && (mNamespaces[ns] & 0xFF) == kPrivateNs;
}

// Null means either an index outside the table or a method that was dropped or released.
as_3_function* abc_def::getMethod(int32_t index) const
{
    return index >= 0 && index < mMethods.size() ? mMethods[index].get() : nullptr;
}

// Also null for a class that assignClasses did not create, for example one its package already
// had.
ASClass* abc_def::getClass(int32_t index) const
{
    return index >= 0 && index < mClasses.size() ? mClasses[index].get() : nullptr;
}

// The last script of the block is the entry script. After runScripts the result is null, because
// the initialisers have been released.
as_3_function* abc_def::getEntryScript() const
{
    return mScriptInits.empty() ? nullptr : getMethod(mScriptInits[mScriptInits.size() - 1]);
}

// Slot numbers start at 1, so a nextSlot of 5 means 4 slots. The object is only ever grown, never
// shrunk, and one that has traits of its own is left alone.
void abc_def::giveScriptSlots(ASObject* global, int32_t script) const
{
    if (global != nullptr && global->getTraits() == nullptr && script >= 0 && script < mScripts.size() &&
        global->getSlotCount() < mScripts[script].nextSlot - 1) {
        global->setSlotCount(mScripts[script].nextSlot - 1);
    }
}

void abc_def::runScripts(ASObject* self, int32_t stackSize)
{
    const int32_t count = mScriptInits.size();
    // The size is tested again on every round in case a running script shortens the list; scripts
    // added meanwhile are not run.
    for (int32_t i = 0; i < count && i < mScriptInits.size(); ++i) {
        as_3_function* script = getMethod(mScriptInits[i]);
        if (script == nullptr) {
            continue;
        }
        // Holds the function through its own call, even if the script causes its entry in mMethods
        // to be cleared.
        const StrongRef<as_3_function> running(script);
        giveScriptSlots(self, i);
        // Of three scripts the first two are called "<Script>" and the third "<Entry Script>".
        const char* name = i + 1 == count ? "<Entry Script>" : "<Script>";
        ASEnvironment env(mPlayer, stackSize);
        ASValue result;
        call_method(result, ASValue(static_cast<ASObject*>(script)), &env, ASValue(self), 0, env.stackSize() - 1, name);
        // Reported for each script on its own environment, so an exception in one does not keep
        // the next from running.
        report_uncaught_exception(&env, name);
    }
    releaseScriptInits();
}

// Initialisers run once, so their functions can go. The indexes stay in mScriptInits; a second
// runScripts finds null for each and does nothing.
void abc_def::releaseScriptInits()
{
    for (int32_t index : mScriptInits) {
        as_3_function* f = getMethod(index);
        if (f == nullptr) {
            continue;
        }
        if (mPlayer != nullptr) {
            mPlayer->removeHeapObject(f);
        }
        mMethods[index] = nullptr;
    }
}

// Here marks is the Reader's mStates. Static initialiser and constructor are marked by index,
// because in the optimized layout their functions do not exist yet.
void abc_def::dropSkippedClassTraits(const Array<uint8_t>& skip, Array<uint8_t>& marks)
{
    for (int32_t i = 0; i < skip.size() && i < mInstances.size(); ++i) {
        if (skip[i] == 0) {
            continue;
        }
        for (const int32_t method : {mClassInfos[i].init, mInstances[i].iinit}) {
            if (method >= 0 && method < marks.size()) {
                marks[method] = kSkipped;
            }
        }
        // The traits can go now: skipMethods has already carried their method indexes over into
        // the marks.
        releaseClassTraits(i);
    }
}

// Runs after the bodies, when the functions exist in both layouts. Only the constructor is dropped
// here; the static initialiser still carries kSkipped and goes in the Reader's last method loop.
void abc_def::dropSkippedClassInitialisers(const Array<uint8_t>& skip)
{
    for (int32_t i = 0; i < skip.size() && i < mInstances.size(); ++i) {
        if (skip[i] == 0) {
            continue;
        }
        dropMethod(mInstances[i].iinit);
        releaseClassTraits(i);
    }
}

void abc_def::releaseClassTraits(int32_t classIndex)
{
    // The name tables are built on the trait arrays; with no traits left
    // they would only name what is gone.
    for (TraitsInfo* info : {static_cast<TraitsInfo*>(&mInstances[classIndex]), &mClassInfos[classIndex]}) {
        info->traits.reserve(0);
        info->slotTable.clear();
    }
    mInstances[classIndex].methodNames.clear();
}

// Finds the id through the trait, not by interning the text, since a private name has an id that
// its text alone does not lead to. The first trait with equal text wins; -1 means none.
int32_t abc_def::findTraitName(const InstanceInfo& info, const String& name) const
{
    if (mRegistry == nullptr) {
        return -1;
    }
    for (int32_t i = 0; i < info.traits.size(); ++i) {
        const int32_t id = info.traitNameId(i);
        if (id < 0) {
            continue;
        }
        const String& text = mRegistry->getName(id);
        // Comparing addresses first saves the text comparison when the caller passes the
        // registry's own string.
        if (&text == &name || text == name) {
            return id;
        }
    }
    return -1;
}

// Entries emptied by dropMethod or releaseScriptInits are passed over.
void abc_def::markAlive()
{
    for (const StrongRef<as_3_function>& f : mMethods) {
        if (f) {
            f->markAlive();
        }
    }
    // A script may have written any value over a method name: the shared
    // method tables hold what the instances see.
    for (const InstanceInfo& info : mInstances) {
        for (const ASValue& value : info.methods) {
            if (ASObject* object = value.toObject()) {
                object->markAlive();
            }
        }
    }
}

}  // namespace swfcore
