#pragma once

#include <spawn.h>
#include <fcntl.h>
#include <sys/wait.h>

#include <string>
#include <vector>

#include "zkf/core/Console.h"

extern char** environ;

namespace zkf::test {

// Runs a program (searched in PATH) in `directory` and answers its exit
// status, -1 when it could not be started.
inline int RunProgram(const std::vector<std::string>& arguments, const std::string& directory)
{
    std::vector<char*> argv;
    for (const std::string& argument : arguments) {
        argv.push_back(const_cast<char*>(argument.c_str()));
    }
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addchdir_np(&actions, directory.c_str());
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int started = ::posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (started != 0) {
        return -1;
    }
    int status = 0;
    if (::waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) {
        return -1;
    }
    return WEXITSTATUS(status);
}

// Runs a python3 script in `directory`.
inline int RunPython(const std::string& script, const std::string& directory)
{
    return RunProgram({"python3", "-c", script}, directory);
}

// Builds, with python3's zipfile, "<name>" in `directory` from a list of
// (entry name, content, method) where method is "stored" or "deflated".
// With `descriptors` the archive is written to an unseekable stream, so that
// every entry carries a data descriptor after its data.
inline std::string PythonZipScript(const std::string& name,
                                   const std::vector<std::vector<std::string>>& entries,
                                   bool descriptors)
{
    std::string script =
        "import io, zipfile\n"
        "class Unseekable(io.RawIOBase):\n"
        "    def __init__(self, f): self.f = f\n"
        "    def writable(self): return True\n"
        "    def seekable(self): return False\n"
        "    def write(self, d): return self.f.write(d)\n"
        "out = open('" + name + "', 'wb')\n"
        "target = Unseekable(out) if " + (descriptors ? "True" : "False") + " else out\n"
        "with zipfile.ZipFile(target, 'w') as z:\n";
    for (const auto& entry : entries) {
        const std::string method =
            entry[2] == "stored" ? "zipfile.ZIP_STORED" : "zipfile.ZIP_DEFLATED";
        script += "    z.writestr(zipfile.ZipInfo('" + entry[0] + "'), b'" + entry[1] +
                  "', compress_type=" + method + ")\n";
    }
    script += "out.close()\n";
    return script;
}

// Collects the console's text for the life of the object.
class ConsoleCapture {
public:
    ConsoleCapture()
    {
        Console::SetSink(&ConsoleCapture::Collect, &text);
        mWasEnabled = Console::SetEnabled(true);
    }
    ~ConsoleCapture()
    {
        Console::SetEnabled(mWasEnabled);
        Console::SetSink(nullptr, nullptr);
    }
    ConsoleCapture(const ConsoleCapture&) = delete;
    ConsoleCapture& operator=(const ConsoleCapture&) = delete;

    bool Has(const std::string& piece) const { return text.find(piece) != std::string::npos; }

    std::string text;

private:
    static void Collect(const char* piece, void* user)
    {
        *static_cast<std::string*>(user) += piece;
    }
    bool mWasEnabled = false;
};

}  // namespace zkf::test
