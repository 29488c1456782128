#pragma once

#include <string>

namespace zkf {

class Fs;

// What the start-up directories are made of; tests fill it by hand.
struct FsEnvironment {
    std::string xdgDataHome;  // $XDG_DATA_HOME
    std::string home;         // $HOME
    std::string tmpDir;       // $TMPDIR
    std::string workingDir;   // absolute

    static FsEnvironment FromProcess();
};

// Chooses and prepares the data, home and temporary directories at start-up.
// The temporary directory is emptied at every start, so it is only ever one
// the program made itself (it carries kOwnerMark) and never one that holds
// other things: $TMPDIR, $HOME, "/", the working or the data directory, or a
// directory above one of them.
class FsLocations {
public:
    // Platform flags.
    static constexpr int KeepWorkingDir = 1;
    static constexpr int HomeInWorkingDir = 2;
    static constexpr int TempInWorkingDir = 4;

    // The file whose presence marks a temporary directory as the program's own.
    static constexpr const char* kOwnerMark = ".zkf-temp";

    // The program file's name without directory and without a literal ".exe";
    // "UnknownAppName" when nothing is left.
    static std::string ProgramName(const char* argv0);
    // The directory part of the program path; "." when it has none.
    static std::string ProgramDirectory(const char* argv0);
    // $XDG_DATA_HOME/<program>, else $HOME/.local/share/<program>, else
    // <working dir>/home.
    static std::string HomeDirectory(const std::string& programName, int platformFlags,
                                     const FsEnvironment& environment);
    // $TMPDIR/<program> (or /tmp/<program>), else <working dir>/tmp.
    static std::string TempDirectory(const std::string& programName, int platformFlags,
                                     const FsEnvironment& environment);
    // Why `directory` must not be emptied, or null when it may be.
    static const char* RefusalReason(const std::string& directory, const std::string& dataDir,
                                     const FsEnvironment& environment);

    // Sets the working directory (unless KeepWorkingDir), Data ".", Home and
    // Temp; creates Home and Temp; empties Temp when that is safe. False when
    // Temp was left as it was (the reason is printed).
    static bool Setup(Fs& fs, const char* argv0, int platformFlags, const FsEnvironment& environment);
};

}  // namespace zkf
