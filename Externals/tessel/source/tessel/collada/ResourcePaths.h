#pragma once

namespace tessel::collada {

// Whether a file id read from a resource names a file in the resource's
// folder or below it. The id comes from the file's contents, so a hostile
// resource could otherwise reach any file the process may read: absolute
// paths, drive or device prefixes (any colon) and ".." segments that climb
// above the folder are refused. Every reader that builds a path from a
// resource's contents asks this first.
bool staysInFolder(const char* id);

}  // namespace tessel::collada
