#include "ScriptRunner.h"

#include <zlib.h>

#include <algorithm>
#include <new>

#include "swfcore/core/Alloc.h"
#include "swfcore/core/FileStream.h"
#include "swfcore/core/Log.h"
#include "swfcore/core/PlayerClock.h"
#include "swfcore/core/Stream.h"
#include "swfcore/core/String.h"
#include "swfcore/core/StrongRef.h"
#include "swfcore/script/ASClass.h"
#include "swfcore/script/ASEnvironment.h"
#include "swfcore/script/ASFunction.h"
#include "swfcore/script/ASValue.h"
#include "swfcore/script/CallMethod.h"
#include "swfcore/script/ClassRegistry.h"
#include "swfcore/script/DoActionTag.h"
#include "swfcore/script/Player.h"
#include "swfcore/script/SpriteStandIn.h"
#include "swfcore/script/abc_def.h"
#include "swfcore/script/as_3_function.h"

namespace swfrun {

namespace {

constexpr uint16_t kTagEnd = 0;
constexpr uint16_t kTagShowFrame = 1;
constexpr uint16_t kTagDoAction = 12;
constexpr uint16_t kTagFileAttributes = 69;
constexpr uint16_t kTagSymbolClass = 76;
constexpr uint16_t kTagDoAbc = 82;
constexpr uint16_t kTagDoAbcOptimized = 300;
constexpr uint32_t kAS3Flag = 0x08;
// What a collection step may take each frame.
constexpr uint64_t kCollectionBudgetMs = 10;
// Room the entry script's environment has, as the root movie gives it.
constexpr int32_t kEntryStackSize = 1000;

bool is_raw_block(const std::vector<uint8_t>& bytes)
{
    // Minor version 16, major version 46, both little-endian.
    return bytes.size() >= 4 && bytes[0] == 16 && bytes[1] == 0 && bytes[2] == 46 && bytes[3] == 0;
}

// The block of a DoABC or tag 300 body: after the flags word and the name.
bool body_block(const std::vector<uint8_t>& body, std::vector<uint8_t>& block)
{
    size_t at = 4;
    while (at < body.size() && body[at] != 0) {
        ++at;
    }
    if (at >= body.size()) {
        return false;
    }
    block.assign(body.begin() + std::ptrdiff_t(at + 1), body.end());
    return true;
}

template <class T, class... Args>
swfcore::StrongRef<T> runner_make(Args&&... args)
{
    return swfcore::StrongRef<T>(new (swfcore::swf_new(sizeof(T))) T(static_cast<Args&&>(args)...));
}

}  // namespace

bool ScriptRunner::load(const std::vector<uint8_t>& bytes, bool optimized, std::string& error)
{
    if (bytes.size() >= 8 && (bytes[0] == 'F' || bytes[0] == 'C') && bytes[1] == 'W' && bytes[2] == 'S') {
        return loadMovie(bytes, error);
    }
    Block block;
    block.optimized = optimized;
    if (is_raw_block(bytes)) {
        block.bytes = bytes;
    } else if (!body_block(bytes, block.bytes)) {
        error = "neither a SWF file, a bytecode block nor a DoABC body";
        return false;
    }
    mBlocks.push_back(std::move(block));
    mFrameActions.assign(1, {});
    return true;
}

bool ScriptRunner::loadMovie(std::vector<uint8_t> bytes, std::string& error)
{
    const uint32_t length = uint32_t(bytes[4] | (bytes[5] << 8) | (bytes[6] << 16) | (uint32_t(bytes[7]) << 24));
    if (bytes[0] == 'C') {
        if (length < 8 || length > (1u << 30)) {
            error = "compressed movie with a bad length";
            return false;
        }
        std::vector<uint8_t> plain(length);
        uLongf size = length - 8;
        if (uncompress(plain.data() + 8, &size, bytes.data() + 8, uLong(bytes.size() - 8)) != Z_OK) {
            error = "compressed movie does not inflate";
            return false;
        }
        std::copy(bytes.begin(), bytes.begin() + 8, plain.begin());
        plain.resize(size + 8);
        bytes = std::move(plain);
    }
    // The frame rectangle: 5 bits of field size, four fields, byte aligned;
    // then the rate and the frame count.
    if (bytes.size() < 9) {
        error = "movie header cut";
        return false;
    }
    const size_t rectBits = 5 + 4 * size_t(bytes[8] >> 3);
    size_t at = 8 + (rectBits + 7) / 8 + 4;
    if (at > bytes.size()) {
        error = "movie header cut";
        return false;
    }
    mFrameCount = bytes[at - 2] | (bytes[at - 1] << 8);
    mFrameActions.assign(1, {});
    mAS3 = false;
    while (at + 2 <= bytes.size()) {
        const size_t start = at;
        const uint16_t word = uint16_t(bytes[at] | (bytes[at + 1] << 8));
        at += 2;
        const uint16_t code = word >> 6;
        uint32_t size = word & 0x3F;
        if (size == 0x3F) {
            if (at + 4 > bytes.size()) {
                error = "tag header cut";
                return false;
            }
            size = uint32_t(bytes[at] | (bytes[at + 1] << 8) | (bytes[at + 2] << 16) | (uint32_t(bytes[at + 3]) << 24));
            at += 4;
        }
        if (size > bytes.size() - at) {
            error = "tag " + std::to_string(code) + " runs past the end of the movie";
            return false;
        }
        const std::vector<uint8_t> body(bytes.begin() + std::ptrdiff_t(at), bytes.begin() + std::ptrdiff_t(at + size));
        at += size;
        switch (code) {
        case kTagEnd:
            return true;
        case kTagShowFrame:
            mFrameActions.emplace_back();
            break;
        case kTagFileAttributes:
            mAS3 = !body.empty() && (body[0] & kAS3Flag) != 0;
            break;
        case kTagDoAbc:
        case kTagDoAbcOptimized: {
            Block block;
            block.optimized = code == kTagDoAbcOptimized;
            if (!body_block(body, block.bytes)) {
                error = "bytecode tag without a name";
                return false;
            }
            mBlocks.push_back(std::move(block));
            break;
        }
        case kTagSymbolClass:
            if (!readSymbolClass(body, error)) {
                return false;
            }
            break;
        case kTagDoAction:
            mFrameActions.back().emplace_back(bytes.begin() + std::ptrdiff_t(start),
                                              bytes.begin() + std::ptrdiff_t(at));
            break;
        default:
            break;
        }
    }
    return true;
}

bool ScriptRunner::readSymbolClass(const std::vector<uint8_t>& body, std::string& error)
{
    // A count, then for each link a character id and a class name; id 0
    // is the movie itself.
    if (body.size() < 2) {
        error = "SymbolClass tag cut";
        return false;
    }
    const size_t count = size_t(body[0] | (body[1] << 8));
    size_t at = 2;
    for (size_t i = 0; i < count; ++i) {
        const auto name = body.begin() + std::ptrdiff_t(at + 2);
        const auto nameEnd = at + 2 <= body.size() ? std::find(name, body.end(), 0) : body.end();
        if (nameEnd == body.end()) {
            error = "SymbolClass tag cut";
            return false;
        }
        if ((body[at] | (body[at + 1] << 8)) == 0) {
            mDocumentClass.assign(name, nameEnd);
        }
        at = size_t(nameEnd - body.begin()) + 1;
    }
    return true;
}

void ScriptRunner::constructDocumentClass(swfcore::ASObject* root)
{
    const size_t dot = mDocumentClass.rfind('.');
    const std::string packageName = dot == std::string::npos ? "" : mDocumentClass.substr(0, dot);
    const std::string className = dot == std::string::npos ? mDocumentClass : mDocumentClass.substr(dot + 1);
    swfcore::ASClass* documentClass = mPlayer.getClassRegistry().lookupClass(swfcore::String(packageName.c_str()),
                                                                             swfcore::String(className.c_str()), true);
    if (documentClass == nullptr) {
        swfcore::log_error("swfrun: the movie's class %s is not defined\n", mDocumentClass.c_str());
        return;
    }
    // The root becomes an instance of the class, then its constructor runs
    // on it, as the player makes the movie's own class.
    documentClass->initInstance(root);
    if (swfcore::ASFunction* constructor = documentClass->getConstructor()) {
        swfcore::ASEnvironment env(&mPlayer, kEntryStackSize);
        swfcore::ASValue result;
        swfcore::call_method(result, swfcore::ASValue(constructor), &env, swfcore::ASValue(root), 0,
                             env.stackSize() - 1, "constructor");
        swfcore::report_uncaught_exception(&env, "constructor");
    }
}

bool ScriptRunner::run(int32_t frames)
{
    if (!mAS3) {
        mPlayer.initGlobals();
    }
    auto root = runner_make<swfcore::SpriteStandIn>(&mPlayer, mFrameCount > 0 ? mFrameCount : 1);
    mPlayer.setRoot(root.get());
    std::vector<swfcore::StrongRef<swfcore::abc_def>> definitions;
    bool refused = false;
    for (const Block& block : mBlocks) {
        auto abc = runner_make<swfcore::abc_def>(&mPlayer, "block");
        if (abc->readBlock(block.bytes.data(), int32_t(block.bytes.size()), block.optimized)) {
            definitions.push_back(abc);
        } else {
            refused = true;
        }
    }
    if (!definitions.empty() && !refused) {
        swfcore::abc_def& last = *definitions.back();
        if (swfcore::as_3_function* entry = last.getEntryScript()) {
            swfcore::ASEnvironment env(&mPlayer, kEntryStackSize);
            swfcore::ASValue result;
            swfcore::call_method(result, swfcore::ASValue(entry), &env, swfcore::ASValue(root.get()), 0,
                                 env.stackSize() - 1, "<Entry Script>");
            swfcore::report_uncaught_exception(&env, "<Entry Script>");
            last.releaseScriptInits();
        }
        if (!mDocumentClass.empty()) {
            constructDocumentClass(root.get());
        }
    }
    for (int32_t frame = 0; frame < frames; ++frame) {
        if (size_t(frame) < mFrameActions.size()) {
            for (const std::vector<uint8_t>& tag : mFrameActions[size_t(frame)]) {
                swfcore::FileStream file =
                    swfcore::create_memory_stream(int32_t(tag.size()), const_cast<uint8_t*>(tag.data()));
                swfcore::Stream stream(&file, 0);
                stream.openTag();
                swfcore::DoActionTag action;
                action.read(stream);
                stream.closeTag();
                action.execute(root.get());
                file.close();
            }
            root->runQueuedActions();
        }
        mPlayer.beginCollection();
        root->markAlive();
        mPlayer.getClassRegistry().markAlive();
        if (mPlayer.getGlobal() != nullptr) {
            mPlayer.getGlobal()->markAlive();
        }
        mPlayer.collectGarbage(swfcore::get_time_ms() + kCollectionBudgetMs);
    }
    mPlayer.setRoot(nullptr);
    return !refused;
}

}  // namespace swfrun
