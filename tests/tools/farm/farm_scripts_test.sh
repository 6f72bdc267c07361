#!/bin/bash
# The farm scripts without a cluster: how a frame range splits into tasks, what each task runs,
# and that no text a user passes is ever run as a command.
#
#   farm_scripts_test.sh FARM_SCRIPTS SCRATCH
set -euo pipefail

farm=$1
scratch=$2
rm -rf -- "$scratch"
mkdir -p -- "$scratch"
trap 'rm -rf -- "$scratch"' EXIT
# shellcheck source=../../../tools/farm/farm-lib.sh
source "$farm/farm-lib.sh"

failures=0
check() {
    local what=$1 expected=$2 actual=$3
    if [[ $actual != "$expected" ]]; then
        printf 'FAILED: %s\n  expected: %q\n  actual:   %q\n' "$what" "$expected" "$actual" >&2
        failures=$((failures + 1))
    fi
}
# Runs "$@" in a subshell (the functions exit on refusal); prints its output and status.
outcome() {
    local out status=0
    out=$( ("$@") 2>&1) || status=$?
    printf '%s [%s]' "$out" "$status"
}

# The split: tasks of PER frames from FIRST, the last one shorter; hand-counted.
check "12 frames, 3 a task" 4 "$(farm_task_count 1 12 3)"
check "10 frames, 3 a task" 4 "$(farm_task_count 1 10 3)"
check "one frame" 1 "$(farm_task_count 7 7 10)"
check "task 0 of 1-10 at 3" "1-3 [0]" "$(outcome farm_task_frames 1 10 3 0)"
check "the short last task" "10-10 [0]" "$(outcome farm_task_frames 1 10 3 3)"
check "negative frames" "-4--2 [0]" "$(outcome farm_task_frames -10 -1 3 2)"
check "a task beyond the range" "corvane-farm: task 4 is beyond frames 1-10 at 3 a task [2]" \
    "$(outcome farm_task_frames 1 10 3 4)"

check "a range" "1 240 [0]" "$(outcome farm_range 1-240)"
check "leading zeros are decimal, not octal" "8 10 [0]" "$(outcome farm_range 0008-010)"
check "a negative range" "-5 -1 [0]" "$(outcome farm_range -5--1)"
check "one frame" "42 42 [0]" "$(outcome farm_range 42)"
check "minus zero" "0 0 [0]" "$(outcome farm_range -0)"

check "task lists" "0 2 4 5 6 9 " "$(farm_task_list 0-4:2,5-6,9%2 10 | tr '\n' ' ')"

# Everything refused, with status 2 and a message: above all text that bash would run inside
# an arithmetic expansion or a command substitution.
marker=$scratch/ran
while IFS='|' read -r what command expected; do
    actual=$(outcome eval "$command")
    if [[ $actual != *"$expected"*"[2]" ]]; then
        printf 'FAILED: %s\n  expected: ...%s... [2]\n  actual:   %s\n' "$what" "$expected" "$actual" >&2
        failures=$((failures + 1))
    fi
done <<TABLE
a command in a range|farm_range '1-\$(touch $marker)'|bad frame range
an array subscript in a range|farm_range 'a[\$(touch $marker)]-2'|bad frame range
a range downwards|farm_range 12-1|comes after the last
a step|farm_range 1-12x2|bad frame range
ten digits|farm_range 1-1234567890|bad frame range
a command in a count|farm_count PER_TASK 'x[\$(touch $marker)]' 1 9|must be a whole number
a count of 0|farm_count PER_TASK 0 1 9|must be from 1 to 9
a command in a task list|farm_task_list '0-\$(touch $marker)' 4|bad task list
a task beyond the split|farm_task_list 0-4 4|task 4 is beyond the 4 tasks
a step of 0|farm_task_list 0-3:0 4|bad task list item
a bad limit|farm_task_list 0-3%x 4|the limit after % must be a number
a line break in a path|farm_path OUTPUT \$'out\n.#.exr'|control character
an empty path|farm_path INPUT ''|INPUT is empty
a pattern in the log folder|farm_log_folder 'logs-%j'|Slurm reads as a pattern
a command in CORVANE_SIMD|CORVANE_SIMD='sse2;touch $marker' farm_simd|CORVANE_SIMD must be a level name
the farm's own frames|farm_tool_options --set a=b --frames 1-3|the farm sets the frames
the farm's own threads|farm_tool_options --threads=4|the farm sets the frames and threads
files after --|farm_tool_options -- x.exr|the farm gives the files itself
another command|farm_tool_options --verify x|is not a render option
TABLE
check "nothing a user typed ran" "no" "$([[ -e $marker ]] && echo yes || echo no)"

