#!/usr/bin/env bash
# Prints a hash of everything the host stand-in writes for every example
# settings file (and the built-in defaults): every mesh format, the text
# points, pictures, the gallery, explain (text and JSON), info and the
# default action's files and summary. Comparing its output between two
# commits shows that a change kept every output byte.
#
#   scripts/output-hashes.sh [BUILD_DIR]    (default: build, already built)
set -euo pipefail
. "$(dirname "$0")/lib.sh"
repo="$repo_root"
host="$(build_dir build "${1:-}")/bin/merovane"
[ -x "$host" ] || { echo "output-hashes.sh: no built merovane in ${host%/bin/merovane}" >&2; exit 1; }
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cd "$work"
export LC_ALL=C.UTF-8
# A picture's width in pixels: --pixels, or --size in a program older than it.
case "$("$host" preview --help)" in *--pixels*) pixels=--pixels ;; *) pixels=--size ;; esac

hash_of() { sha256sum | cut -c1-16; }
# A .3mf is a zip archive: its members, not the archive's timestamps, count.
hash_file() {
  case "$1" in
    *.3mf) unzip -p "$1" | hash_of ;;
    *) hash_of <"$1" ;;
  esac
}

settings=("" "$repo"/examples/*.ini)
for file in "${settings[@]}"; do
  name="$(basename "${file:-built-in}" .ini)"
  mkdir -p "$name" && cd "$name"
  args=(); [ -n "$file" ] && args=("$file")
  "$host" generate "${args[@]}" -q -o m.glb -o m.gltf -o m.obj -o m.ply -o m.stl -o m.3mf -o m.txt >/dev/null
  for out in m.glb m.gltf m.bin m.obj m.mtl m.ply m.stl m.3mf m.txt; do echo "$name generate $out $(hash_file "$out")"; done
  "$host" preview "${args[@]}" -q -o p.png -o p.svg "$pixels" 200 >/dev/null 2>&1 || "$host" preview "${args[@]}" -q -o p.png "$pixels" 200 >/dev/null
  for out in p.png p.svg; do [ -f "$out" ] && echo "$name preview $out $(hash_file "$out")"; done
  echo "$name default-summary $("$host" "${args[@]}" --out out -q 2>&1 | hash_of)"
  for out in out/*; do echo "$name default $(basename "$out") $(hash_file "$out")"; done
  if [ -n "$file" ]; then
    echo "$name explain $("$host" explain "$file" 2>&1 | hash_of)"
    echo "$name explain-json $("$host" explain --json "$file" 2>&1 | hash_of)"
    echo "$name generate-stderr $("$host" generate "$file" -o - 2>&1 >/dev/null | hash_of)"
  fi
  cd ..
done
"$host" gallery "$repo"/examples/*.ini -o gallery.png "$pixels" 160 >/dev/null
echo "gallery $(hash_file gallery.png)"
# info names the library it loaded: its folder differs from build to build.
echo "info $("$host" info | sed "s|$(dirname "$host")/||" | hash_of)"
