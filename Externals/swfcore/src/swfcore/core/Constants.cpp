/*
 * Holds the player's process-wide strings and profiler categories, and seeds its random generator.
 * All of it sits in one ProcessConstants object, built by the first call of constants() or, at the
 * latest, during static initialisation of this unit. The accessors go through constants(), while
 * the generator is a separate static that the object seeds as it is built.
 */
#include "swfcore/core/Constants.h"

#include "swfcore/core/ProfilerCategories.h"
#include "swfcore/core/RandomGenerator.h"
#include "swfcore/core/String.h"
#include "zkf/core/ProfilerCategory.h"

namespace swfcore {

namespace {

// A name's position is the index get_property_name takes, from 0 for "_x" to 21 for "_ymouse".
// Entry 19 must keep its place, or the two mouse names would shift.
constexpr const char* kPropertyNames[kPropertyNameCount] = {
    "_x",          "_y",     "_xscale",      "_yscale",    "_currentframe", "_totalframes",  "_alpha",
    "_visible",    "_width", "_height",      "_rotation",  "_target",       "_framesloaded", "_name",
    "_droptarget", "_url",   "_highquality", "_focusrect", "_soundbuftime", "@@ mystery",    "_xmouse",
    "_ymouse",
};

constexpr const char* kTextFormatNames[kTextFormatNameCount] = {
    "font",   "size",  "color",      "bold",        "italic", "underline", "url",
    "target", "align", "leftMargin", "rightMargin", "indent", "leading",
};

String permanentConstant(const char* text)
{
    String string(text);
    string.setPermanent();
    return string;
}

// The members are built in declaration order, which is the order the
// player's start-up expects.
struct ProcessConstants {
    // The body runs after all member initialisers, so these names are filled in once the generator
    // is already seeded.
    ProcessConstants()
    {
        for (int32_t i = 0; i < kPropertyNameCount; ++i) {
            propertyNames[i] = kPropertyNames[i];
        }
        for (int32_t i = 0; i < kTextFormatNameCount; ++i) {
            textFormatNames[i] = kTextFormatNames[i];
        }
    }

    String propertyNames[kPropertyNameCount];
    String defaultInstanceName = permanentConstant("");
    String as3RootName = permanentConstant("root1");
    String stageName = permanentConstant("stage");
#define SWFCORE_PROFILER_CATEGORY_MEMBER(id, name, enabled) zkf::debugger::ProfilerCategory id{name, enabled};
    SWFCORE_PROFILER_CATEGORIES(SWFCORE_PROFILER_CATEGORY_MEMBER)
#undef SWFCORE_PROFILER_CATEGORY_MEMBER
    String placementName = permanentConstant("");
    String textFormatNames[kTextFormatNameCount];
    // The comma expression turns seeding into a member initialiser, which fixes its place in the
    // declaration order.
    bool seeded = (get_random_generator().seed(kRandomSeed), true);
    String empty;
};

// Kept outside ProcessConstants because that constructor uses the generator. Reaching it through
// constants() would re-enter a static still being initialised.
RandomGenerator& processGenerator()
{
    static RandomGenerator sGenerator;
    return sGenerator;
}

ProcessConstants& constants()
{
    // Built on first use, so a static constructor of another unit that needs
    // them finds them ready.
    static ProcessConstants sConstants;
    return sConstants;
}

// Built while statics are, before the game's entry point.
[[maybe_unused]] const bool gConstantsBuilt = (constants(), true);

}  // namespace

// Must not call constants(), as the ProcessConstants constructor itself calls this.
RandomGenerator& get_random_generator()
{
    return processGenerator();
}

uint32_t random_next()
{
    constants();  // seeds the generator
    return processGenerator().next();
}

void seed_random(uint32_t seed)
{
    // Builds the constants first; otherwise their later construction would overwrite the caller's
    // seed with kRandomSeed.
    constants();
    processGenerator().seed(seed);
}

const String& get_property_name(int32_t index)
{
    ProcessConstants& c = constants();
    return index >= 0 && index < kPropertyNameCount ? c.propertyNames[index] : c.empty;
}

const String& get_default_instance_name()
{
    return constants().defaultInstanceName;
}

const String& get_as3_root_name()
{
    return constants().as3RootName;
}

const String& get_stage_name()
{
    return constants().stageName;
}

const String& get_placement_name()
{
    return constants().placementName;
}

const String& get_text_format_name(int32_t index)
{
    ProcessConstants& c = constants();
    return index >= 0 && index < kTextFormatNameCount ? c.textFormatNames[index] : c.empty;
}

zkf::debugger::ProfilerCategory& get_profiler_category(ProfilerCategoryId id)
{
    ProcessConstants& c = constants();
    switch (id) {
#define SWFCORE_PROFILER_CATEGORY_CASE(id, name, enabled) \
    case id:                                              \
        return c.id;
        SWFCORE_PROFILER_CATEGORIES(SWFCORE_PROFILER_CATEGORY_CASE)
#undef SWFCORE_PROFILER_CATEGORY_CASE
    case SPC_COUNT:
        break;
    }
    // Reached for SPC_COUNT and for values outside the enumeration, so the caller gets a usable
    // category.
    return c.SPC_UPDATE;
}

}  // namespace swfcore
