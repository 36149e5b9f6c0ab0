#!/usr/bin/env bash
# The Debian package of HEAD, built and checked as Debian's infrastructure
# does: on Debian 12 and 13 beside each other, sbuild (which runs the suite),
# that release's lintian, piuparts and autopkgtest (.ci/sbuild.conf), and an
# arm64 cross build. The host's nocheck .deb must be byte-identical to
# sbuild's of its release: the suite changes nothing, and a clean root's
# build is the host's.
set -euo pipefail
cd "$(dirname "$0")/.."
source .ci/lib.sh

arch=$(dpkg --print-architecture)
version=$(dpkg-parsechangelog -S Version)
work=$(mktemp -d /var/tmp/helloworld-debian.XXXXXX)
# Roots go in TMPDIR, not a small /tmp; the options reach sbuild's roots too.
DEB_BUILD_OPTIONS="parallel=$(nproc)"
export TMPDIR=/var/tmp SBUILD_CONFIG=$PWD/.ci/sbuild.conf DEB_BUILD_OPTIONS

# Unshare roots map users to root's subordinate ids, which it lacks by
# default: for this check only, root gets a range past every other in
# /etc/subuid and /etc/subgid, each put back as it was however this ends.
ids=(/etc/subuid /etc/subgid)
finish() {
    local status=$? file
    trap '' INT TERM
    wait || true
    for file in "${ids[@]}"; do
        if [[ -e "$work/${file##*/}" ]]; then cp -a "$work/${file##*/}" "$file"; fi
        if [[ -e "$work/${file##*/}.none" ]]; then rm -f "$file"; fi
    done
    rm -rf --one-file-system "$work"
    exit "$status"
}
trap finish EXIT
trap 'exit 129' HUP && trap 'exit 130' INT && trap 'exit 143' TERM

releases=("${debian_releases[@]}")
if cannot_mount; then
    why="their roots need mounts, and this process lacks CAP_SYS_ADMIN"
elif ! unshare --user --map-root-user --mount --pid --fork true 2>/dev/null; then
    why="their unshare roots need a user namespace, which this process may not make (as in a chroot)"
fi
if [[ -n "${why:-}" ]]; then
    releases=()
    left_out "sbuild, with lintian, piuparts and the autopkgtest, and the nocheck comparison: $why"
elif ((EUID == 0)); then
    for file in "${ids[@]}"; do
        if [[ -e "$file" ]]; then cp -a "$file" "$work/"; else : >"$work/${file##*/}.none"; : >"$file"; fi
        grep -q '^root:' "$file" ||
            echo "root:$(awk -F: 'BEGIN { s = 100000 } $2 + $3 > s { s = $2 + $3 } END { print s }' "$file"):65536" >>"$file"
    done
fi

git clone --quiet . "$work/helloworld"
(cd "$work" && dpkg-source --build helloworld)

# check_release RELEASE: sbuild's builds and checks on RELEASE, in $work/RELEASE.
check_release() {
    local dir=$work/$1 build options
    mkdir -p "$dir/root" "$dir/sbuild"
    # Debian 12's sbuild needs apt-utils in a Debian 13 root.
    new_root "$1" "$dir/buildd.tar" --variant=buildd --include=apt-utils
    tar -C "$dir/root" -xf "$dir/buildd.tar"
    for build in "$arch" arm64; do
        options=(--source)
        [[ "$build" == "$arch" ]] || options=(--host=arm64 "--profiles=cross,nocheck"
            --no-run-lintian --no-run-piuparts --no-run-autopkgtest)
        HELLOWORLD_RELEASE=$1 HELLOWORLD_ROOTS=$dir sbuild "${options[@]}" --build-dir="$dir/sbuild" \
            "$work/helloworld_$version.dsc" >"$dir/out" 2>&1 || {
            cat "$dir/out" "$dir/sbuild/helloworld_${version}_$build.build" || true
            fail "sbuild on $1 for $build"
        }
    done
    # The build's part of the log (up to the autopkgtest's) ran the suite. sbuild
    # counts a lintian it could not install, and a skipped autopkgtest, as passed.
    sed '/^| Changes  /q' "$dir/sbuild/helloworld_${version}_$arch.build" |
        grep -E '^100% tests passed, 0 tests failed out of [1-9]' || fail "sbuild on $1 ran no suite"
    for check in Lintian Piuparts Autopkgtest; do grep -x "$check: pass" "$dir/sbuild/"*"_$arch.build"; done
}
pids=()
for release in "${releases[@]}"; do
    check_release "$release" >"$work/$release.log" 2>&1 &
    pids+=($!)
done

(cd "$work/helloworld" && DEB_BUILD_OPTIONS="$DEB_BUILD_OPTIONS nocheck" \
    dpkg-buildpackage --no-sign -b >"$work/nocheck.log" 2>&1) || { cat "$work/nocheck.log"; exit 1; }
failed=""
for i in "${!releases[@]}"; do
    wait "${pids[i]}" || failed+=" ${releases[i]}"
    sed "s/^/${releases[i]}: /" "$work/${releases[i]}.log"
done
[[ -z "$failed" ]] || fail "the Debian check on$failed"
if [[ -z "${why:-}" ]]; then
    for deb in "$work/$host_release/sbuild/"*_"$arch".deb; do cmp "$deb" "$work/${deb##*/}"; done
fi
