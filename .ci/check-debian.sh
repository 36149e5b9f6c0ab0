#!/usr/bin/env bash
# Builds and checks the Debian package the way Debian's own infrastructure
# does. On this host, from a clone of HEAD: the source package and the .deb
# with dpkg-buildpackage, which runs the suite, and the .deb again with
# nocheck. Then for Debian 12 and 13, alongside each other, in clean roots
# made from an mmdebstrap tarball: sbuild, which runs the suite, then that
# release's lintian, piuparts and the autopkgtest (.ci/sbuild.conf), and
# sbuild's arm64 cross build. The nocheck .deb files must be byte-identical
# to sbuild's of this host's release.
set -euo pipefail
cd "$(dirname "$0")/.."
source .ci/lib.sh

host=$host_release
arch=$(dpkg --print-architecture)
version=$(dpkg-parsechangelog -S Version)
work=$(mktemp -d /var/tmp/helloworld-debian.XXXXXX)
# sbuild's and autopkgtest's roots, not in /tmp, which may be a small tmpfs.
export TMPDIR=/var/tmp
# For every build here, sbuild's too: the options pass into its root.
DEB_BUILD_OPTIONS="parallel=$(nproc)"
export DEB_BUILD_OPTIONS
export SBUILD_CONFIG=$PWD/.ci/sbuild.conf

# Unshare roots map their users to subordinate ids of the user who makes
# them, and root has none by default. Run as root, this check gives root a
# range in /etc/subuid and /etc/subgid for its own length only: each file is
# put back exactly as it was (or removed, if there was none) when it ends,
# however it ends. An entry for root that is already there is left alone.
ids_given=()
give_ids() {
    local file start
    for file in /etc/subuid /etc/subgid; do
        [[ ! -e "$file" ]] || ! has '^root:' "$file" || continue
        start=100000
        if [[ -e "$file" ]]; then
            cp -a "$file" "$work/${file##*/}"
            start=$(awk -F: -v start=$start '$2 + $3 > start { start = $2 + $3 } END { print start }' "$file")
        fi
        ids_given+=("$file")
        echo "root:$start:65536" >>"$file"
    done
}
finish() {
    local status=$? file
    # Whatever happens now, the files are put back.
    trap '' INT TERM
    collect_all || true
    for file in "${ids_given[@]}"; do
        if [[ -e "$work/${file##*/}" ]]; then cp -a "$work/${file##*/}" "$file"; else rm -f "$file"; fi
    done
    rm -rf --one-file-system "$work"
    exit "$status"
}
trap finish EXIT
trap 'exit 130' INT && trap 'exit 143' TERM

# What this host may do: sbuild's roots need mounts and a user namespace.
releases=("${debian_releases[@]}") why=""
if cannot_mount; then
    why="their roots need mounts, and this process lacks CAP_SYS_ADMIN"
elif ! unshare --user --map-root-user --mount --pid --fork true 2>/dev/null; then
    why="their unshare roots need a user namespace, which this process may not make (as in a chroot)"
elif ((EUID == 0)); then
    give_ids
fi
[[ -z "$why" ]] || { releases=(); left_out "sbuild, and the lintian, piuparts and autopkgtest after it: $why"; }

# suite_ran LOG WHAT: the build in LOG ran the suite and every case passed
# (none skips natively).
suite_ran() {
    has -E '^100% tests passed, 0 tests failed out of [1-9][0-9]*$' "$1" || fail "$2 did not pass the suite"
    echo "$2: the suite passed, $(sed -n 's/^100% tests passed, 0 tests failed out of //p' "$1") cases"
}

# dpkg_build DIR ARG...: dpkg-buildpackage ARG... in a clone of HEAD; its
# log and the files it makes in $work/DIR.
git clone --quiet . "$work/helloworld"
dpkg_build() {
    local dir=$work/$1
    shift
    mkdir "$dir"
    (cd "$work/helloworld" && dpkg-buildpackage -us -uc "$@") >"$dir/log" 2>&1 ||
        { cat "$dir/log"; fail "dpkg-buildpackage $*"; }
    mv "$work/helloworld"[_-]* "$dir/"
}
dpkg_build dpkg
suite_ran "$work/dpkg/log" "dpkg-buildpackage on $host"

# check_release RELEASE: sbuild of the source package in a root of RELEASE,
# with the checks after it, then the arm64 cross build, in $work/RELEASE.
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
            "$work/dpkg/helloworld_$version.dsc" >"$dir/out" 2>&1 || {
            cat "$dir/out" "$dir/sbuild/helloworld_${version}_$build.build" || true
            fail "sbuild on $1 for $build"
        }
    done
    # The build's part of its log, up to the autopkgtest's suite.
    sed '/^| Changes  /q' "$dir/sbuild/helloworld_${version}_$arch.build" >"$dir/build.log"
    suite_ran "$dir/build.log" "sbuild on $1"
    grep -E '^(Lintian|Piuparts|Autopkgtest): ' "$dir/sbuild/helloworld_${version}_$arch.build"
}
for release in "${releases[@]}"; do background "$release" check_release "$release"; done

# Meanwhile, nocheck: no suite, and the same .deb files as sbuild's of this
# host's release, or else as those built here with the suite.
DEB_BUILD_OPTIONS="$DEB_BUILD_OPTIONS nocheck" dpkg_build nocheck -b
for release in "${releases[@]}"; do collect "$release"; done
reference=$work/$host/sbuild what="sbuild's on $host"
[[ -d "$reference" ]] || reference=$work/dpkg what="those built here with the suite"
for deb in "$reference/"*_"$arch".deb; do
    cmp "$deb" "$work/nocheck/${deb##*/}" || fail "${deb##*/} built here with nocheck differs from $what"
done
echo "DEB_BUILD_OPTIONS=nocheck on $host: the same .deb files as $what"
echo "Debian packages: ok"
