/*
 * Collects visual objects into a frame packet and sends it to the connected tool once per Update.
 * Registered Visualizable objects are written by BuildFrame, while the Draw functions append
 * immediate objects to the same packet as they are called. Each object is a header, a run of named
 * properties and a closing zero byte. ResetFrame starts the next packet. Categories switch groups
 * of objects on and off, and the tool refers to them by index. The debugger lock guards the shared
 * frame and lists, and it is taken again by threads that already hold it, so it has to allow that.
 */
#include "zkf/debugger/VisualizerModule.h"

#include "zkf/core/Assert.h"
#include "zkf/core/Clock.h"
#include "zkf/debugger/Debugger.h"
#include "zkf/debugger/DebuggerLock.h"
#include "zkf/debugger/ObjectIds.h"

#include <bit>
#include <cstring>
#include <new>

namespace zkf::debugger {

namespace {

// True when no immediate object is being written.
bool sImmediateReady = true;

// The debugger locks an immediate object holds from its begin to its end,
// per thread; nested begins (a fault, reported) hold one each.
struct HeldLocks {
    static constexpr int kSlots = 8;
    // Raw storage, because a lock has to outlive the function that takes it: ImmediateBegin
    // constructs it here and ImmediateEnd destroys it by hand, the newest first.
    alignas(ScopedLock) unsigned char slots[kSlots][sizeof(ScopedLock)];
    int count = 0;
};
thread_local HeldLocks tHeld;

// A parent chain longer than this is a loop; the count stops there.
constexpr uint32_t kMaxDepth = 1024;

// The parent of every immediate object, itself in "<default>".
class ImmediateRoot : public Visualizable {
public:
    ImmediateRoot() : Visualizable(&VisualizerCategory::Default()) {}
    const char* GetName() override { return "<Immediate>"; }
    void Describe(VisualizerWriter&) override {}
};

// Created on first use, as its constructor needs the default category and so a finished module.
ImmediateRoot& Root()
{
    // Never destroyed: immediate objects may be drawn while the process ends.
    static ImmediateRoot* root = new ImmediateRoot();
    return *root;
}

// One immediate object, alive only while its header is written.
class ImmediateObject : public Visualizable {
public:
    // The name is not copied. That is enough here, since the object lives only within
    // ImmediateBegin, while the caller's text is still there.
    explicit ImmediateObject(const char* name) : Visualizable(&VisualizerCategory::Immediate()), mName(name ? name : "")
    {
    }
    Visualizable* GetParent() override { return &Root(); }
    const char* GetName() override { return mName; }
    void Describe(VisualizerWriter&) override {}

private:
    const char* mName;
};

// Sends the bit pattern unchanged, so 1.0 goes out as the integer 0x3f800000.
void WriteFloat(PacketWriter& packet, float value)
{
    packet.WriteUInt32(std::bit_cast<uint32_t>(value));
}

}  // namespace

VisualizerCategory::VisualizerCategory(const char* name, bool enabled) : mName(name ? name : ""), mEnabled(enabled)
{
    VisualizerModule::Raw()->RegisterCategory(this);
}

// For the module's own two categories, which are made while Raw is still constructing the module.
// The other constructor would call Raw again in the middle of that; the module registers these two
// itself.
VisualizerCategory::VisualizerCategory(Unregistered, const char* name) : mName(name), mEnabled(true) {}

VisualizerCategory& VisualizerCategory::Default()
{
    return *VisualizerModule::Raw()->mDefault;
}

VisualizerCategory& VisualizerCategory::Immediate()
{
    return *VisualizerModule::Raw()->mImmediate;
}

void VisualizerWriter::WriteString(const char* name, const char* value)
{
    mPacket.WriteString(name).WriteInt8(kString).WriteString(value);
}

// The four bytes go out in memory order, just as the color lies in the variable.
void VisualizerWriter::WriteColor(const char* name, uint32_t color)
{
    uint8_t bytes[4];
    std::memcpy(bytes, &color, 4);
    mPacket.WriteString(name).WriteInt8(kColor).WriteBytes(bytes, 4);
}

void VisualizerWriter::WriteMatrix(const char* name, const float* sixteen, bool flag)
{
    mPacket.WriteString(name).WriteInt8(kMatrix).WriteBool(flag);
    // A null matrix is written as 16 zeros, so the property keeps its length.
    for (int i = 0; i < 16; ++i)
        WriteFloat(mPacket, sixteen ? sixteen[i] : 0.0f);
}

void VisualizerWriter::WriteGeometry(const char* name, const VisualizerShape& shape)
{
    mPacket.WriteString(name).WriteInt8(kGeometry);
    WriteShape(mPacket, shape);
}

// The kind comes first and decides what follows. Kinds 0 and 1 have a vertex count and three
// floats per vertex, so 4 vertices make 12 floats; kind 1 adds a count and 16-bit indices. A null
// array is written with count 0, whatever the shape's own count says.
void VisualizerWriter::WriteShape(PacketWriter& packet, const VisualizerShape& shape)
{
    packet.WriteInt8(int8_t(shape.kind));
    switch (shape.kind) {
    case 0:
    case 1: {
        const int32_t vertices = shape.vertices ? shape.vertexCount : 0;
        packet.WriteInt32(vertices);
        for (int32_t i = 0; i < 3 * vertices; ++i)
            WriteFloat(packet, shape.vertices[i]);
        if (shape.kind == 1) {
            const int32_t indices = shape.indices ? shape.indexCount : 0;
            packet.WriteInt32(indices);
            for (int32_t i = 0; i < indices; ++i)
                packet.WriteInt16(shape.indices[i]);
        }
        break;
    }
    case 2:
    case 3:
    case 4:
    case 5:
    case 6: {
        // The number of floats for kinds 2 to 6, in that order: kind 5 uses entry 3 and writes
        // three floats. A new kind needs both a case and an entry.
        static constexpr int kFloats[] = {1, 2, 2, 3, 2};
        for (int i = 0; i < kFloats[shape.kind - 2]; ++i)
            WriteFloat(packet, shape.values[i]);
        break;
    }
    default:
        break;
    }
}

// A null category means the default one, so GetCategory can be used without a test.
Visualizable::Visualizable(VisualizerCategory* category)
    : mCategory(category ? category : &VisualizerCategory::Default())
{
    VisualizerModule::Raw()->RegisterObject(this);
}

Visualizable::~Visualizable()
{
    VisualizerModule::Raw()->UnregisterObject(this);
}

// Used by the constructors of categories and objects, which may run before anyone asks for the
// module.
VisualizerModule* VisualizerModule::Raw()
{
    static VisualizerModule* instance = [] {
        Debugger::GetInstance();
        return new VisualizerModule();
    }();
    return instance;
}

// The root is made here and not in Raw: its constructor calls Raw, which must have finished by
// then.
VisualizerModule* VisualizerModule::GetInstance()
{
    VisualizerModule* module = Raw();
    Root();
    return module;
}

VisualizerModule::VisualizerModule()
    : Module("VISUALZR", ""),
      mStartTime(GetMicroseconds()),
      mDefault(new VisualizerCategory(VisualizerCategory::Unregistered{}, "<default>")),
      mImmediate(new VisualizerCategory(VisualizerCategory::Unregistered{}, "<immediate>"))
{
    RegisterCategory(mDefault);
    RegisterCategory(mImmediate);
    ResetFrame();
}

VisualizerModule::~VisualizerModule()
{
    Unregister();
}

// The index is the position in the list and is also what the tool sends back, so categories must
// not be removed or reordered. The module's own two get 0 and 1.
void VisualizerModule::RegisterCategory(VisualizerCategory* category)
{
    ScopedLock lock;
    category->mIndex = int32_t(mCategories.size());
    mCategories.push_back(category);
    mCategoriesChanged = true;
}

void VisualizerModule::RegisterObject(Visualizable* object)
{
    ScopedLock lock;
    mObjects.insert(object);
}

// Waits for the lock, so an object cannot leave the set while another thread is writing a frame.
void VisualizerModule::UnregisterObject(Visualizable* object)
{
    ScopedLock lock;
    mObjects.erase(object);
    ObjectIds::Forget(object);
}

// Writes id, parent id, depth and name. The depth counts the object itself: 1 without a parent, 2
// if its parent has none.
void VisualizerModule::WriteObjectHeader(Visualizable* object)
{
    Visualizable* parent = object->GetParent();
    uint32_t depth = 1;
    for (Visualizable* up = parent; up != nullptr && depth < kMaxDepth; up = up->GetParent())
        ++depth;
    const char* name = object->GetName();
    mFrame.WriteUInt32(ObjectIds::GetId(object)).WriteUInt32(ObjectIds::GetId(parent)).WriteUInt32(depth);
    mFrame.WriteString(name ? name : "");
}

void VisualizerModule::ImmediateBegin(const char* name)
{
    // Held until ImmediateEnd, so that objects of different threads never
    // interleave in the frame.
    if (tHeld.count < HeldLocks::kSlots)
        new (tHeld.slots[tHeld.count++]) ScopedLock();
    // Other threads wait at the lock, so a false flag here points to a begin on this same thread
    // without its end.
    ZKF_ASSERT(sImmediateReady);
    sImmediateReady = false;
    // The object enters and leaves mObjects within this call. The lock hides it from BuildFrame on
    // other threads.
    ImmediateObject object(name);
    WriteObjectHeader(&object);
}

// Must run on the thread that called ImmediateBegin, because the lock is kept per thread. It is
// released last, after the closing byte and the flag are written.
void VisualizerModule::ImmediateEnd()
{
    mFrame.WriteUInt8(0);
    sImmediateReady = true;
    if (tHeld.count > 0)
        reinterpret_cast<ScopedLock*>(tHeld.slots[--tHeld.count])->~ScopedLock();
}

void VisualizerModule::DrawGeometry(const char* name, const float* matrix, uint32_t color, const VisualizerShape& shape)
{
    // Tested before ImmediateBegin, so a disabled category costs no lock and leaves nothing in the
    // frame.
    if (!mImmediate->IsEnabled())
        return;
    ImmediateBegin(name);
    VisualizerWriter writer(mFrame);
    writer.WriteMatrix("Matrix", matrix);
    writer.WriteColor("Color", color);
    writer.WriteGeometry("Geometry", shape);
    ImmediateEnd();
}

// Like DrawGeometry, but "Geometry" is a string holding a shape's name instead of the shape data.
void VisualizerModule::DrawNamedGeometry(const char* name, const float* matrix, uint32_t color, const char* shapeName)
{
    if (!mImmediate->IsEnabled())
        return;
    ImmediateBegin(name);
    VisualizerWriter writer(mFrame);
    writer.WriteMatrix("Matrix", matrix);
    writer.WriteColor("Color", color);
    writer.WriteString("Geometry", shapeName ? shapeName : "");
    ImmediateEnd();
}

// Goes out at once in a packet of its own, not with the frame. Without a connection the shape is
// dropped, not kept for later.
void VisualizerModule::SendGeometry(const char* name, const VisualizerShape& shape)
{
    if (!Debugger::GetInstance()->IsConnected())
        return;
    ScopedLock lock;
    PacketWriter& packet = GetPacket();
    packet.Begin(kGeometry);
    VisualizerWriter(packet).WriteGeometry(name, shape);
    Send(packet);
}

// Appends behind the immediate objects already in the frame, so it should run once per ResetFrame.
// The result is the live buffer itself, which is why SendObjects holds the lock until it is sent.
const PacketWriter& VisualizerModule::BuildFrame()
{
    ScopedLock lock;
    VisualizerWriter writer(mFrame);
    for (Visualizable* object : mObjects) {
        if (!object->GetCategory().IsEnabled())
            continue;
        WriteObjectHeader(object);
        // Describe runs inside the loop and under the lock. It should not create or destroy
        // visualizables, which would change the set being walked, nor draw immediate objects,
        // whose bytes would land inside this object's record.
        object->Describe(writer);
        mFrame.WriteUInt8(0);
    }
    return mFrame;
}

void VisualizerModule::SendObjects()
{
    ScopedLock lock;
    Send(BuildFrame());
}

void VisualizerModule::SendCategories()
{
    ScopedLock lock;
    PacketWriter& packet = GetPacket();
    packet.Begin(kCategories).WriteUInt32(uint32_t(mCategories.size()));
    for (const VisualizerCategory* category : mCategories)
        packet.WriteString(category->mName).WriteBool(category->mEnabled).WriteInt32(category->mIndex);
    Send(packet);
    mCategoriesChanged = false;
}

// Each frame begins with the microseconds since the module was created.
void VisualizerModule::ResetFrame()
{
    ScopedLock lock;
    mFrame.Begin(kFrame).WriteInt64(int64_t(GetMicroseconds() - mStartTime));
}

void VisualizerModule::Update()
{
    const bool connected = Debugger::GetInstance()->IsConnected();
    if (mEnabled && connected)
        SendObjects();
    if (connected && mCategoriesChanged)
        SendCategories();
    // Done even when nothing was sent, so that immediate objects drawn without a listening tool do
    // not pile up.
    ResetFrame();
}

void VisualizerModule::OnMessage(int32_t type, PacketReader& reader)
{
    switch (type) {
    case kEnable:
        mEnabled = true;
        break;
    case kDisable:
        mEnabled = false;
        break;
    case kSwitchCategories: {
        ScopedLock lock;
        const int32_t count = reader.ReadInt32();
        // An entry takes 5 bytes, an index of 4 and a flag of 1. The loop stops when fewer are
        // left, so a count of 3 with only 12 bytes behind it handles two entries. Indices outside
        // the list are skipped.
        for (int32_t i = 0; i < count && reader.Available() >= 5; ++i) {
            const int32_t index = reader.ReadInt32();
            const bool enabled = reader.ReadInt8() != 0;
            if (index >= 0 && size_t(index) < mCategories.size())
                mCategories[size_t(index)]->mEnabled = enabled;
        }
        break;
    }
    default:
        break;
    }
}

// Makes the next Update send the category list, which a newly connected tool does not have yet.
void VisualizerModule::OnConnect()
{
    ScopedLock lock;
    mCategoriesChanged = true;
}

// Sending objects stays off until a tool asks for it again with kEnable.
void VisualizerModule::OnDisconnect()
{
    mEnabled = false;
}

}  // namespace zkf::debugger
