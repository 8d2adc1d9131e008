#!/usr/bin/env bash
# Whole commands side by side on the same input: 100 frames of 1920x1080 Y4M
# (4:2:0) in and out, and a 1920x1080 H.264 + AAC MP4 of 100 frames whose sound
# is copied, each command with its default threads; then 30 frames of
# 3840x2160 Y4M and 50 of 3840x2160 H.264 for the memory a large picture takes.
# Prints the median wall time of each over RUNS runs (default 5), its median CPU
# time (user and system) and median peak resident memory (both from
# /usr/bin/time) and the ratios zkefx / ffmpeg; then zkefx on all
# threads against one thread on renders bound by decoding and encoding; then
# zkefx on a BT.709 and a BT.601 H.264 file of the same 100 frames, and their
# ratio.
#
#   bench/end_to_end.sh [path/to/zkefx]     (default: build/release/hosts/cli/zkefx)
set -euo pipefail
zkefx="${1:-build/release/hosts/cli/zkefx}"
runs="${RUNS:-5}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

ffmpeg -v error -y -f lavfi -i testsrc2=size=1920x1080:rate=25 -frames:v 100 -pix_fmt yuv420p \
    "$work/in.y4m"
ffmpeg -v error -y -f lavfi -i testsrc2=size=1920x1080:rate=25 \
    -f lavfi -i sine=frequency=440:sample_rate=48000 -t 4 -c:v libx264 -pix_fmt yuv420p -c:a aac \
    "$work/in.mp4"

# The same pictures as BT.601 and as BT.709 H.264, for the colour paths side by side.
for matrix in smpte170m bt709; do
    ffmpeg -v error -y -f lavfi -i testsrc2=size=1920x1080:rate=25 -frames:v 100 \
        -vf "scale=out_color_matrix=${matrix/smpte170m/bt601},format=yuv420p" -colorspace "$matrix" \
        -color_primaries "$matrix" -color_trc "$matrix" -c:v libx264 "$work/$matrix.mp4"
done

# The median wall time and the median CPU time in seconds, and the median peak
# resident memory in MB, of running "$@" $runs times (after one warm-up), as
# "wall cpu peak".
median() {
    "$@" >/dev/null 2>&1
    local times=() cpus=() peaks=()
    for ((i = 0; i < runs; i++)); do
        local start end
        start=$(date +%s.%N)
        /usr/bin/time -o "$work/time" -f '%U %S %M' "$@" >/dev/null 2>&1
        end=$(date +%s.%N)
        times+=("$(awk -v a="$start" -v b="$end" 'BEGIN {print b - a}')")
        cpus+=("$(awk '{print $1 + $2}' "$work/time")")
        peaks+=("$(awk '{print $3 / 1024}' "$work/time")")
    done
    local mid='{a[NR]=$1} END {print a[int((NR+1)/2)]}'
    echo "$(printf '%s\n' "${times[@]}" | sort -g | awk "$mid")" \
        "$(printf '%s\n' "${cpus[@]}" | sort -g | awk "$mid")" \
        "$(printf '%s\n' "${peaks[@]}" | sort -g | awk "$mid")"
}

compare() {
    local name="$1" ours theirs
    shift
    local split=0
    for arg in "$@"; do [[ $arg == -- ]] && break; split=$((split + 1)); done
    local ourCommand=("${@:1:split}") theirCommand=("${@:split+2}")
    read -r ours oursCpu oursPeak < <(median "${ourCommand[@]}")
    read -r theirs theirsCpu theirsPeak < <(median "${theirCommand[@]}")
    printf '%-14s zkefx %.3f s (cpu %.2f s, %.0f MB)   ffmpeg %.3f s (cpu %.2f s, %.0f MB)   ratio %.2f (memory %.2f)\n' \
        "$name" "$ours" "$oursCpu" "$oursPeak" "$theirs" "$theirsCpu" "$theirsPeak" \
        "$(awk -v a="$ours" -v b="$theirs" 'BEGIN {print a / b}')" \
        "$(awk -v a="$oursPeak" -v b="$theirsPeak" 'BEGIN {print a / b}')"
}

