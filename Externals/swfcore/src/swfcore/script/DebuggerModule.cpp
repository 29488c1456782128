/*
 * Connects players to a debugging tool: it lists them, routes the tool's messages to the right
 * PlayerDebugger by player id, and stops scripts at breakpoints and steps. The module, its table
 * of records and the render counters are process-wide, while frames, breakpoints and run state
 * belong to a record. AS2 and AS3 code keep separate frame stacks, fed by push and pop calls
 * around each function. On a stop the record sends its frames and waits in pauseLoop, which pumps
 * the network until a message or a disconnect changes the run state.
 */
#include "swfcore/script/DebuggerModule.h"

#include <time.h>

#include <algorithm>
#include <vector>

#include "swfcore/core/String.h"
#include "swfcore/script/ASClass.h"
#include "swfcore/script/ASEnvironment.h"
#include "swfcore/script/ASObject.h"
#include "swfcore/script/ASValue.h"
#include "swfcore/script/ActionBuffer.h"
#include "swfcore/script/Player.h"

#include "swfcore/script/PlayerDebugger.h"
#include "zkf/debugger/Debugger.h"
#include "zkf/debugger/ObjectIds.h"
#include "zkf/debugger/Packet.h"
#include "zkf/debugger/PerfCounters.h"

namespace swfcore {

namespace {

// A plain vector: the table is process-wide and may be asked about after the
// player's unit heaps are gone (a Player destroyed after shutdown). Kept in
// registration order, the order the tool lists the players in.
std::vector<PlayerDebugger*>& registered_debuggers()
{
    static std::vector<PlayerDebugger*> table;
    return table;
}

}  // namespace

// Totals add up here until DebuggerModule::update publishes them and sets them back to zero.
RenderCounters& render_counters()
{
    static RenderCounters counters;
    return counters;
}

DebuggerModule::DebuggerModule() : Module(kName, kPluginPath) {}

DebuggerModule::~DebuggerModule()
{
    Unregister();
}

void DebuggerModule::create()
{
    if (sInstance != nullptr) {
        return;
    }
    sInstance = new DebuggerModule();
    zkf::debugger::Debugger* host = zkf::debugger::Debugger::GetInstance();
    // A module left registered under the name by someone else keeps it; ours
    // then only hears what library code tells it.
    if (host->FindModule(kName) == nullptr) {
        host->RegisterModule(sInstance);
    }
}

void DebuggerModule::destroy()
{
    // Records can outlive the module. With the flag cleared, their destructors don't call back
    // into unregisterPlayer, and isConnected answers false for them.
    for (PlayerDebugger* record : registered_debuggers()) {
        record->setRegistered(false);
    }
    registered_debuggers().clear();
    delete sInstance;
    sInstance = nullptr;
    sToolConnected = false;
}

void DebuggerModule::registerPlayer(PlayerDebugger& record)
{
    // Before create has run a player isn't entered in the table, and nothing enters it later by
    // itself.
    if (sInstance == nullptr) {
        return;
    }
    std::vector<PlayerDebugger*>& table = registered_debuggers();
    // Registering a record twice keeps its single place in the list.
    if (std::find(table.begin(), table.end(), &record) == table.end()) {
        table.push_back(&record);
    }
    record.setRegistered(true);
    sendPlayerList();
}

void DebuggerModule::unregisterPlayer(PlayerDebugger& record)
{
    // Needs no module instance: the table outlives it, and removing a record that isn't there
    // changes nothing.
    std::vector<PlayerDebugger*>& table = registered_debuggers();
    table.erase(std::remove(table.begin(), table.end(), &record), table.end());
    record.setRegistered(false);
    sendPlayerList();
}

int32_t DebuggerModule::getRegisteredCount()
{
    return int32_t(registered_debuggers().size());
}

uint32_t DebuggerModule::getPlayerId(const Player* player)
{
    return zkf::debugger::ObjectIds::GetId(player);
}

PlayerDebugger* DebuggerModule::findPlayer(uint32_t id)
{
    // Id 0 stands for no player, so a message carrying it reaches no record.
    if (id == 0) {
        return nullptr;
    }
    for (PlayerDebugger* record : registered_debuggers()) {
        if (record->getPlayer() != nullptr && getPlayerId(record->getPlayer()) == id) {
            return record;
        }
    }
    return nullptr;
}

PlayerDebugger* DebuggerModule::findRecord(const Player* player)
{
    if (player == nullptr) {
        return nullptr;
    }
    for (PlayerDebugger* record : registered_debuggers()) {
        if (record->getPlayer() == player) {
            return record;
        }
    }
    return nullptr;
}

void DebuggerModule::sendPlayerList()
{
    if (sInstance == nullptr || !isToolConnected()) {
        return;
    }
    std::vector<PlayerDebugger*>& table = registered_debuggers();
    zkf::debugger::PacketWriter& packet = sInstance->GetPacket();
    packet.Begin(kPlayerList);
    // The zero fills the place where beginMessage writes a player id, since the list belongs to no
    // single player. With two players the packet holds 0, 2 and then their two ids in registration
    // order.
    packet.WriteUInt32(uint32_t(0));
    packet.WriteUInt32(uint32_t(table.size()));
    for (PlayerDebugger* record : table) {
        packet.WriteUInt32(getPlayerId(record->getPlayer()));
    }
    sInstance->Send(packet);
}

void DebuggerModule::onConnect()
{
    sToolConnected = sInstance != nullptr;
}

void DebuggerModule::onDisconnect()
{
    sToolConnected = false;
    // Each record drops its breakpoints and returns to running, which also releases a player
    // waiting in pauseLoop.
    for (PlayerDebugger* record : registered_debuggers()) {
        record->onToolLeft();
    }
}

bool DebuggerModule::isToolConnected()
{
    if (sInstance == nullptr) {
        return false;
    }
    if (sToolConnected) {
        return true;
    }
    // A false flag isn't final, as onConnect may not have reached this module. The host, if there
    // is one, is asked directly.
    zkf::debugger::Debugger* host = sInstance->GetDebugger();
    return host != nullptr && host->IsConnected();
}

void DebuggerModule::update()
{
    RenderCounters& counters = render_counters();
    zkf::debugger::SetPerfCounter("SWF.Triangles", counters.triangles);
    zkf::debugger::SetPerfCounter("SWF.Lines", counters.lines);
    zkf::debugger::SetPerfCounter("SWF.Masks", counters.masks);
    zkf::debugger::SetPerfCounter("SWF.DrawCalls", counters.drawCalls);
    // Assigned through the reference, so the shared counters themselves start again from zero.
    counters = RenderCounters();
}

void DebuggerModule::onMessage(int32_t type, zkf::debugger::PacketReader& reader)
{
    // A message must open with a four-byte player id. It is read even for the list request, which
    // makes no use of it; for other types an id without a record drops the message.
    if (reader.Available() < 4) {
        return;
    }
    const uint32_t id = uint32_t(reader.ReadInt32());
    if (type == kPlayerListRequest) {
        sendPlayerList();
        return;
    }
    if (PlayerDebugger* record = findPlayer(id)) {
        record->handleMessage(type, reader);
    }
}

void DebuggerModule::pushFrame(Player* player, const char* callName, as_3_function* function, Array<ASValue>* registers)
{
    if (player != nullptr) {
        player->getDebugger().pushAs3Frame(callName, function, registers);
    }
}

void DebuggerModule::popFrame(Player* player)
{
    if (player != nullptr) {
        player->getDebugger().popAs3Frame();
    }
}

void DebuggerModule::setRegisterName(Player* player, int32_t registerNumber, const String& name)
{
    if (player != nullptr) {
        player->getDebugger().setAs3RegisterName(registerNumber, name.c_str());
    }
}

void DebuggerModule::setFrameLine(Player* player, int32_t line)
{
    if (player != nullptr) {
        player->getDebugger().setAs3Line(line);
    }
}

void DebuggerModule::setFrameFile(Player* player, const String& file)
{
    if (player != nullptr) {
        player->getDebugger().setAs3File(file.c_str());
    }
}

void DebuggerModule::onLine(PlayerDebugger& record)
{
    record.onDebugLine();
}

// Turns a debug file name with semicolons between its parts into the path that breakpoints are
// compared with. "C:\src;pkg;Main.as" becomes "C:\src\pkg\Main.as", and "C:\src;;Main.as", where
// the middle part is empty, becomes "C:\src\Main.as". Semicolons after the first two stay, and
// null gives an empty path.
std::string as3FileToPath(const char* debugFile)
{
    // A string that grows with the name: no length is too long to compare.
    std::string path = debugFile != nullptr ? debugFile : "";
    const size_t first = path.find(';');
    if (first == std::string::npos) {
        return path;
    }
    path[first] = '\\';
    if (first + 1 < path.size() && path[first + 1] == ';') {
        path.erase(first + 1, 1);
    } else if (const size_t second = path.find(';', first + 1); second != std::string::npos) {
        path[second] = '\\';
    }
    return path;
}

// While hooks are off both push and pop are skipped, so scripts run from a message handler leave
// the stack as it was. The frame keeps the registers by pointer; they must stay in place until the
// matching pop.
void PlayerDebugger::pushAs3Frame(const char* methodName, as_3_function* function, Array<ASValue>* registers)
{
    if (!mHooksActive) {
        return;
    }
    As3Frame frame;
    frame.methodName = methodName != nullptr ? methodName : "";
    frame.function = function;
    frame.registers = registers;
    mAs3Frames.push_back(frame);
}

void PlayerDebugger::popAs3Frame()
{
    if (mHooksActive && !mAs3Frames.empty()) {
        mAs3Frames.pop_back();
    }
}

void PlayerDebugger::setAs3File(const char* file)
{
    if (mHooksActive && !mAs3Frames.empty()) {
        // The frame stores the pointer and not a copy, so the text must stay valid as long as the
        // frame is on the stack. The same holds for register names.
        mAs3Frames.back().file = file != nullptr ? file : "";
    }
}

void PlayerDebugger::setAs3Line(int32_t line)
{
    if (mHooksActive && !mAs3Frames.empty()) {
        mAs3Frames.back().line = line;
    }
}

void PlayerDebugger::setAs3RegisterName(int32_t index, const char* name)
{
    // Names beyond kNamedRegisters are ignored, and sendAs3Locals stops at the same limit.
    if (mHooksActive && !mAs3Frames.empty() && index >= 0 && index < kNamedRegisters) {
        mAs3Frames.back().registerNames[index] = name;
    }
}

// Runs for each line an AS3 function reports. It first decides whether a breakpoint or a step ends
// here, then sends the call stack and blocks. It relies on the file and line having been set on
// the top frame beforehand.
void PlayerDebugger::onDebugLine()
{
    if (mPlayer == nullptr || !mHooksActive || mAs3Frames.empty()) {
        return;
    }
    const As3Frame& top = mAs3Frames.back();
    // The path is built only when there are breakpoints to compare, which keeps ordinary lines
    // cheap.
    if (!mAs3Breakpoints.empty()) {
        const std::string path = as3FileToPath(top.file);
        for (const As3Breakpoint& breakpoint : mAs3Breakpoints) {
            if (breakpoint.line == top.line && breakpoint.file == path) {
                mRunState = RunState::Paused;
                break;
            }
        }
    }
    const int32_t depth = int32_t(mAs3Frames.size());
    // mSavedDepth is the stack depth when the step was ordered. With a depth of 3, step over
    // ignores lines in a callee at 4 and stops at the next line at 3; step out waits for 2 or
    // less; step into takes the very next line.
    if ((mRunState == RunState::StepOver && depth == mSavedDepth) || mRunState == RunState::StepInto ||
        (mRunState == RunState::StepOut && depth < mSavedDepth)) {
        mRunState = RunState::Paused;
    }
    if (mRunState != RunState::Paused) {
        return;
    }
    zkf::debugger::PacketWriter& packet = beginMessage(kAs3Paused);
    packet.WriteUInt32(uint32_t(mAs3Frames.size()));
    // Frames go out innermost first, so the tool sees the place of the stop at the head of the
    // list.
    for (auto frame = mAs3Frames.rbegin(); frame != mAs3Frames.rend(); ++frame) {
        packet.WriteString(frame->methodName);
        packet.WriteString(frame->file);
        packet.WriteUInt32(uint32_t(frame->line));
    }
    // Sent before waiting, because messages answered inside pauseLoop begin new ones in the same
    // shared packet.
    send(packet);
    pauseLoop();
}

// Holds the script on this thread until the run state changes. It must pump the network itself,
// since the message that resumes the player arrives that way.
void PlayerDebugger::pauseLoop()
{
    zkf::debugger::Debugger* host = zkf::debugger::Debugger::GetInstance();
    while (mRunState == RunState::Paused) {
        // Without a tool nothing could ever resume the player.
        if (!isConnected()) {
            mRunState = RunState::Running;
            break;
        }
        host->PumpNetwork();
        // The state is looked at again right after pumping so that a resume or step doesn't have
        // to wait out the sleep.
        if (mRunState != RunState::Paused) {
            break;
        }
        // Five milliseconds, given as 5,000,000 nanoseconds, so that a paused player doesn't keep
        // a core busy.
        const timespec pause = {0, 5 * 1000 * 1000};
        nanosleep(&pause, nullptr);
    }
}

PlayerDebugger::~PlayerDebugger()
{
    // Done before the id is forgotten, so the player list sent from there no longer includes this
    // player.
    if (mRegistered) {
        DebuggerModule::unregisterPlayer(*this);
    }
    // The Player goes with its record: its id names nothing from now on.
    if (mPlayer != nullptr) {
        zkf::debugger::ObjectIds::Forget(mPlayer);
    }
}

bool PlayerDebugger::isConnected() const
{
    return mRegistered && DebuggerModule::isToolConnected();
}

void PlayerDebugger::attach(Player* player)
{
    // Must be set before registering, because registerPlayer sends the list at once and takes the
    // id from this pointer.
    mPlayer = player;
    DebuggerModule::registerPlayer(*this);
}

// Starts a message with its type and this player's id and returns a packet that is shared. A
// message has to be completed and sent before the next is begun. Without a module the host's
// packet is lent, so the reference stays valid, and send then does nothing with it.
zkf::debugger::PacketWriter& PlayerDebugger::beginMessage(int32_t type)
{
    DebuggerModule* module = DebuggerModule::getInstance();
    zkf::debugger::PacketWriter& packet =
        module != nullptr ? module->GetPacket() : zkf::debugger::Debugger::GetInstance()->GetPacket();
    packet.Begin(type);
    packet.WriteUInt32(DebuggerModule::getPlayerId(mPlayer));
    return packet;
}

void PlayerDebugger::send(const zkf::debugger::PacketWriter& packet)
{
    if (DebuggerModule* module = DebuggerModule::getInstance()) {
        module->Send(packet);
    }
}

void PlayerDebugger::sendTrace(const char* text)
{
    // The observer hears the text whether or not a tool is connected, and must cope with null; the
    // tool gets it only when connected and the text isn't null.
    if (mTraceObserver != nullptr) {
        mTraceObserver(mTraceUser, text);
    }
    if (!isConnected() || text == nullptr) {
        return;
    }
    send(beginMessage(kTrace).WriteString(text));
}

bool PlayerDebugger::readString(zkf::debugger::PacketReader& reader, std::string& text)
{
    const size_t before = reader.Available();
    if (before == 0) {
        return false;
    }
    text = reader.ReadString().c_str();
    // Tells a complete string from one cut off by the end of the packet. For "ab" with its closing
    // zero, three bytes are consumed, which is the length 2 plus 1; without the zero the sum
    // doesn't match.
    return before - reader.Available() == text.size() + 1;
}

// Leaves nothing that could stop the player when no tool is there to resume it.
void PlayerDebugger::onToolLeft()
{
    mAs2Breakpoints.clear();
    mAs3Breakpoints.clear();
    mRunState = RunState::Running;
    // Deaths are not followed without a tool: addresses kept from now on
    // could come to name other objects.
    mBirthTimes.clear();
    mGlobalNames.clear();
}

// Carries out one message from the tool for this player. The cases leave the switch with break and
// not with return, because the hooks are switched on again after it.
void PlayerDebugger::handleMessage(int32_t type, zkf::debugger::PacketReader& reader)
{
    if (mPlayer == nullptr) {
        return;
    }
    // Scripts run while a message is answered (getters) must not move the
    // frame records or stop at a hook.
    mHooksActive = false;
    switch (type) {
    case kResume:
        mRunState = RunState::Running;
        break;
    case kPause:
        mRunState = RunState::Paused;
        break;
    case kAddAs2Breakpoint:
    case kRemoveAs2Breakpoint:
        // Eight bytes hold two integers; the first is read past and the second is the breakpoint's
        // offset, counted as in checkAs2Stop.
        if (reader.Available() >= 8) {
            reader.ReadInt32();
            const int32_t offset = reader.ReadInt32();
            if (type == kAddAs2Breakpoint) {
                mAs2Breakpoints.insert(offset);
            } else {
                mAs2Breakpoints.erase(offset);
            }
        }
        break;
    case kClearAs2Breakpoints:
        mAs2Breakpoints.clear();
        break;
    case kAddAs3Breakpoint:
    case kRemoveAs3Breakpoint:
        // Five bytes are the least such a message can have: the closing zero of an empty file name
        // and a four-byte line.
        if (reader.Available() >= 5) {
            As3Breakpoint breakpoint;
            breakpoint.file = reader.ReadString().c_str();
            // The line must follow the file's closing zero in full.
            if (reader.Available() < 4) {
                break;
            }
            breakpoint.line = reader.ReadInt32();
            if (type == kAddAs3Breakpoint) {
                mAs3Breakpoints.push_back(breakpoint);
                break;
            }
            // Takes out the first entry that matches both line and file. Adding appends without
            // looking for an equal entry, so a breakpoint added twice is held twice.
            auto found = std::find_if(mAs3Breakpoints.begin(), mAs3Breakpoints.end(), [&](const As3Breakpoint& b) {
                return b.line == breakpoint.line && b.file == breakpoint.file;
            });
            if (found != mAs3Breakpoints.end()) {
                mAs3Breakpoints.erase(found);
            }
        }
        break;
    case kClearAs3Breakpoints:
        mAs3Breakpoints.clear();
        break;
    case kStepOver:
    case kStepInto:
    case kStepOut:
        mRunState = type == kStepOver ? RunState::StepOver : type == kStepInto ? RunState::StepInto : RunState::StepOut;
        // The depth is taken from the stack of the player's own language, and the stop checks
        // compare later depths with it.
        mSavedDepth = mPlayer->isAS3() ? int32_t(mAs3Frames.size()) : int32_t(mAs2Frames.size());
        break;
    case kAs2Locals:
    case kAs3Locals:
        if (reader.Available() >= 4) {
            const int32_t index = reader.ReadInt32();
            if (type == kAs2Locals) {
                sendAs2Locals(index);
            } else {
                sendAs3Locals(index);
            }
        }
        break;
    case kSwdRequest:
        if (reader.Available() >= 4) {
            answerSwdRequest(reader.ReadInt32());
        }
        break;
    case kMovieInfo:
        sendMovieInfo();
        break;
    default:
        // Types not handled above are passed on with the reader still at the start of their
        // contents.
        handleReportMessage(type, reader);
        break;
    }
    mHooksActive = true;
}

void PlayerDebugger::pushAs2Frame(const char* name, ASEnvironment* environment, int32_t localBase)
{
    As2Frame frame;
    frame.name = name != nullptr ? name : "";
    // Kept by pointer, so the environment must live until popAs2Frame removes the frame.
    frame.environment = environment;
    frame.localBase = localBase;
    mAs2Frames.push_back(frame);
}

void PlayerDebugger::popAs2Frame()
{
    if (!mAs2Frames.empty()) {
        mAs2Frames.pop_back();
    }
}

// Decides before an AS2 action whether to stop, by breakpoint or by step, then reports the stack
// and waits like onDebugLine.
void PlayerDebugger::checkAs2Stop(ActionBuffer& buffer, ASEnvironment& /*environment*/, int32_t pc)
{
    if (mPlayer == nullptr) {
        return;
    }
    // Breakpoints and the line table use offsets in the file, while pc counts from the start of
    // the buffer. A buffer at file position 1000 with pc 24 gives 1024.
    const int32_t offset = buffer.getFilePosition() + pc;
    const int32_t depth = int32_t(mAs2Frames.size());
    // A breakpoint stops at its exact offset even if the line table has no entry for it; steps
    // need such an entry.
    if (!mAs2Breakpoints.empty() && mAs2Breakpoints.count(offset) != 0) {
        mRunState = RunState::Paused;
    } else if ((mRunState == RunState::StepOver && depth == mSavedDepth) || mRunState == RunState::StepInto ||
               (mRunState == RunState::StepOut && depth < mSavedDepth)) {
        // Steps stop only where a source line begins.
        if (mLineTable.count(offset) != 0) {
            mRunState = RunState::Paused;
        }
    }
    if (mRunState != RunState::Paused) {
        return;
    }
    zkf::debugger::PacketWriter& packet = beginMessage(kAs2Paused);
    packet.WriteUInt32(uint32_t(getRootSerial()));
    packet.WriteUInt32(uint32_t(offset));
    packet.WriteUInt32(uint32_t(depth));
    for (auto frame = mAs2Frames.rbegin(); frame != mAs2Frames.rend(); ++frame) {
        packet.WriteString(frame->name);
    }
    send(packet);
    pauseLoop();
}

// Fills the line table from debug data and answers whether it was read to its end. The old table
// is dropped first, so a failure leaves only the records read before it.
bool PlayerDebugger::loadSwd(const uint8_t* data, size_t size)
{
    mLineTable.clear();
    if (data == nullptr || size < 4 || data[0] != 'F' || data[1] != 'W' || data[2] != 'D') {
        return false;
    }
    // Reading starts after the three signature letters and a fourth byte that isn't examined.
    zkf::debugger::PacketReader reader(data + 4, size - 4);
    // Each record is read only as far as the data holds it in full.
    const auto skipString = [&reader] {
        // Starts as nonzero, so a string that runs out of data before its closing zero counts as a
        // failure.
        uint8_t c = 1;
        while (reader.Available() > 0 && reader.Read(&c, 1) == 1 && c != 0) {}
        return c == 0;
    };
    while (reader.Available() > 0) {
        if (reader.Available() < 4) {
            return false;
        }
        const int32_t tag = reader.ReadInt32();
        if (tag == 0) {
            if (reader.Available() < 8) {
                return false;
            }
            // Records with tag 0 are only stepped over: two integers, then two strings.
            reader.ReadInt32();
            reader.ReadInt32();
            if (!skipString() || !skipString()) {
                return false;
            }
        } else if (tag == 1) {
            if (reader.Available() < 12) {
                return false;
            }
            SwdOffset record;
            record.module = reader.ReadInt32();
            record.line = reader.ReadInt32();
            record.offset = reader.ReadInt32();
            // Keyed by offset for the lookup in checkAs2Stop; a later record for the same offset
            // replaces the earlier one.
            mLineTable[record.offset] = record;
        } else if (tag == 3) {
            uint8_t id[16];
            if (reader.Available() < sizeof id) {
                return false;
            }
            reader.Read(id, sizeof id);
        }
        // Other tags carry nothing this reader knows how to skip: the next
        // four bytes are taken as the next tag.
    }
    return true;
}

// Writes one value in one of two shapes. An object carries a zero, its debug id and one text;
// other values carry a zero and their text twice.
void PlayerDebugger::writeValue(zkf::debugger::PacketWriter& packet, const ASValue& value)
{
    String scratch;
    if (value.tag() == ASValue::kObject) {
        ASObject* object = value.toObject();
        std::string text = value.toString(scratch).c_str();
        // For a class object, the class's name is added in brackets after its text when it has
        // one.
        if (object != nullptr && object->is(ASObject::kClassId)) {
            const String& name = static_cast<ASClass*>(object)->getName();
            if (name.length() > 0) {
                text += std::string(" [") + name.c_str() + "]";
            }
        }
        packet.WriteInt16(kObjectValue);
        packet.WriteUInt32(uint32_t(0));
        // A null object is written with id 0.
        packet.WriteUInt32(object != nullptr ? object->getDebugId() : 0u);
        packet.WriteString(text);
        return;
    }
    const String& text = value.toString(scratch);
    packet.WriteInt16(kPlainValue);
    packet.WriteUInt32(uint32_t(0));
    packet.WriteString(text.c_str());
    packet.WriteString(text.c_str());
}

void PlayerDebugger::sendAs2Locals(int32_t index)
{
    // The index comes from the tool, so it is checked before use. It counts from the outermost
    // frame, while the pause message lists the innermost first: with three frames, the first name
    // listed has index 2.
    if (index < 0 || index >= int32_t(mAs2Frames.size())) {
        return;
    }
    const As2Frame& frame = mAs2Frames[size_t(index)];
    zkf::debugger::PacketWriter& packet = beginMessage(kAs2LocalValues);
    packet.WriteUInt32(uint32_t(index));
    if (ASEnvironment* environment = frame.environment) {
        // Position local base holds the call's barrier; the frame's own
        // locals follow until the next call's barrier.
        for (int32_t i = frame.localBase + 1; i < environment->getLocalCount(); ++i) {
            ASEnvironment::Local& local = environment->localAt(i);
            // A local without a name is the barrier of the next call, so the frame's own locals
            // end here.
            if (local.name.length() == 0) {
                break;
            }
            packet.WriteString(local.name.c_str());
            writeValue(packet, local.value);
        }
    }
    send(packet);
}

void PlayerDebugger::sendAs3Locals(int32_t index)
{
    if (index < 0 || index >= int32_t(mAs3Frames.size())) {
        return;
    }
    const As3Frame& frame = mAs3Frames[size_t(index)];
    zkf::debugger::PacketWriter& packet = beginMessage(kAs3LocalValues);
    packet.WriteUInt32(uint32_t(index));
    if (Array<ASValue>* registers = frame.registers) {
        for (int32_t i = 0; i < registers->size() && i < kNamedRegisters; ++i) {
            // Register 0 is sent as "this" whatever name was recorded for it.
            if (i == 0) {
                packet.WriteString("this");
            } else if (frame.registerNames[i] != nullptr) {
                packet.WriteString(frame.registerNames[i]);
            } else {
                // An unnamed register is left out altogether, so names and values stay paired in
                // the packet.
                continue;
            }
            writeValue(packet, (*registers)[i]);
        }
    }
    send(packet);
}

// Entry point for the AS2 interpreter, which knows the environment and not the debugger. An
// environment without a player has no debugger to tell, so the call does nothing; the push and pop
// functions below behave alike.
void debugger_on_action(ActionBuffer& buffer, ASEnvironment& environment, const int32_t* pc)
{
    if (Player* player = environment.getPlayer()) {
        player->getDebugger().onActionAs2(buffer, environment, pc);
    }
}

// localBase must be the position of the call's barrier among the environment's locals, since
// sendAs2Locals starts reading one place after it.
void debugger_push_frame(const char* name, ASEnvironment& environment, int32_t localBase)
{
    if (Player* player = environment.getPlayer()) {
        player->getDebugger().pushAs2Frame(name, &environment, localBase);
    }
}

void debugger_pop_frame(ASEnvironment& environment)
{
    if (Player* player = environment.getPlayer()) {
        player->getDebugger().popAs2Frame();
    }
}

}  // namespace swfcore
