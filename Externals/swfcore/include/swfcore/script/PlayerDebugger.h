#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "swfcore/core/WeakRef.h"

namespace zkf::debugger {
class PacketReader;
class PacketWriter;
}  // namespace zkf::debugger

namespace swfcore {

class ASEnvironment;
class ASObject;
class ASValue;
class ActionBuffer;
class Character;
class Player;
class SpriteInstance;
class BitmapInfo;
class as_3_function;
template <class T>
class Array;

// A debugfile text (directory;package;file) as the tool names the file:
// the first ';' becomes a backslash, a second one right after it goes (an
// empty package), else the next ';' becomes a backslash too; further ones
// stay.
std::string as3FileToPath(const char* debugFile);

// The per-Player record of the player's debugger module: registered with the
// module once its Player loads a movie, so that a connected tool can list the
// players; it answers the tool's messages for its player, keeps the run state
// and the breakpoints, follows the scripts' call stacks for the tool's
// breakpoints and steps, and sends the traced lines. While a tool is
// connected it also notes when objects are born and die, and which display
// objects come and go, for the tool's reports on the player's memory.
class PlayerDebugger {
public:
    // Messages from the tool this record answers (after the player id).
    enum : int32_t {
        kSetMember = 0,   // I32 id, STR member name, STR new value
        kAskMembers = 1,  // I32 id
        kResume = 2,
        kPause = 3,
        kAddAs2Breakpoint = 4,     // I32 ignored, I32 SWF byte offset
        kRemoveAs2Breakpoint = 5,  // I32 ignored, I32 SWF byte offset
        kClearAs2Breakpoints = 6,
        kAddAs3Breakpoint = 7,     // STR file, I32 line; duplicates kept
        kRemoveAs3Breakpoint = 8,  // STR file, I32 line; the first equal one
        kClearAs3Breakpoints = 9,
        kStepOver = 10,
        kStepInto = 11,
        kStepOut = 12,
        kAs2Locals = 13,   // I32 frame index, outermost 0
        kAs3Locals = 14,   // I32 frame index, outermost 0
        kSwdRequest = 19,  // I32 movie serial
        kMovieInfo = 21,
        kAskCacheTextures = 22,
        kDebugDrawMode = 23,  // I32 mode: 0 normal, 1 colour per draw call, 2 wireframe
        kIsolate = 24,        // I32 id of the one character drawn, 0 for all
        kShowBitmap = 25,     // I32 bitmap id drawn over the movie, 0 for none
        kAskBitmaps = 26,
        kAskFonts = 29,
        kAskDisplayTree = 31,
        kAskScopes = 32,
        kAskTimeline = 33,      // I32 id
        kAskCurrentFrame = 34,  // I32 id
        kGotoFrame = 35,        // I32 id, I32 frame
        kAskTimings = 36,       // I32 id
        kAskDisplayLog = 37,
        kAskNothing = 38,
        kAskClassCounts = 39,
        kAskInstances = 40,       // STR class name
        kAskPaths = 41,           // I32 id
        kAskFunctionSource = 42,  // I32 id
        kMarkCollection = 43,
        kSetTimeMark = 44,  // I8 1 sets the mark now, 0 clears it
    };
    // Messages to the tool (after the player id).
    enum : int32_t {
        kTrace = 1,             // STR text
        kMember = 2,            // U32 object id, STR name, VALUE; object 0 starts a list
        kAs2Paused = 3,         // U32 serial, U32 offset, U32 n, n x STR frame name, innermost first
        kAs3Paused = 4,         // U32 n, n x {STR method, STR debugfile text, U32 line}, innermost first
        kAs2LocalValues = 5,    // U32 index, pairs STR name, VALUE
        kAs3LocalValues = 6,    // U32 index, STR "this", VALUE, then named registers
        kSwd = 7,               // BYTES the whole debug file
        kMovieInformation = 9,  // STR movie name, BOOL AS3, U32 serial, 16 BYTES debug id
        kCacheTextures = 10,    // U32 n, n x {U32 bytes per pixel, U32 width, U32 height, pixels}
        kFocus = 12,            // U32 id of the focused object, 0 for none
        kBitmaps = 14,          // U32 n, n x {U32 id, STR "", U32 4, U32 width, U32 height, BOOL texture}
        kFonts = 17,
        kDisplayTree = 19,   // per node U32 id, U32 parent, STR name, STR class, STR kind; closing record
        kScopes = 20,        // pairs U32 id, STR name
        kTimeline = 21,      // labels, children, frames with their tags
        kCurrentFrame = 22,  // U32 frame
        kTimings = 24,       // U32 id, U32 advance, U32 display
        kDisplayLog = 25,    // U32 n, n x {BOOL added, U32 id, U32 parent, STR name, STR class, STR kind}
        kNothing = 26,
        kClassCounts = 27,     // U32 n, n x {STR class, U32 count}
        kInstances = 28,       // U32 n, n x {U32 id, U32 references, STR text}
        kPaths = 29,           // U32 n, n x STR path
        kFunctionSource = 30,  // STR file, U32 line
        kGcReport = 31,        // U32 n, n x {STR class, U32 destroyed}
    };
    // Value kinds of VALUE on the wire.
    enum : int16_t {
        kPlainValue = 2,   // U32 0, STR text, STR text
        kObjectValue = 3,  // U32 0, U32 id, STR text
    };

