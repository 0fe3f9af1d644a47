#!/bin/sh
# Runs the benchmarks behind the README's Performance table (five
# repetitions each, medians) and prints the table, with the machine and its
# load average before and after the run.
#
#   bench/report.sh [path/to/quillet_bench]
#
# The benchmark program is built with -DQP_BUILD_BENCH=ON; by default the
# one under build/test is used. Ratios are taken against floors measured in
# the same iterations, so they hold up on a busy machine better than the
# absolute times; the load average says how busy it was.
set -eu

bench=${1:-build/test/quillet_bench}
if [ ! -x "$bench" ]; then
    echo "no benchmark program at $bench (build with -DQP_BUILD_BENCH=ON)" >&2
    exit 1
fi
json=$(mktemp "${TMPDIR:-/tmp}/quillet-bench.XXXXXX")
log=$(mktemp "${TMPDIR:-/tmp}/quillet-bench-log.XXXXXX")
trap 'rm -f "$json" "$log"' EXIT INT TERM

filter='^BM_Editor_|^BM_SetImageBuffer_WholePicture|^BM_FloodFill|^BM_Effect/effect:3/angle:(45|135)/threads:[12]/|^BM_Filter/filter:7/threads:1/|^BM_Filter/filter:(1|3|5|6|11|12|13)/threads:2/|^BM_PencilStrokeWithRepaint|^BM_Open(Bitmap|Jpeg)'

cpu=$(sed -n 's/^model name[[:space:]]*: //p' /proc/cpuinfo | head -n 1)
cores=$(getconf _NPROCESSORS_ONLN)
load_before=$(cut -d ' ' -f 1-3 /proc/loadavg)
QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen} "$bench" --benchmark_filter="$filter" \
    --benchmark_repetitions=5 --benchmark_report_aggregates_only=true \
    --benchmark_out="$json" --benchmark_out_format=json >"$log" 2>&1 || {
    cat "$log" >&2
    exit 1
}
load_after=$(cut -d ' ' -f 1-3 /proc/loadavg)

