/*
 * Sets up and tears down the library's shared state. The unit heaps open first and close last,
 * because the tables cleared in between hold memory from them; the host is only pointed to and is
 * not deleted here.
 */
#include "swfcore/core/Library.h"

#include "swfcore/core/Alloc.h"
#include "swfcore/script/BuiltinMethods.h"
#include "swfcore/script/EventId.h"
#include "swfcore/script/InstructionTable.h"
#include "swfcore/script/StandardMembers.h"

namespace swfcore {

namespace {

HostInterface* sHost = nullptr;

}  // namespace

void init_library(HostInterface* host)
{
    init_unit_heaps();
    sHost = host;
    init_standard_member_names();
    init_standard_method_names();
}

void shutdown_library()
{
    // The tables hold player objects and memory of the unit heaps.
    clear_standard_method_names();
    clear_standard_member_names();
    clear_event_names();
    avm2_free_instruction_table();
    close_unit_heaps();
    sHost = nullptr;
}

HostInterface* get_host_interface()
{
    return sHost;
}

}  // namespace swfcore
