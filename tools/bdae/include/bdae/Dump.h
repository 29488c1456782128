#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace bdae {

// What `bdae-dump` prints of a package or bare resource: its header, its
// relocation entries and the element counts of the root's arrays; or, with
// `tree`, the node libraries as JSON in the shape `bdae-build` reads. Every
// reference is checked against the file; bad input throws
// std::runtime_error with the reason.
std::string dumpFile(const std::vector<uint8_t>& file, bool tree);

// The resource inside a package (the file itself when it is bare).
std::vector<uint8_t> resourceOf(const std::vector<uint8_t>& file);

}  // namespace bdae
