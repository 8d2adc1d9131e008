#!/usr/bin/env bash
# The plugins in their hosts' own pipelines, against the same pipeline without
# them or with the host's own filter, on 100 frames of 1920x1080 4:2:0: ffmpeg's
# frei0r filter running zkefx_lens against -vf lenscorrection, and gst-launch
# with zkefxlens between two videoconverts against the converts alone. Prints
# the median wall time of each over RUNS runs (default 5) and the ratio.
#
#   bench/plugin_hosts.sh [build dir]     (default: build/release)
set -euo pipefail
build="$(cd "${1:-build/release}" && pwd)"
runs="${RUNS:-5}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

ffmpeg -v error -y -f lavfi -i testsrc2=size=1920x1080:rate=25 -frames:v 100 -pix_fmt yuv420p \
    "$work/in.y4m"
ffmpeg -v error -y -i "$work/in.y4m" -f rawvideo "$work/in.yuv"
export FREI0R_PATH="$build/hosts/frei0r"
export GST_PLUGIN_PATH="$build/hosts/gstreamer" GST_REGISTRY="$work/registry.bin"

# The median wall time in seconds of running "$@" $runs times (after one warm-up).
median() {
    "$@" >/dev/null 2>&1
    local times=()
    for ((i = 0; i < runs; i++)); do
        local start end
        start=$(date +%s.%N)
        "$@" >/dev/null 2>&1
        end=$(date +%s.%N)
        times+=("$(awk -v a="$start" -v b="$end" 'BEGIN {print b - a}')")
    done
    printf '%s\n' "${times[@]}" | sort -g | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'
}

compare() {
    local name="$1" ours theirs
    shift
    local split=0
    for arg in "$@"; do [[ $arg == -- ]] && break; split=$((split + 1)); done
    ours=$(median "${@:1:split}")
    theirs=$(median "${@:split+2}")
    awk -v n="$name" -v a="$ours" -v b="$theirs" \
        'BEGIN {printf "%-34s %8.3f s %8.3f s  ratio %.3f\n", n, a, b, a / b}'
}

printf '%-34s %10s %10s\n' "" "plugin" "reference"
compare "ffmpeg frei0r lens / lenscorrection" \
    ffmpeg -v error -i "$work/in.y4m" -vf frei0r=filter_name=zkefx_lens -f null - -- \
    ffmpeg -v error -i "$work/in.y4m" -vf lenscorrection=k1=0.2:k2=0.1 -f null -
source="filesrc location=$work/in.yuv ! rawvideoparse width=1920 height=1080 format=i420 framerate=25/1 ! videoconvert n-threads=0 ! video/x-raw,format=BGR"
sink="videoconvert n-threads=0 ! video/x-raw,format=I420 ! fakesink"
# shellcheck disable=SC2086  # the pipelines are words for gst-launch
compare "gst-launch zkefxlens / converts" \
    gst-launch-1.0 -q $source ! zkefxlens ! $sink -- gst-launch-1.0 -q $source ! $sink
