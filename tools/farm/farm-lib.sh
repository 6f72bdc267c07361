# shellcheck shell=bash
# Shared by the corvane-render farm scripts: checks of what users pass in, and the split of a
# frame range into array tasks. Source it; it defines functions only.

# Prints a message naming the script and stops with status 2 (a run that cannot start).
farm_refuse() {
    printf 'corvane-farm: %s\n' "$*" >&2
    exit 2
}

# Prints the decimal integer spelled by $1 ("-12", "0042", "7"), without leading zeros, or
# refuses it when it is not one: at most 9 digits and an optional minus sign, nothing else.
# Every number a script does arithmetic on goes through here first, so that no text a user
# typed ever reaches an arithmetic expansion (where bash would run commands in it).
farm_integer() {
    local what=$1 text=$2
    if [[ ! $text =~ ^(-?)([0-9]{1,9})$ ]]; then
        farm_refuse "$what must be a whole number, got '$text'"
    fi
    local sign=${BASH_REMATCH[1]} digits=${BASH_REMATCH[2]}
    digits=$((10#$digits))
    if [[ $digits == 0 ]]; then sign=""; fi
    printf '%s%s\n' "$sign" "$digits"
}

# Like farm_integer, for a count from $3 to $4.
farm_count() {
    local what=$1 text=$2 least=$3 most=$4 value
    value=$(farm_integer "$what" "$text") || exit 2
    if ((value < least || value > most)); then
        farm_refuse "$what must be from $least to $most, got '$text'"
    fi
    printf '%s\n' "$value"
}

# Splits a frame range "A-B" or "N" (negative numbers allowed, as in "-5--1") into its first and
# last frame, printed on one line; refuses anything else and a range that counts downwards.
farm_range() {
    local text=$1
    local first last
    if [[ $text =~ ^(-?[0-9]{1,9})-(-?[0-9]{1,9})$ ]]; then
        first=$(farm_integer "the first frame" "${BASH_REMATCH[1]}") || exit 2
        last=$(farm_integer "the last frame" "${BASH_REMATCH[2]}") || exit 2
    elif [[ $text =~ ^-?[0-9]{1,9}$ ]]; then
        first=$(farm_integer "the frame" "$text") || exit 2
        last=$first
    else
        farm_refuse "bad frame range '$text': use FIRST-LAST, like 1-240"
    fi
    if ((first > last)); then
        farm_refuse "bad frame range '$text': the first frame comes after the last"
    fi
    printf '%s %s\n' "$first" "$last"
}

# The number of array tasks that cover frames $1 to $2 with $3 frames a task.
farm_task_count() {
    local first=$1 last=$2 per=$3
    printf '%s\n' $(((last - first) / per + 1))
}

# The frames of task $4 (from 0) of a split of $1 to $2 with $3 frames a task, as "A-B"; refuses
# a task beyond the range.
farm_task_frames() {
    local first=$1 last=$2 per=$3 task=$4
    local a=$((first + task * per))
    local b=$((a + per - 1))
    if ((task < 0 || a > last)); then
        farm_refuse "task $task is beyond frames $first-$last at $per a task"
    fi
    if ((b > last)); then b=$last; fi
    printf '%s-%s\n' "$a" "$b"
}

# Prints every task index of a Slurm array list ("0-9", "1,3,5", "0-15:4", with an optional
# "%N" limit on tasks running at once) one a line, each below $2; refuses any other text.
farm_task_list() {
    local text=$1 count=$2
    local list=${text%\%*}
    if [[ $text == *%* && ! ${text##*%} =~ ^[0-9]{1,6}$ ]]; then
        farm_refuse "bad task list '$text': the limit after % must be a number"
    fi
    if [[ ! $list =~ ^[0-9]{1,6}(-[0-9]{1,6}(:[0-9]{1,6})?)?(,[0-9]{1,6}(-[0-9]{1,6}(:[0-9]{1,6})?)?)*$ ]]; then
        farm_refuse "bad task list '$text': use tasks like 0-9, 1,3,5 or 0-15:4"
    fi
    local item from to step task
    local IFS=,
    for item in $list; do
        if [[ $item =~ ^([0-9]+)-([0-9]+)(:([0-9]+))?$ ]]; then
            from=$((10#${BASH_REMATCH[1]}))
            to=$((10#${BASH_REMATCH[2]}))
            step=$((10#${BASH_REMATCH[4]:-1}))
            if ((step < 1 || from > to)); then farm_refuse "bad task list item '$item'"; fi
        else
            from=$((10#$item))
            to=$from
            step=1
        fi
        for ((task = from; task <= to; task += step)); do
            if ((task >= count)); then
                farm_refuse "task $task is beyond the $count tasks of this split (0-$((count - 1)))"
            fi
            printf '%s\n' "$task"
        done
    done
}

# Refuses a path that is empty or holds a line break or another control character: such a name
# is almost always a mistake of quoting, and it would break the jobs' one-line logs.
farm_path() {
    local what=$1 text=$2
    if [[ -z $text ]]; then farm_refuse "$what is empty"; fi
    if [[ $text =~ [[:cntrl:]] ]]; then
        farm_refuse "$what holds a control character (a line break?)"
    fi
}

# Refuses a CORVANE_SIMD that is not a plain level name (sse2, avx2, ...).
farm_simd() {
    if [[ -n ${CORVANE_SIMD-} && ! $CORVANE_SIMD =~ ^[a-z0-9_]{1,16}$ ]]; then
        farm_refuse "CORVANE_SIMD must be a level name like sse2 or avx2, got '$CORVANE_SIMD'"
    fi
}

# Refuses corvane-render options that the farm sets itself or that are not a render: the frame
# list and the thread count come from the task, and "--" would turn what follows into files.
farm_tool_options() {
    local option
    for option in "$@"; do
        case $option in
        --) farm_refuse "'--' among corvane-render's options: the farm gives the files itself" ;;
        --frames | --frames=* | --threads | --threads=*)
            farm_refuse "'$option': the farm sets the frames and threads of each task itself" ;;
        --verify | --verify=* | --demo | --demo=* | --icon | --icon=* | --list-params | --help | \
            --version | -h)
            farm_refuse "'$option' is not a render option" ;;
        esac
    done
}

# Refuses a folder for the jobs' logs that Slurm would not take literally: besides what
# farm_path refuses, a '%' (Slurm puts job numbers in its place) or a backslash.
farm_log_folder() {
    farm_path "the log folder" "$1"
    if [[ $1 == *%* || $1 == *\\* ]]; then
        farm_refuse "the log folder '$1' holds a '%' or a backslash, which Slurm reads as a pattern"
    fi
}
