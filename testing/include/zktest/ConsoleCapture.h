#pragma once

#include <string>

#include "zkf/core/Console.h"

namespace zktest {

// Collects the console's text for the life of the object (the console is
// switched on meanwhile), so that a test can check what bad input reported.
class ConsoleCapture {
public:
    ConsoleCapture()
    {
        zkf::Console::SetSink(&ConsoleCapture::Collect, &text);
        mWasEnabled = zkf::Console::SetEnabled(true);
    }
    ~ConsoleCapture()
    {
        zkf::Console::SetEnabled(mWasEnabled);
        zkf::Console::SetSink(nullptr, nullptr);
    }
    ConsoleCapture(const ConsoleCapture&) = delete;
    ConsoleCapture& operator=(const ConsoleCapture&) = delete;

    bool Has(const std::string& piece) const { return text.find(piece) != std::string::npos; }

    std::string text;

private:
    static void Collect(const char* piece, void* user) { *static_cast<std::string*>(user) += piece; }
    bool mWasEnabled = false;
};

}  // namespace zktest
