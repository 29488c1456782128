#include "zkf/debugger/CallStackModule.h"

#include "zkf/core/Assert.h"
#include "zkf/core/Console.h"
#include "zkf/debugger/DebugAlloc.h"
#include "zkf/debugger/Debugger.h"
#include "zkf/debugger/DebuggerLock.h"

#include "platform/posix/SymbolCalls.h"

#include <cxxabi.h>

#include <bit>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

namespace zkf::debugger {

namespace {

// The identification text is built in a buffer of this size.
constexpr int kIdentificationSize = 1000;
// Printed frames are formatted into a buffer of this size.
constexpr size_t kFrameTextSize = 2048;
// The line given to a symbol whose source line is unknown.
constexpr int32_t kUnknownLine = 666;
// The depth planes of message 8.
constexpr float kNearDepth = 1000000.0f;
constexpr float kFarDepth = -10000000.0f;

// The readable form of a linker symbol name; names that are not C++ stay as
// they are.
void Demangle(const char* name, DebugString& out)
{
    int status = 0;
    char* readable = abi::__cxa_demangle(name, nullptr, nullptr, &status);
    out = status == 0 && readable ? readable : name;
    std::free(readable);
}

// Text of the system debugger output: standard error.
void DebugOutput(const char* text)
{
    std::fputs(text, stderr);
}

}  // namespace

CallStackModule* CallStackModule::GetInstance()
{
    static CallStackModule* instance = [] {
        Debugger::GetInstance();
        void* block = Alloc(sizeof(CallStackModule));
        if (!block)
            return static_cast<CallStackModule*>(nullptr);
        try {
            return new (block) CallStackModule();
        } catch (...) {
            Free(block);
            throw;
        }
    }();
    return instance;
}

CallStackModule::CallStackModule() : Module("COMMON", "")
{
    void* block = Alloc(sizeof(posix::ProcessSymbols));
    if (block)
        mSymbols = new (block) posix::ProcessSymbols();
    if (!mSymbols || !mSymbols->IsOpen())
        Console::Print("Failed to symbolize process\n");
}

CallStackModule::~CallStackModule()
{
    Unregister();
    if (mSymbols) {
        mSymbols->~ProcessSymbols();
        Free(mSymbols);
    }
}

bool CallStackModule::HasSourceLines() const
{
    return mSymbols && mSymbols->IsOpen();
}

uintptr_t CallStackModule::GetProgramBase()
{
    static const uintptr_t base = [] { return posix::GetProgramLoadAddress(); }();
    return base;
}

// Never inlined: the frames it skips are counted from its own.
__attribute__((noinline)) int CallStackModule::CaptureCallStack(uintptr_t* addresses, int count, uint32_t* hash)
{
    if (count < 0)
        count = 0;
    // Room for the frames skipped at both ends beside the ones asked for, on
    // this call's own stack, so that captures on several threads never meet.
    const int wanted = count < kMaxFrames ? count : kMaxFrames;
    void* frames[kSkippedInnerFrames + kMaxFrames + kDroppedOuterFrames + posix::kCaptureScratch];
    const int captured =
        posix::CaptureReturnAddresses(frames, kSkippedInnerFrames + wanted + kDroppedOuterFrames) - kSkippedInnerFrames;
    const int n = captured > kDroppedOuterFrames ? captured - kDroppedOuterFrames : 0;
    if (hash) {
        // FNV-1a over the captured addresses: only equality matters.
        uint32_t value = 2166136261u;
        for (int i = 0; i < captured; ++i) {
            auto address = uint64_t(uintptr_t(frames[kSkippedInnerFrames + i]));
            for (int byte = 0; byte < 8; ++byte) {
                value = (value ^ uint32_t(address & 0xff)) * 16777619u;
                address >>= 8;
            }
        }
        *hash = value;
    }
    for (int i = 0; i < count; ++i)
        addresses[i] = i < n ? uintptr_t(frames[kSkippedInnerFrames + i]) : 0;
    return n;
}

bool CallStackModule::Symbolize(uintptr_t address, Symbol& record)
{
    // libdw keeps caches of its own: one lookup at a time.
    ScopedLock lock;
    record.function.clear();
    record.file.clear();
    record.line = 0;
    const char* name = mSymbols ? mSymbols->FindSymbolName(address) : nullptr;
    if (!name) {
        record.function = "error";
        return false;
    }
    Demangle(name, record.function);
    int line = 0;
    const char* folder = nullptr;
    const char* file = mSymbols->FindSourceLine(address, line, folder);
    if (!file) {
        record.file = "error";
        record.line = kUnknownLine;
        return true;
    }
    // A name relative to the folder the compiler ran in is made whole, so
    // that the tool can open it.
    if (file[0] != '/' && folder && *folder) {
        record.file = folder;
        record.file += '/';
    }
    record.file += file;
    record.line = line;
    return true;
}

void CallStackModule::SendCallStack(const char* module, const char* tag, int count, const uintptr_t* addresses)
{
    ScopedLock lock;
    if (count < 0)
        count = 0;
    PacketWriter& packet = GetPacket();
    packet.Begin(kCallStack);
    DebugOutput("call stack:\n");
    packet.WriteString(module ? module : "").WriteString(tag ? tag : "").WriteInt32(count);
    char text[kFrameTextSize];
    for (int i = 0; i < count; ++i) {
        Symbol symbol;
        Symbolize(addresses[i], symbol);
        const int written = std::snprintf(text, sizeof(text), "%s(%d): %s\n", symbol.file.c_str(), int(symbol.line),
                                          symbol.function.c_str());
        ZKF_ASSERT_MSG(written >= 0 && size_t(written) < sizeof(text), "strlen(tmp) < sizeof(tmp)");
        DebugOutput(text);
        packet.WriteString(symbol.function.c_str()).WriteString(symbol.file.c_str()).WriteInt32(symbol.line);
    }
    Send(packet);
}

void CallStackModule::SendScreenshot(bool depth)
{
    ScopedLock lock;
    // No read-back of the frame buffer on this platform: an empty image.
    const int32_t width = 0;
    const int32_t height = 0;
    mPixels.resize(size_t(width) * size_t(height) * 4);
    PacketWriter& packet = GetPacket();
    packet.Begin(depth ? kDepthScreenshot : kColorScreenshot).WriteInt32(width).WriteInt32(height).WriteUInt32(4u);
    if (depth)
        packet.WriteInt32(std::bit_cast<int32_t>(kNearDepth)).WriteInt32(std::bit_cast<int32_t>(kFarDepth));
    packet.WriteBytes(mPixels.data(), mPixels.size());
    Send(packet);
}

void CallStackModule::SendInt(int32_t value)
{
    Send(GetPacket().Begin(kInt).WriteInt32(value));
}

void CallStackModule::SendString(const char* text)
{
    Send(GetPacket().Begin(kString).WriteString(text ? text : ""));
}

void CallStackModule::SendActivate()
{
    Send(GetPacket().Begin(kActivate));
}

void CallStackModule::SendModuleList()
{
    Debugger* host = Debugger::GetInstance();
    const auto& modules = host->GetModules();
    PacketWriter& packet = GetPacket();
    packet.Begin(kModuleList).WriteUInt32(uint32_t(modules.size()));
    for (const auto& entry : modules)
        packet.WriteString(entry.second->GetName()).WriteString(entry.second->GetPluginPath());
    Send(packet);
}

void CallStackModule::OnRequestCallStack(PacketReader& reader)
{
    const DebugString module = reader.ReadString();
    const DebugString tag = reader.ReadString();
    const int32_t depth = reader.ReadInt32();
    // The addresses go into an array of kMaxRequestDepth entries, and never
    // past the payload: a longer or shorter list is cut with a line.
    ZKF_ASSERT_MSG(depth < kMaxRequestDepth, "depth < 64");
    int32_t count = depth < 0 ? 0 : depth;
    if (count > kMaxRequestDepth)
        count = kMaxRequestDepth;
    const auto held = int32_t(reader.Available() / 4);
    if (count > held)
        count = held;
    if (depth >= kMaxRequestDepth || count != depth)
        Console::PrintLn("COMMON: call stack of depth %d read as %d frames (at most %d, %d in the message)", depth,
                         count, kMaxRequestDepth, held);
    uintptr_t addresses[kMaxRequestDepth];
    for (int32_t i = 0; i < count; ++i)
        addresses[i] = FromOffset(uint32_t(reader.ReadInt32()));
    SendCallStack(module.c_str(), tag.c_str(), count, addresses);
}

void CallStackModule::OnMessage(int32_t type, PacketReader& reader)
{
    switch (type) {
    case kRequestCallStack:
        OnRequestCallStack(reader);
        break;
    case kRequestIdentification: {
        char text[kIdentificationSize];
        Debugger::GetInstance()->GetIdentification(text, sizeof(text));
        PacketWriter& packet = GetPacket();
        Send(packet.Begin(kIdentification).WriteString(text));
        break;
    }
    case kRequestModules:
        SendModuleList();
        break;
    case kToolConnected:
        Debugger::GetInstance()->AnnounceConnection();
        break;
    default:
        break;
    }
}

}  // namespace zkf::debugger
