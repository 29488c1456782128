#include "swfcore/display/ASBitmapData.h"

#include <new>

#include "swfcore/builtins/Geometry.h"
#include "swfcore/core/Alloc.h"
#include "swfcore/core/Library.h"
#include "swfcore/core/Log.h"
#include "swfcore/display/ASBitmap.h"
#include "swfcore/display/Character.h"
#include "swfcore/render/BitmapDescription.h"
#include "swfcore/render/EngineRenderHandler.h"
#include "swfcore/render/RenderHandler.h"
#include "swfcore/script/ASClass.h"
#include "swfcore/script/ASCppFunction.h"
#include "swfcore/script/ASPackage.h"
#include "swfcore/script/ASValue.h"
#include "swfcore/script/FunctionCall.h"
#include "swfcore/script/Player.h"
#include "swfcore/swf/BitmapCharacterDef.h"
#include "swfcore/swf/RGBA.h"
#include "swfcore/swf/Rect.h"
#include "tessel/video/E_PIXEL_FORMAT.h"
#include "tessel/video/IRenderTarget.h"
#include "tessel/video/IVideoDriver.h"

namespace swfcore {

namespace {

constexpr int32_t kBitmapDataWidthMember = 8;
constexpr int32_t kBitmapDataHeightMember = 9;
// The picture is kept bottom row first (the drawing's last row is the
// image's row 0), however the driver stores the target.
constexpr uint32_t kBitmapDataReadRowOrder = 1;

}  // namespace

ASBitmapData::ASBitmapData(Player* player) : ASObject(player)
{
    mRequests.reserve(0);
}

ASBitmapData::~ASBitmapData() = default;

bool ASBitmapData::getStandardMember(int32_t index, ASValue& result)
{
    if (index == kBitmapDataWidthMember) {
        result.setNumber(double(mWidth));
        return true;
    }
    if (index == kBitmapDataHeightMember) {
        result.setNumber(double(mHeight));
        return true;
    }
    return ASObject::getStandardMember(index, result);
}

void ASBitmapData::create(int32_t width, int32_t height)
{
    if (mTarget) {
        return;
    }
    RenderHandler* handler = get_render_handler();
    // Sizes come from scripts: a zero, negative or enormous side must never
    // reach the driver as a render target.
    const int32_t limit = handler != nullptr ? handler->getMaxTextureSize() : 0;
    if (width < 1 || height < 1 || (limit > 0 && (width > limit || height > limit))) {
        log_error("error: BitmapData of %d x %d is refused; each side must lie between 1 and %d\n", width, height,
                  limit);
        return;
    }
    mWidth = width;
    mHeight = height;
    if (handler == nullptr) {
        return;
    }
    BitmapDescription description;
    description.kind = BitmapDescription::kRenderTarget;
    description.width = description.dataWidth = width;
    description.height = description.dataHeight = height;
    description.name = "BitmapData";
    mTarget = handler->createBitmapInfo(description);
    mOwnsTarget = mTarget.get() != nullptr;
}

void ASBitmapData::setBitmap(BitmapInfo* bitmap, int32_t width, int32_t height)
{
    mTarget = bitmap;
    mOwnsTarget = false;
    mWidth = width;
    mHeight = height;
}

void ASBitmapData::draw(Character* source, const Matrix& matrix, const ColorTransform& colorTransform)
{
    if (source == nullptr || !mOwnsTarget) {
        return;
    }
    BitmapDrawRequest request;
    request.source = source;
    request.matrix = matrix;
    request.colorTransform = colorTransform;
    mRequests.push_back(request);
    RootMovie* root = source->getRootMovie();
    if (root == nullptr && getPlayer() != nullptr) {
        root = getPlayer()->getRootMovie();
    }
    if (root != nullptr) {
        root->addPendingBitmapDraw(this, this);
    }
}

void ASBitmapData::flushDraws()
{
    RenderHandler* handler = get_render_handler();
    if (handler == nullptr || !mOwnsTarget || !mTarget) {
        mRequests.clear();
        return;
    }
    const StrongRef<ASBitmapData> keep(this);
    Player* player = getPlayer();
    handler->setRenderTarget(mTarget.get());
    // The context the text resolves its glyph caches through (the shared one
    // for a player without its own), so that the handler's flushes upload
    // the glyphs drawn.
    handler->setLibraryContext(get_library_context(player));
    handler->setRootMovie(player != nullptr ? player->getRootMovie() : nullptr);
    const RGBA white;  // opaque white
    handler->beginDisplay(white, 0, 0, mWidth, mHeight, 0.0f, float(mWidth), 0.0f, float(mHeight));
    // Taken out first: a display that queues again waits for the next flush.
    Array<BitmapDrawRequest> requests = mRequests;
    mRequests.clear();
    for (BitmapDrawRequest& request : requests) {
        const StrongRef<Character> source(request.source.get());
        if (!source) {
            continue;
        }
        // Drawn in its own space: its world transforms are its local ones.
        WeakRef<Character> parent;
        source->swapParent(parent);
        const Matrix matrix = source->getMatrix();
        const ColorTransform colorTransform = source->getColorTransform();
        source->setMatrix(request.matrix);
        source->setColorTransform(request.colorTransform);
        source->display();
        handler->flushPending();
        source->setMatrix(matrix);
        source->setColorTransform(colorTransform);
        source->swapParent(parent);
        source->setWorldColorTransformDirty();
        source->updateWorldMatrix();
        source->updateWorldColorTransform();
    }
    handler->endDisplay();
    handler->setLibraryContext(nullptr);
    handler->setRootMovie(nullptr);
    // The engine composes the drawing into the target as the target is let
    // go, so the picture is read after that.
    handler->setRenderTarget(nullptr);
    if (mReadBack) {
        readBackTarget();
    }
}

void ASBitmapData::readBackTarget()
{
    auto* bitmap = dynamic_cast<EngineBitmapInfo*>(mTarget.get());
    tessel::video::IRenderTarget* target = bitmap != nullptr ? bitmap->getRenderTarget() : nullptr;
    if (target == nullptr || target->getDriver() == nullptr) {
        return;
    }
    tessel::video::IVideoDriver* driver = target->getDriver();
    // Read into the spare buffer, kept from flush to flush (a frame of a
    // 256 x 256 picture no longer allocates 256 KB); the rows arrive
    // packed, in the target's order, as getPixel reads them.
    const size_t bytes = size_t(mWidth) * size_t(mHeight) * 4;
    if (mReadBuffer.size() != bytes) {
        mReadBuffer.resize(bytes);
    }
    driver->pushRenderTarget(boost::intrusive_ptr<tessel::video::IRenderTarget>(target));
    const bool read =
        driver->readPixelsChecked(tessel::core::recti(0, 0, mWidth, mHeight), tessel::video::EPF_R8G8B8A8,
                                  uint32_t(mWidth) * 4, mReadBuffer.data(), kBitmapDataReadRowOrder, 0, false);
    driver->popRenderTarget();
    // A failed read leaves the previous picture as it was.
    if (read) {
        mPicture.swap(mReadBuffer);
        mPictureWidth = mWidth;
        mPictureHeight = mHeight;
    }
}

// ---- The script classes ----

namespace {

ASObject* make_bitmap_data(Player* player)
{
    void* block = swf_new(sizeof(ASBitmapData));
    return block != nullptr ? new (block) ASBitmapData(player) : nullptr;
}

ASObject* make_bitmap_object(Player* player)
{
    void* block = swf_new(sizeof(ASBitmap));
    return block != nullptr ? new (block) ASBitmap(player) : nullptr;
}

// The bitmap character a SymbolClass tag bound to the object's class or to
// one of its bases, or null.
BitmapCharacterDef* linked_bitmap(ASObject* object)
{
    for (ASClass* c = object->getClass(); c != nullptr; c = c->getBase()) {
        ASObject* linked = c->getLinkedDefinition();
        if (linked != nullptr && linked->is(BitmapCharacterDef::kBitmapCharacterDefId)) {
            return static_cast<BitmapCharacterDef*>(linked);
        }
    }
    return nullptr;
}

// new BitmapData(width, height, transparent, fillColor): the last two are
// accepted and not used. A class bound to a bitmap character wraps that
// character's bitmap instead.
void construct_bitmap_data(const FunctionCall& call)
{
    auto* data = as_cast<ASBitmapData::kBitmapDataId, ASBitmapData>(call.thisObject);
    if (data == nullptr) {
        return;
    }
    if (BitmapCharacterDef* character = linked_bitmap(data)) {
        BitmapInfo* info = character->getBitmapInfo();
        data->setBitmap(info, info != nullptr ? info->getWidth() : 0, info != nullptr ? info->getHeight() : 0);
        return;
    }
    data->create(call.arg(0).toInt(), call.arg(1).toInt());
}

void bitmap_data_draw(const FunctionCall& call)
{
    auto* data = as_cast<ASBitmapData::kBitmapDataId, ASBitmapData>(call.thisObject);
    ASObject* object = call.arg(0).toObject();
    if (data == nullptr || object == nullptr || !object->is(Character::kCharacterClassId)) {
        return;
    }
    Matrix matrix;
    if (auto* m = as_cast<ASMatrix::kMatrixId, ASMatrix>(call.arg(1).toObject())) {
        matrix = m->matrix;
    }
    ColorTransform colorTransform;
    if (auto* c = as_cast<ASColorTransform::kColorTransformId, ASColorTransform>(call.arg(2).toObject())) {
        colorTransform = c->colorTransform;
    }
    data->draw(static_cast<Character*>(object), matrix, colorTransform);
}

// Undefined on anything that is not a BitmapData.
void bitmap_data_get_pixel(const FunctionCall& call)
{
    auto* data = as_cast<ASBitmapData::kBitmapDataId, ASBitmapData>(call.thisObject);
    if (data == nullptr) {
        return;
    }
    call.result->setNumber(double(data->getPixel(call.arg(0).toInt(), call.arg(1).toInt())));
}

void construct_bitmap(const FunctionCall& call)
{
    auto* bitmap = as_cast<Character::kBitmapId, ASBitmap>(call.thisObject);
    ASObject* data = call.arg(0).toObject();
    if (bitmap != nullptr && data != nullptr && data->is(ASBitmapData::kBitmapDataId)) {
        bitmap->setBitmapData(data);
    }
}

void construct_bitmap_data_channel(const FunctionCall&) {}

}  // namespace

void add_bitmap_classes(Player* /*player*/, ASPackage* package)
{
    if (package == nullptr) {
        return;
    }
    if (ASClass* channel =
            package->addNativeClass(nullptr, "BitmapDataChannel", nullptr, construct_bitmap_data_channel)) {
        const struct {
            const char* name;
            double value;
        } constants[] = {{"ALPHA", 8}, {"BLUE", 4}, {"GREEN", 2}, {"RED", 1}};
        for (const auto& constant : constants) {
            ASValue value;
            value.setNumber(constant.value);
            channel->setBuiltinMember(String(constant.name), value);
        }
    }
    if (ASClass* data = package->addNativeClass(nullptr, "BitmapData", make_bitmap_data, construct_bitmap_data)) {
        data->addMethod("draw", bitmap_data_draw);
        data->addMethod("getPixel", bitmap_data_get_pixel);
    }
    // Bitmap's base is the display classes' DisplayObject when the package
    // holds one.
    ASClass* displayObject = package->findClass(String("DisplayObject"), false);
    package->addNativeClass(displayObject, "Bitmap", make_bitmap_object, construct_bitmap);
}

}  // namespace swfcore
