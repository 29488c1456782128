#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <string>
#include <string_view>

#include "tessel/video/SColor.h"

// The process's option values by name. Each value is stored once and never
// moves: the debugger tool's tweakable variables point at it and write through
// it. Adding a name again files a new value under it; the old one stays where
// it was (an earlier variable keeps pointing at it).
class GameOptionsRegistry {
public:
    // The option types of the files that hold a value.
    enum Type : uint8_t {
        kInt = 1,
        kFloat = 2,
        kString = 3,
        kBool = 4,
        kColor = 5,
    };

    struct Holder {
        Type type;
        void* value;
    };

    // The process's registry, made on first use.
    static GameOptionsRegistry& GetInstance();

    void AddInt(const std::string& name, int32_t value);
    void AddFloat(const std::string& name, float value);
    void AddString(const std::string& name, const std::string& value);
    void AddBool(const std::string& name, bool value);
    void AddColor(const std::string& name, tessel::video::SColor value);

    // Overwrite a stored value in place; nothing (false) when the name is not
    // registered or holds another type. Colours are never set.
    bool SetInt(const std::string& name, int32_t value);
    bool SetFloat(const std::string& name, float value);
    bool SetString(const std::string& name, const std::string& value);
    bool SetBool(const std::string& name, bool value);

    // The holder of `name`, or null.
    const Holder* Find(std::string_view name) const;
    bool Contains(std::string_view name) const { return Find(name) != nullptr; }
    // The value's address when `name` holds `type`, else null.
    void* FindValue(std::string_view name, Type type) const;

    // Every option by name (plain byte order).
    const std::map<std::string, Holder, std::less<>>& GetOptions() const { return m_options; }

    // Forgets every option and frees the values. Only while nothing points at
    // them (no options object, no tweakable): tests and benchmarks that load
    // again from scratch.
    void Clear();

private:
    GameOptionsRegistry() = default;

    // Looked up by views of the callers' names, without a copy.
    std::map<std::string, Holder, std::less<>> m_options;
    // Deques keep every value where it is while they grow.
    std::deque<int32_t> m_ints;
    std::deque<float> m_floats;
    std::deque<std::string> m_strings;
    std::deque<bool> m_bools;
    std::deque<tessel::video::SColor> m_colors;
};
