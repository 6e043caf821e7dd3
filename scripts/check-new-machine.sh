#!/usr/bin/env bash
# Rehearses a new machine: builds a minimal Debian 12 root (debootstrap,
# minbase), clones the current commit into it and runs the README's two
# commands there, timing each. Not part of the test command: it takes many
# minutes. Needs root (debootstrap, chroot, bind mounts).
#
#   scripts/check-new-machine.sh [ROOT_DIR]    (default: /tmp/merovane-new-machine, made anew)
#
# The root is what a new machine has: no compiler, no CMake, no locales. It
# uses the package source this machine is configured with, and gets this
# machine's extra certificate authorities and the variables that name
# certificate bundles, without which npm's registry is refused behind a
# TLS-inspecting proxy. An apt hook rebuilds the system's locales after every
# install, as the locales package does when an install upgrades the C
# library: a test that relied on locales compiled into the system archive
# would lose them here as it would on a machine being upgraded.
set -euo pipefail
repo="$(cd "$(dirname "$0")/.." && pwd)"
root="${1:-/tmp/merovane-new-machine}"
. "$repo/scripts/lib.sh"
[ "$(id -u)" -eq 0 ] || { echo "check-new-machine.sh: needs root (debootstrap, chroot, mounts)" >&2; exit 2; }
commit="$(git -C "$repo" rev-parse HEAD)"
[ -z "$(git -C "$repo" status --porcelain --untracked-files=no)" ] ||
  echo "note: uncommitted changes are not part of the rehearsal; it runs commit $commit"

"$repo/scripts/apt-install.sh" debootstrap

# The package source this machine uses: the first URI of the sources in
# /etc/apt/sources.list.d/ (deb822 form), else of /etc/apt/sources.list.
mirror="$(sed -n 's/^URIs:[[:space:]]*\([^[:space:]]*\).*/\1/p' /etc/apt/sources.list.d/*.sources 2>/dev/null | head -n 1)"
if [ -z "$mirror" ]; then
  mirror="$(sed -n 's/^deb[[:space:]]\+\(\[[^]]*\][[:space:]]\+\)\?\([^[:space:]]*\).*/\2/p' /etc/apt/sources.list 2>/dev/null | head -n 1)"
fi
mirror="${mirror:-http://deb.debian.org/debian}"

mounted=()
cleanup() {
  for ((k = ${#mounted[@]} - 1; k >= 0; k--)); do umount -R -l "${mounted[$k]}" 2>/dev/null || true; done
}
trap cleanup EXIT

seconds() { date +%s; }
started=$(seconds)
echo "== a minimal Debian 12 root in $root (from $mirror)"
rm -rf "$root"
debootstrap --variant=minbase bookworm "$root" "$mirror" >"$root.debootstrap.log" 2>&1 ||
  { tail -n 30 "$root.debootstrap.log"; exit 1; }
# This machine's package sources, replacing the bootstrap's one line.
rm -f "$root/etc/apt/sources.list"
cp -a /etc/apt/sources.list.d/. "$root/etc/apt/sources.list.d/"
[ -f /etc/apt/sources.list ] && cp /etc/apt/sources.list "$root/etc/apt/sources.list"
# Trust anchors, read by ca-certificates when the test command installs it.
mkdir -p "$root/usr/local/share/ca-certificates"
cp -a /usr/local/share/ca-certificates/. "$root/usr/local/share/ca-certificates/" 2>/dev/null || true
# The locale rebuild an upgrade of the C library triggers, after every install.
cat >"$root/etc/apt/apt.conf.d/99rebuild-locales" <<'HOOK'
DPkg::Post-Invoke { "if command -v locale-gen >/dev/null; then locale-gen >/dev/null 2>&1 || true; fi"; };
HOOK
cp /etc/resolv.conf "$root/etc/resolv.conf" 2>/dev/null || true
bootstrapped=$(seconds)

for fs in proc sys dev; do
  mkdir -p "$root/$fs"
  mount --rbind "/$fs" "$root/$fs"
  mount --make-rslave "$root/$fs"
  mounted+=("$root/$fs")
done

git clone -q --no-local "$repo" "$root/root/merovane"
git -C "$root/root/merovane" checkout -q "$commit"

# The environment a CI job starts with, the variables that name this
# machine's certificate bundles and proxies, and the parallel jobs when they
# are limited (see scripts/lib.sh).
environment=(HOME=/root PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin TERM=dumb)
while IFS='=' read -r name _; do
  case "$name" in
    *_CA_CERTS | *_CA_BUNDLE | SSL_CERT_FILE | SSL_CERT_DIR | *_CAINFO | http_proxy | https_proxy | no_proxy | HTTP_PROXY | HTTPS_PROXY | NO_PROXY | \
      CMAKE_BUILD_PARALLEL_LEVEL | CTEST_PARALLEL_LEVEL)
      environment+=("$name=${!name}") ;;
  esac
done < <(env)
in_root() { chroot "$root" env -i "${environment[@]}" bash -c "cd /root/merovane && $1"; }

echo "== the run command: bash scripts/run.sh"
in_root "bash scripts/run.sh && test -s out/defaults.glb && test -s out/defaults.png"
ran=$(seconds)
echo "== the test command: CI=true bash .ci/run"
in_root "CI=true bash .ci/run"
tested=$(seconds)

echo "new machine: passed (commit $commit)"
echo "  root bootstrapped in $((bootstrapped - started)) s"
echo "  run command (installs, builds, writes the default ring) in $((ran - bootstrapped)) s"
echo "  test command in $((tested - ran)) s"
echo "  in all $((tested - started)) s on $(nproc) cores"