echo "Machine: $cpu, $cores cores; load average $load_before before, $load_after after the run."
echo
awk '
function get(prefix, key,    n) {
    for (n in seen)
        if ((index(n, prefix "/") == 1 || index(n, prefix "_median") == 1) && n ~ /_median$/ && ((n, key) in val))
            return val[n, key]
    return ""
}
function f(prefix, key, digits,    v) {
    v = get(prefix, key)
    if (v == "") return "-"
    return sprintf("%." digits "f", v)
}
/"name":/ {
    name = $0
    sub(/.*"name": "/, "", name); sub(/".*/, "", name)
    seen[name] = 1
    next
}
/^ *"[a-zA-Z_]+": -?[0-9.e+-]+,?$/ {
    key = $1; gsub(/[":]/, "", key)
    v = $2; sub(/,$/, "", v)
    val[name, key] = v
}
END {
    print "| Operation | Target | Measured | Benchmark |"
    print "|---|---|---|---|"
    e = "BM_Editor_"
    printf "| Filter or effect from the menu, end to end (history step and repaint included), steady state | kernel + 2 x memcpy (`over_kernel_x_memcpy` <= 2) | Grayscale %s, Flip Horizontal %s, 90 degrees %s, 45 degrees %s; faults %s, %s, %s, %s | `%sGrayscale`, `%sFlipHorizontal`, `%sRotate90`, `%sRotate45` |\n", \
        f(e "Grayscale", "over_kernel_x_memcpy", 2), f(e "FlipHorizontal", "over_kernel_x_memcpy", 2), \
        f(e "Rotate90", "over_kernel_x_memcpy", 2), f(e "Rotate45", "over_kernel_x_memcpy", 2), \
        f(e "Grayscale", "faults_per_op", 0), f(e "FlipHorizontal", "faults_per_op", 0), \
        f(e "Rotate90", "faults_per_op", 0), f(e "Rotate45", "faults_per_op", 0), e, e, e, e
    fc = e "FirstCommandsAfterOpening/command:"
    printf "| Each of the first five commands after opening the file, end to end, after a pause of 200 ms by the user (in which the memory of the next change is prepared on another thread) | <= 100 faults (`faults_max`), kernel + 2 x memcpy in wall time (`wall_over_kernel_x_memcpy` <= 2) | Invert %s faults, %s (CPU %s); Flip Horizontal %s, %s (%s); 90 degrees %s, %s (%s); Grayscale %s, %s (%s); CPU time in each pause, x memcpy: %s, %s, %s, %s (`pause_cpu_x_memcpy`) | `%s0..3` |\n", \
        f(fc 0, "faults_max", 0), f(fc 0, "wall_over_kernel_x_memcpy", 2), f(fc 0, "over_kernel_x_memcpy", 2), \
        f(fc 1, "faults_max", 0), f(fc 1, "wall_over_kernel_x_memcpy", 2), f(fc 1, "over_kernel_x_memcpy", 2), \
        f(fc 2, "faults_max", 0), f(fc 2, "wall_over_kernel_x_memcpy", 2), f(fc 2, "over_kernel_x_memcpy", 2), \
        f(fc 3, "faults_max", 0), f(fc 3, "wall_over_kernel_x_memcpy", 2), f(fc 3, "over_kernel_x_memcpy", 2), \
        f(fc 0, "pause_cpu_x_memcpy", 1), f(fc 1, "pause_cpu_x_memcpy", 1), f(fc 2, "pause_cpu_x_memcpy", 1), \
        f(fc 3, "pause_cpu_x_memcpy", 1), fc
    w = "BM_SetImageBuffer_WholePicture"
    printf "| Whole-picture history step in steady state, with the copy the canvas then makes of its pixels before its next change | no fresh memory (`faults_per_op` near 0), about 1 x memcpy | %s x memcpy, %s faults | `%s` |\n", \
        f(w, "x_memcpy", 2), f(w, "faults_per_op", 0), w
    u = e "UndoRedo/step:"
    printf "| Undo or Redo of a whole-picture step, with repaint | <= 2 x memcpy | %s x memcpy (wall %s), %s faults | `%s0` |\n", \
        f(u 0, "x_memcpy", 2), f(u 0, "wall_x_memcpy", 2), f(u 0, "faults_per_op", 0), u
    printf "| Undo or Redo of a size-changing step (By 90 CW), with repaint | <= 2 x memcpy, 0 faults | %s x memcpy (wall %s), %s faults | `%s2` |\n", \
        f(u 2, "x_memcpy", 2), f(u 2, "wall_x_memcpy", 2), f(u 2, "faults_per_op", 0), u
    printf "| Undo or Redo of a step kept as its change (Invert Colors), with repaint | <= 2 x memcpy | %s x memcpy (wall %s), %s faults | `%s3` |\n", \
        f(u 3, "x_memcpy", 2), f(u 3, "wall_x_memcpy", 2), f(u 3, "faults_per_op", 0), u
    printf "| Undo or Redo of a small pencil stroke, with repaint | < 1 ms (`ms_per_step`) | %s ms | `%s1` |\n", \
        f(u 1, "ms_per_step", 2), u
    m = e "MemoryAfterFiveCommands/command:"
    printf "| Memory after opening the file and five commands | <= 150 MB resident (`rss_MB`) | Invert %s MB (history %s pictures), Grayscale %s MB (history %s pictures) | `%s0`, `%s3` |\n", \
        f(m 0, "rss_MB", 0), f(m 0, "history_pictures", 2), f(m 3, "rss_MB", 0), f(m 3, "history_pictures", 2), m, m
    printf "| History of five quarter turns (By 90 CW) after opening the file | the steps keep under 0.05 picture (`steps_pictures`) | %s pictures (history %s pictures with the one shown; the canvas shares its picture; %s MB resident) | `%s2` |\n", \
        f(m 2, "steps_pictures", 3), f(m 2, "history_pictures", 2), f(m 2, "rss_MB", 0), m
    printf "| Opening a 4000 x 3000 24-bit bitmap | <= 1.3 x (reading the file + memcpy) (`wall_x_read_memcpy`) | %s (CPU %s) | `BM_OpenBitmap4000x3000` |\n", \
        f("BM_OpenBitmap4000x3000", "wall_x_read_memcpy", 2), f("BM_OpenBitmap4000x3000", "x_read_memcpy", 2)
    printf "| Opening a 4000 x 3000 JPEG | <= 1.3 x (reading the file + the JPEG library decode + memcpy) | %s (CPU %s) | `BM_OpenJpeg4000x3000` |\n", \
        f("BM_OpenJpeg4000x3000", "wall_x_read_memcpy", 2), f("BM_OpenJpeg4000x3000", "x_read_memcpy", 2)
    printf "| Peak memory of opening the 4000 x 3000 bitmap: the file reader alone, and into an editor window until the picture is shown | <= one picture + the file'"'"'s bytes (`peak_x_picture_file` <= 1) | reader %s (%s MB), editor %s (%s MB) | `BM_OpenBitmap4000x3000`, `%sPeakOfOpening` |\n", \
        f("BM_OpenBitmap4000x3000", "peak_x_picture_file", 2), f("BM_OpenBitmap4000x3000", "peak_MB", 0), \
        f(e "PeakOfOpening", "peak_x_picture_file", 2), f(e "PeakOfOpening", "peak_MB", 0), e
    ff = "BM_FloodFill/shape:"
    printf "| Flood fill: uniform area, one-pixel stripes, 2 x 2 checkerboard, spiral maze | <= 10 x read-modify-write (`x_rmw`) | %s, %s, %s, %s | `%s0..3` |\n", \
        f(ff 0, "x_rmw", 1), f(ff 1, "x_rmw", 1), f(ff 2, "x_rmw", 1), f(ff 3, "x_rmw", 1), ff
    printf "| 45 and 135 degree turns (kernel, one thread) | <= 10 x memcpy | %s, %s | `BM_Effect/effect:3/angle:45/threads:1`, `.../angle:135/threads:1` |\n", \
        f("BM_Effect/effect:3/angle:45/threads:1", "x_memcpy", 1), f("BM_Effect/effect:3/angle:135/threads:1", "x_memcpy", 1)
    printf "| Gray Black & White (kernel, one thread) | <= 2 x read-modify-write | %s | `BM_Filter/filter:7/threads:1` |\n", \
        f("BM_Filter/filter:7/threads:1", "x_rmw", 2)
    line = ""
    n = split("Blur:1 Emboss:6 Sharpen:11 Snow:12 Diffuse:5 Wave:13 Crease:3", kernels, " ")
    for (i = 1; i <= n; ++i) {
        k = kernels[i]; sub(/:.*/, "", k)
        b = "BM_Filter/filter:" substr(kernels[i], index(kernels[i], ":") + 1) "/threads:2"
        line = line sprintf("%s%s %s (%s)", i > 1 ? ", " : "", k, f(b, "speedup", 2), f(b, "cpu_speedup", 2))
    }
    for (a = 45; a <= 135; a += 90) {
        b = "BM_Effect/effect:3/angle:" a "/threads:2"
        line = line sprintf(", %s degrees %s (%s)", a, f(b, "speedup", 2), f(b, "cpu_speedup", 2))
    }
    printf "| Compute-bound kernels on two threads against one | >= 1.6 x faster in wall time (`speedup`; in brackets `cpu_speedup`, what two free cores give) | %s | `BM_Filter/filter:1,3,5,6,11,12,13/threads:2`, `BM_Effect/effect:3/angle:45,135/threads:2` |\n", line
    printf "| Pencil stroke with repaint of the visible canvas | per move event | %s us | `BM_PencilStrokeWithRepaint` |\n", \
        sprintf("%.1f", get("BM_PencilStrokeWithRepaint", "per_event") * 1e6)
}' "$json"