# A task as Slurm starts it: corvane-render (a stand-in that prints its arguments, one a line)
# receives the options as given, then the task's threads and frames, then the files, each
# argument whole, however it is spelt.
stand_in=$scratch/corvane-render
cat >"$stand_in" <<'STAND_IN'
#!/bin/bash
printf '<%s>\n' "$@"
echo "SIMD=${CORVANE_SIMD-unset}"
STAND_IN
chmod +x "$stand_in"
# shellcheck disable=SC2016 # the expansions are the point: they must stay text
odd='in $(touch '"$marker"') `id` "q" *.####.exr'
task_output=$(cd "$scratch" && SLURM_ARRAY_TASK_ID=2 SLURM_ARRAY_JOB_ID=77 SLURM_CPUS_PER_TASK=4 \
    CORVANE_SIMD=sse2 CORVANE_RENDER=$stand_in CORVANE_FARM_DIR=$farm \
    "$farm/render-frames.sbatch" 1 10 3 "$odd" 'out dir/o.####.exr' --key 'strength=1:0,10:2' 2>&1)
expected="corvane-farm: task 2 of job 77 (attempt 1): frames 7-9 on $(hostname), 4 processors, SIMD sse2
<--key>
<strength=1:0,10:2>
<--threads>
<4>
<--frames>
<7-9>
<-->
<$odd>
<out dir/o.####.exr>
SIMD=sse2"
check "what a task runs" "$expected" "$task_output"
last_task=$(cd "$scratch" && SLURM_ARRAY_TASK_ID=3 CORVANE_RENDER=$stand_in \
    CORVANE_FARM_DIR=$farm "$farm/render-frames.sbatch" 1 10 3 in.#.exr o.#.exr 2>&1 |
    grep -v '^corvane-farm' | tr '\n' ' ')
check "the last task, without a processor count" "<--frames> <10-10> <--> <in.#.exr> <o.#.exr> SIMD=unset " "$last_task"
check "a task beyond the split" \
    "corvane-farm: task 4 is beyond frames 1-10 at 3 a task [2]" \
    "$(outcome env SLURM_ARRAY_TASK_ID=4 CORVANE_RENDER="$stand_in" "$farm/render-frames.sbatch" 1 10 3 a o)"
check "a task id that is not a number" \
    "corvane-farm: SLURM_ARRAY_TASK_ID must be a whole number, got '1;id' [2]" \
    "$(outcome env SLURM_ARRAY_TASK_ID='1;id' CORVANE_RENDER="$stand_in" "$farm/render-frames.sbatch" 1 10 3 a o)"

# What submit-frames would submit: every user text one argument of sbatch, never run.
dry=$(cd "$scratch" && CORVANE_RENDER=$stand_in "$farm/submit-frames" --dry-run --per-task 4 \
    --cpus 2 --logs "log dir" "$odd" 'out/o.####.exr' 0001-0010 -- --set 'label=a b' 2>&1)
expected_dry="$(printf '%q ' sbatch --parsable --export=ALL --array=0-2 --cpus-per-task=2 \
    "--output=log dir/render-%A_%a.log" "$farm/render-frames.sbatch" 1 10 4 "$odd" \
    'out/o.####.exr' --set 'label=a b')
$(printf '%q ' sbatch --parsable --export=ALL --dependency=afterany:ARRAY_JOB \
    --kill-on-invalid-dep=yes "--output=log dir/check-%j.log" "$farm/check-frames.sbatch" \
    'out/o.####.exr' 1 10 4 2 ARRAY_JOB 0-2 'log dir')"
