/*
 * Expands the semantic and value type X-macros into null-terminated name lists, indexed by enum
 * value, and hands them out.
 */
#include "tessel/video/E_SHADER_PARAMETER_SEMANTIC.h"
#include "tessel/video/E_SHADER_PARAMETER_TYPE.h"

namespace tessel::video {

namespace {

constexpr const char* PARAMETER_SEMANTIC_NAMES[] = {
#define TESSEL_SHADER_PARAMETER_SEMANTIC_NAME(enumerator, name) name,
    TESSEL_SHADER_PARAMETER_SEMANTICS(TESSEL_SHADER_PARAMETER_SEMANTIC_NAME)
#undef TESSEL_SHADER_PARAMETER_SEMANTIC_NAME
        nullptr};

constexpr const char* PARAMETER_TYPE_NAMES[] = {
#define TESSEL_SHADER_PARAMETER_TYPE_NAME(enumerator, name, size) name,
    TESSEL_SHADER_PARAMETER_TYPES(TESSEL_SHADER_PARAMETER_TYPE_NAME)
#undef TESSEL_SHADER_PARAMETER_TYPE_NAME
        nullptr};

// The extra one is the null entry. A count that drifts from the enum stops the build here.
static_assert(sizeof(PARAMETER_SEMANTIC_NAMES) / sizeof(PARAMETER_SEMANTIC_NAMES[0]) == ESPS_COUNT + 1);
static_assert(sizeof(PARAMETER_TYPE_NAMES) / sizeof(PARAMETER_TYPE_NAMES[0]) == ESPT_COUNT + 1);

}  // namespace

const char* const* getParameterSemanticNames()
{
    return PARAMETER_SEMANTIC_NAMES;
}

const char* const* getParameterTypeNames()
{
    return PARAMETER_TYPE_NAMES;
}

// Accepts any number: ESPT_COUNT and above give "unknown" instead of the null entry or a read past
// the end.
const char* getParameterTypeName(u32 type)
{
    return type < ESPT_COUNT ? PARAMETER_TYPE_NAMES[type] : "unknown";
}

}  // namespace tessel::video
