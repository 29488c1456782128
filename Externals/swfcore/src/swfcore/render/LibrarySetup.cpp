/*
 * Brings the library up and down in a fixed order and holds the process-wide state that goes with
 * it: the host, the default context, the render handler made here and a few drawing flags. Startup
 * goes from heaps and handler through the script tables to the context with its two text caches,
 * and shutdown undoes this with the heaps closed near the end. The remaining functions reach the
 * caches through a context, to empty them after a language change or to end their write locks.
 */
#include "swfcore/core/Library.h"

#include "swfcore/builtins/ASGraphics.h"
#include "swfcore/builtins/ASTimer.h"
#include "swfcore/builtins/SpriteMethods.h"
#include "swfcore/core/Alloc.h"
#include "swfcore/display/CharacterHandle.h"
#include "swfcore/display/DisplayPackage.h"
#include "swfcore/display/SpriteInstance.h"
#include "swfcore/render/BitmapTextureCache.h"
#include "swfcore/render/EngineRenderHandler.h"
#include "swfcore/render/GlyphCache.h"
#include "swfcore/render/GlyphProvider.h"
#include "swfcore/render/InitParams.h"
#include "swfcore/render/RenderHandler.h"
#include "swfcore/render/RenderTweakables.h"
#include "swfcore/script/BuiltinMethods.h"
#include "swfcore/script/ClassLibraryPackages.h"
#include "swfcore/script/DebuggerModule.h"
#include "swfcore/script/EventId.h"
#include "swfcore/script/InstructionTable.h"
#include "swfcore/script/IntervalTimerFactory.h"
#include "swfcore/script/LibraryContext.h"
#include "swfcore/script/Player.h"
#include "swfcore/script/RenderFX.h"
#include "swfcore/script/StandardMembers.h"
#include "swfcore/swf/TagLoaders.h"
#include "swfcore/text/EditTextCharacter.h"

