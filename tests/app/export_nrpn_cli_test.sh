#!/bin/bash
# tavik --export-nrpn: the file it writes, its exit statuses, and --help naming the option.
set -u
build="$1"
tavik="$(cd "$build" && pwd)/tavik"
source "$(dirname "$0")/../common/fixtures.sh"
fail=0
check() {  # name expected actual
  if [ "$2" != "$3" ]; then
    echo "FAIL: $1: expected [$2], got [$3]"
    fail=1
  fi
}
[ -x "$tavik" ] || { echo "FAIL: $tavik not built"; exit 1; }
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT

# Written twice: the second run replaces the file with the same content. No settings are made.
for form in "--export-nrpn $dir/list.txt" "--export-nrpn=$dir/list.txt"; do
  (cd "$dir" && HOME="$dir" XDG_CONFIG_HOME="$dir/cfg" $tavik $form 2>"$dir/err")
  check "status ($form)" 0 $?
done
check "lines" 896 "$(wc -l <"$dir/list.txt")"
check "first" $'2560=Drum Cutoff #0\r' "$(head -n1 "$dir/list.txt")"
check "last" $'3967=Drum Chorus #127\r' "$(tail -n1 "$dir/list.txt")"
check "block 2" $'2688=Drum Resonance #0\r' "$(sed -n 129p "$dir/list.txt")"
check "no settings file" "" "$(ls "$dir/cfg" 2>/dev/null)"

"$tavik" --export-nrpn "$dir/missing/list.txt" 2>"$dir/err"
check "unwritable status" 1 $?
grep -q "$dir/missing/list.txt" "$dir/err" || { echo "FAIL: error does not name the file"; fail=1; }
"$tavik" --export-nrpn 2>/dev/null
check "no file status" 1 $?
"$tavik" --help | grep -q -- "--export-nrpn FILE" || { echo "FAIL: --help lacks --export-nrpn"; fail=1; }
exit $fail
