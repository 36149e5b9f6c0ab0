#!/usr/bin/env bash
# .ci/fresh-machine.sh docs|ci RELEASE: in a brand-new minimal root of
# RELEASE, with a clone of HEAD, as root with a clean environment and no
# terminal: each line of the sh blocks of README.md, then of docs/*.md, as
# written, as a new user would run them (docs); or first the whole of CI from
# nothing, then the same from a fresh clone (ci).
set -euo pipefail
cd "$(dirname "$0")/.."
source .ci/lib.sh

if [[ "${1:-}" == --inside ]]; then # in the root, from its clone
    if [[ "$2" == ci ]]; then
        # The host's run checks the package in roots of both releases; a
        # root makes no roots of its own.
        CI=true bash .ci/run --without debian --without roots </dev/null
        git clone --quiet . /root/docs
        cd /root/docs
    fi
    for document in README.md docs/*.md; do
        mapfile -t commands < <(awk '/^```/ { b = ($0 == "```sh"); next } b && !/^[ \t]*(#|$)/' "$document")
        [[ "$document" != README.md ]] || ((${#commands[@]})) || fail "no sh block in README.md"
        for line in "${commands[@]}"; do
            printf '\n$ %s\n' "$line"
            bash -e -c "$line" </dev/null || fail "$document: $line"
        done
    done
    exit
fi

[[ "${1:-}" =~ ^(docs|ci)$ && " ${debian_releases[*]} " == *" ${2:-} "* ]] ||
    fail "usage: $0 docs|ci RELEASE, RELEASE one of: ${debian_releases[*]}"
# The hooks run under sh, with the root in $1. reprotest's disorderfs needs
# /dev/fuse. Roots go in TMPDIR: not /tmp, which may be a small tmpfs.
export HELLOWORLD_CLONE=$PWD TMPDIR=/var/tmp
path=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin
enter="chroot \"\$1\" /usr/bin/env -i HOME=/root LANG=C.UTF-8 PATH=$path bash"
# shellcheck disable=SC2016 # the hooks' sh expands $1
new_root "$2" /dev/null --customize-hook='git clone --quiet "$HELLOWORLD_CLONE" "$1/root/helloworld"' \
    --customize-hook='[ ! -e /dev/fuse ] || cp -a /dev/fuse "$1/dev/"' \
    --customize-hook="$enter /root/helloworld/.ci/fresh-machine.sh --inside $1"
