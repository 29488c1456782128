// Script interpreters that are the fair peers of ours: Duktape (an ECMAScript
// interpreter, the nearest kin of both ActionScript languages) and Lua 5.4.
// Each compiles a program once, defining global functions, and then calls one
// of them by name, as our benchmarks run a block compiled once. A program that
// does not compile, or a call that throws, stops the benchmark with an error.
#pragma once

#include <benchmark/benchmark.h>
#include <duktape.h>
#include <lua.hpp>

#include <string>

namespace scriptpeers {

class Duktape {
public:
    explicit Duktape(const char* program) : m_context(duk_create_heap_default())
    {
        if (duk_peval_string(m_context, program) != 0) {
            m_error = std::string("duktape: ") + duk_safe_to_string(m_context, -1);
        }
        duk_pop(m_context);
    }
    ~Duktape() { duk_destroy_heap(m_context); }
    Duktape(const Duktape&) = delete;
    Duktape& operator=(const Duktape&) = delete;

    // Calls the global function `name` with no arguments; answers false (with
    // the state's error set) when it throws.
    bool call(benchmark::State& state, const char* name)
    {
        if (!m_error.empty()) {
            state.SkipWithError(m_error.c_str());
            return false;
        }
        duk_get_global_string(m_context, name);
        if (duk_pcall(m_context, 0) != 0) {
            m_error = std::string("duktape: ") + duk_safe_to_string(m_context, -1);
            duk_pop(m_context);
            state.SkipWithError(m_error.c_str());
            return false;
        }
        benchmark::DoNotOptimize(duk_get_number(m_context, -1));
        duk_pop(m_context);
        return true;
    }

private:
    duk_context* m_context;
    std::string m_error;
};

class Lua {
public:
    explicit Lua(const char* program) : m_state(luaL_newstate())
    {
        // The standard libraries, as a program expects them (table.sort).
        luaL_openlibs(m_state);
        if (luaL_dostring(m_state, program) != LUA_OK) {
            m_error = std::string("lua: ") + lua_tostring(m_state, -1);
            lua_pop(m_state, 1);
        }
    }
    ~Lua() { lua_close(m_state); }
    Lua(const Lua&) = delete;
    Lua& operator=(const Lua&) = delete;

    bool call(benchmark::State& state, const char* name)
    {
        if (!m_error.empty()) {
            state.SkipWithError(m_error.c_str());
            return false;
        }
        lua_getglobal(m_state, name);
        if (lua_pcall(m_state, 0, 1, 0) != LUA_OK) {
            m_error = std::string("lua: ") + lua_tostring(m_state, -1);
            lua_pop(m_state, 1);
            state.SkipWithError(m_error.c_str());
            return false;
        }
        benchmark::DoNotOptimize(lua_tonumber(m_state, -1));
        lua_pop(m_state, 1);
        return true;
    }

private:
    lua_State* m_state;
    std::string m_error;
};

}  // namespace scriptpeers
