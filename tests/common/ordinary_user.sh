# Sourced by script tests that run Tavik as an ordinary user, not root: root writes where the
# mode forbids it, so a permission test run by root proves nothing.
#
# ordinary_user_setup WORK TAVIK: sets run_as, the command that runs a program as that user
# (setpriv to nobody:nogroup when the tests run as root, nothing when they already run as an
# ordinary user), and ordinary_tavik, a tavik that user can run: TAVIK itself, or, when its build
# folder is closed to that user, a copy with the files Tavik reads beside it in WORK/bin (WORK
# must be open to the user). chown_ordinary gives that user the folders it must own.
ordinary_user_setup() {
  local work=$1 tavik=$2 dir
  run_as=()
  ordinary_owner=()
  ordinary_tavik=$tavik
  [ "$(id -u)" = 0 ] || return 0
  run_as=(setpriv --reuid=nobody --regid=nogroup --clear-groups)
  ordinary_owner=(-R nobody:nogroup)
  if ! "${run_as[@]}" test -x "$tavik"; then
    dir=$(dirname "$tavik")
    mkdir -p "$work/bin"
    cp "$tavik" "$dir"/*.qm "$dir"/DelayPresets.dat "$work/bin/"
    chmod -R a+rX "$work/bin"
    ordinary_tavik=$work/bin/tavik
  fi
}

# chown_ordinary PATH...: gives PATH to the ordinary user (nothing to do when the tests run as
# that user).
chown_ordinary() {
  [ "${#ordinary_owner[@]}" = 0 ] || chown "${ordinary_owner[@]}" "$@"
}
