#!/usr/bin/env python3
"""Keeps the libraries layered.

Fails (exit 1, listing file:line) when a library's source or public header
  (a) includes a header of a higher layer: a higher folder of its own library,
      or any folder of a library above it, or
  (b) includes an operating-system header outside a platform folder.

Run from anywhere: scripts/check-layers.py [repository root]
"""

import os
import re
import sys

# ---------------------------------------------------------------------------
# The layer table. Libraries lowest first: a library may include the ones
# before it, never the ones after it. Within a library, its folders are listed
# in layers, lowest first; folders of one layer may include each other, a
# folder may include any layer below its own. "*" stands for every folder of
# the library (a library not yet split into layers). A folder named
# "platform" or "platform/<name>" is a platform folder: the only place where
# the operating-system headers below may be included.
#
# To add a library: append (name, root, layers) after the libraries it uses.
# To add a folder: put it in the layer whose headers it needs, below every
# folder that includes it.
LIBRARIES = [
    ("zkf", "Externals/zkf", [
        ["core", "platform/posix"],  # threads, locks, text; the system calls they need
        ["mem"],                      # allocators
        ["debugger"],                 # profiler, counters, the debugger tool link
        ["io"],                       # files, archives, file system
        ["task"],                     # task groups and directors
        ["event", "input"],           # events and the input devices that post them
        ["debug", "remote"],          # debug display, remote controller
        ["app"],                      # the application object and its platform interface
        ["devtools"],                 # the framework's debugger modules (files, macros, properties)
        ["platform/sdl"],             # the desktop window, input and entry over SDL
    ]),
    ("tessel", "Externals/tessel", [
        ["*"],
    ]),
    # The Flash player core.
    ("swfcore", "Externals/swfcore", [
        # the GLU polygon tessellator the shape tessellation feeds
        ["platform"],
        # allocator, strings, references, containers, log; script values,
        # objects and the standard tables, which the library's start fills
        ["core", "script"],
        # SWF records, movie and sprite definitions, the tag loaders; bitmaps
        # and the render handler's interface; filters; fonts and text; the
        # built-ins over display objects (geometry, the cursor globals); the
        # library's assembly (global bindings and class packages)
        ["swf", "render", "display", "text", "builtins", "library"],
        ["host"],  # the game's host object: its hooks, natives and extension bindings
    ]),
    # The audio engine: over zkf only (it names no tessel header).
    ("aulo", "Externals/aulo", [
        ["core"],                     # memory, locks, clock, random draws, paced threads, linear allocator
        # (software mixer) the waveOut-like output device over SDL's audio
        ["platform"],
        ["io"],                       # file objects, file system, streams, archives
        # the facade, its internals and records; the decoders (which report
        # the engine's format record, and whose factories the engine registers)
        ["engine", "decoder"],
        # vehicle sounds: the ".alvs" package, its segment cursors and buffer
        # pool, and the plug-in's layers, events and sounds
        ["vs"],
    ]),
    # The social library (memory streams so far).
    ("sociallib", "Externals/sociallib", [
        ["*"],
    ]),
    # The HTTP client library: its system calls (threads, priorities, sleep,
    # wall clock, OpenSSL, the executable's name and kernel release) below
    # everything else.
    ("zkwebtools", "Externals/zkwebtools", [
        ["platform"],
        ["*"],
    ]),
    # The online-services client: its system calls (host name, locale, home
    # folder, the identity file) below everything else.
    ("tolmar", "Externals/tolmar", [
        ["platform"],
        ["*"],
    ]),
    # The in-app purchase client (over the HTTP client library).
    ("iap", "Externals/iap", [
        ["*"],
    ]),
    # The cloud save library (over the online-services client): its file
    # calls below everything else.
    ("savegamelib", "Externals/savegamelib", [
        ["platform"],
        ["*"],
    ]),
    # The offline store (over the framework only).
    ("oi", "Externals/oi", [
        ["*"],
    ]),
    # The game options library (it traces through the game-state framework's
    # runtime support, src/ZKLegacy, which uses zkf only).
    ("GameOptions", "Externals/GameOptions", [
        ["*"],
    ]),
    # The game's own folders (src/<folder>, the root "." reaches them through
    # its src/ folder): the memory manager and the game-state framework's
    # runtime support, then the utilities over them.
    ("game", ".", [
        ["platform"],                 # the game's system calls
        ["MemoryManager", "ZKLegacy"],
        ["Core"],
        # The game's data, actors and UI helpers.
        ["Game",
         # The game states' reward labels and sprites (they and the game
         # object reach each other).
         "Modules", "Sprite"],
        # The program's entry.
        ["Main"],
    ]),
]

# Operating-system headers (an exact name, or a prefix ending in "/" or a
# name prefix ending in "*").
OS_HEADERS = [
    "pthread.h", "unistd.h", "sys/", "dirent.h", "SDL*", "SDL/", "spawn.h", "fcntl.h",
    "netinet/", "arpa/", "netdb.h", "net/", "netpacket/", "ifaddrs.h", "poll.h",
    "GL/glx.h", "X11/", "langinfo.h", "sched.h", "dlfcn.h", "termios.h", "semaphore.h",
]
# GL headers (gl.h, glext.h, glx.h) belong to the system's GL library: the
# engine reaches GL through its own dispatch table outside platform folders.
OS_HEADERS += ["GL/"]
# ---------------------------------------------------------------------------

INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]')
SOURCE_SUFFIXES = (".h", ".hpp", ".inl", ".c", ".cc", ".cpp")


def is_os_header(name):
    for pattern in OS_HEADERS:
        if pattern.endswith("*"):
            if name.startswith(pattern[:-1]):
                return True
        elif pattern.endswith("/"):
            if name.startswith(pattern):
                return True
        elif name == pattern:
            return True
    return False


def is_platform_folder(folder):
    return folder == "platform" or folder.startswith("platform/")


class Library:
    def __init__(self, rank, name, root, layers):
        self.rank = rank
        self.name = name
        self.root = root
        self.layer_of = {}
        self.everything = None
        for index, folders in enumerate(layers):
            for folder in folders:
                if folder == "*":
                    self.everything = index
                else:
                    self.layer_of[folder] = index

    def file_roots(self, top):
        """(directory, prefix stripped to find a file's folder) pairs."""
        base = os.path.join(top, self.root)
        roots = []
        for kind in ("include", "source", "src"):
            directory = os.path.join(base, kind)
            if not os.path.isdir(directory):
                continue
            # Headers under include/<name>/, sources under source/<name>/ when
            # the library nests them so, else straight under source/.
            nested = os.path.join(directory, self.name)
            roots.append((directory, nested if os.path.isdir(nested) else directory))
        return roots

    def layer(self, folder):
        """The layer of a folder, or None when the table does not place it."""
        best = None
        for known, index in self.layer_of.items():
            if folder == known or folder.startswith(known + "/"):
                if best is None or len(known) > len(best[0]):
                    best = (known, index)
        if best is not None:
            return best[1]
        return self.everything


def folder_of(relative):
    """'core/Thread.cpp' -> 'core'; 'platform/posix/X.h' -> 'platform/posix'."""
    parts = relative.replace(os.sep, "/").split("/")[:-1]
    if not parts:
        return ""
    if parts[0] == "platform" and len(parts) > 1:
        return "platform/" + parts[1]
    return parts[0]


def main():
    top = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else
                          os.path.join(os.path.dirname(__file__), ".."))
    libraries = [Library(rank, *entry) for rank, entry in enumerate(LIBRARIES)]
    by_name = {library.name: library for library in libraries}
    faults = []

    def target_of(library, source_dir, file_dir, name):
        """(library, folder) an include names, or None for a foreign header."""
        first = name.split("/", 1)[0]
        if first in by_name and "/" in name:
            target = by_name[first]
            return target, folder_of(name.split("/", 1)[1])
        # A private header of the including library: relative to its own
        # directory or to the library's source root.
        for base in (file_dir, source_dir):
            if os.path.isfile(os.path.join(base, name)):
                full = os.path.normpath(os.path.join(base, name))
                for directory, stripped in library.file_roots(top):
                    if full.startswith(stripped + os.sep):
                        return library, folder_of(os.path.relpath(full, stripped))
                    if full.startswith(directory + os.sep):
                        return library, folder_of(os.path.relpath(full, directory))
        return None

    for library in libraries:
        for directory, stripped in library.file_roots(top):
            for dirpath, _, filenames in os.walk(directory):
                for filename in sorted(filenames):
                    if not filename.endswith(SOURCE_SUFFIXES):
                        continue
                    path = os.path.join(dirpath, filename)
                    shown = os.path.relpath(path, top)
                    if not path.startswith(stripped + os.sep):
                        faults.append(f"{shown}:1: outside the library's {library.name}/ folder")
                        continue
                    folder = folder_of(os.path.relpath(path, stripped))
                    layer = library.layer(folder)
                    if layer is None:
                        faults.append(f"{shown}:1: folder '{folder}' of {library.name} "
                                      "has no layer in scripts/check-layers.py")
                        continue
                    with open(path, encoding="utf-8", errors="replace") as handle:
                        for number, line in enumerate(handle, 1):
                            match = INCLUDE.match(line)
                            if not match:
                                continue
                            name = match.group(2)
                            if is_os_header(name):
                                if not is_platform_folder(folder):
                                    faults.append(f"{shown}:{number}: operating-system header "
                                                  f"<{name}> outside a platform folder")
                                continue
                            target = target_of(library, stripped, dirpath, name)
                            if target is None:
                                continue
                            other, other_folder = target
                            if other.rank > library.rank:
                                faults.append(f"{shown}:{number}: {library.name} includes "
                                              f"{name} of {other.name}, a library above it")
                                continue
                            if other is not library:
                                continue
                            other_layer = library.layer(other_folder)
                            if other_layer is not None and other_layer > layer:
                                faults.append(f"{shown}:{number}: {folder or '(top)'} includes "
                                              f"{name} of {other_folder}, a higher layer")

    for fault in faults:
        print(fault)
    if faults:
        print(f"{len(faults)} layering fault(s); the table is at the top of scripts/check-layers.py")
        return 1
    print(f"layers hold: {', '.join(library.name for library in libraries)}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