    // The names a method's registers can carry.
    static constexpr int32_t kNamedRegisters = 32;

    // One running ActionScript 3 method body. The texts are borrowed from
    // the method's bytecode block, which outlives the call.
    struct As3Frame {
        const char* methodName = nullptr;
        as_3_function* function = nullptr;
        const char* file = "";
        int32_t line = 0;
        Array<ASValue>* registers = nullptr;
        const char* registerNames[kNamedRegisters] = {};
    };

    // One running ActionScript 2 action block ("actions") or function: the
    // environment it runs on and how many locals that held when it began.
    // The name is borrowed from the caller, which outlives the entry.
    struct As2Frame {
        const char* name = "";
        ASEnvironment* environment = nullptr;
        int32_t localBase = 0;
    };

    // One offset record of a movie's debug file: the script (module), the
    // source line, and the SWF byte offset of the line's first action.
    struct SwdOffset {
        int32_t module = 0;
        int32_t line = 0;
        int32_t offset = 0;
    };

    // A breakpoint in ActionScript 3 source: the file as the tool names it
    // (directory, package and file joined by backslashes) and the line.
    struct As3Breakpoint {
        std::string file;
        int32_t line = 0;
    };

    // One change of a display list while a tool is connected: the object
    // and its parent then (ids), and whether the object still lives.
    struct DisplayLogEntry {
        bool added = false;
        uint32_t character = 0;
        uint32_t parent = 0;
        WeakRef<ASObject> object;
    };

    // How the player's scripts go on: freely, stepping until a hook meets
    // the step's condition, or held at the next hook until the tool resumes.
    enum class RunState : int32_t { Running = 0, StepOver = 1, StepInto = 2, StepOut = 3, Paused = 4 };

    PlayerDebugger() = default;
    // Leaves the module's table; the Player's id names nothing afterwards.
    virtual ~PlayerDebugger();
    PlayerDebugger(const PlayerDebugger&) = delete;
    PlayerDebugger& operator=(const PlayerDebugger&) = delete;

    // Stores the Player and registers with the module (when it exists);
    // attaching again keeps one entry.
    void attach(Player* player);
    Player* getPlayer() const { return mPlayer; }
    // Set by the module while the record is in its table.
    bool isRegistered() const { return mRegistered; }
    void setRegistered(bool registered) { mRegistered = registered; }
    // Registered while a tool is connected to the module.
    bool isConnected() const;

    RunState getRunState() const { return mRunState; }
    // Only records the state: a player stops at the next hook that runs.
    void setRunState(RunState state) { mRunState = state; }

