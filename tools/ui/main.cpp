// ui-movies: writes the game's interface movies from their description, each
// with its layout index "<movie>.layout.json" beside it.
//
//   ui-movies movies.json OUTDIR
#include <cstdio>
#include <string>

#include "UiMovies.h"

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: ui-movies movies.json OUTDIR\n");
        return 2;
    }
    std::string error;
    if (!uimovies::build_all_with_layouts(argv[1], argv[2], error)) {
        std::fprintf(stderr, "ui-movies: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
