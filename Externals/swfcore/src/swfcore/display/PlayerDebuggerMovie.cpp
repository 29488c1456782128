// The parts of the player's debugger record that look at the movie: the
// root definition's serial and debug id, the debug file beside the movie,
// and the focused display object.
#include <algorithm>
#include <string>
#include <vector>

#include "swfcore/core/FileStream.h"
#include "swfcore/core/Library.h"
#include "swfcore/core/MemBuf.h"
#include "swfcore/display/Character.h"
#include "swfcore/display/DisplayList.h"
#include "swfcore/display/DisplayObjectContainer.h"
#include "swfcore/display/RootMovie.h"
#include "swfcore/display/SpriteInstance.h"
#include "swfcore/render/BitmapTextureCache.h"
#include "swfcore/render/FontFace.h"
#include "swfcore/render/GlyphCache.h"
#include "swfcore/render/GlyphProvider.h"
#include "swfcore/script/LibraryContext.h"
#include "swfcore/script/Player.h"
#include "swfcore/script/PlayerDebugger.h"
#include "swfcore/script/RenderFX.h"
#include "swfcore/swf/MovieDefImpl.h"
#include "swfcore/text/EditTextCharacter.h"
#include "swfcore/text/Font.h"
#include "swfcore/text/TextRecord.h"
#include "zkf/debugger/ObjectIds.h"
#include "zkf/debugger/Packet.h"

