# Sourced by the tools that make the docs' pictures: the program built in
# BUILD_DIR (the first argument, default build/), configured there first if
# it is not yet. Sets root, build and program.
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${1:-$root/build}
if [ ! -f "$build/CMakeCache.txt" ]; then
    cmake -S "$root" -B "$build"
fi
cmake --build "$build" --target placardsmith -j"$(nproc)"
program=$(cd "$build" && pwd)/placardsmith
