#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace abcasm {

// One bytecode block as the file lays it out. Pools hold their entries from
// index 1 on (entry 0 is implicit); every index is kept as written, so a
// model can name entries that do not exist, which the hostile fixtures need.
struct Trait {
    uint32_t name = 0;
    uint8_t kind = 0;  // low nibble the kind, high nibble the attributes
    uint32_t id = 0;
    uint32_t index = 0;
    uint32_t valueIndex = 0;
    uint8_t valueKind = 0;
    std::vector<uint32_t> metadata;
};

struct MethodInfo {
    uint32_t paramCount = 0;
    uint32_t returnType = 0;
    std::vector<uint32_t> paramTypes;
    uint32_t name = 0;
    uint8_t flags = 0;
    std::vector<std::pair<uint32_t, uint8_t>> options;  // value index, kind
    std::vector<uint32_t> paramNames;
};

struct Metadata {
    uint32_t name = 0;
    std::vector<std::pair<uint32_t, uint32_t>> items;
};

struct InstanceInfo {
    uint32_t name = 0;
    uint32_t superName = 0;
    uint8_t flags = 0;
    uint32_t protectedNs = 0;
    std::vector<uint32_t> interfaces;
    uint32_t iinit = 0;
    std::vector<Trait> traits;
};

// A class info or a script info: an init method and traits.
struct InitTraits {
    uint32_t init = 0;
    std::vector<Trait> traits;
};

struct ExceptionInfo {
    uint32_t from = 0, to = 0, target = 0, type = 0, name = 0;
};

struct MethodBody {
    uint32_t method = 0;
    uint32_t maxStack = 0, localCount = 0, initScopeDepth = 0, maxScopeDepth = 0;
    std::vector<uint8_t> code;
    std::vector<ExceptionInfo> exceptions;
    std::vector<Trait> traits;
};

struct Multiname {
    uint8_t kind = 0;
    uint32_t ns = 0, name = 0, set = 0;
    std::vector<uint32_t> params;  // TypeName: base name first
    bool operator==(const Multiname&) const = default;
};

// Counts written in place of the real ones (hostile fixtures only).
enum class CountField {
    Ints,
    UInts,
    Doubles,
    Strings,
    Namespaces,
    Sets,
    Multinames,
    Methods,
    Metadata,
    Classes,
    Scripts,
    Bodies,
    Size
};

struct AbcFile {
    uint16_t minor = 16, major = 46;
    std::vector<int32_t> ints;
    std::vector<uint32_t> uints;
    std::vector<double> doubles;
    std::vector<std::string> strings;
    std::vector<std::pair<uint8_t, uint32_t>> namespaces;  // kind, name
    std::vector<std::vector<uint32_t>> sets;
    std::vector<Multiname> multinames;
    std::vector<MethodInfo> methods;
    std::vector<Metadata> metadata;
    std::vector<InstanceInfo> instances;
    std::vector<InitTraits> classes;  // parallel to instances
    std::vector<InitTraits> scripts;
    std::vector<MethodBody> bodies;
    std::optional<uint32_t> countOverride[int(CountField::Size)];
};

}  // namespace abcasm