namespace swfcore {

// Gives 0 when there is no player, root movie or definition, so it can be asked at any time.
int32_t PlayerDebugger::getRootSerial()
{
    RootMovie* root = mPlayer != nullptr ? mPlayer->getRootMovie() : nullptr;
    MovieDefImpl* definition = root != nullptr ? root->getDefinition() : nullptr;
    return definition != nullptr ? definition->getSerial() : 0;
}

void PlayerDebugger::sendMovieInfo()
{
    RootMovie* root = mPlayer->getRootMovie();
    MovieDefImpl* definition = root != nullptr ? root->getDefinition() : nullptr;
    RenderFX* host = mPlayer->getRenderFX();
    static const uint8_t kNoId[16] = {};
    // The fields are written in a fixed order whether or not a host or definition exists; a
    // missing one is filled in rather than left out, so the reader's position stays right. The id
    // takes 16 bytes in both cases.
    zkf::debugger::PacketWriter& packet = beginMessage(kMovieInformation);
    packet.WriteString(host != nullptr ? host->getMovieName().c_str() : "");
    packet.WriteBool(mPlayer->isAS3());
    packet.WriteUInt32(uint32_t(definition != nullptr ? definition->getSerial() : 0));
    packet.WriteBytes(definition != nullptr ? definition->getDebugId() : kNoId, 16);
    send(packet);
}

void PlayerDebugger::answerSwdRequest(int32_t serial)
{
    RootMovie* root = mPlayer->getRootMovie();
    MovieDefImpl* definition = root != nullptr ? root->getDefinition() : nullptr;
    RenderFX* host = mPlayer->getRenderFX();
    // The serial ties the request to one definition: a request made for a movie that has since
    // been replaced no longer matches and gets no answer.
    if (definition == nullptr || host == nullptr || serial != definition->getSerial()) {
        return;
    }
    const uint8_t* id = definition->getDebugId();
    if (std::all_of(id, id + 16, [](uint8_t b) { return b == 0; })) {
        return;
    }
    // The debug file lies beside the movie: menu.swf, menu.swd.
    std::string path = host->getMovieName().c_str();
    // back() below needs at least one character.
    if (path.empty()) {
        return;
    }
    path.back() = 'd';
    FileStream file;
    if (!file.open(path.c_str(), "rb")) {
        return;
    }
    MemBuf bytes;
    file.readAll(bytes);
    file.close();
    if (bytes.size() <= 0) {
        return;
    }
    // The same bytes serve twice: the debugger loads them for its own use, then sends them on
    // unchanged.
    loadSwd(bytes.data(), size_t(bytes.size()));
    send(beginMessage(kSwd).WriteBytes(bytes.data(), size_t(bytes.size())));
}

// A bitmap of the root definition is named by its place in the
// definition's list, from 1: the list only grows while the movie lives, so
// the number stays the bitmap's, and 0 is left for none.
void PlayerDebugger::sendBitmaps()
{
    RootMovie* root = mPlayer->getRootMovie();
    MovieDefImpl* definition = root != nullptr ? root->getDefinition() : nullptr;
    // The count goes out ahead of the entries, so the loop must write exactly that many. A null
    // entry is therefore sent with zero sizes and no texture instead of being skipped.
    const int32_t count = definition != nullptr ? definition->getBitmapInfoCount() : 0;
    zkf::debugger::PacketWriter& packet = beginMessage(kBitmaps);
    packet.WriteUInt32(uint32_t(count));
    for (int32_t i = 0; i < count; ++i) {
        BitmapInfo* info = definition->getBitmapInfo(i);
        packet.WriteUInt32(uint32_t(i + 1));
        packet.WriteString("");
        packet.WriteUInt32(4u);
        packet.WriteUInt32(info != nullptr ? uint32_t(info->getWidth()) : 0u);
        packet.WriteUInt32(info != nullptr ? uint32_t(info->getHeight()) : 0u);
        packet.WriteBool(info != nullptr && info->hasTexture());
    }
    send(packet);
}

void PlayerDebugger::sendCacheTextures()
{
    LibraryContext* context = get_library_context(mPlayer);
    // The caches are gathered first because their number has to precede them in the packet. There
    // are at most two: the glyph provider's and the bitmap fonts'.
    std::vector<GlyphCache*> caches;
    if (context != nullptr) {
        if (GlyphProvider* provider = context->getGlyphProvider()) {
            if (GlyphCache* cache = provider->getGlyphCache()) {
                caches.push_back(cache);
            }
        }
        if (BitmapTextureCache* fonts = context->getBitmapFontCache()) {
            if (GlyphCache* cache = fonts->getGlyphCache()) {
                caches.push_back(cache);
            }
        }
    }
    zkf::debugger::PacketWriter& packet = beginMessage(kCacheTextures);
    packet.WriteUInt32(uint32_t(caches.size()));
    for (GlyphCache* cache : caches) {
        // Each factor is widened before the product, so a large cache cannot overflow an int. A
        // cache of 1024 by 512 at 1 byte per pixel sends 524288 bytes.
        const size_t bytes = size_t(cache->getWidth()) * size_t(cache->getHeight()) * size_t(cache->getBytesPerPixel());
        packet.WriteUInt32(uint32_t(cache->getBytesPerPixel()));
        packet.WriteUInt32(uint32_t(cache->getWidth()));
        packet.WriteUInt32(uint32_t(cache->getHeight()));
        // A cache being written holds its texture locked already.
        const uint8_t* pixels = cache->getPixels();
        BitmapInfo* texture = pixels == nullptr ? cache->getTexture() : nullptr;
        if (texture != nullptr) {
            pixels = texture->lockPixelsForWrite();
        }
        if (pixels != nullptr) {
            packet.WriteBytes(pixels, bytes);
        } else {
            // The reader counts on the size: a texture that cannot be read
            // sends blank pixels.
            const std::vector<uint8_t> blank(bytes, 0);
            packet.WriteBytes(blank.data(), bytes);
        }
        // The texture is set only when the pixels had to be locked here, so a cache that was being
        // written keeps its own lock. Null pixels mean the lock failed and there is nothing to
        // undo.
        if (texture != nullptr && pixels != nullptr) {
            texture->unlock();
        }
    }
    send(packet);
}

// Writes three parts in a row: the provider's faces, the root definition's fonts, and the text
// fields with the style of each line. The first two start with a count; the fields do not and
// simply run to the end of the packet. Without a glyph provider no report is sent at all.
void PlayerDebugger::sendFontReport()
{
    LibraryContext* context = get_library_context(mPlayer);
    GlyphProvider* provider = context != nullptr ? context->getGlyphProvider() : nullptr;
    if (provider == nullptr) {
        return;
    }
    zkf::debugger::PacketWriter& packet = beginMessage(kFonts);
    const GlyphProvider::FaceTable& faces = provider->getFaces();
    packet.WriteUInt32(uint32_t(faces.count()));
    for (const auto& entry : faces) {
        // A font that was not found keeps its key and reports nothing else.
        FontFace* face = entry.value.get();
        packet.WriteString(entry.key.c_str());
        packet.WriteString(face != nullptr ? face->getPath().c_str() : "");
        packet.WriteUInt32(face != nullptr ? uint32_t(face->getMemorySize()) : 0u);
        packet.WriteUInt32(face != nullptr ? uint32_t(face->getGlyphInfoCount()) : 0u);
    }
    RootMovie* root = mPlayer->getRootMovie();
    MovieDefImpl* definition = root != nullptr ? root->getDefinition() : nullptr;
    Array<CharacterDef*> fonts;
    if (definition != nullptr) {
        definition->collectFonts(fonts);
    }
    // Null entries are part of this count, so the loop writes them as an empty name and 0 glyphs.
    packet.WriteUInt32(uint32_t(fonts.size()));
    for (CharacterDef* entry : fonts) {
        Font* font = static_cast<Font*>(entry);
        packet.WriteString(font != nullptr ? font->getName().c_str() : "");
        packet.WriteUInt32(font != nullptr ? uint32_t(font->getGlyphCount()) : 0u);
    }
    // The text fields from the root sprite down, through containers.
    std::vector<Character*> pending;
    if (SpriteInstance* top = root != nullptr ? root->getRootSpriteInstance() : nullptr) {
        pending.push_back(top);
    }
    while (!pending.empty()) {
        Character* node = pending.back();
        pending.pop_back();
        if (EditTextCharacter* field = as_edit_text(node)) {
            packet.WriteString(field->getTargetPath().c_str());
            packet.WriteString(field->getText().c_str());
            const Array<TextLine>& lines = field->getLines();
            const Array<TextRecord>& records = field->getRecords();
            packet.WriteUInt32(uint32_t(lines.size()));
            for (const TextLine& line : lines) {
                // The record that holds the line's first glyph styles it.
                const TextRecord* style = nullptr;
                int32_t first = 0;
                for (const TextRecord& record : records) {
                    if (line.start < first + record.glyphs.size()) {
                        style = &record;
                        break;
                    }
                    first += record.glyphs.size();
                }
                Font* font = style != nullptr ? const_cast<TextRecord*>(style)->font.get() : nullptr;
                packet.WriteString(font != nullptr ? font->getName().c_str() : "");
                packet.WriteBool(font != nullptr && font->isBold());
                packet.WriteBool(font != nullptr && font->isItalic());
                packet.WriteUInt32(style != nullptr ? uint32_t(int32_t(style->height)) : 0u);
            }
        }
        if (node->is(Character::kContainerId)) {
            DisplayList& list = static_cast<DisplayObjectContainer*>(node)->getDisplayList();
            // Pushed from last to first, the children come off the stack from first to last, so
            // fields are reported in display list order. The explicit stack also keeps deep
            // nesting off the native one.
            for (int32_t i = list.size() - 1; i >= 0; --i) {
                if (Character* child = list.at(i)) {
                    pending.push_back(child);
                }
            }
        }
    }
    send(packet);
}

BitmapInfo* PlayerDebugger::getShownBitmap()
{
    RootMovie* root = mPlayer != nullptr ? mPlayer->getRootMovie() : nullptr;
    MovieDefImpl* definition = root != nullptr ? root->getDefinition() : nullptr;
    // The number is kept from an earlier message and counts from 1, so it is checked against the
    // current definition on each call. With 3 bitmaps, 1 to 3 map to indices 0 to 2, while 0 and 4
    // give null.
    if (definition == nullptr || mShownBitmap == 0 || mShownBitmap > uint32_t(definition->getBitmapInfoCount())) {
        return nullptr;
    }
    return definition->getBitmapInfo(int32_t(mShownBitmap - 1));
}

// A null object is a valid argument and is reported as id 0, meaning that nothing has the focus.
void PlayerDebugger::sendFocus(Character* object)
{
    if (!isConnected()) {
        return;
    }
    ASObject* focused = object;
    send(beginMessage(kFocus).WriteUInt32(focused != nullptr ? focused->getDebugId() : 0u));
}

}  // namespace swfcore
