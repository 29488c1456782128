// The player library for one benchmark run. The library is one per process,
// and the files of a program each set it up their own way (without a host,
// with a host of their own, with a render handler over a driver), so none
// keeps it beyond its run. Declare it before whatever is made with it: it
// shuts the library down when it goes.
#pragma once

#include "swfcore/core/Library.h"
#include "swfcore/render/InitParams.h"

namespace swfbench {

class LibraryRun {
public:
    explicit LibraryRun(swfcore::HostInterface* host = nullptr) { swfcore::init_library(host); }
    explicit LibraryRun(const swfcore::InitParams& params) { swfcore::init_library(params); }
    ~LibraryRun() { swfcore::shutdown_library(); }
    LibraryRun(const LibraryRun&) = delete;
    LibraryRun& operator=(const LibraryRun&) = delete;
};

}  // namespace swfbench
