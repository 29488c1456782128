/*
 * Runs the game and its data tools as shell commands inside a test's own folder, and reads back
 * what they leave there. Sample data and the movie index are made once per process and shared;
 * each GameProgram copies the data, so a test may change its copy. A usual course is to write a
 * macro or a save, run the game with captures, then compare pixels in boxes or decode a save. When
 * a step fails, mLastError holds the reason, mostly the tool's output.
 */
#include "zktest/GameProgram.h"

#include <algorithm>

#include <cstdlib>
#include <memory>
#include <sstream>

namespace zktest {

namespace {

// `text` as one word of a POSIX shell.
std::string Quoted(const std::string& text)
{
    // Nothing is special to the shell between single quotes except the quote itself, which closes
    // the word, adds an escaped quote and opens it again: it's becomes 'it'\''s'.
    std::string quoted = "'";
    for (char c : text) {
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return quoted + "'";
}

// The sample data and the movies' layout index of this process, each made
// on first use: making them takes longer than copying them, and every test
// of a program wants the same.
struct SampleCache {
    TempFolder folder{"game_sample"};
    std::string mkdata;
    bool data = false;
    std::string dataOutput;
    bool index = false;
    std::string indexOutput;
};

// Keeps one cache, for the mkdata path last asked for. Another path replaces it, which removes the
// old folder and ends references answered before. A failed attempt is kept as well, so later calls
// get the same error without running the tool again.
SampleCache& Cache(const GameTools& tools)
{
    static std::unique_ptr<SampleCache> cache;
    if (!cache || cache->mkdata != tools.mkdata) {
        cache = std::make_unique<SampleCache>();
        cache->mkdata = tools.mkdata;
        const CommandOutcome made =
            RunCommand(Quoted(tools.mkdata) + " minimal " + Quoted(cache->folder / "data") + " 2>&1");
        cache->data = !cache->folder.Path().empty() && made.exitCode == 0;
        cache->dataOutput = made.output;
    }
    return *cache;
}

bool PrepareIndex(const GameTools& tools, SampleCache& cache)
{
    // The output doubles as the mark of an earlier try: it starts with "ui-movies: " and so is not
    // empty even when the tool printed nothing. A failed try is therefore not repeated.
    if (!cache.index && cache.indexOutput.empty()) {
        cache.folder.MakeDir("index");
        const CommandOutcome index = RunCommand(Quoted(tools.uiMovies) + " " + Quoted(tools.moviesDescription) + " " +
                                                Quoted(cache.folder / "index") + " 2>&1");
        cache.index = index.exitCode == 0;
        cache.indexOutput = "ui-movies: " + index.output;
    }
    return cache.index;
}

}  // namespace

bool Capture::Read(const std::string& bytes)
{
    std::istringstream in(bytes);
    std::string magic;
    uint32_t maximum = 0;
    if (!(in >> magic >> width >> height >> maximum) || magic != "P6" || maximum != 255) {
        return false;
    }
    // Skips exactly one byte, the white space that ends the header. Skipping more could eat
    // pixels, whose bytes may have the same values as spaces or line breaks.
    in.get();
    pixels = bytes.substr(static_cast<size_t>(in.tellg()));
    // Three bytes a pixel, with nothing missing or left over: a 4x2 picture needs 24.
    return pixels.size() == static_cast<size_t>(width) * height * 3;
}

bool Near(const uint8_t* pixel, const Rgb& colour, int tolerance)
{
    // Each channel is held to the tolerance alone: with 10, a red of 110 against 100 matches and
    // 111 does not, however close the other two are.
    return std::abs(pixel[0] - colour.r) <= tolerance && std::abs(pixel[1] - colour.g) <= tolerance &&
           std::abs(pixel[2] - colour.b) <= tolerance;
}

int Matching(const Capture& capture, const Box& box, const Rgb& colour, int tolerance)
{
    int matching = 0;
    const Box in = box.Inside(static_cast<int>(capture.width), static_cast<int>(capture.height));
    // The right and bottom edges are left out: a box from 2 to 5 across covers columns 2, 3 and 4.
    for (int y = in.top; y < in.bottom; ++y) {
        for (int x = in.left; x < in.right; ++x) {
            matching += Near(capture.At(static_cast<uint32_t>(x), static_cast<uint32_t>(y)), colour, tolerance) ? 1 : 0;
        }
    }
    return matching;
}

int Changed(const Capture& a, const Capture& b, const Box& box, int tolerance)
{
    int changed = 0;
    // The smaller width and height of the two captures bound the box, so that both have every
    // pixel compared.
    const Box in =
        box.Inside(static_cast<int>(std::min(a.width, b.width)), static_cast<int>(std::min(a.height, b.height)));
    for (int y = in.top; y < in.bottom; ++y) {
        for (int x = in.left; x < in.right; ++x) {
            const uint8_t* p = a.At(static_cast<uint32_t>(x), static_cast<uint32_t>(y));
            const uint8_t* q = b.At(static_cast<uint32_t>(x), static_cast<uint32_t>(y));
            // Unlike Near, this weighs the sum of the three differences. With a tolerance of 10
            // the sum must pass 30: one channel off by 31 counts as changed, three off by 10 each
            // do not.
            changed += std::abs(p[0] - q[0]) + std::abs(p[1] - q[1]) + std::abs(p[2] - q[2]) > 3 * tolerance ? 1 : 0;
        }
    }
    return changed;
}

Box Whole(const Capture& capture)
{
    return {0, 0, static_cast<int>(capture.width), static_cast<int>(capture.height)};
}

GameProgram::GameProgram(const GameTools& tools, const std::string& prefix, uint32_t width, uint32_t height)
    : mTools(tools), mFolder(prefix), mWidth(width), mHeight(height)
{
    mReady = Prepare();
}

bool GameProgram::Prepare()
{
    if (mFolder.Path().empty()) {
        mLastError = "no temporary folder";
        return false;
    }
    const SampleCache& cache = Cache(mTools);
    if (!cache.data) {
        mLastError = "mkdata minimal: " + cache.dataOutput;
        return false;
    }
    // cp gives the copy the name "data" because the fresh folder has no such entry yet; into an
    // existing folder it would copy to data/data.
    const CommandOutcome copied =
        RunCommand("cp -R " + Quoted(cache.folder / "data") + " " + Quoted(mFolder / "data") + " 2>&1");
    if (copied.exitCode != 0) {
        mLastError = "copy of the sample data: " + copied.output;
        return false;
    }
    return true;
}

std::string GameProgram::Size() const
{
    return std::to_string(mWidth) + "x" + std::to_string(mHeight);
}

Box GameProgram::FromDesign(const Box& box) const
{
    const int width = static_cast<int>(mWidth);
    const int height = static_cast<int>(mHeight);
    // Multiplying before dividing keeps the integer arithmetic from losing the scale: at a width
    // of 568, a left edge of 100 becomes 100 * 568 / 1136 = 50, while 568 / 1136 taken first would
    // be 0.
    return {box.left * width / 1136, box.top * height / 640, box.right * width / 1136, box.bottom * height / 640};
}

std::string GameProgram::IndexFolder() const
{
    SampleCache& cache = Cache(mTools);
    if (!PrepareIndex(mTools, cache)) {
        mLastError = cache.indexOutput;
        return std::string();
    }
    return cache.folder / "index";
}

// The script stays beside the data folder and the result goes into it, where Run starts the game.
// A width of 0 stands for the window's own size. mLastError gets the tool's output on success too.
bool GameProgram::WriteMacro(const std::string& name, const std::string& script, uint32_t width, uint32_t height) const
{
    const std::string index = IndexFolder();
    if (index.empty()) {
        return false;
    }
    mFolder.Write(name + ".script", script);
    const CommandOutcome macro =
        RunCommand(Quoted(mTools.uiMacro) + " " + Quoted(index) + " " +
                   (width > 0 ? std::to_string(width) + "x" + std::to_string(height) : Size()) + " " +
                   Quoted(mFolder / (name + ".script")) + " " + Quoted(mFolder / ("data/" + name)) + " 2>&1");
    mLastError = "ui-macro: " + macro.output;
    return macro.exitCode == 0;
}

// The command changes into the data folder first, so captures and the home are given as full
// paths, and a relative path to the game would be looked up from there. run.home names a folder
// beside the data, which lets runs share saves or keep them apart.
CommandOutcome GameProgram::Run(const GameRun& run) const
{
    std::string command =
        "cd " + Quoted(mFolder / "data") + " && env -u DEVICE SDL_AUDIODRIVER=" + Quoted(run.audioDriver) +
        " ZK_RESOLUTION=" + (run.width > 0 ? std::to_string(run.width) + "x" + std::to_string(run.height) : Size()) +
        " XDG_DATA_HOME=" + Quoted(mFolder / run.home) + " " + Quoted(mTools.game);
    if (run.frameMs > 0) {
        command += " -frame-ms " + std::to_string(run.frameMs);
    }
    command += " -frames " + std::to_string(run.frames);
    if (!run.macro.empty()) {
        command += " -startDataMacro " + Quoted(run.macro);
    }
    for (const auto& [frame, name] : run.captures) {
        command += " -capture-at " + std::to_string(frame) + " " + Quoted(mFolder / (name + ".ppm"));
    }
    // Added without quoting, so that the shell splits it into several words; a caller quotes what
    // must stay together.
    if (!run.arguments.empty()) {
        command += " " + run.arguments;
    }
    return RunCommand(command + " 2>&1");
}

std::string GameProgram::CapturePath(const std::string& name) const
{
    return mFolder / (name + ".ppm");
}

bool GameProgram::ReadCapture(const std::string& name, Capture& capture) const
{
    if (!capture.Read(mFolder.Read(name + ".ppm"))) {
        mLastError = "no capture " + name + ".ppm";
        return false;
    }
    // A picture of another size is refused, though `capture` already holds it by then.
    if (capture.width != mWidth || capture.height != mHeight) {
        mLastError = name + ".ppm is " + std::to_string(capture.width) + "x" + std::to_string(capture.height) +
                     ", the window " + Size();
        return false;
    }
    return true;
}

bool GameProgram::Decode(const std::string& path, const std::string& as, std::string& json) const
{
    // Slashes become dashes so that the result lies directly in the test's folder and needs no
    // parent folders: "home/zkgame/a" is decoded to "home-zkgame-a.json".
    std::string decoded = path + ".json";
    for (char& c : decoded) {
        c = c == '/' ? '-' : c;
    }
    const CommandOutcome dumped =
        RunCommand("(" + Quoted(mTools.mkdata) + " dump " + Quoted(mFolder / path) +
                   (as.empty() ? std::string() : " --as " + Quoted(as)) + " > " + Quoted(mFolder / decoded) + ")");
    mLastError = "mkdata dump " + path + ": " + dumped.output;
    json = mFolder.Read(decoded);
    // An empty result counts as a failure even when the tool reports success.
    return dumped.exitCode == 0 && !json.empty();
}

bool GameProgram::WriteSave(const std::string& file, const std::string& as, const std::string& json,
                            const std::string& home) const
{
    // The ending differs from the one Decode uses, so writing a save leaves decoded text alone.
    // The save itself goes under zkgame in `home`, the folder Run passes as XDG_DATA_HOME when
    // run.home has the same name.
    const std::string edited = home + "-" + file + ".edited.json";
    mFolder.Write(edited, json);
    return Mkdata("save " + Quoted(as) + " " + Quoted(mFolder / edited) + " " +
                  Quoted(mFolder / (home + "/zkgame/" + file)));
}

// `to` should not exist yet, or cp puts the copy inside it.
bool GameProgram::CopyHome(const std::string& from, const std::string& to) const
{
    const CommandOutcome copied = RunCommand("cp -R " + Quoted(mFolder / from) + " " + Quoted(mFolder / to) + " 2>&1");
    mLastError = "copy of " + from + ": " + copied.output;
    return copied.exitCode == 0;
}

// Runs in the test's folder, so relative names in `arguments` mean files there. The text reaches
// the shell as it is; callers quote each word, as WriteSave does.
bool GameProgram::Mkdata(const std::string& arguments) const
{
    const CommandOutcome outcome =
        RunCommand("cd " + Quoted(mFolder.Path()) + " && " + Quoted(mTools.mkdata) + " " + arguments + " 2>&1");
    mLastError = "mkdata " + arguments + ": " + outcome.output;
    return outcome.exitCode == 0;
}

}  // namespace zktest
