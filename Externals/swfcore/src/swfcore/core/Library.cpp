#include "swfcore/core/Library.h"

#include "swfcore/core/Alloc.h"

namespace swfcore {

namespace {

HostInterface* sHost = nullptr;

}  // namespace

void init_library(HostInterface* host)
{
    init_unit_heaps();
    sHost = host;
}

void shutdown_library()
{
    close_unit_heaps();
    sHost = nullptr;
}

HostInterface* get_host_interface()
{
    return sHost;
}

}  // namespace swfcore
