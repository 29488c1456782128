/*
 * Turns GLSL files and define strings into compiled stages and linked programs, and caches both by
 * name. A program request checks the cache, then moves to the main thread, where loadShader finds
 * or builds the two stages and createProgram links and registers the result. Stage names contain
 * the config text, so the config is loaded before a name is made. m_shaderLock guards the stage
 * cache, the program lock the programs and m_configLock the config load. A stage or program that
 * fails is not cached, so a later request tries again.
 */
#include "tessel/video/opengl/CGLSLShaderManager.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <vector>

#include "CGLSLShaderCollection.h"
#include "tessel/core/ProcessBuffer.h"
#include "tessel/io/CMemoryReadFile.h"
#include "tessel/io/IFileSystem.h"
#include "tessel/io/IReadFile.h"
#include "tessel/os/Printer.h"
#include "tessel/video/CShaderProgramCollection.h"
#include "tessel/video/CShaderReplacementList.h"
#include "tessel/video/ShaderPreprocessor.h"
#include "tessel/video/opengl/CGLMainThreadRequest.h"
#include "tessel/video/opengl/CProgrammableGLDriver.h"

namespace tessel::video {

namespace {

// Process-wide: a missing file is worth one warning, however many managers
// look for it.
std::atomic<bool> sWarnMissingConfig{true};
std::atomic<bool> sWarnMissingFileMap{true};
// Numbers the trivial substitutes of the process; main thread.
u32 sSubstituteCounter = 0;

// Robert Jenkins' 32-bit integer hash, six steps.
u32 jenkinsHash(u32 a)
{
    // The steps rely on 32-bit unsigned wrap-around; a wider type would give other values.
    a = (a + 0x7ed55d16u) + (a << 12);
    a = (a ^ 0xc761c23cu) ^ (a >> 19);
    a = (a + 0x165667b1u) + (a << 5);
    a = (a + 0xd3a2646cu) ^ (a << 9);
    a = (a + 0xfd7046c5u) + (a << 3);
    a = (a ^ 0xb55a4f09u) ^ (a >> 16);
    return a;
}

// Goes in as the first source string of a twin stage and is left out of the real one, which is the
// only difference between their texts.
constexpr char DEBUG_SUBSTITUTE_DEFINE[] = "#define TESSEL_DEBUG_SUBSTITUTE\n";
constexpr char DEBUG_TWIN_PREFIX[] = "tessel-substitute:";

// Desktop compilers take GLSL ES files once the precision words are empty
// macros. GL_ES is left alone: an undefined name reads as 0 in #if, and
// Mesa refuses to define a name starting with "GL_".
constexpr const char* SOURCE_PROLOGUE[] = {
    "#ifndef HIDE_GLSL_DEFINES\n",
    "// These defines are needed to build GLSL ES shaders with GLSL compilers\n",
    ("#ifndef lowp\n#define lowp\n#endif\n#ifndef mediump\n#define mediump\n#endif\n"
     "#ifndef highp\n#define highp\n#endif\n#ifndef precision\n#define precision\n#endif\n"),
    "#endif //HIDE_GLSL_DEFINES\n",
};

// Driver options that add a define to every stage, in list order.
constexpr struct {
    u32 option;
    const char* define;
} OPTION_DEFINES[] = {
    {0x8, "#define TESSEL_USE_HIGHP\n"},
    {0x10, "#define TESSEL_USE_BIAS\n"},
    {0x20, "#define TESSEL_FORCE_USE_BIAS\n"},
};

const char* stageWord(u32 target)
{
    // Both words have four letters, and the buffer sizes in makeCacheKey and makeShaderName count
    // on that.
    return target <= 8 ? "vert" : "frag";
}

size_t lengthOf(const char* text)
{
    return text ? std::strlen(text) : 0;
}

// Scratch text of the process buffer heap, given back on every path out.
struct SScratchText {
    char* text = nullptr;
    ~SScratchText() { core::releaseProcessBuffer(text); }
};

// Reads the whole file; false on a short read.
bool readWhole(io::IReadFile& file, std::unique_ptr<char[]>& text, s32& length)
{
    // An empty file is a success with an empty string, since nothing is read and 0 equals the
    // size. After a short read, length still holds the file size, while the terminator follows the
    // bytes that were received.
    const s32 size = std::max<s32>(file.getSize(), 0);
    text.reset(new char[static_cast<size_t>(size) + 1]);
    const s32 read = size > 0 ? file.read(text.get(), static_cast<u32>(size)) : 0;
    text[static_cast<size_t>(std::clamp(read, 0, size))] = '\0';
    length = size;
    return read == size;
}

}  // namespace

bool CGLSLShaderManager::SCStringLess::operator()(const char* a, const char* b) const
{
    // Compares the text and not the pointers, so a key built in scratch memory finds the entry
    // whose key lies in the file map text.
    return std::strcmp(a, b) < 0;
}

CGLSLShaderManager::CGLSLShaderManager(io::IFileSystem* fileSystem)
    : m_fileSystem(fileSystem), m_shaders(std::make_unique<CGLSLShaderCollection>())
{
}

// Programs first: they hold stages.
CGLSLShaderManager::~CGLSLShaderManager()
{
    clearPrograms();
    m_shaders.reset();
}

void CGLSLShaderManager::init(IVideoDriver* driver, bool addWorkingDirectory)
{
    IShaderManager::init(driver, addWorkingDirectory);
    // With a driver of another kind this is null, and loadShader and getShaderProgram then build
    // nothing.
    m_glDriver = dynamic_cast<CProgrammableGLDriver*>(driver);
}

void CGLSLShaderManager::unloadAll()
{
    IShaderManager::unloadAll();
    std::lock_guard<std::mutex> lock(m_shaderLock);
    m_shaders->clear();
}

u32 CGLSLShaderManager::removeUnusedPrograms()
{
    // Programs go first because they hold references to their stages. A stage used by one program
    // has a count of 2 and drops to 1, the count at which the collection holds it alone, once that
    // program is gone.
    const u32 removed = IShaderManager::removeUnusedPrograms();
    std::lock_guard<std::mutex> lock(m_shaderLock);
    m_shaders->removeUnused(false);
    return removed;
}

// Derives an opaque colour from the counter, with fixed saturation and brightness so that just the
// hue varies, and packs it with red in the low byte. A masked hash of 65535 gives hue 360, sector
// 6 and f 0; it wraps to sector 0 and yields 0xFF3030F2, the same colour as hue 0.
u32 CGLSLShaderManager::getSubstituteColour(u32 counter)
{
    // Hashing scatters consecutive counters over the colour circle; used directly, neighbouring
    // counters would get nearly equal hues.
    const u32 c = jenkinsHash(counter) & 0xFFFF;
    const double hue = c / 65535.0 * 360.0;
    const double saturation = 0.8;
    const double value = 0.95;
    int sector = static_cast<int>(hue / 60.0);
    // The fraction is taken before the wrap below; taken after it, hue 360 would give 6 and not 0.
    const double f = hue / 60.0 - sector;
    sector = sector >= 6 ? 0 : sector;
    const double p = value * (1.0 - saturation);
    const double q = value * (1.0 - saturation * f);
    const double t = value * (1.0 - saturation * (1.0 - f));
    const double rgb[6][3] = {{value, t, p}, {q, value, p}, {p, value, t}, {p, q, value}, {t, p, value}, {value, p, q}};
    u32 colour = 0;
    for (int i = 0; i < 3; ++i) {
        colour |= static_cast<u32>(static_cast<u8>(rgb[sector][i] * 255.0)) << (8 * i);
    }
    return colour | 0xFF000000u;
}

void CGLSLShaderManager::createSubstitute(IShaderProgram& program, u32 /*index*/)
{
    // Programs of another kind are left without substitutes.
    if (auto* glslProgram = dynamic_cast<CGLSLProgram*>(&program)) {
        createSubstitute(*glslProgram);
    }
}

// Gives the program up to two substitutes. Number 1 joins its own vertex stage with a fragment
// stage of one flat colour; number 2 joins the twins that loadShaderOnMainThread compiled with the
// debug define. Each is set only if it links, and a failure of the first does not stop the second.
void CGLSLShaderManager::createSubstitute(CGLSLProgram& program)
{
    // The counter also goes into the file name, which gives each substitute a fragment stage of
    // its own in the cache. Under a shared name loadShader would hand out the first colour again.
    const u32 counter = ++sSubstituteCounter;
    const u32 colour = getSubstituteColour(counter);
    char source[128];
    std::snprintf(source, sizeof(source), "void main() { gl_FragColor = vec4(%g, %g, %g, %g); }\n",
                  (colour & 0xFF) / 255.0, ((colour >> 8) & 0xFF) / 255.0, ((colour >> 16) & 0xFF) / 255.0,
                  (colour >> 24) / 255.0);
    char fileName[48];
    std::snprintf(fileName, sizeof(fileName), "PassThroughFS#%d.glsl", static_cast<int>(counter));
    boost::intrusive_ptr<io::IReadFile> file =
        m_fileSystem
            ? m_fileSystem->createMemoryReadFile(source, static_cast<s32>(std::strlen(source)), fileName, false)
            : nullptr;
    boost::intrusive_ptr<CGLSLShader> fragment =
        file ? loadShader(fileName, EST_GLSL_ES_FRAGMENT, "", file.get()) : nullptr;
    CGLSLShader* vertex = program.getVertexShader();
    if (fragment && vertex) {
        boost::intrusive_ptr<CGLSLProgram> trivial =
            new CGLSLProgram(IShaderProgram::SUBSTITUTE_ID, ("tessel-substitute-trivial:" + program.getName()).c_str(),
                             vertex, fragment, m_glDriver);
        if (trivial->isLinked()) {
            program.setSubstitute(1, trivial);
        }
    }
    CGLSLShader* fragmentStage = program.getFragmentShader();
    if (vertex && fragmentStage && vertex->getDerivedShader() && fragmentStage->getDerivedShader()) {
        boost::intrusive_ptr<CGLSLProgram> derived =
            new CGLSLProgram(IShaderProgram::SUBSTITUTE_ID, ("tessel-substitute-derived:" + program.getName()).c_str(),
                             vertex->getDerivedShader(), fragmentStage->getDerivedShader(), m_glDriver);
        if (derived->isLinked()) {
            program.setSubstitute(2, derived);
        }
        return;
    }
    os::Printer::logf(ELL_WARNING,
                      "failed to create derived  substitute for shader \"%s\" because some derived shader codes "
                      "failed to compile",
                      program.getName().c_str());
}

boost::intrusive_ptr<CGLSLProgram> CGLSLShaderManager::findProgram(const char* name) const
{
    if (!name) {
        return nullptr;
    }
    // The returned pointer takes its reference before the lock is released, so a removal on
    // another thread cannot free the program in between.
    std::lock_guard<std::mutex> lock(getProgramLock());
    const CShaderProgramCollection& programs = getPrograms();
    // Placeholders may share the cache; they are not GLSL programs.
    return dynamic_cast<CGLSLProgram*>(programs.get(programs.getId(name)));
}

boost::intrusive_ptr<CGLSLProgram> CGLSLShaderManager::getShaderProgram(
    const char* name, const char* vertexFile, const char* vertexDefines, const char* fragmentFile,
    const char* fragmentDefines, io::IReadFile* vertexSource, io::IReadFile* fragmentSource)
{
    // The name alone decides a hit: the files, defines and sources of a later call under the same
    // name are not looked at.
    if (boost::intrusive_ptr<CGLSLProgram> cached = findProgram(name)) {
        return cached;
    }
    if (!m_glDriver || !name) {
        return nullptr;
    }
    boost::intrusive_ptr<CGLSLProgram> result;
    // The lambda writes to locals of this call by reference, so run has to finish it before it
    // returns.
    CGLMainThreadRequest::run(
        *m_glDriver,
        [&] {
            // Another request may have built it while this one waited.
            result = findProgram(name);
            if (result) {
                return;
            }
            boost::intrusive_ptr<CGLSLShader> vertex =
                loadShader(vertexFile, EST_GLSL_ES_VERTEX, vertexDefines, vertexSource);
            boost::intrusive_ptr<CGLSLShader> fragment =
                vertex ? loadShader(fragmentFile, EST_GLSL_ES_FRAGMENT, fragmentDefines, fragmentSource) : nullptr;
            result = fragment ? createProgram(name, vertex, fragment) : nullptr;
        },
        true, 0);
    return result;
}

// Looks up, links and registers under a single hold of the program lock, so the id found stays
// free until add and no second program can take the name meanwhile. The lock is a plain mutex, so
// callers must not hold it already; findProgram has let go of it by then.
boost::intrusive_ptr<CGLSLProgram> CGLSLShaderManager::createProgram(const char* name,
                                                                     const boost::intrusive_ptr<CGLSLShader>& vertex,
                                                                     const boost::intrusive_ptr<CGLSLShader>& fragment)
{
    std::lock_guard<std::mutex> lock(getProgramLock());
    CShaderProgramCollection& programs = getPrograms();
    // One program per name: lookups would never reach a second one.
    const u16 registered = programs.getId(name);
    if (registered != core::CNamedObjectCollection::INVALID_ID) {
        // A placeholder casts to null, so the caller gets no program and the log tells why.
        auto* program = dynamic_cast<CGLSLProgram*>(programs.get(registered));
        if (!program) {
            os::Printer::logf(ELL_ERROR, "shader program \"%s\" is registered as a placeholder", name);
        }
        return program;
    }
    const u16 id = programs.getLowestFreeId();
    boost::intrusive_ptr<CGLSLProgram> program = new CGLSLProgram(id, name, vertex, fragment, m_glDriver);
    // The new program is dropped here unregistered, which leaves its name and id free for another
    // try.
    if (id == core::CNamedObjectCollection::INVALID_ID || !program->isLinked()) {
        return nullptr;
    }
    programs.add(program);
    return program;
}

u32 CGLSLShaderManager::getCachedShaderCount() const
{
    std::lock_guard<std::mutex> lock(m_shaderLock);
    return m_shaders->getEntryCount();
}

void CGLSLShaderManager::loadConfig(const char* fileName)
{
    // The first load of a manager may come from a loader thread while the
    // main thread loads too.
    std::lock_guard<std::mutex> lock(m_configLock);
    // The value -1 stands for not loaded. A missing file leaves it so, and later loads look again;
    // an empty file sets it to 0, which ends the search.
    if (m_configLength != -1) {
        return;
    }
    boost::intrusive_ptr<io::IReadFile> file = m_fileSystem ? m_fileSystem->createAndOpenFile(fileName) : nullptr;
    if (!file) {
        // exchange hands the old true to a single caller, so parallel loads cannot both print the
        // warning.
        if (sWarnMissingConfig.exchange(false)) {
            os::Printer::logf(ELL_WARNING, "%s not found; if you do not need one, create an empty one", fileName);
        }
        return;
    }
    s32 length = 0;
    readWhole(*file, m_configText, length);
    // The config file writes '^' for a line break, the same sign makeCacheKey uses in the other
    // direction.
    std::replace(m_configText.get(), m_configText.get() + length, '^', '\n');
    // Stored last, because makeCacheKey and makeShaderName read the length without the lock and
    // touch the text only if it is not negative.
    m_configLength = length;
}

// Reads the map once and then keeps its text, because the keys and paths in m_fileMap point into
// m_fileMapText. If the file is missing, m_fileMapLoaded stays false and the next stage load looks
// for it again. No lock is taken here; loadShaderOnMainThread is the caller.
void CGLSLShaderManager::loadFileMap(const char* directory)
{
    if (m_fileMapLoaded) {
        return;
    }
    char path[64];
    std::snprintf(path, sizeof(path), "%s/file.map", directory);
    boost::intrusive_ptr<io::IReadFile> file = m_fileSystem ? m_fileSystem->createAndOpenFile(path) : nullptr;
    if (!file) {
        if (sWarnMissingFileMap.exchange(false)) {
            os::Printer::logf(ELL_WARNING,
                              "%s not found; if you do not use a shader pak, provide an %s (which can be empty in "
                              "some cases)",
                              path, path);
        }
        return;
    }
    s32 length = 0;
    readWhole(*file, m_fileMapText, length);
    m_fileMapLoaded = true;
    m_fileMap.clear();
    char* const text = m_fileMapText.get();
    char* const end = text + length;
    // A line is "key;A;B;path". Keys hold ';' themselves, so the last three
    // ';' of the line split it; a line with fewer is skipped.
    for (char* line = text; line < end;) {
        char* lineEnd = std::find(line, end, '\n');
        // The carriage return of a CRLF line end must not become part of the path.
        char* contentEnd = lineEnd > line && lineEnd[-1] == '\r' ? lineEnd - 1 : lineEnd;
        char* separators[3] = {};
        int found = 0;
        // Walks back from the end of the line and fills the array from its last slot, so
        // separators[2] is the last ';' and separators[0] the one that ends the key.
        for (char* c = contentEnd; c > line && found < 3;) {
            if (*--c == ';') {
                separators[2 - found++] = c;
            }
        }
        // A distance of 2 leaves exactly one character for each flag, and any character but '0'
        // counts as true. The line "a.vert;;#define X^;1;0;a.glsl" gives the key "a.vert;;#define
        // X^", the flags true and false, and the path "a.glsl".
        const bool wellFormed = found == 3 && separators[1] - separators[0] == 2 && separators[2] - separators[1] == 2;
        if (wellFormed) {
            *separators[0] = '\0';
            *contentEnd = '\0';
            const SFileMapEntry entry{separators[2] + 1, separators[0][1] != '0', separators[1][1] != '0'};
            // If two lines have the same key, emplace keeps the first.
            m_fileMap.emplace(line, entry);
        }
        line = lineEnd + 1;
        if (line < end && *line == '\r') {
            ++line;
        }
    }
}

// Builds the text under which the file map lists a stage: name, stage word and extra, then defines
// and config with their line breaks turned into '^'. With an empty config, name "a" and the define
// line "#define X" give "a.vert;;#define X^". The caller has to return the buffer with
// releaseProcessBuffer, as SScratchText does; null means there was no memory.
char* CGLSLShaderManager::makeCacheKey(const char* name, size_t nameLength, u32 target, const char* extra,
                                       size_t extraLength, const char* defines, size_t definesLength,
                                       size_t* size) const
{
    // A negative length means the config is not loaded, and it then counts as empty.
    const s32 loaded = m_configLength.load();
    const char* config = loaded >= 0 ? m_configText.get() : "";
    const size_t configLength = loaded >= 0 ? static_cast<size_t>(loaded) : 0;
    // The 8 covers the dot, the four-letter stage word, two ';' and the terminator.
    const size_t keySize = nameLength + extraLength + definesLength + configLength + 8;
    core::ScopedThreadFlagRestore restore;
    core::setProcessBufferHeapFallbackEnabled(true);
    char* key = static_cast<char*>(core::allocProcessBuffer(keySize));
    if (!key) {
        return nullptr;
    }
    const int definesStart = std::snprintf(key, keySize, "%.*s.%s;%.*s;", static_cast<int>(nameLength), name,
                                           stageWord(target), static_cast<int>(extraLength), extra ? extra : "");
    std::snprintf(key + definesStart, keySize - static_cast<size_t>(definesStart), "%.*s%.*s",
                  static_cast<int>(definesLength), defines ? defines : "", static_cast<int>(configLength), config);
    // A key is one line of the file map.
    std::replace(key + definesStart, key + keySize - 1, '\n', '^');
    // This size includes the terminator, whereas makeShaderName reports the length without it.
    if (size) {
        *size = keySize;
    }
    return key;
}

// Builds the cache name of a stage from the same parts as makeCacheKey, but without the ';' and
// with line breaks left alone. Defines and config are part of the name, so one file requested with
// two sets of defines gives two cached stages. The buffer is returned in the same way.
char* CGLSLShaderManager::makeShaderName(const char* name, size_t nameLength, u32 target, const char* extra,
                                         size_t extraLength, const char* defines, size_t definesLength,
                                         size_t* size) const
{
    const s32 loaded = m_configLength.load();
    const char* config = loaded >= 0 ? m_configText.get() : "";
    const size_t configLength = loaded >= 0 ? static_cast<size_t>(loaded) : 0;
    // The 5 is the dot plus the stage word and the 1 is the terminator: name "a" with nothing else
    // gives "a.vert", 6 characters in 7 bytes.
    const size_t nameSize = nameLength + 5 + extraLength + definesLength + configLength + 1;
    core::ScopedThreadFlagRestore restore;
    core::setProcessBufferHeapFallbackEnabled(true);
    char* shaderName = static_cast<char*>(core::allocProcessBuffer(nameSize));
    if (!shaderName) {
        return nullptr;
    }
    std::snprintf(shaderName, nameSize, "%.*s.%s%.*s%.*s%.*s", static_cast<int>(nameLength), name, stageWord(target),
                  static_cast<int>(extraLength), extra ? extra : "", static_cast<int>(definesLength),
                  defines ? defines : "", static_cast<int>(configLength), config);
    if (size) {
        *size = nameSize - 1;
    }
    return shaderName;
}

// Writes entry on a hit only, so the caller has to fill in defaults beforehand.
bool CGLSLShaderManager::findFileMapEntry(const char* name, u32 target, const char* defines, SFileMapEntry& entry) const
{
    if (!name || m_fileMap.empty()) {
        return false;
    }
    SScratchText key;
    key.text = makeCacheKey(name, std::strlen(name), target, "", 0, defines, lengthOf(defines));
    if (!key.text) {
        return false;
    }
    const auto found = m_fileMap.find(key.text);
    if (found == m_fileMap.end()) {
        return false;
    }
    entry = found->second;
    return true;
}

boost::intrusive_ptr<CGLSLShader> CGLSLShaderManager::loadShader(const char* name, u32 target, const char* defines,
                                                                 io::IReadFile* source)
{
    // This has to precede the building of the name, which contains the config text. A stage named
    // earlier would be cached under a name that later requests do not ask for.
    if (m_configLength == -1) {
        loadConfig("glsl.config");
    }
    if (!m_glDriver || (!name && !source)) {
        return nullptr;
    }
    boost::intrusive_ptr<CGLSLShader> result;
    CGLMainThreadRequest::run(
        *m_glDriver, [&] { result = loadShaderOnMainThread(name, target, defines, source); }, true, 0);
    return result;
}

boost::intrusive_ptr<CGLSLShader> CGLSLShaderManager::loadShaderOnMainThread(const char* name, u32 target,
                                                                             const char* defines, io::IReadFile* source)
{
    // Without a name, the file name of the source identifies the stage; loadShader has already
    // turned away calls that have neither.
    const char* fileName = name ? name : source->getFileName();
    SScratchText shaderName;
    size_t shaderNameLength = 0;
    shaderName.text =
        makeShaderName(fileName, std::strlen(fileName), target, "", 0, defines, lengthOf(defines), &shaderNameLength);
    if (!shaderName.text) {
        return nullptr;
    }
    {
        // The lock is held for the lookup alone, so other threads can use the cache while this one
        // reads and compiles. A hit wins over a source passed in, whose text is then not read.
        std::lock_guard<std::mutex> lock(m_shaderLock);
        if (CGLSLShader* cached = m_shaders->find(shaderName.text)) {
            return cached;
        }
    }
    boost::intrusive_ptr<io::IReadFile> file = source;
    if (!file && m_fileSystem) {
        file = m_fileSystem->createAndOpenFile(name);
    }
    if (!file) {
        return nullptr;
    }
    loadFileMap("GLSL");
    SFileMapEntry mapEntry{nullptr, false, false};
    // On a miss mapEntry keeps its defaults, so the text is preprocessed and usesDiscard is false.
    findFileMapEntry(fileName, target, defines, mapEntry);

    std::unique_ptr<char[]> text;
    s32 textLength = 0;
    if (!readWhole(*file, text, textLength)) {
        os::Printer::logf(ELL_ERROR, "error reading %s", fileName);
        return nullptr;
    }

    std::vector<const char*> sources;
    sources.reserve(SOURCE_LIST_SIZE);
    // Slot 0 is kept for the define of the twin, which has to stand before any text that may test
    // it.
    sources.push_back("");
    sources.insert(sources.end(), std::begin(SOURCE_PROLOGUE), std::end(SOURCE_PROLOGUE));
    const u32 options = m_glDriver->getOptions();
    // The CGLSLShader constructor stops at the first null, so an option that is off adds an empty
    // string, as do a config that is not loaded and null defines below.
    for (const auto& optionDefine : OPTION_DEFINES) {
        sources.push_back((options & optionDefine.option) ? optionDefine.define : "");
    }
    sources.push_back(m_configLength >= 0 ? m_configText.get() : "");
    sources.push_back(defines ? defines : "");
    // Closes defines that lack a final line break, which would otherwise run into the first line
    // of the file.
    sources.push_back("\n");

    CShaderReplacementList replacements;
    // Text that the map marks as preprocessed has no replacements and goes to GL as a single
    // piece.
    if (!mapEntry.preprocessed && !preprocessShaderSource(text.get(), static_cast<size_t>(textLength), replacements)) {
        os::Printer::logf(ELL_ERROR, "loading GLSL source \"%s\": error while preprocessing", fileName);
        return nullptr;
    }
    // Each call is cut out of the text where it starts; the text goes on
    // after its closing parenthesis, so the pieces alternate with the
    // expansions.
    const char* piece = text.get();
    // The replacements have to come in text order. In "a F(x) b" the call runs from index 2 up to
    // 6, so the list receives "a ", the expansion and " b".
    for (const CShaderReplacementList::SReplacement& replacement : replacements) {
        sources.push_back(piece);
        sources.push_back(replacement.expansion);
        piece = replacement.end;
    }
    // Writing a terminator over the first character of each call ends the piece before it. This
    // changes text itself, so it has to wait until preprocessing is done.
    for (const CShaderReplacementList::SReplacement& replacement : replacements) {
        const_cast<char*>(replacement.start)[0] = '\0';
    }
    sources.push_back(piece);
    sources.push_back(nullptr);

    // The twin is built first because the stage takes it in its constructor. It does not enter the
    // cache and is reached through the stage. The list only borrows its strings, so text,
    // replacements and config must stay alive until both constructors have run.
    std::string twinName = std::string(DEBUG_TWIN_PREFIX) + shaderName.text;
    sources[0] = DEBUG_SUBSTITUTE_DEFINE;
    boost::intrusive_ptr<CGLSLShader> twin =
        new CGLSLShader(twinName.c_str(), sources.data(), target, m_glDriver, false, nullptr, true);
    sources[0] = "";
    boost::intrusive_ptr<CGLSLShader> stage =
        new CGLSLShader(shaderName.text, sources.data(), target, m_glDriver, mapEntry.usesDiscard, twin, true);
    // The stage alone decides the result; a twin that did not compile does not stop the load.
    if (!stage->isCompiled()) {
        return nullptr;
    }
    std::lock_guard<std::mutex> lock(m_shaderLock);
    m_shaders->add(stage);
    return stage;
}

// ---- Programs from source texts (the renderer manager's fallback) ----
boost::intrusive_ptr<IShaderProgram> CGLSLShaderManager::getProgramFromSources(const char* name, const char* vertexFile,
                                                                               const char* vertexText,
                                                                               const char* fragmentFile,
                                                                               const char* fragmentText)
{
    // strlen measures both texts, so they must be non-null and terminated, and they have to stay
    // valid until getShaderProgram returns.
    boost::intrusive_ptr<io::IReadFile> vertex(
        new io::CMemoryReadFile(vertexText, static_cast<s32>(std::strlen(vertexText)), vertexFile, false));
    boost::intrusive_ptr<io::IReadFile> fragment(
        new io::CMemoryReadFile(fragmentText, static_cast<s32>(std::strlen(fragmentText)), fragmentFile, false));
    // The file names serve to name the stages here. A cached program or stage wins over the text,
    // so new text under old names has no effect while the old entry exists.
    return getShaderProgram(name, vertexFile, "", fragmentFile, "", vertex.get(), fragment.get());
}
// ---- end of programs from source texts ----

}  // namespace tessel::video