# zkefx with all threads against one: wall and CPU time of each, and the CPU ratio.
threads() {
    local name="$1" one oneCpu all allCpu
    shift
    read -r one oneCpu _ < <(median "$@" --threads 1)
    read -r all allCpu _ < <(median "$@" --threads 0)
    printf '%-14s threads 1 %.3f s (cpu %.2f s)   threads 0 %.3f s (cpu %.2f s)   cpu ratio %.2f\n' \
        "$name" "$one" "$oneCpu" "$all" "$allCpu" \
        "$(awk -v a="$allCpu" -v b="$oneCpu" 'BEGIN {print a / b}')"
}

compare lens \
    "$zkefx" render --effect lens -i "$work/in.y4m" -o "$work/z.y4m" -- \
    ffmpeg -v error -y -i "$work/in.y4m" -vf lenscorrection=k1=0.2:k2=0.1 "$work/f.y4m"
compare copy-through \
    "$zkefx" render --effect lens --set Enabled=0 -i "$work/in.y4m" -o "$work/z.y4m" -- \
    ffmpeg -v error -y -i "$work/in.y4m" -vf format=bgr24,format=yuv420p "$work/f.y4m"
compare lens-mp4-aac \
    "$zkefx" render --effect lens -i "$work/in.mp4" -o "$work/z.mp4" -- \
    ffmpeg -v error -y -i "$work/in.mp4" -vf lenscorrection=k1=0.2:k2=0.1 -c:a copy "$work/f.mp4"

# 4K: the frames in flight and the encoder's own are what a render's memory is.
ffmpeg -v error -y -f lavfi -i testsrc2=size=3840x2160:rate=25 -frames:v 30 -pix_fmt yuv420p \
    "$work/4k.y4m"
ffmpeg -v error -y -f lavfi -i testsrc2=size=3840x2160:rate=25 -frames:v 50 -c:v libx264 \
    -pix_fmt yuv420p "$work/4k.mp4"
compare lens-4k \
    "$zkefx" render --effect lens -i "$work/4k.y4m" -o "$work/z.y4m" -- \
    ffmpeg -v error -y -i "$work/4k.y4m" -vf lenscorrection=k1=0.2:k2=0.1 "$work/f.y4m"
compare copy-4k \
    "$zkefx" render --effect lens --set Enabled=0 -i "$work/4k.y4m" -o "$work/z.y4m" -- \
    ffmpeg -v error -y -i "$work/4k.y4m" -vf format=bgr24,format=yuv420p "$work/f.y4m"
compare lens-4k-mp4 \
    "$zkefx" render --effect lens -i "$work/4k.mp4" -o "$work/z.mp4" -- \
    ffmpeg -v error -y -i "$work/4k.mp4" -vf lenscorrection=k1=0.2:k2=0.1 "$work/f.mp4"
rm -f "$work/4k.y4m" "$work/4k.mp4"

ffmpeg -v error -y -f lavfi -i testsrc2=size=640x480:rate=25 -frames:v 1000 -pix_fmt yuv420p \
    "$work/small.y4m"
threads lens "$zkefx" render --effect lens -i "$work/in.y4m" -o "$work/z.y4m"
threads copy-through "$zkefx" render --effect lens --set Enabled=0 -i "$work/in.y4m" -o "$work/z.y4m"
threads rain-640x480 "$zkefx" render --effect rain -i "$work/small.y4m" -o "$work/z.y4m"

# The BT.709 path against the BT.601 one: the same rows with other coefficients.
read -r bt709 bt709Cpu _ < <(median "$zkefx" render --effect lens -i "$work/bt709.mp4" -o "$work/z.mp4")
read -r bt601 bt601Cpu _ < <(median "$zkefx" render --effect lens -i "$work/smpte170m.mp4" -o "$work/z.mp4")
printf '%-14s bt709 %.3f s (cpu %.2f s)   bt601 %.3f s (cpu %.2f s)   ratio %.2f\n' bt709-vs-bt601 \
    "$bt709" "$bt709Cpu" "$bt601" "$bt601Cpu" "$(awk -v a="$bt709" -v b="$bt601" 'BEGIN {print a / b}')"
