#!/usr/bin/env bash
# "재실행" after the priority setting went to "낮음" (nice 19) and back to "보통" (leave the
# priority alone): the new run starts at the nice value the first run started with, also for an
# ordinary user, who cannot lower a nice value again (root could, so the check runs as an
# ordinary user through setpriv). The restart without the keeper shows what the keeper prevents.
set -uo pipefail
build=${1:?build folder}
build=$(cd "$build" && pwd)
probe=$build/tavik-restart-probe
source "$(dirname "$0")/../common/fixtures.sh"
source "$(dirname "$0")/../common/ordinary_user.sh"
work=$(mktemp -d)
chmod 755 "$work"
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }
[ -x "$probe" ] || fail "$probe not built"
command -v setpriv >/dev/null || fail "setpriv is not installed (util-linux, scripts/deps.sh)"

ordinary_user_setup "$work" "$probe"
if [ "${#run_as[@]}" -gt 0 ] && ! "${run_as[@]}" test -x "$probe"; then
  cp "$probe" "$work/"
  chmod a+rx "$work/tavik-restart-probe"
  probe=$work/tavik-restart-probe
fi
mkdir "$work/out"
chown_ordinary "$work/out"
# The nice value everything starts with here, and the ordinary user's limit (0: may only raise).
start_nice=$(cut -d' ' -f19 /proc/self/stat)
[ "$start_nice" -lt 19 ] || skip "the tests already run at nice 19: nothing to go back to"
echo "starting nice value $start_nice, RLIMIT_NICE of the ordinary user: $("${run_as[@]}" bash -c 'ulimit -e')"

# run_probe NAME ARGS...: the probe's restart writes its nice value to out/NAME.
run_probe() {
  local name=$1 i
  shift
  "${run_as[@]}" "$probe" 19 "$work/out/$name" "$@" || fail "$name: the probe failed"
  for i in $(seq 100); do
    [ -s "$work/out/$name" ] && break
    sleep 0.1
  done
  [ -s "$work/out/$name" ] || fail "$name: the restarted run never wrote its nice value"
  cat "$work/out/$name"
}

nice=$(run_probe keeper)
[ "$nice" = "$start_nice" ] || fail "restarted through the keeper at nice $nice, not $start_nice"
nice=$(run_probe in-place --in-place)
if [ "$(id -u)" != 0 ] || [ "${#run_as[@]}" -gt 0 ]; then
  [ "$nice" = 19 ] || fail "an ordinary user's restart in place ran at nice $nice: the check proves nothing"
fi
echo "restart at the starting nice value: ok"