check "what submit-frames submits" "$expected_dry" "$dry"
while IFS='|' read -r what arguments expected; do
    eval "set -- $arguments"
    actual=$(cd "$scratch" && outcome env CORVANE_RENDER="$stand_in" "$farm/submit-frames" --dry-run "$@")
    if [[ $actual != *"$expected"*"[2]" ]]; then
        printf 'FAILED: submit-frames %s\n  expected: ...%s... [2]\n  actual:   %s\n' "$what" "$expected" "$actual" >&2
        failures=$((failures + 1))
    fi
done <<'TABLE'
without a frame range|in.#.exr out.#.exr|give INPUT, OUTPUT and a frame range
an output without a frame field|in.#.exr out.exr 1-3|needs a frame number field
a task list beyond the split|--tasks 5 --per-task 3 in.#.exr o.#.exr 1-12|task 5 is beyond the 4 tasks
an unknown option|--partition x in.#.exr o.#.exr 1-3|unknown option '--partition'
a per-task count of none|--per-task 0 in.#.exr o.#.exr 1-3|must be from 1 to 1000000
the frames among the tool's options|in.#.exr o.#.exr 1-3 -- --frames 1|the farm sets the frames
TABLE
check "nothing a user typed ran (tasks, submission)" "no" "$([[ -e $marker ]] && echo yes || echo no)"

# The check with stand-ins for scontrol, sbatch and corvane-render --verify (which fails for the
# frames in BAD): it requeues exactly the incomplete tasks and submits itself again for them
# with one retry fewer; with none left it fails and names them.
stubs=$scratch/stubs
mkdir -p "$stubs"
cat >"$stubs/scontrol" <<'STUB'
#!/bin/bash
echo "scontrol $*" >>"$CALLS"
STUB
cat >"$stubs/sbatch" <<'STUB'
#!/bin/bash
printf '%s|' sbatch "$@" >>"$CALLS"
echo >>"$CALLS"
echo 999
STUB
cat >"$stubs/corvane-render" <<'STUB'
#!/bin/bash
# --quiet --verify OUTPUT --frames A-B
[[ " $BAD " != *" $5 "* ]]
STUB
chmod +x "$stubs"/*
run_check() {
    (cd "$scratch" && CALLS=$scratch/calls BAD=$1 PATH=$stubs:$PATH CORVANE_RENDER=$stubs/corvane-render \
        CORVANE_FARM_DIR=$farm "$farm/check-frames.sbatch" 'out dir/o.####.exr' 1 12 3 "$2" 41 "$3" logs 2>&1)
}
rm -f "$scratch/calls"
check "a check that finds every frame" \
    "corvane-farm: every frame of tasks 0-3 of job 41 reads in full (12 frames of 'out dir/o.####.exr')" \
    "$(run_check "" 2 0-3)"
check "it calls nothing" "" "$(cat "$scratch/calls" 2>/dev/null)"
check "a check that finds two tasks incomplete" "corvane-farm: task 1 (frames 4-6) is incomplete
corvane-farm: task 3 (frames 10-12) is incomplete
corvane-farm: requeued tasks 1,3 of job 41; check job 999 follows them (retries left: 1)" \
    "$(run_check "4-6 10-12" 2 0-3)"
check "what it requeues and submits" "scontrol requeue 41_1
scontrol requeue 41_3
sbatch|--parsable|--export=ALL|--dependency=afterany:41|--kill-on-invalid-dep=yes|--output=logs/check-%j.log|$farm/check-frames.sbatch|out dir/o.####.exr|1|12|3|1|41|1,3|logs|" \
    "$(cat "$scratch/calls")"
rm -f "$scratch/calls"
check "the last retry" "corvane-farm: task 3 (frames 10-12) is incomplete
corvane-farm: tasks 3 of job 41 are still incomplete and no retry is left; render them again with submit-frames --tasks 3 [1]" \
    "$(outcome run_check "10-12" 0 1,3)"
check "no requeue without a retry" "" "$(cat "$scratch/calls" 2>/dev/null)"

if ((failures > 0)); then
    echo "$failures checks failed" >&2
    exit 1
fi
echo "every check passed"
