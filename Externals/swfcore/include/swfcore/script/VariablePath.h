#pragma once

#include <cstdint>

namespace swfcore {

class String;

// Splits a variable name with a path: the text after the last ':' (a '/'
// right before it belongs to neither part), else after the last '.'. False
// for a name without a path.
bool splitVariablePath(const String& name, String& path, String& variable);

// An absolute path ('/' first, or a drive letter's ':' second) as it
// stands; any other is appended to the base directory.
String makeFilePath(const String& baseDirectory, const String& path);

// What a url loads: 1 a movie (longer than ".swf" and ending so), 2 a JPEG
// (".jpg"), 0 any other picture; endings match ignoring case.
int32_t getFileKind(const String& path);

}  // namespace swfcore
