/*
 * Chooses the home and temporary directories from the program's name, the platform flags and the
 * environment, and prepares them at start-up. Setup drives the rest: it may first move to the
 * program's directory, then registers and creates both directories, and finally empties the
 * temporary one. Emptying needs two agreements: the directory must not be or hold a protected
 * directory, and it must carry a mark file that shows the program created it.
 */
#include "zkf/io/FsLocations.h"

#include <climits>
#include <cstdlib>

#include "platform/posix/PathCalls.h"
#include "zkf/core/Console.h"
#include "zkf/io/Fs.h"

namespace zkf {

namespace {

// An unset variable and an empty one both give an empty string, so callers need only test empty().
std::string FromEnv(const char* name)
{
    const char* value = std::getenv(name);
    return value ? std::string(value) : std::string();
}

// An absolute, symlink-free form where the path exists; a lexically
// normalised absolute form where it does not.
std::string Canonical(const std::string& path, const std::string& workingDir)
{
    std::string absolute = path;
    if (absolute.empty() || absolute[0] != '/') {
        absolute = Fs::AppendPath(workingDir.c_str(), path.c_str());
    }
    std::string resolved;
    if (posix::GetCanonicalPath(absolute.c_str(), resolved)) {
        return resolved;
    }
    // The first call only measures and the second writes. For "/a/b/../c" the size is 5, which
    // counts the terminator of "/a/c", so the string is cut back to 4 afterwards. A size of 0
    // means the path was refused, and it is then used unnormalised.
    const int size = Fs::NormalizePath(nullptr, 0, absolute.c_str());
    if (size <= 0) {
        return absolute;
    }
    std::string normalised(static_cast<size_t>(size), '\0');
    Fs::NormalizePath(normalised.data(), normalised.size(), absolute.c_str());
    normalised.resize(static_cast<size_t>(size) - 1);
    return normalised;
}

// True when `directory` is `other` or lies above it.
bool Covers(const std::string& directory, const std::string& other)
{
    if (directory == other || directory == "/") {
        return true;
    }
    // The slash test keeps "/home/ab" from counting as inside "/home/a".
    return other.size() > directory.size() && other.compare(0, directory.size(), directory) == 0 &&
           other[directory.size()] == '/';
}

// Creates the directory and any missing parent.
void CreateDirectories(const std::string& path)
{
    // Starts at index 1 to pass over the leading slash. "/a/b/c" makes "/a", "/a/b" and, after the
    // loop, "/a/b/c". Results are ignored, so a parent that cannot be made does not stop the later
    // attempts.
    for (size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1)) {
        posix::MakeDirectory(path.substr(0, slash).c_str());
    }
    posix::MakeDirectory(path.c_str());
}

bool WriteOwnerMark(const std::string& directory)
{
    const std::string mark = Fs::AppendPath(directory.c_str(), FsLocations::kOwnerMark);
    return posix::TouchFile(mark.c_str());
}

bool HasOwnerMark(const std::string& directory)
{
    const std::string mark = Fs::AppendPath(directory.c_str(), FsLocations::kOwnerMark);
    posix::PathStatus info;
    // Only a regular file counts as the mark; a directory of the same name does not.
    return posix::GetLinkStatus(mark.c_str(), info) && info.isRegularFile;
}

}  // namespace

FsEnvironment FsEnvironment::FromProcess()
{
    FsEnvironment environment;
    environment.xdgDataHome = FromEnv("XDG_DATA_HOME");
    environment.home = FromEnv("HOME");
    environment.tmpDir = FromEnv("TMPDIR");
    char buffer[PATH_MAX];
    environment.workingDir = posix::GetWorkingDirectory(buffer, sizeof(buffer)) ? buffer : ".";
    return environment;
}

// A leading quote, the directories and a final ".exe" are dropped: "/opt/app/tool.exe" gives
// "tool". A name that is just ".exe" stays whole, and a path ending in a slash falls back to the
// fixed name, so the result is never empty.
std::string FsLocations::ProgramName(const char* argv0)
{
    std::string name(argv0 ? argv0 : "");
    if (!name.empty() && name[0] == '"') {
        name.erase(0, 1);
    }
    const size_t slash = name.rfind('/');
    if (slash != std::string::npos) {
        name.erase(0, slash + 1);
    }
    static constexpr char kExtension[] = ".exe";
    constexpr size_t kExtensionLength = sizeof(kExtension) - 1;
    if (name.size() > kExtensionLength &&
        name.compare(name.size() - kExtensionLength, kExtensionLength, kExtension) == 0) {
        name.resize(name.size() - kExtensionLength);
    }
    if (name.empty()) {
        return "UnknownAppName";
    }
    return name;
}

