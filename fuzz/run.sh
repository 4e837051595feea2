#!/usr/bin/env bash
# Runs the fuzz targets built in BUILD_DIR for SECONDS each, one after the other.
# Usage: fuzz/run.sh BUILD_DIR SECONDS [TARGET...]   (no target: every folder of fuzz/corpus/)
# Each target works on its own corpus BUILD_DIR/corpus/TARGET, seeded from fuzz/corpus/TARGET
# (the committed seeds are read, never written), with the dictionary fuzz/dict/TARGET.dict when
# there is one. Crashes, leaks, timeouts and out-of-memory inputs go to BUILD_DIR/artifacts/TARGET/;
# the full output to BUILD_DIR/logs/TARGET.log. The exit code is non-zero if any target failed.
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:?build folder}" && pwd)
seconds=${2:?seconds per target}
shift 2
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
    for dir in "$here"/corpus/*/; do
        targets+=("$(basename "$dir")")
    done
fi

# The targets' private temporary folders live in the build folder, so that a run that crashed
# leaves nothing behind elsewhere.
export TMPDIR="$build/tmp"
mkdir -p "$TMPDIR" "$build/logs"
failed=()
for target in "${targets[@]}"; do
    exe="$build/fuzz/$target"
    if [ ! -x "$exe" ]; then
        echo "fuzz: $target is not built in $build" >&2
        failed+=("$target")
        continue
    fi
    corpus="$build/corpus/$target"
    artifacts="$build/artifacts/$target"
    log="$build/logs/$target.log"
    mkdir -p "$corpus" "$artifacts"
    args=(-max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -close_fd_mask=3
          -print_final_stats=1 -artifact_prefix="$artifacts/")
    [ -f "$here/dict/$target.dict" ] && args+=(-dict="$here/dict/$target.dict")
    echo "fuzz: $target for ${seconds}s"
    "$exe" "${args[@]}" "$corpus" "$here/corpus/$target" >"$log" 2>&1
    status=$?
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
    rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log" | tail -n 1)
    size=$(find "$corpus" -type f | wc -l)
    echo "fuzz: $target: ${runs:-?} runs, ${rate:-?}/s, corpus $size files, exit $status"
    if [ $status -ne 0 ]; then
        echo "fuzz: $target FAILED; the end of $log:" >&2
        tail -n 60 "$log" >&2
        failed+=("$target")
    fi
done
if [ ${#failed[@]} -ne 0 ]; then
    echo "fuzz: failed: ${failed[*]} (inputs in $build/artifacts/)" >&2
    exit 1
fi
echo "fuzz: ${#targets[@]} targets, no failure"
