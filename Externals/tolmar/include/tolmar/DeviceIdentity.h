#pragma once

#include <string>

#include "tolmar/ClientRecord.h"

namespace tolmar {

// The numbers of this machine (code left empty). From the first Ethernet
// adapter's hardware address, taken as an 8-byte field (a 6-byte address
// padded with zeros): little-endian 16-bit values at byte offsets 0, 4, 5
// and 1. Without an Ethernet adapter the numbers are drawn at random once
// and kept in a file in the home folder, readable by the user only, so that
// such machines do not all share one anonymous account; only when that file
// can be neither read nor written does a fixed text stand in.
ClientRecord ReadDeviceIdentity();

// Reads decimal numbers one after another from the text into the record's
// numbers, in order; numbers the text lacks keep their value.
void ParseClientNumbers(ClientRecord& record, const char* text);

// One letter per number: 'a' plus the number modulo 25 ("a" to "y").
std::string ClientCodeFor(const ClientRecord& record);

// The process's identity, read on first use and kept for the life of the
// process (later calls do not read the adapters again). Safe from any
// thread.
ClientRecord DeviceIdentity();
// Remakes the code of the process's identity from its numbers.
void MakeClientCode();

// "win32_" and the four numbers as 16 little-endian bytes: the anonymous
// account's user name is its standard Base64 (the server knows the prefix).
std::string BuildAnonymousSeed(const ClientRecord& record);

// The name of the file that keeps drawn numbers, in the home folder.
extern const char* const kIdentityFileName;

}  // namespace tolmar
