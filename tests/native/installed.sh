#!/bin/sh
# Installs a build tree into a temporary prefix and builds the native
# consumer against the install twice: through the CMake package
# (find_package(qiro), target qiro::qiro) and through pkg-config; both runs
# solve the steel model with the installed pelmoraampl.
#   installed.sh BUILD_DIR SOURCE_DIR CXX
set -eu
build=$1 src=$2 cxx=$3
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
prefix=$tmp/prefix
cmake --install "$build" --prefix "$prefix" >/dev/null
mkdir "$tmp/run"
cp "$src/tests/pyomo/models/steel4.qmd" "$tmp/run/"

cmake -S "$src/tests/native/package" -B "$tmp/package" -DCMAKE_PREFIX_PATH="$prefix" \
      -DCMAKE_CXX_COMPILER="$cxx" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$tmp/package" >/dev/null
"$tmp/package/consumer" "$prefix/bin/" "$tmp/run/steel4.qmd"

flags=$(PKG_CONFIG_PATH="$prefix/lib/pkgconfig" pkg-config --cflags --libs qiro)
# shellcheck disable=SC2086
"$cxx" -std=c++17 -o "$tmp/by-pkg-config" "$src/tests/native/consumer.cpp" $flags \
       -Wl,-rpath,"$prefix/lib"
"$tmp/by-pkg-config" "$prefix/bin/" "$tmp/run/steel4.qmd"
