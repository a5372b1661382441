# shellcheck shell=bash
# Sourced by script tests that bound a process's CPU use over a stretch of time.
#
#   cpu_usage PID SECONDS   prints "cpu_percent P" (user + system time of the whole process, in
#                           percent of one core) and "busiest_thread_percent B" (the thread that
#                           spent most of the stretch running or waiting to run, in percent of
#                           the stretch), measured over SECONDS.
#
# The second figure is what catches a busy loop on a loaded machine: a thread that never sleeps
# may get only a fraction of a core there, which keeps the first figure low, but it is runnable
# all the time. It comes from /proc/PID/task/*/schedstat (time on a CPU, time on a run queue); a
# kernel without that file gives -1.

cpu__ticks() { awk '{ print $14 + $15 }' "/proc/$1/stat" 2>/dev/null || echo 0; }

# Lines "TID NANOSECONDS" (on a CPU plus waiting for one) for each thread of PID.
cpu__runnable() {
  local f tid
  for f in /proc/"$1"/task/*/schedstat; do
    [ -r "$f" ] || continue
    tid=${f%/schedstat}
    tid=${tid##*/}
    awk -v t="$tid" '{ print t, $1 + $2 }' "$f" 2>/dev/null
  done
}

cpu_usage() {
  local pid=$1 seconds=$2 hz t0 t1 n0 n1 before after
  hz=$(getconf CLK_TCK)
  # The clock is read outside the readings, so the stretch is never shorter than what they span.
  n0=$(date +%s%N)
  before=$(cpu__runnable "$pid")
  t0=$(cpu__ticks "$pid")
  sleep "$seconds"
  t1=$(cpu__ticks "$pid")
  after=$(cpu__runnable "$pid")
  n1=$(date +%s%N)
  awk -v t="$((t1 - t0))" -v hz="$hz" -v ns="$((n1 - n0))" \
    'BEGIN { printf "cpu_percent %.1f\n", 100 * t / hz / (ns / 1e9) }'
  # Threads present at both ends; one that came or went in between was not busy throughout.
  awk -v ns="$((n1 - n0))" '
    FNR == NR { start[$1] = $2; next }
    ($1 in start) { d = $2 - start[$1]; if (d > best) best = d; any = 1 }
    END { if (!any) print "busiest_thread_percent -1"
          else printf "busiest_thread_percent %.1f\n", 100 * best / ns }
  ' <(printf '%s\n' "$before") <(printf '%s\n' "$after")
}
