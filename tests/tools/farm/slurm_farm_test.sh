#!/bin/bash
# The farm scripts on a real one-node Slurm cluster started for the test: a 12-frame sequence
# rendered as array tasks of 3 frames, half of them with CORVANE_SIMD=sse2, one task cancelled
# while it runs and requeued by the check step, and every frame compared bit for bit with a
# plain single run of the same frames.
#
#   slurm_farm_test.sh CORVANE_RENDER BUNDLE FOLDER FARM_SCRIPTS
#
# FOLDER (in the build tree) holds the cluster and the frames and is removed at the end. Exits
# 77 (skipped) when the Slurm or munge programs are missing or the test is not root.
set -euo pipefail

render=$1
bundle=$2
folder=$3
farm=$4
here=$(cd -- "$(dirname -- "${BASH_SOURCE[0]}")" && pwd)
# shellcheck source=slurm_cluster.sh
source "$here/slurm_cluster.sh"

skip() {
    echo "SKIPPED: $*"
    exit 77
}
fail() {
    echo "FAILED: $*" >&2
    exit 1
}
now() { date +%s.%N; }
seconds() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.1f", b - a }'; }

if missing=$(cluster_missing); then skip "no $missing (Debian: apt-get install slurm-wlm munge)"; fi
if ((EUID != 0)); then skip "slurmd needs root to start the jobs of a test cluster"; fi
if (($(nproc) < 2)); then skip "the tasks ask for 2 processors and this machine has 1"; fi

# Nothing of a Slurm job or a user's settings this test may run under reaches the commands.
while read -r name; do unset "$name"; done < <(compgen -e | grep -E '^(SLURM|SBATCH|SQUEUE|SINFO|SCANCEL|SCONTROL|SALLOC|SRUN)_' || true)
unset CORVANE_SIMD

started=$(now)
# What a failed run left (its folder is kept to be looked at): its daemons stopped, its files gone.
CLUSTER_DIR=$folder/cluster
cluster_stop
rm -rf -- "$folder"
trap 'status=$?; cluster_stop; if ((status == 0)) && [[ -z ${CORVANE_KEEP_FARM_TEST:-} ]]; then rm -rf -- "$folder"; fi' EXIT
cluster_start "$folder/cluster" || fail "the test cluster did not start"
up=$(now)
echo "cluster up in $(seconds "$started" "$up") s"

cd -- "$folder"
mkdir -p frames reference out logs
"$render" --bundle "$bundle" --quiet --demo demo --demo-size 192x108 >/dev/null 2>&1 ||
    fail "corvane-render --demo failed"
for f in $(seq 1 12); do cp demo/source.exr "frames/in.$(printf %04d "$f").exr"; done
# The strength animates, so that every frame differs from the others.
options=(--bundle "$bundle" --quiet --key "strength=1:0.25,12:2")
"$render" "${options[@]}" --frames 1-12 frames/in.####.exr reference/out.####.exr

# Task 1 of the second half starts on frame 4: while its input is a pipe nobody writes to, the
# task waits there, running, until it is cancelled.
mv frames/in.0004.exr frames/in.0004.real
mkfifo frames/in.0004.exr

