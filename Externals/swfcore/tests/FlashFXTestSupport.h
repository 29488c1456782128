/*
 * Gives host-side tests a movie class they can question and the text of small movies to run in it.
 * TableFlashFX plays the game: a native called by a script reaches a hook that logs the call and
 * answers from maps the test fills or from the base class. The free functions build the input:
 * script text goes into action or abc tags, and the tags into a JSON movie description.
 * call_static works from the other side and calls a class's static method straight from C++.
 */
#pragma once

#include <json/json.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "MovieTestSupport.h"
#include "swfcore/host/FlashFX.h"
#include "swfcore/script/ASClass.h"
#include "swfcore/script/ASEnvironment.h"
#include "swfcore/script/ASValue.h"
#include "swfcore/script/CallMethod.h"
#include "swfcore/script/ClassRegistry.h"

namespace swftest {

// The game's movie class as the tests play it: every hook call is written
// to `calls` ("name(arguments)" joined by blanks); with `tables` on, the
// hooks answer from the maps below, else as FlashFX's defaults do.
class TableFlashFX : public swfcore::FlashFX {
public:
    bool playSound(const SoundRequest& request) override
    {
        // The call is logged before the answer is chosen, so a refused sound shows in `calls` as
        // well.
        note("playSound", text(request.name) + "," + number(request.volume) + "," + (request.loop ? "true" : "false"));
        // A sound is known when its name is a key; the mapped int is not read.
        return tables ? sounds.count(text(request.name)) > 0 : FlashFX::playSound(request);
    }
    bool stopSound(const SoundRequest& request) override
    {
        note("stopSound", text(request.name));
        return tables ? sounds.count(text(request.name)) > 0 : FlashFX::stopSound(request);
    }
    const char* getString(const char* scope, const char* key) override
    {
        note("getString", text(scope) + "," + text(key));
        if (!tables) {
            return FlashFX::getString(scope, key);
        }
        // text() turns a null scope into "null", so a call with a key alone looks up "null/title",
        // and a test has to fill `strings` under that key.
        const auto found = strings.find(text(scope) + "/" + text(key));
        // The pointer belongs to the string held in the map, so it stays good only while that
        // entry is neither changed nor erased.
        return found != strings.end() ? found->second.c_str() : nullptr;
    }
    bool setLanguage(const char* language) override
    {
        note("setLanguage", text(language));
        return tables ? languages.count(text(language)) > 0 : FlashFX::setLanguage(language);
    }
    int32_t getKeyState(const KeyStateRequest& request) override
    {
        note("getKeyState", std::to_string(request.first) + "," + std::to_string(request.second) + "," +
                                std::to_string(request.third));
        if (!tables) {
            return FlashFX::getKeyState(request);
        }
        // Only the first of the three numbers selects the answer; the other two are just logged.
        const auto found = keys.find(request.first);
        return found != keys.end() ? found->second : 0;
    }
    swfcore::ASObject* getCursorState(int32_t cursor) override
    {
        note("getCursorState", std::to_string(cursor));
        // The cursor object comes from the base class even with `tables` on, since no map holds
        // one.
        return FlashFX::getCursorState(cursor);
    }
    bool getGameData(const char* key, swfcore::ASValue& value) override
    {
        note("getGameData", text(key));
        if (!tables) {
            return FlashFX::getGameData(key, value);
        }
        const auto found = data.find(text(key));
        // The answer is written into an object the caller passes, so a value that is no object
        // fails just as a missing key does.
        swfcore::ASObject* object = value.toObject();
        if (found == data.end() || object == nullptr) {
            return false;
        }
        object->setMemberByName(swfcore::String("value"), swfcore::ASValue(found->second.c_str()));
        return true;
    }
    bool setGameData(const char* key, swfcore::ASValue& value) override
    {
        swfcore::String scratch;
        note("setGameData", text(key) + "," + value.toString(scratch).c_str());
        if (!tables) {
            return FlashFX::setGameData(key, value);
        }
        // The value is kept as text: a 7 stored here is read back by getGameData as the string
        // "7".
        data[text(key)] = value.toString(scratch).c_str();
        return true;
    }

    // The game unloads the movie on the command "unload".
    void onFSCommand(const char* command, const char*) override
    {
        if (std::string(command) == "unload") {
            unload();
        }
    }

