// psrecipe: checks particle effect recipes and prints what each sets.
#include <cstdio>
#include <string>

#include "PsRecipe.h"

// Exits with 2 when no recipe is named, 1 when at least one could not be loaded, and 0 when all
// were read.
int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: psrecipe <recipe>...\n");
        return 2;
    }
    int status = 0;
    for (int i = 1; i < argc; ++i) {
        psrecipe::SRecipe recipe;
        std::string error;
        if (!psrecipe::load(argv[i], recipe, error)) {
            std::fprintf(stderr, "psrecipe: %s\n", error.c_str());
            status = 1;
            // A bad recipe does not stop the run: the ones after it are still read and printed,
            // and status stays 1 even if they succeed.
            continue;
        }
        std::printf("%s: %zu values, %zu curves\n", argv[i], recipe.values.size(), recipe.curves.size());
        for (const psrecipe::SValue& v : recipe.values) {
            std::printf("  %u", v.id);
            for (double d : v.values) {
                std::printf(" %g", d);
            }
            std::printf("\n");
        }
        for (const psrecipe::SCurve& c : recipe.curves) {
            std::printf("  curve %u:", c.id);
            for (const psrecipe::SCurveKey& k : c.keys) {
                std::printf(" %d:", k.timeMs);
                for (size_t v = 0; v < k.values.size(); ++v) {
                    // The comma goes before each value but the first, so a key prints in the
                    // recipe's own form, such as 0:1,1,1.
                    std::printf(v == 0 ? "%g" : ",%g", static_cast<double>(k.values[v]));
                }
            }
            std::printf("\n");
        }
    }
    return status;
}