export CORVANE_RENDER=$render
read -r sse2_job sse2_check < <(CORVANE_SIMD=sse2 "$farm/submit-frames" --per-task 3 --cpus 2 \
    --tasks 0,2 --logs logs frames/in.####.exr out/out.####.exr 1-12 -- "${options[@]}")
read -r auto_job auto_check < <("$farm/submit-frames" --per-task 3 --cpus 2 \
    --tasks 1-3:2 --logs logs frames/in.####.exr out/out.####.exr 1-12 -- "${options[@]}")
[[ -n $sse2_check && -n $auto_check ]] || fail "submit-frames gave no job ids"

job_field() { scontrol -o show job "$1" 2>/dev/null | grep -o "$2=[^ ]*" | head -n 1 | cut -d= -f2; }
# The task waits in its open of the pipe (the kernel's wait_for_partner) once corvane-render
# runs in place of the script.
render_program=$(readlink -f -- "$render")
waiting_on_pipe() {
    local process
    for process in /proc/[0-9]*; do
        [[ $(readlink -- "$process/exe" 2>/dev/null) == "$render_program" ]] || continue
        if grep -qx wait_for_partner "$process"/task/*/wchan 2>/dev/null; then return 0; fi
    done
    return 1
}
deadline=$(($(date +%s) + 30))
until waiting_on_pipe; do
    (($(date +%s) < deadline)) || fail "task ${auto_job}_1 never opened frame 4"
    sleep 0.05
done
[[ $(job_field "${auto_job}_1" JobState) == RUNNING ]] || fail "task ${auto_job}_1 is not running"
cancelled=$(now)
scancel "${auto_job}_1"
# The controller marks the task cancelled at once and records its exit status when the task's
# process has ended.
until [[ $(job_field "${auto_job}_1" JobState) =~ ^(CANCELLED|PENDING|REQUEUED)$ &&
    $(job_field "${auto_job}_1" ExitCode) != 0:0 ]]; do
    (($(date +%s) < deadline)) || fail "task ${auto_job}_1 did not end when cancelled"
    sleep 0.05
done
# corvane-render itself took the signal (the script had made way for it with exec): it exits
# 128 + SIGTERM; a shell killed by the signal would show 0:15.
exit_code=$(job_field "${auto_job}_1" ExitCode)
[[ $exit_code == 143:0 ]] || fail "the cancelled task ended with $exit_code, not corvane-render's 143:0"
rm frames/in.0004.exr
mv frames/in.0004.real frames/in.0004.exr

deadline=$(($(date +%s) + 45))
until [[ $(job_field "${auto_job}_1" Restarts) == 1 &&
    $(job_field "${auto_job}_1" JobState) =~ ^(RUNNING|COMPLETING|COMPLETED)$ ]]; do
    (($(date +%s) < deadline)) || fail "the check did not requeue task ${auto_job}_1"
    sleep 0.1
done
restarted=$(now)
until [[ -z $(squeue -h -o %i) ]]; do
    (($(date +%s) < deadline)) || { squeue; fail "jobs still queued"; }
    sleep 0.1
done
rendered=$(now)

# Every check ended well: the first of the cancelled half requeued its task, the one it
# submitted found every frame.
grep -q "every frame of tasks 0,2 of job $sse2_job reads in full (6 frames" "logs/check-$sse2_check.log" ||
    fail "the check of the sse2 half says: $(cat "logs/check-$sse2_check.log")"
grep -q "requeued tasks 1 of job $auto_job; check job" "logs/check-$auto_check.log" ||
    fail "the first check of the other half says: $(cat "logs/check-$auto_check.log")"
follow=$(grep -o "check job [0-9]* follows" "logs/check-$auto_check.log" | cut -d' ' -f3)
grep -q "every frame of tasks 1 of job $auto_job reads in full (3 frames" "logs/check-$follow.log" ||
    fail "the following check says: $(cat "logs/check-$follow.log")"
for job in "$sse2_check" "$auto_check" "$follow"; do
    [[ $(job_field "$job" ExitCode) == 0:0 ]] || fail "check job $job ended with $(job_field "$job" ExitCode)"
done
# Each task said what it ran with: its frames, two processors, its SIMD level; task 1 twice.
for task in 0 2; do
    grep -q "task $task of job $sse2_job (attempt 1): frames $((task * 3 + 1))-$((task * 3 + 3)) on .*, 2 processors, SIMD sse2" \
        "logs/render-${sse2_job}_$task.log" || fail "task $task's log: $(cat "logs/render-${sse2_job}_$task.log")"
done
grep -q "task 3 of job $auto_job (attempt 1): frames 10-12 on .*, 2 processors, SIMD auto" \
    "logs/render-${auto_job}_3.log" || fail "task 3's log: $(cat "logs/render-${auto_job}_3.log")"
grep -q "task 1 of job $auto_job (attempt 2): frames 4-6" "logs/render-${auto_job}_1.log" ||
    fail "task 1's log: $(cat "logs/render-${auto_job}_1.log")"

identical=0
for f in $(seq -f %04g 1 12); do
    if cmp -s "reference/out.$f.exr" "out/out.$f.exr"; then identical=$((identical + 1)); else
        echo "frame $f differs from the single run" >&2
    fi
done
leftovers=$(find out -name '.crv-*' | wc -l)
((leftovers == 0)) || fail "temporary folders left in out/"
((identical == 12)) || fail "$identical of 12 frames are identical to the single run"

cluster_stop
stopped=$(now)
echo "tasks 4 (2 with CORVANE_SIMD=sse2, 2 auto), frames 12, identical bit for bit 12/12"
echo "requeue: cancelled to running again in $(seconds "$cancelled" "$restarted") s"
echo "cycle: start $(seconds "$started" "$up") s, render and checks $(seconds "$up" "$rendered") s," \
    "stop $(seconds "$rendered" "$stopped") s, all $(seconds "$started" "$stopped") s"
