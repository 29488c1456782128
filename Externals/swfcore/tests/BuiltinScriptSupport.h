#pragma once

#include <json/json.h>

#include <string>
#include <vector>

#include "MovieTestSupport.h"

// Small AS2 programs for the built-in classes, written as expressions that
// expand to assembler text: each helper leaves one value on the stack (or,
// for the statements, nothing). A program runs as the frame action of a
// movie swf-build makes; what it traces is read back.
namespace as2 {

using Args = std::vector<std::string>;

inline std::string lit(const std::string& operand)
{
    return "push " + operand + "\n";
}
inline std::string str(const std::string& text)
{
    return "push \"" + text + "\"\n";
}
inline std::string var(const std::string& name)
{
    return str(name) + "getvariable\n";
}
inline std::string get(const std::string& object, const std::string& name)
{
    return object + str(name) + "getmember\n";
}
inline std::string get_at(const std::string& object, const std::string& key)
{
    return object + key + "getmember\n";
}
inline std::string pushed_args(const Args& args)
{
    std::string code;
    for (auto it = args.rbegin(); it != args.rend(); ++it) {
        code += *it;
    }
    return code + "push " + std::to_string(args.size()) + "\n";
}
inline std::string call(const std::string& object, const std::string& method, const Args& args = {})
{
    return pushed_args(args) + object + str(method) + "callmethod\n";
}
inline std::string callf(const std::string& function, const Args& args = {})
{
    return pushed_args(args) + str(function) + "callfunction\n";
}
inline std::string make(const std::string& constructor, const Args& args = {})
{
    return pushed_args(args) + str(constructor) + "newobject\n";
}
// An array literal through InitArray.
inline std::string array(const Args& elements)
{
    return pushed_args(elements) + "initarray\n";
}
// Statements.
inline std::string setv(const std::string& name, const std::string& value)
{
    return str(name) + value + "setvariable\n";
}
inline std::string setm(const std::string& object, const std::string& name, const std::string& value)
{
    return object + str(name) + value + "setmember\n";
}
inline std::string setm_at(const std::string& object, const std::string& key, const std::string& value)
{
    return object + key + value + "setmember\n";
}
inline std::string trace(const std::string& value)
{
    return value + "trace\n";
}
inline std::string drop(const std::string& value)
{
    return value + "pop\n";
}

// The movie description of one frame running `script`.
inline std::string movie_json(const std::string& script, int version)
{
    Json::Value movie;
    movie["version"] = version;
    movie["as3"] = false;
    Json::Value action;
    action["type"] = "action";
    action["script"] = script;
    Json::Value frame;
    frame["type"] = "frame";
    movie["tags"].append(action);
    movie["tags"].append(frame);
    Json::StreamWriterBuilder writer;
    writer["indentation"] = "";
    return Json::writeString(writer, movie);
}

// What the program traces (and logs) in a movie of that SWF version.
inline std::string run(const std::string& script, int version = 8)
{
    swftest::LoadedMovie movie(movie_json(script, version));
    movie.advance();
    return movie.output();
}

}  // namespace as2
