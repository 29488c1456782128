#!/usr/bin/env bash
# Formats every C and C++ file of the repository with .clang-format.
#   scripts/format.sh           rewrites the files in place
#   scripts/format.sh --check   changes nothing; lists the files that differ
#                               and fails (CTest runs this as FormatCheck)
# Uses Debian's clang-format 14, which scripts/install-deps.sh installs: other
# versions may lay a few constructs out differently.
set -euo pipefail
cd "$(dirname "$0")/.."

formatter="$(command -v clang-format-14 || command -v clang-format || true)"
if [ -z "$formatter" ]; then
    echo "format.sh: clang-format is not installed (scripts/install-deps.sh installs it)" >&2
    exit 2
fi

if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    mapfile -t files < <(git ls-files --cached --others --exclude-standard -- '*.cpp' '*.h' '*.hpp' '*.inl' '*.c' | while read -r f; do [ -f "$f" ] && echo "$f"; done)
else
    mapfile -t files < <(find Externals samples testing bench fuzz tools src -type f \( -name '*.cpp' -o -name '*.h' -o -name '*.hpp' -o -name '*.inl' -o -name '*.c' \) 2>/dev/null | sort)
fi

if [ "${1:-}" = "--check" ]; then
    if ! report="$("$formatter" --dry-run --Werror "${files[@]}" 2>&1)"; then
        echo "Not formatted (run scripts/format.sh):"
        printf '%s\n' "$report" | grep -oE '^[^:]+:[0-9]+:[0-9]+: error' | cut -d: -f1 | sort -u | sed 's/^/  /'
        exit 1
    fi
    echo "All ${#files[@]} files are formatted."
    exit 0
fi

"$formatter" -i "${files[@]}"