    // One message of the tool for this player, the player id already read.
    // Nothing before the Player is attached; unknown types and payloads cut
    // short are dropped.
    virtual void handleMessage(int32_t type, zkf::debugger::PacketReader& reader);
    // The ActionScript 3 interpreter's records, kept whether or not a tool
    // is connected; none changes while a message is being answered (its
    // getters run scripts of their own).
    void pushAs3Frame(const char* methodName, as_3_function* function, Array<ASValue>* registers);
    void popAs3Frame();
    void setAs3File(const char* file);
    void setAs3Line(int32_t line);
    void setAs3RegisterName(int32_t index, const char* name);
    const std::vector<As3Frame>& getAs3Frames() const { return mAs3Frames; }

    // The ActionScript 2 interpreter's records, kept whether or not a tool
    // is connected: a frame around every action block and function call,
    // and the hook before every action (`pc` is the action's position in
    // the buffer). A breakpoint at the action's SWF byte offset, or a step
    // reaching the first action of a source line, pauses the player, which
    // tells the tool (message 3) and waits in the pause loop.
    void pushAs2Frame(const char* name, ASEnvironment* environment, int32_t localBase);
    void popAs2Frame();
    const std::vector<As2Frame>& getAs2Frames() const { return mAs2Frames; }
    void onActionAs2(ActionBuffer& buffer, ASEnvironment& environment, const int32_t* pc)
    {
        // The common case costs two tests.
        if (mRunState != RunState::Running || !mAs2Breakpoints.empty()) {
            checkAs2Stop(buffer, environment, *pc);
        }
    }

    // Reads a movie's debug file into the line table (emptied first): no
    // "FWD" header leaves it empty. False then, or when the data ends inside
    // a record (the records before it are kept).
    bool loadSwd(const uint8_t* data, size_t size);
    const std::map<int32_t, SwdOffset>& getLineTable() const { return mLineTable; }

    // VALUE on the wire: an object as its id and text, anything else as its
    // text twice.
    static void writeValue(zkf::debugger::PacketWriter& packet, const ASValue& value);
    // After every debugline: a matching breakpoint or a step's condition
    // pauses the player, which tells the tool (message 4) and waits in the
    // pause loop.
    void onDebugLine();
    // While paused: the tool's messages are read and answered (the main
    // loop is held meanwhile) until one resumes or steps, or the tool goes.
    void pauseLoop();

    // The tool went away: breakpoints gone, a paused player runs on.
    void onToolLeft();
    // Whether the hooks listen; false while a message is being answered.
    bool areHooksActive() const { return mHooksActive; }

    const std::set<int32_t>& getAs2Breakpoints() const { return mAs2Breakpoints; }
    const std::vector<As3Breakpoint>& getAs3Breakpoints() const { return mAs3Breakpoints; }

    // The module's one outgoing packet, begun with the message type and this
    // player's id; `send` hands it to a connected tool.
    zkf::debugger::PacketWriter& beginMessage(int32_t type);
    void send(const zkf::debugger::PacketWriter& packet);

    // At the end of every collection: a connected tool hears how many
    // objects of each class died since the last report (message 31); the
    // counts start again from 0 whether or not one is connected.
    void sendGcReport();

    // Display lists report each object they take in and let go; while a
    // tool is connected each change joins the display log (message 25).
    void onCharacterAdded(Character* object);
    void onCharacterRemoved(Character* object);
    const std::vector<DisplayLogEntry>& getDisplayLog() const { return mDisplayLog; }

    // Every script object's birth and death, while a tool is connected:
    // the birth time for the class reports' time mark, and the count of
    // dead objects per class for the collection report.
    void onObjectCreated(ASObject* object);
    void onObjectDestroyed(ASObject* object);
    bool hasBirthTime(const ASObject* object) const { return mBirthTimes.count(object) != 0; }
    const std::map<std::string, int32_t>& getDestroyedCounts() const { return mDestroyedCounts; }
    // The time mark of the class reports (get_time_ms), 0 for none.
    uint64_t getTimeMark() const { return mTimeMark; }

    // An id the tool sent, back to the object: only a live script object
    // of this player (or of none) resolves; anything else is null.
    ASObject* resolveObject(uint32_t id);
    // The name the tool groups objects under (see the class reports).
    std::string getClassName(ASObject* object);
    // ActionScript 2: every object reachable from the global object, by
    // its first dotted path from there.
    void buildGlobalNames();
    const std::map<const ASObject*, std::string>& getGlobalNames() const { return mGlobalNames; }

