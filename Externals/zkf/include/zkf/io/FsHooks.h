#pragma once

// The seams through which the archive file system and the checksum table
// plug into the file system.
#include "zkf/io/FsArchiveLookup.h"
#include "zkf/io/FsChecksumVerifier.h"
