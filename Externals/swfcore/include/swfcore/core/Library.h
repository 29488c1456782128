#pragma once

namespace swfcore {

class HostInterface;

// The player's start and end. Initialisation opens the unit heaps before
// anything of the player allocates and installs the host; shutdown closes
// the heaps last, after every player object is gone (their leak warnings
// still reach the host), and then forgets the host.
void init_library(HostInterface* host);
void shutdown_library();

// The host installed by init_library, or null.
HostInterface* get_host_interface();

}  // namespace swfcore
