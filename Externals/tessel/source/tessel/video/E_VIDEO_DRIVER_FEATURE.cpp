/*
 * Translates driver feature names to their values by binary search in a table that is built and
 * sorted at compile time. The same sorted table is exposed for listing, so its order is
 * alphabetical and not that of the enumeration.
 */
#include "tessel/video/E_VIDEO_DRIVER_FEATURE.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string_view>

namespace tessel::video {

namespace {

// One more than the features, for the "count" entry.
constexpr u32 kFeatureNameCount = EVDF_COUNT + 1;

constexpr std::array<SVideoDriverFeatureName, kFeatureNameCount> makeSortedNames()
{
    std::array<SVideoDriverFeatureName, kFeatureNameCount> names = {{
#define TESSEL_VIDEO_DRIVER_FEATURE_NAME(enumerator, name) {name, enumerator},
        TESSEL_VIDEO_DRIVER_FEATURES(TESSEL_VIDEO_DRIVER_FEATURE_NAME)
#undef TESSEL_VIDEO_DRIVER_FEATURE_NAME
            {"count", EVDF_COUNT},
    }};
    // This order must agree with strcmp in findVideoDriverFeature, or the binary search would miss
    // entries.
    std::sort(names.begin(), names.end(), [](const SVideoDriverFeatureName& a, const SVideoDriverFeatureName& b) {
        return std::string_view(a.Name) < std::string_view(b.Name);
    });
    return names;
}

constexpr std::array<SVideoDriverFeatureName, kFeatureNameCount> kFeatureNames = makeSortedNames();

}  // namespace

const SVideoDriverFeatureName* getVideoDriverFeatureNames()
{
    return kFeatureNames.data();
}

u32 getVideoDriverFeatureNameCount()
{
    return kFeatureNameCount;
}

s32 findVideoDriverFeature(const char* name)
{
    if (name == nullptr) {
        return -1;
    }
    const auto found = std::lower_bound(
        kFeatureNames.begin(), kFeatureNames.end(), name,
        [](const SVideoDriverFeatureName& entry, const char* key) { return std::strcmp(entry.Name, key) < 0; });
    // The search yields the first name not below the key, which may be a different one.
    if (found == kFeatureNames.end() || std::strcmp(found->Name, name) != 0) {
        return -1;
    }
    return static_cast<s32>(found->Value);
}

}  // namespace tessel::video