// Library setup sits above the reader and the render handler it makes; its
// declarations are in core, where every layer reaches them.
namespace swfcore {

namespace {

// Borrowed from the caller of init_library() and not deleted here, so it has to stay alive until
// shutdown_library() returns.
HostInterface* sHost = nullptr;
// Doubles as the mark that the library is running: init_library() does nothing while it is set.
LibraryContext* sContext = nullptr;
// The handler this setup made; one a test installed itself is not ours to
// delete.
RenderHandler* sOwnedHandler = nullptr;
// These drawing flags are plain globals that neither init_library() nor shutdown_library()
// touches, so a value set once carries over to the next start.
bool sFringe = false;
bool sOutline = false;
int32_t sTesselation = 0;

}  // namespace

// A second call without a shutdown in between is ignored, and its parameters with it.
void init_library(const InitParams& params)
{
    if (sContext != nullptr) {
        return;
    }
    sHost = params.host;
    init_unit_heaps();
    DebuggerModule::create();
    register_render_tweakables();
    // The handler has to be installed before the caches are constructed further down, because a
    // GlyphCache asks for its texture in its constructor and would otherwise remain without one.
    if (params.driver) {
        sOwnedHandler = createRenderHandler(params);
        set_render_handler(sOwnedHandler);
        sOwnedHandler->initialize();
    }
    init_standard_method_names();
    register_sprite_natives();
    register_sprite_drawing_methods();
    registerSpriteMethods();
    init_standard_member_names();
    set_display_package_filler(fill_display_package);
    set_interval_timer_factory(&get_timer_interval_factory());
    sContext = new LibraryContext;
    sContext->setCaches(new GlyphProvider(params.glyphCacheWidth, params.glyphCacheHeight, params.glyphScale),
                        new BitmapTextureCache(params.bitmapFontCacheWidth, params.bitmapFontCacheHeight));
    sContext->setDriver(params.driver.get());
    // Done last, when the context already has its caches and driver.
    if (sOwnedHandler != nullptr) {
        sOwnedHandler->setLibraryContext(sContext);
    }
}

void init_library(HostInterface* host)
{
    InitParams params;
    params.host = host;
    init_library(params);
}

// May be followed by a new init_library(), as the context, the handler and the host are all set
// back to null.
void shutdown_library()
{
    if (sContext != nullptr) {
        if (sOwnedHandler != nullptr) {
            // The handler lets go of the context first, so that it does not keep a pointer to a
            // deleted object.
            sOwnedHandler->setLibraryContext(nullptr);
        }
        // Both caches go while the handler is still installed, since a GlyphCache unlocks its
        // texture on destruction. They are fetched through the context and therefore have to be
        // deleted before it.
        delete sContext->getGlyphProvider();
        delete sContext->getBitmapFontCache();
        delete sContext;
        sContext = nullptr;
    }
    if (sOwnedHandler != nullptr) {
        // Someone may have installed another handler since; that one is left in place, and only
        // our own is removed and deleted. The timer factory below is treated the same way.
        if (get_render_handler() == sOwnedHandler) {
            set_render_handler(nullptr);
        }
        delete sOwnedHandler;
        sOwnedHandler = nullptr;
    }
    clear_tag_loaders();
    if (get_interval_timer_factory() == &get_timer_interval_factory()) {
        set_interval_timer_factory(nullptr);
    }
    // The tables hold player objects and memory of the unit heaps.
    clear_event_names();
    clear_standard_method_names();
    clear_standard_member_names();
    avm2_free_instruction_table();
    DebuggerModule::destroy();
    close_unit_heaps();
    sHost = nullptr;
}

HostInterface* get_host_interface()
{
    return sHost;
}

LibraryContext* get_library_context()
{
    return sContext;
}

LibraryContext* get_library_context(const Player* player)
{
    // Falls back to the default context for a null player and for one without a context, so the
    // result is null only if the library is not set up either.
    return player != nullptr && player->getLibraryContext() != nullptr ? player->getLibraryContext() : sContext;
}

// Empties the glyph caches and lays out all text fields again. A null context stands for the
// default one, and without either nothing happens. The caches must be emptied first: a layout done
// earlier could rely on glyph rectangles that the reset then makes invalid.
void reset_text_caches(LibraryContext* context)
{
    if (context == nullptr) {
        context = sContext;
    }
    if (context == nullptr) {
        return;
    }
    if (GlyphProvider* glyphs = context->getGlyphProvider()) {
        glyphs->resetCache();
    }
    if (BitmapTextureCache* bitmapFonts = context->getBitmapFontCache()) {
        bitmapFonts->resetCache();
    }
    // Every field keeps its text and is laid out again, so that the glyphs
    // it draws are rasterised afresh for the new language. Emptying the
    // fields would lose the texts the movies set themselves (labels, signs),
    // which nobody sets again.
    for (Player* player : context->getPlayers()) {
        RenderFX* host = player != nullptr ? player->getRenderFX() : nullptr;
        if (host == nullptr) {
            continue;
        }
        Array<CharacterHandle> all;
        host->findCharacters(all, CharacterHandle(), nullptr, RenderFX::FIND_ALL);
        for (CharacterHandle& handle : all) {
            // The search returns characters of every kind, so this test has to precede the static
            // cast.
            if (handle.isEditText()) {
                static_cast<EditTextCharacter*>(handle.getCharacter())->formatText();
            }
        }
    }
}

// Closes the write locks that adding glyphs left open; the next glyph added locks the texture
// again. Unlike reset_text_caches(), a null context is not replaced by the default one but
// ignored.
void upload_glyph_caches(LibraryContext* context)
{
    if (context == nullptr) {
        return;
    }
    if (GlyphProvider* glyphs = context->getGlyphProvider(); glyphs != nullptr && glyphs->getGlyphCache() != nullptr) {
        glyphs->getGlyphCache()->upload();
    }
    if (BitmapTextureCache* bitmapFonts = context->getBitmapFontCache();
        bitmapFonts != nullptr && bitmapFonts->getGlyphCache() != nullptr) {
        bitmapFonts->getGlyphCache()->upload();
    }
}

void set_fringe_flag(bool on)
{
    sFringe = on;
}

bool get_fringe_flag()
{
    return sFringe;
}

void set_outline_flag(bool on)
{
    sOutline = on;
}

bool get_outline_flag()
{
    return sOutline;
}

void set_tesselation_flag(int32_t flag)
{
    sTesselation = flag;
}

int32_t get_tesselation_flag()
{
    return sTesselation;
}

float tesselation_tolerance_scale()
{
    // Any non-zero flag tightens the tolerance to 80 percent, so the size of the value makes no
    // difference here.
    return sTesselation != 0 ? 0.8f : 1.0f;
}

}  // namespace swfcore
