#!/usr/bin/env bash
# Builds the picture loader fuzz targets with clang (libFuzzer, ASan, UBSan)
# and runs each for the given number of seconds, one after the other, on one
# core each, and a run of one input that takes more than five seconds is a
# finding. Usage: fuzz/run_fuzzers.sh [seconds per target, default 600] [targets...]
# Working corpora grow in build/fuzz/corpus/<target> (seeded from
# fuzz/corpus/<target>); anything found lands in build/fuzz/findings/<target>.
# Exits non-zero when a target found a crash, a leak, a timeout or an
# out-of-memory input.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-600}
shift || true
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=(bitmap icon gif jpeg wmf emf)
build=build/fuzz
export CCACHE_DIR="${CCACHE_DIR:-$HOME/.ccache}"
launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
      -DQP_FUZZ=ON -DQP_BUILD_TESTS=OFF -DQP_BUILD_BENCH=OFF "${launcher[@]}" >/dev/null
cmake --build "$build" -j"${QP_FUZZ_BUILD_JOBS:-2}" --target "${targets[@]/#/fuzz_}"
status=0
for t in "${targets[@]}"; do
  corpus=$build/corpus/$t findings=$build/findings/$t
  mkdir -p "$corpus" "$findings"
  echo "== fuzz_$t for ${seconds}s"
  # -rss_limit_mb: the loaders' budget is far below; a run above it is a finding.
  if ! QT_QPA_PLATFORM=offscreen "$build/fuzz_$t" "$corpus" "fuzz/corpus/$t" \
        -max_total_time="$seconds" -timeout=5 -rss_limit_mb=2048 \
        -max_len=65536 -print_final_stats=1 -artifact_prefix="$findings/" 2>"$build/fuzz_$t.log"; then
    status=1
  fi
  tail -n 12 "$build/fuzz_$t.log" | grep -E "^(stat::|==|SUMMARY|artifact)|Done" || true
  if compgen -G "$findings/*" >/dev/null; then
    echo "   findings: $(ls "$findings" | tr '\n' ' ')"
    status=1
  fi
done
exit $status
