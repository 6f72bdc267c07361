#!/bin/bash
# The last step of a corvane-render farm run, a job that starts once every task of the array has
# ended (sbatch --dependency=afterany:ARRAY_JOB): reads every frame of the given tasks back in
# full (corvane-render --verify). A task whose frames are missing or do not read is requeued,
# and the check submits itself again after the array with one retry fewer; with no retry left
# it names the frames and fails.
#
#   sbatch --dependency=afterany:ARRAY_JOB check-frames.sbatch OUTPUT FIRST LAST PER_TASK \
#       RETRIES ARRAY_JOB TASKS LOGS
#
# TASKS is the array's task list (0-23, 1,3,5 or 0-15:4); LOGS the folder for the log of a
# following check. Exit status: 0 when every frame reads, or when failed tasks were requeued and
# a check follows them; 1 when frames are still missing with no retry left; 2 for bad arguments.
#SBATCH --job-name=corvane-check
#SBATCH --cpus-per-task=1
set -euo pipefail

farm_dir=${CORVANE_FARM_DIR:-$(dirname -- "$0")}
# shellcheck source=farm-lib.sh
if ! source "$farm_dir/farm-lib.sh" 2>/dev/null; then
    echo "corvane-farm: no farm-lib.sh in '$farm_dir'; set CORVANE_FARM_DIR to the folder" \
        "of the farm scripts" >&2
    exit 2
fi

if (($# != 8)); then
    farm_refuse "usage: check-frames.sbatch OUTPUT FIRST LAST PER_TASK RETRIES ARRAY_JOB TASKS LOGS"
fi
output=$1
farm_path "OUTPUT" "$output"
first=$(farm_integer "FIRST" "$2")
last=$(farm_integer "LAST" "$3")
per=$(farm_count "PER_TASK" "$4" 1 1000000)
retries=$(farm_count "RETRIES" "$5" 0 100)
if [[ ! $6 =~ ^[0-9]{1,10}$ ]]; then farm_refuse "ARRAY_JOB must be a job id, got '$6'"; fi
array=$6
count=$(farm_task_count "$first" "$last" "$per")
tasks=$(farm_task_list "$7" "$count")
logs=$8
farm_log_folder "$logs"
render=${CORVANE_RENDER:-corvane-render}

failed=()
frames_checked=0
for task in $tasks; do
    frames=$(farm_task_frames "$first" "$last" "$per" "$task")
    if "$render" --quiet --verify "$output" --frames "$frames"; then
        in_task=$((last - (first + task * per) + 1))
        frames_checked=$((frames_checked + (in_task < per ? in_task : per)))
    else
        echo "corvane-farm: task $task (frames $frames) is incomplete"
        failed+=("$task")
    fi
done

if ((${#failed[@]} == 0)); then
    echo "corvane-farm: every frame of tasks $7 of job $array reads in full" \
        "($frames_checked frames of '$output')"
    exit 0
fi

failed_list=$(
    IFS=,
    echo "${failed[*]}"
)
if ((retries == 0)); then
    echo "corvane-farm: tasks $failed_list of job $array are still incomplete and no retry is" \
        "left; render them again with submit-frames --tasks $failed_list"
    exit 1
fi

unrequeued=()
for task in "${failed[@]}"; do
    if ! scontrol requeue "${array}_${task}"; then unrequeued+=("$task"); fi
done
if ((${#unrequeued[@]} > 0)); then
    echo "corvane-farm: tasks ${unrequeued[*]} of job $array could not be requeued; render" \
        "them again with submit-frames --tasks (their numbers, commas between)"
    exit 1
fi
next=$(sbatch --parsable --export=ALL --dependency="afterany:$array" --kill-on-invalid-dep=yes \
    --output="$logs/check-%j.log" "$farm_dir/check-frames.sbatch" \
    "$output" "$first" "$last" "$per" "$((retries - 1))" "$array" "$failed_list" "$logs")
echo "corvane-farm: requeued tasks $failed_list of job $array; check job $next follows them" \
    "(retries left: $((retries - 1)))"
