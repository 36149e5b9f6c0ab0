#!/usr/bin/env bash
# .ci/fresh-machine.sh docs|ci RELEASE: in a brand-new minimal root of
# RELEASE, with a clone of HEAD, as root with a clean environment and
# CI=true: each line of the sh blocks of README.md, then of docs/*.md, as a
# new user would (docs); or first the whole of CI from nothing (ci).
# shellcheck disable=SC2016 # the hooks' sh expands $1
set -euo pipefail
cd "$(dirname "$0")/.."
source .ci/lib.sh

if [[ "${1:-}" == --inside ]]; then
    # In the commands (not exported: install.sh would run it), apt-get install
    # runs as .ci/install.sh, which handles a mirror caught mid-sync and
    # updates the lists itself: apt-get update runs as nothing.
    # shellcheck disable=SC2317
    apt-get() {
        local word packages=()
        case $1 in
        update) ;;
        install) for word in "${@:2}"; do [[ $word == -* ]] || packages+=("$word"); done
            .ci/install.sh "${packages[@]}" ;;
        *) command apt-get "$@" ;;
        esac
    }
    for document in README.md docs/*.md; do
        mapfile -t commands < <(awk '/^```/ { block = ($0 == "```sh"); next }
            block && !/^[ \t]*(#|$)/' "$document")
        [[ "$document" != README.md ]] || ((${#commands[@]})) || fail "no sh block in README.md"
        for line in "${commands[@]}"; do
            printf '\n$ %s\n' "$line"
            bash -euo pipefail -c "$(declare -f apt-get); $line" || fail "$document: $line"
        done
    done
    exit
fi

[[ "${1:-}" =~ ^(docs|ci)$ && " ${debian_releases[*]} " == *" ${2:-} "* ]] ||
    fail "usage: $0 docs|ci RELEASE, RELEASE one of: ${debian_releases[*]}"
# The hooks run under sh, with the root in $1. The documents' commands start
# from a fresh clone. reprotest's disorderfs needs /dev/fuse. Roots go in
# TMPDIR: not /tmp, which may be a small tmpfs.
export HELLOWORLD_CLONE=$PWD TMPDIR=/var/tmp
clone='rm -rf "$1/root/helloworld" && git clone --quiet "$HELLOWORLD_CLONE" "$1/root/helloworld"'
run="chroot \"\$1\" /usr/bin/env -i HOME=/root LANG=C.UTF-8 CI=true HELLOWORLD_FRESH_MACHINE=1 \
PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin bash -c 'cd /root/helloworld && bash"
hooks=(--customize-hook="$clone" --customize-hook='[ ! -e /dev/fuse ] || cp -a /dev/fuse "$1/dev/"')
[[ "$1" == docs ]] || hooks+=(--customize-hook="$run .ci/run </dev/null'" --customize-hook="$clone")
new_root "$2" /dev/null "${hooks[@]}" --customize-hook="$run .ci/fresh-machine.sh --inside'"
