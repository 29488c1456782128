#pragma once

#include <string>
#include <vector>

#include "zkf/core/Console.h"
#include "zktest/ConsoleCapture.h"
#include "zktest/RunProgram.h"

namespace zkf::test {

using zktest::RunProgram;

// Runs a python3 script in `directory`.
inline int RunPython(const std::string& script, const std::string& directory)
{
    return RunProgram({"python3", "-c", script}, directory);
}

// Builds, with python3's zipfile, "<name>" in `directory` from a list of
// (entry name, content, method) where method is "stored" or "deflated".
// With `descriptors` the archive is written to an unseekable stream, so that
// every entry carries a data descriptor after its data.
inline std::string PythonZipScript(const std::string& name, const std::vector<std::vector<std::string>>& entries,
                                   bool descriptors)
{
    std::string script =
        "import io, zipfile\n"
        "class Unseekable(io.RawIOBase):\n"
        "    def __init__(self, f): self.f = f\n"
        "    def writable(self): return True\n"
        "    def seekable(self): return False\n"
        "    def write(self, d): return self.f.write(d)\n"
        "out = open('" +
        name +
        "', 'wb')\n"
        "target = Unseekable(out) if " +
        (descriptors ? "True" : "False") +
        " else out\n"
        "with zipfile.ZipFile(target, 'w') as z:\n";
    for (const auto& entry : entries) {
        const std::string method = entry[2] == "stored" ? "zipfile.ZIP_STORED" : "zipfile.ZIP_DEFLATED";
        script +=
            "    z.writestr(zipfile.ZipInfo('" + entry[0] + "'), b'" + entry[1] + "', compress_type=" + method + ")\n";
    }
    script += "out.close()\n";
    return script;
}

using zktest::ConsoleCapture;

}  // namespace zkf::test