    bool tables = false;
    std::map<std::string, int> sounds;
    // "scope/key" (scope empty when null).
    std::map<std::string, std::string> strings;
    std::map<std::string, int> languages;
    std::map<int32_t, int32_t> keys;
    std::map<std::string, std::string> data;
    std::string calls;

private:
    // std::string must not be built from a null pointer, so null becomes the word "null" in the
    // log and in the map keys.
    static std::string text(const char* value) { return value != nullptr ? value : "null"; }
    static std::string number(float value)
    {
        char out[32];
        // %g drops trailing zeros, so 1.0f is logged as "1" and 0.5f as "0.5".
        std::snprintf(out, sizeof(out), "%g", double(value));
        return out;
    }
    void note(const char* hook, const std::string& arguments)
    {
        calls += (calls.empty() ? "" : " ") + std::string(hook) + "(" + arguments + ")";
    }
};

// ActionScript 2 text that calls the global `name` with the push operands
// given (in script order) and traces its result.
inline std::string as2_trace_call(const std::string& name, const std::vector<std::string>& args)
{
    std::string text = "push";
    // The operands go on the stack last argument first, which leaves the first argument nearest
    // the top, under the count and the name. The arguments 1 and 2 for "f" give: push 2 1 2 "f".
    for (auto it = args.rbegin(); it != args.rend(); ++it) {
        text += " " + *it;
    }
    return text + " " + std::to_string(args.size()) + " \"" + name + "\"\ncallfunction\ntrace\n";
}

// A movie description: 400 x 400 at 10 frames a second, of the version's
// script kind, with the tags given.
inline std::string host_movie_json(bool as3, const Json::Value& tags)
{
    Json::Value movie;
    movie["version"] = as3 ? 10 : 8;
    movie["as3"] = as3;
    movie["width"] = 400;
    movie["height"] = 400;
    movie["rate"] = 10;
    movie["tags"] = tags;
    return Json::writeString(Json::StreamWriterBuilder(), movie);
}

inline Json::Value action_tag(const std::string& script)
{
    Json::Value tag;
    tag["type"] = "action";
    tag["script"] = script;
    return tag;
}

inline Json::Value frame_tag()
{
    Json::Value tag;
    tag["type"] = "frame";
    return tag;
}

// One class of the bytecode block that extension_classes_abc writes.
struct ScriptClass {
    std::string package;
    std::string name;
    std::vector<std::string> methods;
};

// Classes whose static methods each return the string "script" (so a
// method that kept its bytecode shows), every method with its own body;
// the entry script gives the root an "onReceiveCursorState" that sets the
// root's "heard".
inline std::string extension_classes_abc(const std::vector<ScriptClass>& classes)
{
    // Declarations, bodies and class blocks are collected apart and joined at the end, because one
    // pass over the classes yields pieces of all three.
    std::string text;
    std::string bodies;
    std::string classBlocks;
    int n = 0;
    for (const ScriptClass& c : classes) {
        const std::string id = std::to_string(n++);
        text += "ns $ns" + id + " package \"" + c.package + "\"\n";
        text += "mn $c" + id + " qname $ns" + id + " \"" + c.name + "\"\n";
        text += "method $init" + id + "\nend\nmethod $cinit" + id + "\nend\n";
        bodies += "body $init" + id + "\n  returnvoid\nend\nbody $cinit" + id + "\n  returnvoid\nend\n";
        classBlocks += "class $C" + id + "\n  name $c" + id + "\n  super \"Object\"\n  iinit $init" + id +
                       "\n  cinit $cinit" + id + "\n";
        for (size_t m = 0; m < c.methods.size(); ++m) {
            // The class number is part of the label, so methods of two classes never collide: the
            // second method of the first class is $m0_1.
            const std::string mid = id + "_" + std::to_string(m);
            text += "method $m" + mid + "\n  flags 4\nend\n";
            bodies += "body $m" + mid + "\n  maxstack 1\n  locals 2\n  pushstring \"script\"\n  returnvalue\nend\n";
            classBlocks += "  ctrait method \"" + c.methods[m] + "\" method $m" + mid + "\n";
        }
        classBlocks += "end\n";
    }
    text += "method $main\nend\nmethod $heard\nend\n";
    // Local 0 is the root here, so the function made from $heard becomes a property of the root
    // itself and waits there to be called.
    bodies +=
        "body $main\n  maxstack 3\n  locals 1\n  getlocal0\n  pushscope\n  getlocal0\n  newfunction $heard\n"
        "  setproperty \"onReceiveCursorState\"\n  returnvoid\nend\n"
        "body $heard\n  maxstack 2\n  locals 1\n  getlocal0\n  pushtrue\n  setproperty \"heard\"\n"
        "  returnvoid\nend\n";
    return text + bodies + classBlocks + "script\n  init $main\nend\n";
}

inline std::string extension_movie_json(const std::vector<ScriptClass>& classes)
{
    Json::Value tags(Json::arrayValue);
    Json::Value abc;
    abc["type"] = "abc";
    abc["name"] = "main";
    abc["script"] = extension_classes_abc(classes);
    tags.append(abc);
    tags.append(frame_tag());
    return host_movie_json(true, tags);
}

// Calls a static method of a class (initialising the class first, as a
// script's use would) with the arguments given.
inline swfcore::ASValue call_static(swfcore::Player& player, const char* package, const char* className,
                                    const char* method, const std::vector<swfcore::ASValue>& args)
{
    swfcore::ASClass* asClass =
        player.getClassRegistry().lookupClass(swfcore::String(package), swfcore::String(className), true);
    if (asClass == nullptr) {
        // ADD_FAILURE is used because the ASSERT macros return without a value, which a function
        // returning an ASValue cannot do.
        ADD_FAILURE() << "no class " << package << "." << className;
        return swfcore::ASValue();
    }
    swfcore::ASValue function;
    const swfcore::String name(method);
    asClass->getMemberAt(asClass->getNameId(name), name, function);
    swfcore::ASEnvironment env(&player, 8);
    // The test comes before the decrement, so the unsigned index never wraps inside the loop and
    // an empty list pushes nothing. Two arguments go on as args[1], args[0]; stackSize() - 1 is
    // then the slot of the first one.
    for (size_t k = args.size(); k-- > 0;) {
        env.push(args[k]);
    }
    swfcore::ASValue result;
    swfcore::call_method(result, function, &env, swfcore::ASValue(static_cast<swfcore::ASObject*>(asClass)),
                         int32_t(args.size()), env.stackSize() - 1, method);
    return result;
}

}  // namespace swftest
