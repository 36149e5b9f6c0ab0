#!/usr/bin/env bash
# bench/startup.sh [--check]: the start-up cost of helloworld, built by the
# release and static presets, against a do-nothing program built alike (the
# runtime's own start-up and exit), the floor (bench/floor.cpp: write and
# exit_group, no C library), /bin/true and coreutils printf, each run in an
# empty environment: one Markdown table, each figure with its ratio to the
# floor. --check: exits 1 if a helloworld executes more instructions, or
# takes more wall time, than its do-nothing times the limits below. A
# measurement that fails stops it.
# Needs valgrind, strace, hyperfine, GNU time and jq.
set -euo pipefail
shopt -s inherit_errexit
cd "$(dirname "$0")/.."

check=false
[[ "${1:-}" == --check ]] && check=true

fail() { echo "FAILED: $*" >&2; exit 1; }
for tool in valgrind strace hyperfine /usr/bin/time jq strip; do
    command -v "$tool" >/dev/null || fail "$tool is missing: apt-get install valgrind strace hyperfine time jq"
done

for preset in release static; do
    cmake --preset "$preset" >/dev/null
    cmake --build --preset "$preset" --target helloworld do-nothing >/dev/null
done

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"${CXX:-g++}" -O2 -static -nostdlib -fno-pie -no-pie -fno-asynchronous-unwind-tables \
    -Wl,-z,noseparate-code -Wl,--build-id=none -o "$work/floor" bench/floor.cpp

names=("floor: write + exit" "/bin/true" "printf helloworld" "do-nothing (release)"
    "helloworld (release)" "do-nothing (static)" "helloworld (static)")
commands=("$work/floor" /bin/true "/usr/bin/printf helloworld"
    "$PWD/build/release/bench/do-nothing" "$PWD/build/release/helloworld"
    "$PWD/build/static/bench/do-nothing" "$PWD/build/static/helloworld")
floor=0 release=4 static=6

# run LOG TOOL ARG...: TOOL, found on the caller's PATH, run in an empty
# environment with its messages in LOG; if it fails, the benchmark stops with
# them.
run() {
    local log=$1 tool
    tool=$(command -v "$2")
    env -i "$tool" "${@:3}" >/dev/null 2>"$log" || { cat "$log" >&2; fail "$2 ${*:3}"; }
}
# Each measure prints one number for program $1, an index into commands,
# whose command line is the rest; each program's files are its own.
instructions() {
    run "$work/$1.log" valgrind --tool=callgrind --callgrind-out-file="$work/$1.callgrind" "${@:2}"
    awk '/^totals:/ { print $2 }' "$work/$1.callgrind"
}
syscalls() {
    run "$work/$1.log" strace -f -c -o "$work/$1.strace" "${@:2}"
    awk '$NF == "total" { print $4 }' "$work/$1.strace"
}
peak_kib() { # the least of five runs: address-space randomisation moves it a little
    for n in 1 2 3 4 5; do
        run "$work/$1.log" /usr/bin/time -f %M -o "$work/$1.peak.$n" "${@:2}"
    done
    cat "$work/$1.peak."* | sort -n | head -n 1
}
stripped_bytes() {
    strip -o "$work/$1.stripped" "$(command -v "$2")"
    stat -c %s "$work/$1.stripped"
}

declare -A value
for i in "${!commands[@]}"; do
    read -ra line <<<"${commands[$i]}"
    value[$i, instructions]=$(instructions "$i" "${line[@]}")
    value[$i, syscalls]=$(syscalls "$i" "${line[@]}")
    value[$i, peak]=$(peak_kib "$i" "${line[@]}")
    value[$i, size]=$(stripped_bytes "$i" "${line[0]}")
    for figure in instructions syscalls peak size; do
        [[ "${value[$i, $figure]}" =~ ^[0-9]+$ ]] ||
            fail "${names[$i]}: no $figure figure, but '${value[$i, $figure]}'"
    done
done

# Wall time: hyperfine over all of them in six rounds of 500 runs each, so
# that a disturbance of the machine falls on every program alike; the median
# of each program's 3000 times.
for round in 1 2 3 4 5 6; do
    run "$work/hyperfine.log" hyperfine -N --warmup 50 --runs 500 --style none \
        --export-json "$work/hyperfine.$round.json" "${commands[@]}"
    for i in "${!commands[@]}"; do
        jq -r --argjson i "$i" --arg command "${commands[$i]}" '.results[$i] |
            if .command == $command then .times[] else error("result \($i) is \(.command)") end' \
            "$work/hyperfine.$round.json" >>"$work/$i.times"
    done
done
for i in "${!commands[@]}"; do
    value[$i, wall]=$(sort -g "$work/$i.times" |
        awk '{ t[NR] = $1 } END { printf "%.0f\n", (t[int((NR + 1) / 2)] + t[int(NR / 2) + 1]) / 2 * 1e6 }')
done

ratio() {
    awk -v a="$1" -v b="$2" 'BEGIN {
        r = b > 0 ? a / b : 0
        printf (r >= 10 ? "%.0f" : r >= 0.01 ? "%.3g" : "%.6f"), r
    }'
}
cell() {
    printf '%s (%sx)' "${value[$1, $2]}" "$(ratio "${value[$1, $2]}" "${value[$floor, $2]}")"
}

echo "Each figure: value (ratio to the floor)."
echo
echo "| program | instructions | system calls | peak RSS KiB | median wall µs | stripped bytes |"
echo "| --- | ---: | ---: | ---: | ---: | ---: |"
for i in "${!commands[@]}"; do
    printf '| %s | %s | %s | %s | %s | %s |\n' "${names[$i]}" "$(cell "$i" instructions)" \
        "$(cell "$i" syscalls)" "$(cell "$i" peak)" "$(cell "$i" wall)" "$(cell "$i" size)"
done
echo
wall=$(ratio "${value[$static, wall]}" "${value[$floor, wall]}")
echo "Wall-time goal against the floor, not checked (it depends on the machine): static at most 1.3x;" \
    "this run: ${wall}x."

$check || exit 0
verdict=0
# target INDEX FIGURE MAX: helloworld INDEX's FIGURE is at most MAX times its
# do-nothing's (the program before it), measured in the same run.
target() {
    local r said=met
    r=$(ratio "${value[$1, $2]}" "${value[$(($1 - 1)), $2]}")
    if awk -v r="$r" -v max="$3" 'BEGIN { exit !(r > max) }'; then
        said=MISSED verdict=1
    fi
    echo "$said: ${names[$1]}: ${r}x the ${2/wall/wall time} of ${names[$1 - 1]} (at most ${3}x)"
}
target "$release" instructions 1.08
target "$static" instructions 2.2
# A wait adds no instructions. Wall time is noisy, but the rounds share the
# noise out, and this is wide enough for any of it.
target "$release" wall 3
target "$static" wall 3
((verdict == 0)) && echo "targets met"
exit "$verdict"
