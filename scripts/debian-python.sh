# Sourced by the scripts that build and run the tests and the content tools:
# `python3` is Debian's /usr/bin/python3, with the packages
# scripts/install-deps.sh installs for it (PIL, h2), even where another
# Python comes first in PATH (a version manager's shim, which also costs
# about a second of CPU time a start, and the tests start Python hundreds
# of times). Takes the build folder in $build_dir.
if [ -x /usr/bin/python3 ] && [ "$(command -v python3)" != /usr/bin/python3 ]; then
  mkdir -p "$build_dir/debian-python"
  ln -sfn /usr/bin/python3 "$build_dir/debian-python/python3"
  case "$build_dir" in
    /*) PATH="$build_dir/debian-python:$PATH" ;;
    *) PATH="$(pwd)/$build_dir/debian-python:$PATH" ;;
  esac
  export PATH
fi