// "/opt/app/tool" gives "/opt/app", "/tool" gives "/" and a bare "tool" gives ".".
std::string FsLocations::ProgramDirectory(const char* argv0)
{
    std::string path(argv0 ? argv0 : "");
    if (!path.empty() && path[0] == '"') {
        path.erase(0, 1);
    }
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) {
        return ".";
    }
    if (slash == 0) {
        return "/";
    }
    return path.substr(0, slash);
}

// XDG_DATA_HOME comes before HOME, and the working directory serves when the flag asks for it or
// both are empty. With HOME "/home/a" and program "tool" the result is
// "/home/a/.local/share/tool".
std::string FsLocations::HomeDirectory(const std::string& programName, int platformFlags,
                                       const FsEnvironment& environment)
{
    if (!(platformFlags & HomeInWorkingDir)) {
        if (!environment.xdgDataHome.empty()) {
            return Fs::AppendPath(environment.xdgDataHome.c_str(), programName.c_str());
        }
        if (!environment.home.empty()) {
            return Fs::AppendPath(environment.home.c_str(), ".local/share", programName.c_str());
        }
    }
    return Fs::AppendPath(environment.workingDir.c_str(), "home");
}

std::string FsLocations::TempDirectory(const std::string& programName, int platformFlags,
                                       const FsEnvironment& environment)
{
    if (platformFlags & TempInWorkingDir) {
        return Fs::AppendPath(environment.workingDir.c_str(), "tmp");
    }
    const char* base = environment.tmpDir.empty() ? "/tmp" : environment.tmpDir.c_str();
    return Fs::AppendPath(base, programName.c_str());
}

// Returns null when the directory may be emptied. The test asks whether the target is or lies
// above a protected directory, so "/tmp/tool" passes while "/tmp" does not. Paths are made
// canonical first, since a link or ".." could otherwise disguise one of them.
const char* FsLocations::RefusalReason(const std::string& directory, const std::string& dataDir,
                                       const FsEnvironment& environment)
{
    const std::string& cwd = environment.workingDir;
    const std::string target = Canonical(directory, cwd);
    if (target == "/") {
        return "it is the root directory";
    }
    const std::string tmp = environment.tmpDir.empty() ? "/tmp" : environment.tmpDir;
    if (Covers(target, Canonical(tmp, cwd))) {
        return "it is or holds the system temporary directory";
    }
    if (!environment.home.empty() && Covers(target, Canonical(environment.home, cwd))) {
        return "it is or holds the home directory";
    }
    if (Covers(target, Canonical(cwd, cwd))) {
        return "it is or holds the working directory";
    }
    if (Covers(target, Canonical(dataDir.empty() ? "." : dataDir, cwd))) {
        return "it is or holds the data directory";
    }
    return nullptr;
}

bool FsLocations::Setup(Fs& fs, const char* argv0, int platformFlags, const FsEnvironment& environment)
{
    // A private copy, because changing directory below makes the caller's workingDir out of date,
    // and the home, temporary and refusal steps must all use the new one.
    FsEnvironment env = environment;
    if (!(platformFlags & KeepWorkingDir)) {
        fs.SetDir(FsLocation::CurrentDir, ProgramDirectory(argv0).c_str());
        env.workingDir = fs.GetDir(FsLocation::CurrentDir);
    }
    fs.SetDataDir(".");

    const std::string program = ProgramName(argv0);
    const std::string home = HomeDirectory(program, platformFlags, env);
    const std::string temp = TempDirectory(program, platformFlags, env);
    fs.SetHomeDir(home.c_str());
    fs.SetTempDir(temp.c_str());

    CreateDirectories(home);
    // The mark is written only when this call made the directory. One that was already there
    // without a mark stays unmarked and is refused below.
    if (posix::MakeDirectory(temp.c_str())) {
        WriteOwnerMark(temp);
    }

    // These checks must stay ahead of the deletion. A false result still leaves both directories
    // registered with the file system.
    if (const char* reason = RefusalReason(temp, fs.GetDataDir(), env)) {
        Console::PrintLn("Temporary directory %s is not emptied: %s", temp.c_str(), reason);
        return false;
    }
    if (!HasOwnerMark(temp)) {
        Console::PrintLn("Temporary directory %s is not emptied: the program did not create it", temp.c_str());
        return false;
    }
    fs.DeleteDirectoryContents("", FsLocation::Temp);
    // The mark lies in the directory just emptied, so it is written again; otherwise the next
    // start would refuse to empty it.
    WriteOwnerMark(temp);
    return true;
}

}  // namespace zkf
