#!/usr/bin/env bash
# The README's test command on a brand-new Debian 12 machine: builds a minimal bookworm system
# with mmdebstrap (Essential and Priority required packages and apt, nothing else), copies a
# clean clone of this repository's HEAD and ../shared into it, and there runs scripts/deps.sh
# as root and then scripts/test.sh as an ordinary user, as a new user would. Not part of the
# test command: it needs root, the network, about 10 GB and an hour or more.
#   scripts/fresh_machine_test.sh [WORKDIR]     (default /var/tmp/tavik-fresh-machine)
# KEEP=1 keeps the system afterwards (WORKDIR/root); the log is WORKDIR/test.log.
# MIRROR=URL picks the Debian mirror (default http://deb.debian.org). COMMAND='...' runs that
# in the checkout instead of scripts/test.sh (a quicker look at one part).
#
# The system runs in namespaces of its own: its mounts (/proc, /sys, /dev and a private
# /dev/shm) vanish with it, its JACK servers and X displays cannot meet the host's, and the test
# command runs without network (the packages are installed before it; its own deps.sh stage
# then finds them all).
set -euo pipefail
# All in one function, read whole before it runs: an edit of this file during the hour-long
# run cannot change what runs.
main() {
  if [ "$(id -u)" != 0 ]; then
    echo "fresh_machine_test.sh needs root (mmdebstrap, chroot, mounts)" >&2
    exit 2
  fi
  src=$(cd "$(dirname "$0")/.." && pwd)
  work=${1:-/var/tmp/tavik-fresh-machine}
  mirror=${MIRROR:-http://deb.debian.org}
  root=$work/root
  log=$work/test.log

  if ! command -v mmdebstrap >/dev/null; then
    apt-get update
    DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends mmdebstrap
  fi
  if [ -n "$(git -C "$src" status --porcelain --untracked-files=no)" ]; then
    echo "note: uncommitted changes of $src are not tested (a clean clone of HEAD is)" >&2
  fi
  if [ -e "$root" ]; then
    echo "$root exists (a run still going, or one kept with KEEP=1): remove it first" >&2
    exit 2
  fi
  mkdir -p "$work"
  cleanup() {
    # The mounts were made in the namespace, which is gone by now; --one-file-system guards the
    # host should one have stayed.
    if [ -z "${KEEP:-}" ] && [ -d "$root" ]; then rm -rf --one-file-system "$root"; fi
  }
  trap cleanup EXIT

  echo "== minimal Debian 12 system in $root"
  mmdebstrap --variant=minbase --mode=root bookworm "$root" \
    "deb $mirror/debian bookworm main" \
    "deb $mirror/debian bookworm-updates main" \
    "deb $mirror/debian-security bookworm-security main" </dev/null

  echo "== clean clone of $(git -C "$src" rev-parse --short HEAD) and ../shared"
  chroot "$root" useradd --create-home --shell /bin/bash tester
  home=$root/home/tester
  git clone --quiet --no-hardlinks "$src" "$home/tavik"
  git -C "$home/tavik" checkout --quiet --detach "$(git -C "$src" rev-parse HEAD)"
  if [ -d "$src/../shared" ]; then
    cp -rL "$src/../shared" "$home/shared"
  else
    echo "note: $src/../shared is missing: the tests that need it will fail" >&2
  fi
  chroot "$root" chown -R tester:tester /home/tester
  cp -L /etc/resolv.conf "$root/etc/resolv.conf"
  # Packages do not start their services in the new system (no init runs there).
  printf '#!/bin/sh\nexit 101\n' >"$root/usr/sbin/policy-rc.d"
  chmod +x "$root/usr/sbin/policy-rc.d"
  uid=$(chroot "$root" id -u tester):$(chroot "$root" id -g tester)

  # inside STEP COMMAND...: runs COMMAND in the system, in namespaces of its own (mounts, process
  # IDs; with STEP "test" also the network, which then has a loopback device only).
  inside() {
    local step=$1 net=()
    shift
    [ "$step" = test ] && net=(--net)
    NEW_NET=${net[*]} unshare --mount --pid --fork --kill-child "${net[@]}" -- \
      bash -euo pipefail -c '
      root=$1; shift
      [ -z "$NEW_NET" ] || ip link set lo up 2>/dev/null || true
      mount -t proc proc "$root/proc"
      mount --rbind /sys "$root/sys"
      mount --rbind /dev "$root/dev"
      # JACK keeps its registry and sockets here: the host'"'"'s servers stay apart.
      mount -t tmpfs -o mode=1777,size=2g tmpfs "$root/dev/shm"
      mount -t tmpfs -o mode=755 tmpfs "$root/run"
      exec chroot "$@"' inside "$root" "$@"
  }
  env_clean=(env -i PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin
    LANG=C.UTF-8 TERM=dumb)

  status=0
  start=$SECONDS
  {
    echo "== scripts/deps.sh (as root)" &&
      inside deps "$root" "${env_clean[@]}" HOME=/root \
        bash -c 'cd /home/tester/tavik && scripts/deps.sh' &&
      echo "== ${COMMAND:-scripts/test.sh} (as the user tester, without network)" &&
      inside test --userspec="$uid" "$root" "${env_clean[@]}" HOME=/home/tester \
        USER=tester LOGNAME=tester bash -c "cd ~/tavik && ${COMMAND:-scripts/test.sh}"
  } 2>&1 | tee "$log" || status=$?
  echo
  if [ "$status" = 0 ]; then
    echo "fresh machine: ${COMMAND:-scripts/test.sh} passed in $(( (SECONDS - start) / 60 )) min" \
      "(log: $log)"
  else
    echo "fresh machine: FAILED with status $status after $(( (SECONDS - start) / 60 )) min" \
      "(log: $log)"
  fi
  [ -z "${KEEP:-}" ] || echo "the system stays in $root (remove it with rm -rf --one-file-system)"
  exit $status
}
main "$@"
