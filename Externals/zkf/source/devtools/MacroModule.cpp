/*
 * Carries out the commands of a connected tool on a set of event recorders and reports back in
 * packets. OnMessage copies each message into its own buffer and switches on the type: one message
 * rebuilds the recorder list, another picks an entry as mCurrent, and the play, pause, stop and
 * record commands then act on that entry. They do nothing until a selection has been made, so the
 * list has to come first, then the selection. mRecorders owns the recorders, while mCurrent only
 * borrows one of them. Locations and names sent by the tool pass IsReachable before a local macro
 * or a listing uses them.
 */
#include "zkf/devtools/MacroModule.h"

#include "zkf/core/Console.h"
#include "zkf/core/LittleEndian.h"
#include "zkf/debugger/Debugger.h"
#include "zkf/debugger/Packet.h"
#include "zkf/event/ByteArray.h"
#include "zkf/event/ByteArrayReader.h"
#include "zkf/event/EventManager.h"
#include "zkf/event/EventRecorder.h"
#include "zkf/event/EventType.h"
#include "zkf/io/DirIterator.h"
#include "zkf/io/Fs.h"
#include "zkf/io/FsFlags.h"

#include <algorithm>
#include <cstring>

namespace zkf::debugger {

namespace {

// Directories and files, hidden ones included, as the tool lists them.
constexpr int32_t kIteratorFlags = 0x380;
// The types a recording keeps: the input events.
constexpr int32_t kFirstRecordedType = 200;
constexpr int32_t kEndRecordedType = 218;

// The length test has to come first: with a text shorter than the suffix, the subtraction would
// wrap around. The match is case-sensitive, and a text equal to the suffix counts as a match.
bool EndsWith(const std::string& text, const char* suffix)
{
    const size_t length = std::strlen(suffix);
    return text.size() >= length && text.compare(text.size() - length, length, suffix) == 0;
}

}  // namespace

MacroModule* MacroModule::GetInstance()
{
    // The static pointer is set once, on the first call. Nothing here deletes the object, so its
    // destructor does not run at program exit.
    static MacroModule* sInstance = new MacroModule();
    return sInstance;
}

MacroModule::MacroModule() : Module("MACRO", "") {}

MacroModule::~MacroModule()
{
    Unregister();
    DeleteRecorders();
}

void MacroModule::DeleteRecorders()
{
    // mCurrent points at an element of mRecorders, so it is cleared before the elements go. A
    // notice raised while a recorder is being deleted then no longer matches in OnRecorderEvent.
    mCurrent = nullptr;
    for (EventRecorder* recorder : mRecorders)
        delete recorder;
    mRecorders.clear();
}

// An empty name passes the path test, so IsReachable judges only the location here. The result is
// an empty string when there is no file system or the location is neither Data nor Home.
std::string MacroModule::GetLocationDir(int32_t location)
{
    Fs* fs = Fs::GetInstance();
    if (!fs || !IsReachable(location, ""))
        return {};
    return fs->GetDir(location);
}

// Accepts a relative name below Data or Home. The name is cut at both kinds of slash and refused
// if one piece is exactly "..": "a/../b" fails on its second piece, while "a..b" is a single piece
// and passes.
bool MacroModule::IsReachable(int32_t location, const std::string& name)
{
    if (location != FsLocation::Data && location != FsLocation::Home)
        return false;
    if (!name.empty() && (name[0] == '/' || name[0] == '\\'))
        return false;
    size_t start = 0;
    // The bound includes the size itself, so an empty name, or the empty piece after a trailing
    // slash, is still examined once. Setting start to end + 1 then passes the size and ends the
    // loop.
    while (start <= name.size()) {
        size_t end = name.find_first_of("/\\", start);
        if (end == std::string::npos)
            end = name.size();
        if (name.compare(start, end - start, "..") == 0 && end - start == 2)
            return false;
        start = end + 1;
    }
    return true;
}

// Sends the current line and the line count on each call while the selected recorder plays and the
// debugger is connected.
void MacroModule::Update()
{
    if (!mCurrent || !mCurrent->IsPlaying() || !GetDebugger() || !GetDebugger()->IsConnected())
        return;
    PacketWriter& packet = GetPacket().Begin(kProgress);
    packet.WriteUInt32(static_cast<uint32_t>(mCurrent->GetCurrentLine()));
    packet.WriteUInt32(static_cast<uint32_t>(mCurrent->GetLineCount()));
    Send(packet);
}

void MacroModule::OnRecorderEvent(EventRecorder* recorder, int32_t code, int32_t /*extra*/, void* user)
{
    // The user pointer is the module that ReplaceRecorders handed to AddListener. Notices from
    // recorders other than the selected one are dropped, so the tool hears only about the macro it
    // is following.
    auto* module = static_cast<MacroModule*>(user);
    if (recorder != module->mCurrent || code != EventRecorder::NOTICE_END_REACHED)
        return;
    module->Send(module->GetPacket().Begin(kPlaybackEnded));
}

void MacroModule::OnMessage(int32_t type, PacketReader& reader)
{
    // The recorder reads its descriptions from bytes of its own.
    std::vector<uint8_t> payload(reader.Available());
    // With an empty payload the reader below covers no bytes: each ReadInt32 then returns 0 and
    // marks the reader as failed.
    if (!payload.empty())
        reader.Read(payload.data(), payload.size());
    ByteArrayReader bytes(payload.data(), static_cast<int32_t>(payload.size()));
    switch (type) {
    case kListFiles:
        SendFileList(bytes.ReadInt32());
        return;
    case kPlay:
        if (mCurrent)
            mCurrent->Play();
        return;
    case kTogglePause:
        if (mCurrent)
            mCurrent->TogglePause();
        return;
    case kStop:
        if (!mCurrent)
            return;
        // Recording is tested first because only that branch has a result to keep: a local macro
        // is saved, and the text goes to the tool whether the macro is local or not. Stopping a
        // playback sends nothing.
        if (mCurrent->IsRecording()) {
            mCurrent->StopRecording();
            if (mCurrent->IsLocal())
                mCurrent->SaveLocal();
            SendText(*mCurrent);
        } else if (mCurrent->IsPlaying() || mCurrent->IsPaused()) {
            mCurrent->Stop();
        }
        return;
    case kRecord:
        if (!mCurrent)
            return;
        // Clearing first keeps ranges from earlier recordings from adding up, so each recording
        // starts with just this one.
        mCurrent->ClearRecordedTypes();
        mCurrent->AddRecordedTypeRange(kFirstRecordedType, kEndRecordedType);
        mCurrent->StartRecording();
        return;
    case kSelect: {
        // The unsigned cast lets one comparison catch negative indices too: -1 becomes 4294967295,
        // which is past the end and clears the selection.
        const auto index = static_cast<uint32_t>(bytes.ReadInt32());
        const int32_t send = bytes.ReadInt32();
        if (index >= mRecorders.size()) {
            mCurrent = nullptr;
            return;
        }
        mCurrent = mRecorders[index];
        if (send != 0 && mCurrent->IsLocal())
            SendText(*mCurrent);
        return;
    }
    case kSetRecorders:
        ReplaceRecorders(bytes, payload.data(), payload.size());
        return;
    case kRequestEntries:
        // Nothing in this system registers an entry.
        Send(GetPacket().Begin(kEntries).WriteInt32(0));
        return;
    case kRequestEventTypes:
        SendEventTypes();
        return;
    case kSetMacro:
        // The check looks at the raw payload before the recorder reads the same bytes, so a
        // refused location or name leaves the current macro as it was.
        if (!mCurrent || !CheckDescription(payload.data(), payload.size(), 0))
            return;
        if (mCurrent->ReadFromPacket(bytes) && mCurrent->IsLocal())
            mCurrent->SaveLocal();
        return;
    case kRequestText:
        if (mCurrent && mCurrent->IsLocal())
            SendText(*mCurrent);
        return;
    default:
        return;
    }
}

// Peeks at one description without moving a reader. Its little-endian fields are the local flag at
// offset 0, the location at 8 and the name length at 12; the name follows the fixed part of
// kMinDescriptionSize bytes.
bool MacroModule::CheckDescription(const uint8_t* data, size_t size, size_t at) const
{
    // The first comparison keeps size - at from wrapping in the second.
    if (size < at || size - at < kMinDescriptionSize)
        return false;
    const int32_t local = static_cast<int32_t>(ReadLe32(data + at));
    const int32_t location = static_cast<int32_t>(ReadLe32(data + at + 8));
    const int32_t nameLength = static_cast<int32_t>(ReadLe32(data + at + 12));
    // A negative length is refused before the cast would turn it into a huge one. The length is
    // compared with the bytes left after the fixed part: with 10 left, 11 is refused.
    if (nameLength < 0 || static_cast<size_t>(nameLength) > size - at - kMinDescriptionSize)
        return false;
    const std::string name(reinterpret_cast<const char*>(data + at + kMinDescriptionSize),
                           static_cast<size_t>(nameLength));
    // Only a local macro reaches the file system.
    if (local != 0 && !IsReachable(location, name)) {
        Console::PrintLn("MACRO: refused macro file '%s' in location %d", name.c_str(), location);
        return false;
    }
    return true;
}

void MacroModule::ReplaceRecorders(ByteArrayReader& reader, const uint8_t* data, size_t size)
{
    // The old set goes before the message is examined, so a bad message leaves no recorders and no
    // selection. A fault further on ends the loop but keeps the recorders built up to that point.
    DeleteRecorders();
    EventManager* events = EventManager::GetInstance();
    const int32_t count = reader.ReadInt32();
    if (reader.Failed() || count <= 0 || !events)
        return;
    // The count comes from the tool: no more slots than the bytes can fill.
    const size_t bound = static_cast<size_t>(reader.GetRemaining()) / kMinDescriptionSize;
    // A count of 1000 with bytes for only 3 minimal descriptions gives 3 here, which limits both
    // the reservation and the loop.
    const size_t wanted = std::min(static_cast<size_t>(count), bound);
    mRecorders.reserve(wanted);
    for (size_t i = 0; i < wanted; ++i) {
        // The reader runs over the same bytes as data, so what it has consumed is the offset of
        // the next description. With 100 bytes and 96 remaining, that is 4, just after the count.
        const size_t at = size - static_cast<size_t>(reader.GetRemaining());
        if (!CheckDescription(data, size, at))
            return;
        // A local macro without content loads its file: one that is not
        // there yet leaves an empty macro to record into, and the
        // description has still been read whole.
        const bool fromFile = ReadLe32(data + at) != 0 && ReadLe32(data + at + 4) == 0;
        auto* recorder = new EventRecorder(*events);
        // A failed read is tolerated only for a macro that comes from a file, and only if the
        // reader itself did not run short; otherwise the start of the next description would be
        // unknown.
        if (!recorder->ReadFromPacket(reader) && (!fromFile || reader.Failed())) {
            delete recorder;
            return;
        }
        recorder->AddListener(&MacroModule::OnRecorderEvent, this);
        // From here on the list owns the recorder, and DeleteRecorders frees it.
        mRecorders.push_back(recorder);
    }
}

void MacroModule::ListMacroFiles(DirIterator& iterator, std::vector<std::string>& paths)
{
    // The iterator must already stand on an entry, since the body runs before the first Next.
    // Directories are searched depth first with the parent's flags.
    do {
        const std::string path = Fs::AppendPath(iterator.GetDirectory().c_str(), iterator.GetName());
        if (iterator.IsDirectory()) {
            DirIterator sub;
            if (sub.OpenSub(iterator, iterator.GetName(), iterator.GetFlags()))
                ListMacroFiles(sub, paths);
            // In a do-while loop, continue jumps to the condition, so Next still moves past the
            // directory.
            continue;
        }
        if (EndsWith(path, ".macro"))
            paths.push_back(path);
    } while (iterator.Next());
}

void MacroModule::SendFileList(int32_t location)
{
    std::vector<std::string> paths;
    if (IsReachable(location, "")) {
        DirIterator iterator;
        if (iterator.Open("", kIteratorFlags | location))
            ListMacroFiles(iterator, paths);
    } else {
        Console::PrintLn("MACRO: location %d cannot be listed", location);
    }
    // A refused location is answered as well, with an empty directory and a count of 0, so the
    // tool gets a reply to each request.
    PacketWriter& packet = GetPacket().Begin(kFileList);
    packet.WriteUInt32(static_cast<uint32_t>(location));
    packet.WriteString(GetLocationDir(location));
    packet.WriteInt32(static_cast<int32_t>(paths.size()));
    for (const std::string& path : paths)
        packet.WriteString(path);
    Send(packet);
}

void MacroModule::SendText(const EventRecorder& recorder)
{
    // The recorder writes into a byte array of its own, whose content is then copied into the
    // packet. An empty text still sends the packet, without a body.
    ByteArray text;
    recorder.WriteToPacket(text);
    PacketWriter& packet = GetPacket().Begin(kText);
    if (text.GetSize() > 0)
        packet.WriteBytes(text.GetData(), static_cast<size_t>(text.GetSize()));
    Send(packet);
}

void MacroModule::SendEventTypes()
{
    std::vector<std::pair<int, EventTypeInfo>> types;
    if (EventManager* events = EventManager::GetInstance()) {
        // One info object serves all lookups: GetEventTypeInfo fills it on success, and
        // emplace_back stores a copy next to the id.
        EventTypeInfo info;
#define ZKF_MACRO_COLLECT_TYPE(name, id, shortName, registeredName, payload) \
    if (events->GetEventTypeInfo(id, info))                                  \
        types.emplace_back(id, info);
        ZKF_FRAMEWORK_EVENT_TYPES(ZKF_MACRO_COLLECT_TYPE)
#undef ZKF_MACRO_COLLECT_TYPE
        for (const auto& [name, id] : events->GetUserTypes()) {
            if (events->GetEventTypeInfo(id, info))
                types.emplace_back(id, info);
        }
    }
    // The event manager's order: the order of registration.
    std::stable_sort(types.begin(), types.end(),
                     [](const auto& a, const auto& b) { return a.second.index < b.second.index; });
    PacketWriter& packet = GetPacket().Begin(kEventTypes);
    packet.WriteInt32(static_cast<int32_t>(types.size()));
    for (const auto& [id, info] : types) {
        packet.WriteString(info.name);
        packet.WriteUInt32(static_cast<uint32_t>(id));
    }
    Send(packet);
}

}  // namespace zkf::debugger
