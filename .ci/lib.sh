# shellcheck shell=bash disable=SC2034 # its arrays are for the scripts that source it
# Sourced by CI's scripts: what CI builds for, and what this host may do.

# Debian 12 and 13, and their release architectures besides amd64.
debian_releases=(bookworm trixie)
linux_arches=(arm64 armel armhf i386 mips64el mipsel ppc64el riscv64 s390x)
host_release=$(sed -n 's/^VERSION_CODENAME=//p' /etc/os-release)
fail() { echo "FAILED: $*" >&2; exit 1; }

# True where this process lacks CAP_SYS_ADMIN (bit 21), as in a container
# that drops it: it may not mount.
cannot_mount() { (((16#$(awk '$1 == "CapEff:" { print $2 }' /proc/self/status) >> 21 & 1) == 0)); }

# left_out TEXT: what a check cannot do on this host, said now and in CI's
# summary (through CI_NOTES, a file .ci/run reads).
left_out() {
    echo "LEFT OUT: $*"
    [[ -z "${CI_NOTES:-}" ]] || echo "$*" >>"$CI_NOTES"
}

# new_root SUITE TARGET [OPTION...]: mmdebstrap's minimal root of SUITE, with
# OPTIONs, from the host's apt sources with the release's name put in; dpkg
# need not sync what it installs in a root that is thrown away.
new_root() {
    local suite=$1 target=$2 file copies sources=()
    shift 2
    copies=$(mktemp -d)
    for file in /etc/apt/sources.list /etc/apt/sources.list.d/*.{list,sources}; do
        [[ -s "$file" ]] || continue
        sed "s/\b$host_release\b/$suite/g" "$file" >"$copies/${file##*/}"
        sources+=("$copies/${file##*/}")
    done
    ((${#sources[@]})) || fail "this host has no apt sources"
    mmdebstrap --variant=minbase --quiet --dpkgopt=force-unsafe-io "$@" "$suite" "$target" "${sources[@]}" ||
        { rm -rf "$copies"; return 1; }
    rm -rf "$copies"
}
