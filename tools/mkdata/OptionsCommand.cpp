// mkdata options in.json DIR
// Input: {"groups": {"<group>": {"defaults": [...], "selection": [...],
// "overrides": [...]}}, "custom": {"<name>": [...]}}. A defaults entry is an
// option {"type", "name", "value", "range", "desc"} or a nested group
// {"group": "<name>", "options": [...]}; a selection entry is {"name",
// "max1", "max2", "profile"}; a profile is {"name", "options": [...],
// "force": [{"name", "value"}]}. Groups are written in name order, entries in
// input order.
#include <json/json.h>

#include <cstdio>

#include "Mkdata.h"

namespace mkdata {

namespace {

// Works through the input once and appends to a separate string, so the ampersand that begins a
// replacement is never escaped a second time. Both kinds of quote are covered, which lets the
// result stand inside an attribute.
std::string EscapeXml(const std::string& text)
{
    std::string out;
    for (const char c : text) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        case '\'':
            out += "&apos;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

// An option value as the files hold it: texts as given, numbers in the "C"
// form, booleans as true and false.
std::string ValueText(const Json::Value& value, const std::string& where)
{
    if (value.isString()) {
        return value.asString();
    }
    if (value.isBool()) {
        return value.asBool() ? "true" : "false";
    }
    // This test must come before isDouble, which holds for integers too: 1234567890 would then be
    // printed as 1.23456789e+09. It also takes reals without a fraction, so 2.0 is written as 2.
    if (value.isInt64()) {
        return std::to_string(value.asInt64());
    }
    if (value.isDouble()) {
        char text[32];
        std::snprintf(text, sizeof text, "%.9g", value.asDouble());
        return text;
    }
    throw Failure(where + ": want a text, a number or true/false");
}

// Gives the attribute with its leading space, or nothing when the key is absent, so callers can
// chain several calls straight after an element name. A key that is present but null is not
// skipped: ValueText refuses it.
std::string Attribute(const Json::Value& object, const char* key, const std::string& where)
{
    if (!object.isMember(key)) {
        return {};
    }
    return std::string(" ") + key + "=\"" + EscapeXml(ValueText(object[key], where + "." + key)) + "\"";
}

// Null passes because a missing key reads as null, and looping over null yields no entries. An
// object must be refused here, since a loop over it would quietly walk its member values.
void CheckArray(const Json::Value& value, const std::string& where)
{
    if (!value.isNull() && !value.isArray()) {
        throw Failure(where + ": want an array");
    }
}

// Appends one element per entry to `out`, calling itself for nested groups with two more spaces of
// indent and the group's name added to `where`, so a message shows the path to the bad entry. With
// `nested` false, as in profiles, a "group" key has no special meaning and the entry must have a
// type like any option.
void WriteOptionElements(std::string& out, const Json::Value& options, const std::string& indent,
                         const std::string& where, bool nested)
{
    CheckArray(options, where);
    for (const Json::Value& option : options) {
        if (!option.isObject()) {
            throw Failure(where + ": each entry is an object");
        }
        if (nested && option.isMember("group")) {
            out += indent + "<group name=\"" + EscapeXml(option["group"].asString()) + "\">\n";
            WriteOptionElements(out, option["options"], indent + "  ", where + "." + option["group"].asString(), true);
            out += indent + "</group>\n";
            continue;
        }
        const std::string type = option["type"].asString();
        // The type becomes the element's name, where escaping is not possible, so characters that
        // would end or split the name are refused.
        if (type.empty() || type.find_first_of("<>&\"' ") != std::string::npos) {
            throw Failure(where + ": option " + option["name"].asString() + " has no usable type");
        }
        out += indent + "<" + type + Attribute(option, "name", where) + Attribute(option, "value", where) +
               Attribute(option, "range", where) + Attribute(option, "desc", where) + "/>\n";
    }
}

// Returns the complete text and leaves the writing to the caller, so a bad profile throws before
// its file is touched. Within a profile the options come first, then the forced values; a null
// list gives an overrides element with no profiles.
std::string OverridesFile(const Json::Value& profiles, const std::string& where)
{
    CheckArray(profiles, where);
    std::string out = "<?xml version=\"1.0\"?>\n<overrides>\n";
    for (const Json::Value& profile : profiles) {
        out += "  <profile" + Attribute(profile, "name", where) + ">\n";
        WriteOptionElements(out, profile["options"], "    ", where + "." + profile["name"].asString(), false);
        CheckArray(profile["force"], where + ".force");
        for (const Json::Value& force : profile["force"]) {
            out += "    <forceprofile" + Attribute(force, "name", where) + Attribute(force, "value", where) + "/>\n";
        }
        out += "  </profile>\n";
    }
    return out + "</overrides>\n";
}

}  // namespace

// Each file is built in memory before it is written, but files are written one after another, so a
// failure in a later group leaves the earlier groups' files in place. An absent key writes no
// file, while an empty array writes one without entries.
void WriteOptionFiles(const Json::Value& input, const std::string& directory)
{
    if (!input.isObject() || !input["groups"].isObject()) {
        throw Failure("the options input wants an object \"groups\"");
    }
    MakeDirectories(directory);
    for (const std::string& group : input["groups"].getMemberNames()) {
        // The group name becomes the start of a file name; a slash would make it point into
        // another folder.
        if (group.empty() || group.find('/') != std::string::npos) {
            throw Failure("groups: \"" + group + "\" is not a file name");
        }
        const Json::Value& files = input["groups"][group];
        const std::string base = directory + "/" + group;
        if (files.isMember("defaults")) {
            std::string out = "<?xml version=\"1.0\"?>\n<gameoptions>\n  <defaults>\n";
            WriteOptionElements(out, files["defaults"], "    ", group, true);
            WriteTextFile(base + "_Options.xml", out + "  </defaults>\n</gameoptions>\n");
        }
        if (files.isMember("selection")) {
            CheckArray(files["selection"], group + ".selection");
            std::string out = "<?xml version=\"1.0\"?>\n<profiles>\n";
            for (const Json::Value& selection : files["selection"]) {
                const std::string where = group + ".selection";
                out += "  <selection" + Attribute(selection, "name", where) + Attribute(selection, "max1", where) +
                       Attribute(selection, "max2", where) + Attribute(selection, "profile", where) + "/>\n";
            }
            WriteTextFile(base + "_Selection.xml", out + "</profiles>\n");
        }
        if (files.isMember("overrides")) {
            WriteTextFile(base + "_Overrides.xml", OverridesFile(files["overrides"], group + ".overrides"));
        }
    }
    if (input.isMember("custom")) {
        if (!input["custom"].isObject()) {
            throw Failure("custom: want an object of profile lists by device or GPU name");
        }
        // The subfolder is made only when the input has a "custom" key. Its files share the format
        // of a group's overrides file.
        MakeDirectories(directory + "/custom");
        for (const std::string& name : input["custom"].getMemberNames()) {
            if (name.empty() || name.find('/') != std::string::npos) {
                throw Failure("custom: \"" + name + "\" is not a file name");
            }
            WriteTextFile(directory + "/custom/" + name + "_Overrides.xml",
                          OverridesFile(input["custom"][name], "custom." + name));
        }
    }
}

int RunOptions(const std::vector<std::string>& arguments)
{
    if (arguments.size() != 2) {
        throw Failure("usage: mkdata options in.json DIR");
    }
    WriteOptionFiles(ReadJsonFile(arguments[0]), arguments[1]);
    return 0;
}

}  // namespace mkdata
