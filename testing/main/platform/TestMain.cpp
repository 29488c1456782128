// The main of every test program. GoogleTest runs inside a folder of this
// process's own: the temporary folder, the home folder and the per-user data,
// cache and configuration folders all point into it, so no two test
// processes share a file through them (the framework's home and temporary
// folders are named after the program, and Mesa keeps a shader cache under
// the cache folder), and a test never writes into the user's real home.
// An assertion report fails the test that raised it (platform/AssertRule.h).
#include <gtest/gtest.h>

#include <errno.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <system_error>

#include "platform/AssertRule.h"
#include "platform/MakeTempFolder.h"

namespace {

class PrivateFolders {
public:
    PrivateFolders()
    {
        // A shader found in Mesa's disk cache is not compiled again and has
        // no info log, so whether a compile warning shows would depend on
        // what ran before.
        ::setenv("MESA_SHADER_CACHE_DISABLE", "true", 1);
        // A program that starts the debugger host listens on a port the
        // system picks, not on the shared range from 7940.
        ::setenv("ZK_DEBUGGER_PORT", "0", 0);
        mRoot = zktest::MakeTempFolder("zktest-" + ProgramName());
        if (mRoot.empty()) {
            std::fprintf(stderr, "test main: cannot make a folder of this process under $TMPDIR\n");
            return;
        }
        mOwner = ::getpid();
        const struct {
            const char* variable;
            const char* folder;
        } folders[] = {
            {"TMPDIR", "tmp"},
            {"HOME", "home"},
            {"XDG_DATA_HOME", "home/.local/share"},
            {"XDG_CACHE_HOME", "home/.cache"},
            {"XDG_CONFIG_HOME", "home/.config"},
        };
        for (const auto& f : folders) {
            const std::string path = mRoot + "/" + f.folder;
            std::error_code error;
            std::filesystem::create_directories(path, error);
            ::setenv(f.variable, path.c_str(), 1);
        }
    }
    ~PrivateFolders()
    {
        // A child forked by a test (a peer, a death test) that exits through
        // exit() runs this too; only the process that made the folder removes it.
        if (mRoot.empty() || ::getpid() != mOwner) {
            return;
        }
        std::error_code ignored;
        std::filesystem::remove_all(mRoot, ignored);
    }
    PrivateFolders(const PrivateFolders&) = delete;
    PrivateFolders& operator=(const PrivateFolders&) = delete;

    // Empty when the folder could not be made.
    std::string Root() const { return mRoot; }

private:
    static std::string ProgramName()
    {
        const char* name = ::program_invocation_short_name;
        return name && *name ? name : "test";
    }

    std::string mRoot;
    pid_t mOwner = 0;
};

}  // namespace

int main(int argc, char** argv)
{
    // Static, so that a test program that ends through exit() removes its
    // folder as well.
    static PrivateFolders folders;
    testing::InitGoogleTest(&argc, argv);
    const std::string root = folders.Root();
    zktest::assertrule::Start(root.empty() ? std::string() : root + "/assert-reports");
    return zktest::assertrule::Finish(RUN_ALL_TESTS());
}
