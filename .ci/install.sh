#!/usr/bin/env bash
# .ci/install.sh [PACKAGE...]: installs the packages given, or all CI needs;
# native ones first, then foreign ones (name:arch), adding their architectures.
# A mirror caught mid-sync: an index that fails to download is a warning; a
# foreign library lagging its native twin (multiarch needs one version) is,
# where CI=true and the pinned base suite would downgrade to solve it,
# retried so, listing each downgrade; elsewhere it stops and says how.
set -euo pipefail
# shellcheck source=.ci/lib.sh
source "$(dirname "$0")/lib.sh"

packages=("$@")
((${#packages[@]})) ||
    packages=(cmake make g++ clang clang-format clang-tidy libclang-rt-dev libgtest-dev strace
        shellcheck git build-essential debhelper lintian piuparts mmdebstrap sbuild autopkgtest
        uidmap mandoc man-db musl-tools hyperfine valgrind time jq reprotest diffoscope-minimal
        disorderfs faketime locales-all g++-mingw-w64-i686 g++-mingw-w64-x86-64 wine wine64
        wine32:i386 qemu-user libc6:arm64 wasi-libc lld libclang-rt-dev-wasm32 wabt nodejs)
arch=$(dpkg --print-architecture)
native=() foreign=()
for package in "${packages[@]}"; do
    # By package, not by command: nothing installed by hand is taken for granted.
    [[ "$(dpkg-query -W -f '${Status}' "$package" 2>/dev/null)" != "install ok installed" ]] ||
        continue
    if [[ "$package" == *:* && "${package##*:}" != "$arch" ]]; then
        foreign+=("$package")
        dpkg --add-architecture "${package##*:}"
    else
        native+=("$package")
    fi
done
((${#native[@]} + ${#foreign[@]})) || { echo "install: all ${#packages[@]} are installed"; exit 0; }

log=$(mktemp) pin=$(mktemp)
trap 'rm -f "$log" "$pin"' EXIT
export DEBIAN_FRONTEND=noninteractive
apt_install() {
    apt-get install -y -q --no-install-recommends "$@" >"$log" 2>&1 || { cat "$log"; return 1; }
}
if ! apt-get update -qq 2>"$log"; then
    echo "WARNING: apt-get update could not fetch every index; going on with the others:"
    sed -n 's/^E: Failed to fetch \([^ ]*\) *\(.*\)/  \1: \2/p' "$log"
fi
if ((${#native[@]})); then echo "install: ${native[*]}" && apt_install "${native[@]}"; fi
((${#foreign[@]})) || exit 0
echo "install: ${foreign[*]}"
apt-get install -y -q --no-install-recommends "${foreign[@]}" >"$log" 2>&1 && exit 0

printf 'Package: *\nPin: release n=%s\nPin-Priority: 1001\n' "$host_release" >"$pin"
pinned=(-o "Dir::Etc::Preferences=$pin" --allow-downgrades)
mapfile -t downgrades < <(apt-get install -s "${pinned[@]}" "${foreign[@]}" 2>/dev/null |
    sed -n 's/^Inst \([^ ]*\) \[\([^]]*\)\] (\([^ ]*\) .*/\1 \2 \3/p' |
    while read -r package old new; do
        if dpkg --compare-versions "$new" lt "$old"; then echo "$package $old -> $new"; fi
    done)
((${#downgrades[@]})) || { cat "$log"; exit 1; }
echo "install: the mirror's foreign libraries lag their $arch twins; with $host_release pinned," \
    "this downgrades:"
printf '  %s\n' "${downgrades[@]}"
[[ "${CI:-}" == true ]] || fail "stopped, nothing downgraded; to downgrade, pin release" \
    "n=$host_release at 1001 and run: apt-get install --allow-downgrades ${foreign[*]}"
echo "install: CI=true, so retrying once with $host_release pinned"
apt_install "${pinned[@]}" "${foreign[@]}"
