# shellcheck shell=bash
# A one-node Slurm cluster on localhost for the farm tests: its own munge key and socket, its
# own ports, configuration, state and logs, all in one folder. Source it; it defines functions.
# Every Slurm command run after cluster_start reaches this cluster only (SLURM_CONF, the munge
# socket in the configuration), and cluster_stop stops exactly the daemons it started, by the
# process ids in their pid files.

# The Slurm and munge programs the cluster needs, or the first one missing.
cluster_missing() {
    local program
    for program in munged slurmctld slurmd sbatch squeue scontrol scancel sinfo; do
        if ! command -v "$program" >/dev/null && [[ ! -x /usr/sbin/$program ]]; then
            echo "$program"
            return 0
        fi
    done
    return 1
}

# A TCP port on 127.0.0.1 nobody listens on, from a range of its own.
cluster_free_port() {
    local port
    for _ in $(seq 1 50); do
        port=$((20000 + (RANDOM * 32768 + RANDOM) % 40000))
        if ! (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; then
            echo "$port"
            return 0
        fi
    done
    return 1
}

# True while process $1 runs (a zombie waiting for its parent to collect it has ended).
cluster_running() {
    local stat
    stat=$(cat "/proc/$1/stat" 2>/dev/null) || return 1
    stat=${stat##*) }
    [[ ${stat%% *} != Z ]]
}

# Stops the daemon whose pid file is $1 when that process is still the program $2, and waits
# for it to end.
cluster_stop_daemon() {
    local pidfile=$1 program=$2 pid
    if cluster_daemon_alive "$pidfile" "$program"; then
        pid=$(<"$pidfile")
        kill -TERM "$pid" 2>/dev/null || true
        for _ in $(seq 1 200); do
            cluster_running "$pid" || break
            sleep 0.05
        done
        if cluster_running "$pid"; then kill -KILL "$pid" 2>/dev/null || true; fi
    fi
    rm -f -- "$pidfile"
}

# Starts munged, slurmctld and slurmd with everything under folder $1 (which must not exist
# yet, or holds only a cluster this file made) and waits until the node takes jobs. Exports
# SLURM_CONF. Returns 1, with the daemons' logs on standard error, when the cluster does not
# come up within 15 seconds.
cluster_start() {
    CLUSTER_DIR=$1
    cluster_stop
    rm -rf -- "$CLUSTER_DIR"
    mkdir -p -- "$CLUSTER_DIR"/{log,state,spool}
    # munged refuses a key readable by others and a socket folder writable by others.
    mkdir -m 700 -- "$CLUSTER_DIR/key"
    mkdir -m 755 -- "$CLUSTER_DIR/run"
    local socket=$CLUSTER_DIR/run/munge.socket
    if ((${#socket} > 100)); then
        echo "the munge socket path '$socket' is too long for a Unix socket" >&2
        return 1
    fi
    head -c 1024 /dev/urandom >"$CLUSTER_DIR/key/munge.key"
    chmod 400 -- "$CLUSTER_DIR/key/munge.key"
    # --force: a build folder below a group-writable folder would otherwise stop munged, which
    # checks every folder above its key and socket.
    PATH=$PATH:/usr/sbin munged --force --socket="$socket" --key-file="$CLUSTER_DIR/key/munge.key" \
        --pid-file="$CLUSTER_DIR/run/munged.pid" --log-file="$CLUSTER_DIR/log/munged.log" \
        --seed-file="$CLUSTER_DIR/run/munged.seed" || return 1

    local controller_port node_port hardware
    controller_port=$(cluster_free_port) || return 1
    node_port=$(cluster_free_port) || return 1
    # The node as slurmd finds it (processors, sockets, cores), so that it is not drained.
    hardware=$(PATH=$PATH:/usr/sbin slurmd -C | head -n 1 |
        sed -e 's/^NodeName=[^ ]* //' -e 's/ RealMemory=[0-9]*//')
    cat >"$CLUSTER_DIR/slurm.conf" <<CONF
ClusterName=corvanefarmtest
SlurmctldHost=$(hostname -s)(127.0.0.1)
SlurmctldPort=$controller_port
SlurmdPort=$node_port
SlurmUser=root
SlurmdUser=root
AuthType=auth/munge
CredType=cred/munge
# A requeued job waits for the credential of its last run to expire: 10 s, not 120.
AuthInfo=socket=$socket,cred_expire=10
StateSaveLocation=$CLUSTER_DIR/state
SlurmdSpoolDir=$CLUSTER_DIR/spool
SlurmctldPidFile=$CLUSTER_DIR/run/slurmctld.pid
SlurmdPidFile=$CLUSTER_DIR/run/slurmd.pid
SlurmctldLogFile=$CLUSTER_DIR/log/slurmctld.log
SlurmdLogFile=$CLUSTER_DIR/log/slurmd.log
ProctrackType=proctrack/linuxproc
TaskPlugin=task/affinity
SelectType=select/cons_tres
SelectTypeParameters=CR_Core
SchedulerType=sched/builtin
SchedulerParameters=batch_sched_delay=0,sched_interval=1
MpiDefault=none
ReturnToService=2
JobAcctGatherType=jobacct_gather/none
AccountingStorageType=accounting_storage/none
JobCompType=jobcomp/none
KillWait=5
MinJobAge=300
NodeName=localhost NodeAddr=127.0.0.1 $hardware State=UNKNOWN
PartitionName=farm Nodes=localhost Default=YES MaxTime=INFINITE State=UP
CONF
    export SLURM_CONF=$CLUSTER_DIR/slurm.conf
    PATH=$PATH:/usr/sbin slurmctld || { cluster_logs; return 1; }
    PATH=$PATH:/usr/sbin slurmd -N localhost || { cluster_logs; return 1; }
    for _ in $(seq 1 150); do
        if [[ $(sinfo -h -n localhost -o %T 2>/dev/null) == idle ]]; then return 0; fi
        sleep 0.1
    done
    echo "the node did not come up" >&2
    cluster_logs
    return 1
}

cluster_logs() {
    local log
    for log in "$CLUSTER_DIR"/log/*.log; do
        [[ -f $log ]] || continue
        echo "== $log" >&2
        tail -n 20 -- "$log" >&2
    done
}

# True when the daemon whose pid file is $1 runs as the program $2.
cluster_daemon_alive() {
    local pid
    [[ -f $1 ]] || return 1
    pid=$(<"$1")
    [[ $pid =~ ^[0-9]+$ && -r /proc/$pid/comm && $(</proc/"$pid"/comm) == "$2" ]]
}

# Cancels what still runs on the cluster in CLUSTER_DIR (asking its own controller, through
# its own configuration), stops its daemons and leaves its folder in place.
cluster_stop() {
    [[ -n ${CLUSTER_DIR:-} && -d $CLUSTER_DIR/run ]] || return 0
    local conf=$CLUSTER_DIR/slurm.conf
    if [[ -f $conf ]] && cluster_daemon_alive "$CLUSTER_DIR/run/slurmctld.pid" slurmctld; then
        SLURM_CONF=$conf scancel --full --quiet --user="$(id -un)" 2>/dev/null || true
        for _ in $(seq 1 100); do
            [[ -z $(SLURM_CONF=$conf squeue -h -o %i 2>/dev/null) ]] && break
            sleep 0.1
        done
    fi
    cluster_stop_daemon "$CLUSTER_DIR/run/slurmd.pid" slurmd
    cluster_stop_daemon "$CLUSTER_DIR/run/slurmctld.pid" slurmctld
    cluster_stop_daemon "$CLUSTER_DIR/run/munged.pid" munged
}
