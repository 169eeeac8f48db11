#!/usr/bin/env bash
# Checks what libqiro exports: its SONAME, the public names, and nothing of
# namespace core; and that the native consumer needs no library of the
# project but libqiro.
#   check_exports.sh LIBRARY CONSUMER
set -euo pipefail
lib=$1
consumer=$2
needed=$(readelf -d "$consumer" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p')
for n in $needed; do
  case "$n" in
    libqiro.so.2.6.0|libstdc++.so.*|libm.so.*|libgcc_s.so.*|libc.so.*|libasan.so.*|libubsan.so.*) ;;
    *) echo "the consumer needs $n" >&2; exit 1 ;;
  esac
done
# The lists go to grep as here-strings: grep -q stops reading at its first
# match, and under pipefail a writer still feeding a pipe (a list longer than
# the pipe's buffer, as in an unoptimised build) would fail the check.
if ! grep -qx libqiro.so.2.6.0 <<<"$needed"; then
  echo "the consumer does not need libqiro.so.2.6.0" >&2
  exit 1
fi
soname=$(readelf -d "$lib" | sed -n 's/.*(SONAME).*\[\(.*\)\]/\1/p')
if [ "$soname" != "libqiro.so.2.6.0" ]; then
  echo "SONAME is '$soname', expected libqiro.so.2.6.0" >&2
  exit 1
fi
symbols=$(nm -DC --defined-only "$lib")
# Functions and objects whose own name lies in namespace core (a public
# function may still take a core type as a parameter).
leaked=$(printf '%s\n' "$symbols" | awk '{ $1 = ""; $2 = ""; sub(/^  /, ""); print }' |
         grep -E '^(typeinfo( name)? for |vtable for |guard variable for )?core::' || true)
if [ -n "$leaked" ]; then
  echo "libqiro exports names of namespace core:" >&2
  printf '%s\n' "$leaked" | head -20 >&2
  exit 1
fi
for name in 'qiro::QIRO::QIRO()' 'qiro::DataFrame::DataFrame()' 'qiro::Tuple::getSize() const' \
            'qiro::Variable::value() const' 'interactive(int, char\*\*)' 'qiro_banner\[abi:cxx11\]()' \
            ' verbose$'; do
  if ! grep -q -- "$name" <<<"$symbols"; then
    echo "libqiro does not export $name" >&2
    exit 1
  fi
done
echo "exports: SONAME $soname, $(printf '%s\n' "$symbols" | grep -c ' qiro::') names of namespace qiro"
