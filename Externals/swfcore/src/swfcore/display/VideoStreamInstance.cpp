/*
 * Implements the display character for a video: a sized rectangle that holds on to an attached
 * stream object. An instance comes either from a movie's definition, which supplies its size, or
 * from a script, where construct_video sets the size after the object is made. Both attach natives
 * end in setAttachedStream, and the garbage collector learns of that stream through pushReferents
 * and clearRefs.
 */
#include "swfcore/display/VideoStreamInstance.h"

#include <new>

#include "swfcore/core/Alloc.h"
#include "swfcore/core/CString.h"
#include "swfcore/core/Log.h"
#include "swfcore/display/VideoStreamDef.h"
#include "swfcore/script/ASClass.h"
#include "swfcore/script/ASCppFunction.h"
#include "swfcore/script/ASEventDispatcher.h"
#include "swfcore/script/ASPackage.h"
#include "swfcore/script/ASValue.h"
#include "swfcore/script/ClassRegistry.h"
#include "swfcore/script/FunctionCall.h"
#include "swfcore/script/Player.h"
#include "swfcore/swf/Rect.h"

namespace swfcore {

namespace {

constexpr int32_t kVideoDefaultWidth = 320;
constexpr int32_t kVideoDefaultHeight = 240;
constexpr int32_t kVideoDispatcherId = 57;

VideoStreamInstance* video_this(const FunctionCall& call)
{
    return as_cast<VideoStreamInstance::kVideoInstanceId, VideoStreamInstance>(call.thisObject);
}

void video_attach_video(const FunctionCall& call)
{
    // Any other argument count logs an error and leaves the current attachment as it was.
    if (call.nargs != 1) {
        log_error("attachVideo needs 1 arg\n");
        return;
    }
    if (VideoStreamInstance* video = video_this(call)) {
        video->setAttachedStream(call.arg(0).toObject());
    }
}

void video_attach_net_stream(const FunctionCall& call)
{
    VideoStreamInstance* video = video_this(call);
    if (video == nullptr) {
        return;
    }
    // A missing argument, a non-object or an object of another class all end as null, which
    // replaces the stream attached before.
    ASObject* stream = call.nargs >= 1 ? call.arg(0).toObject() : nullptr;
    video->setAttachedStream(stream != nullptr && stream->is(kVideoDispatcherId) ? stream : nullptr);
}

ASObject* make_video_object(Player* player)
{
    // A script-made video has no definition and no parent, so its size comes from construct_video.
    void* block = swf_new(sizeof(VideoStreamInstance));
    return block != nullptr ? new (block) VideoStreamInstance(player, nullptr, nullptr, -1) : nullptr;
}

void construct_video(const FunctionCall& call)
{
    VideoStreamInstance* video = video_this(call);
    if (video == nullptr) {
        return;
    }
    // Each missing dimension takes its own default: one argument of 640 gives 640 by 240.
    const int32_t width = call.nargs >= 1 ? call.arg(0).toInt() : kVideoDefaultWidth;
    const int32_t height = call.nargs >= 2 ? call.arg(1).toInt() : kVideoDefaultHeight;
    video->setSize(int16_t(width), int16_t(height));
}

}  // namespace

VideoStreamInstance::VideoStreamInstance(Player* player, VideoStreamDef* definition, Character* parent, int32_t id)
    : Character(player, parent, id, kVideoInstanceId), mDefinition(definition)
{
    // advance() is empty, so the instance opts out of being advanced.
    setNeedsAdvance(false);
    setPendingConstruction(false);
    if (definition != nullptr) {
        mWidth = int16_t(definition->getWidth());
        mHeight = int16_t(definition->getHeight());
    }
    // Only ActionScript 3 players bind the instance to a script class here; under ActionScript 2
    // its one extra method is served by getMember.
    if (player != nullptr && player->isAS3()) {
        if (ASClass* asClass = player->getClassRegistry().lookupClass(String("flash.media"), String("Video"), false)) {
            asClass->initInstance(this);
        }
    }
}

VideoStreamInstance::~VideoStreamInstance()
{
    mAttachedStream = nullptr;
    mDefinition = nullptr;
}

bool VideoStreamInstance::getMember(const String& name, ASValue& result)
{
    // Members the base knows win over the native method, so a script can put its own "attachVideo"
    // in front. The name is compared without regard to case.
    if (Character::getMember(name, result)) {
        return true;
    }
    if (string_compare_nocase(name.c_str(), "attachVideo") != 0) {
        return false;
    }
    result.setNativeFunction(video_attach_video);
    return true;
}

void VideoStreamInstance::pushReferents(Player& player)
{
    Character::pushReferents(player);
    // The stream may be reachable only through this video, so it has to be pushed for marking.
    if (mAttachedStream) {
        player.pushMarked(mAttachedStream.get());
    }
}

void VideoStreamInstance::clearRefs(int32_t mark)
{
    Character::clearRefs(mark);
    // A mark below the current one means this pass did not reach the stream, so the reference is
    // dropped.
    if (mAttachedStream && mAttachedStream->getMark() < mark) {
        mAttachedStream = nullptr;
    }
}

void VideoStreamInstance::advance(float) {}

void VideoStreamInstance::getBoundsInParent(Rect& rect)
{
    rect = Rect();
    rect.xMax = float(mWidth);
    rect.yMax = float(mHeight);
    // The rectangle is built in the video's own space and then transformed in place into the
    // parent's.
    getMatrix().transformRect(rect);
}

CharacterDef* VideoStreamInstance::getCharacterDef()
{
    return mDefinition.get();
}

void VideoStreamInstance::setSize(int16_t width, int16_t height)
{
    mWidth = width;
    mHeight = height;
    // A bitmap cached at the old size would no longer match.
    invalidateBitmapCache();
}

void addVideoClass(Player* player, ASPackage* package)
{
    if (package == nullptr) {
        return;
    }
    ASPackage* display =
        player != nullptr ? player->getClassRegistry().findPackage(String("flash.display"), false) : nullptr;
    ASClass* base = display != nullptr ? display->findClass(String("DisplayObject"), false) : nullptr;
    if (ASClass* video = package->addNativeClass(base, "Video", make_video_object, construct_video)) {
        video->addMethod("attachNetStream", video_attach_net_stream);
    }
}

}  // namespace swfcore