    // Message 2 sequence: a start record, then every member of the object
    // the tool shows (standard, composite, traits, dynamic, elements).
    void inspectObject(ASObject* object);
    void sendMember(ASObject* object, const char* name, const ASValue& value);
    // Reads the member (its standard index first) and sends it when the
    // read succeeds.
    void sendMemberByName(ASObject* object, const char* name);

    // What the root movie's display asks: the bitmap the tool shows over
    // the movie (message 25) and the character it draws alone (message
    // 24); null when none or when it died.
    BitmapInfo* getShownBitmap();
    Character* getIsolatedCharacter();
    // The host tells which object holds a cursor's focus (null: none): a
    // connected tool hears it as message 12.
    void sendFocus(Character* object);

    // The script trace functions hand every traced line here: a connected
    // tool gets it as message 1, and an observer set here (null: none)
    // receives it too.
    using TraceObserver = void (*)(void* user, const char* text);
    void setTraceObserver(TraceObserver observer, void* user)
    {
        mTraceObserver = observer;
        mTraceUser = user;
    }
    void sendTrace(const char* text);

private:
    // A text of the tool's message: false when its closing zero is missing.
    static bool readString(zkf::debugger::PacketReader& reader, std::string& text);
    // Message 0: a number, boolean or string member takes the new text.
    void setMember(uint32_t id, const char* name, const char* text);
    // The reports of the inspector, each one message.
    void sendDisplayTree();
    void sendScopes();
    void sendTimeline(ASObject* sprite);
    void sendTimings(ASObject* character);
    void sendDisplayLog();
    void sendClassCounts();
    void sendInstances(const char* className);
    void findPaths(ASObject* target);
    void sendFunctionSource(ASObject* function);
    void sendFontReport();
    void sendCacheTextures();
    void sendBitmaps();
    void sendCurrentFrame(ASObject* sprite);
    void gotoFrame(ASObject* sprite, int32_t frame);
    void markCollection();
    // The time filter of the class reports.
    bool passesTimeMark(const ASObject* object) const;
    // Message handling past the execution control's messages; false for a
    // type this part does not know.
    bool handleReportMessage(int32_t type, zkf::debugger::PacketReader& reader);
    void checkAs2Stop(ActionBuffer& buffer, ASEnvironment& environment, int32_t pc);
    void sendAs2Locals(int32_t index);
    void sendAs3Locals(int32_t index);
    void sendMovieInfo();
    void answerSwdRequest(int32_t serial);
    // The root movie definition's serial, 0 without one.
    int32_t getRootSerial();

    TraceObserver mTraceObserver = nullptr;
    void* mTraceUser = nullptr;
    Player* mPlayer = nullptr;
    RunState mRunState = RunState::Running;
    bool mRegistered = false;
    bool mHooksActive = true;
    std::set<int32_t> mAs2Breakpoints;
    std::vector<As3Breakpoint> mAs3Breakpoints;
    std::vector<As3Frame> mAs3Frames;
    std::vector<As2Frame> mAs2Frames;
    std::map<int32_t, SwdOffset> mLineTable;
    // The call depth when the last step began.
    int32_t mSavedDepth = 0;
    uint32_t mIsolated = 0;
    uint32_t mShownBitmap = 0;
    uint64_t mTimeMark = 0;
    std::map<const ASObject*, uint64_t> mBirthTimes;
    std::map<std::string, int32_t> mDestroyedCounts;
    std::map<const ASObject*, std::string> mGlobalNames;
    std::vector<DisplayLogEntry> mDisplayLog;
};

// The names the ActionScript 2 interpreter knows the hooks by; each reaches
// the environment's Player (nothing without one).
void debugger_on_action(ActionBuffer& buffer, ASEnvironment& environment, const int32_t* pc);
void debugger_push_frame(const char* name, ASEnvironment& environment, int32_t localBase);
void debugger_pop_frame(ASEnvironment& environment);

}  // namespace swfcore
