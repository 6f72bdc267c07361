#!/bin/bash
# One array task of a corvane-render farm run: renders its share of a frame range.
#
#   sbatch --array=0-23 --cpus-per-task=8 render-frames.sbatch FIRST LAST PER_TASK INPUT OUTPUT \
#       [corvane-render options...]
#
# Task T renders frames FIRST + T * PER_TASK onwards, PER_TASK of them (fewer in the last task,
# which ends at LAST). corvane-render replaces this script (exec), so a cancel, a time limit or a
# preemption signals the renderer itself, which removes its unfinished file and leaves the
# frames already written. Its threads follow SLURM_CPUS_PER_TASK; CORVANE_SIMD and everything
# else in the environment reach it as given. CORVANE_RENDER names the program (default: the
# corvane-render on PATH); CORVANE_FARM_DIR the folder of these scripts. submit-frames submits
# this script with the check that follows it.
#SBATCH --job-name=corvane-render
#SBATCH --requeue
#SBATCH --open-mode=append
set -euo pipefail

farm_dir=${CORVANE_FARM_DIR:-$(dirname -- "$0")}
# shellcheck source=farm-lib.sh
if ! source "$farm_dir/farm-lib.sh" 2>/dev/null; then
    echo "corvane-farm: no farm-lib.sh in '$farm_dir'; set CORVANE_FARM_DIR to the folder" \
        "of the farm scripts" >&2
    exit 2
fi

if (($# < 5)); then
    farm_refuse "usage: render-frames.sbatch FIRST LAST PER_TASK INPUT OUTPUT [options...]"
fi
first=$(farm_integer "FIRST" "$1")
last=$(farm_integer "LAST" "$2")
per=$(farm_count "PER_TASK" "$3" 1 1000000)
input=$4
output=$5
shift 5
farm_path "INPUT" "$input"
farm_path "OUTPUT" "$output"
farm_simd
farm_tool_options "$@"
task=$(farm_count "SLURM_ARRAY_TASK_ID" "${SLURM_ARRAY_TASK_ID:-}" 0 100000000)
frames=$(farm_task_frames "$first" "$last" "$per" "$task")

threads=()
if [[ -n ${SLURM_CPUS_PER_TASK:-} ]]; then
    threads=(--threads "$(farm_count "SLURM_CPUS_PER_TASK" "$SLURM_CPUS_PER_TASK" 1 4096)")
fi
render=${CORVANE_RENDER:-corvane-render}
attempt=$(farm_count "SLURM_RESTART_COUNT" "${SLURM_RESTART_COUNT:-0}" 0 1000000)

printf 'corvane-farm: task %s of job %s (attempt %s): frames %s on %s, %s processors, SIMD %s\n' \
    "$task" "${SLURM_ARRAY_JOB_ID:-?}" "$((attempt + 1))" "$frames" \
    "$(hostname)" "${SLURM_CPUS_PER_TASK:-all}" "${CORVANE_SIMD:-auto}"
# The task's own options come last, so that they win over any given before them.
exec "$render" "$@" "${threads[@]}" --frames "$frames" -- "$input" "$output"
