#!/bin/bash
# Installing into a temporary prefix: every file lands where the desktop expects it, the menu
# entry and the MIME types are valid, the manual pages name every option the --help texts name
# (and no other), and the installed tavik-render renders from another folder with the installed
# files alone.
set -u
build=$(cd "$1" && pwd)
src=$(cd "$(dirname "$0")/../.." && pwd)
source "$src/tests/common/fixtures.sh"
fail=0
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
prefix="$tmp/prefix"

cmake --install "$build" --prefix "$prefix" > "$tmp/install.log" 2>&1 ||
  { echo "FAIL: cmake --install: $(tail -5 "$tmp/install.log")"; exit 1; }

# The translations are built with the windows.
qm=""
grep -q '^TAVIK_GUI:BOOL=ON' "$build/CMakeCache.txt" && qm=share/tavik/tavik_en.qm
for f in bin/tavik bin/tavik-render bin/tavik-trace \
  share/tavik/Instruments.template share/tavik/Tavik.ins.template share/tavik/DelayPresets.dat \
  $qm \
  share/applications/tavik.desktop share/mime/packages/tavik.xml \
  share/icons/hicolor/scalable/apps/tavik.svg share/icons/hicolor/48x48/apps/tavik.png \
  share/icons/hicolor/256x256/apps/tavik.png \
  share/man/man1/tavik.1 share/man/man1/tavik-render.1 share/man/man1/tavik-trace.1; do
  [ -s "$prefix/$f" ] || { echo "FAIL: $f not installed"; fail=1; }
done
for b in tavik tavik-render tavik-trace; do
  [ -x "$prefix/bin/$b" ] || { echo "FAIL: bin/$b is not executable"; fail=1; }
done
for size in 48 256; do
  png="$prefix/share/icons/hicolor/${size}x${size}/apps/tavik.png"
  got=$(identify -format '%wx%h' "$png" 2>/dev/null)
  [ "$got" = "${size}x${size}" ] || { echo "FAIL: $png is '$got', not ${size}x${size}"; fail=1; }
done

desktop="$prefix/share/applications/tavik.desktop"
if command -v desktop-file-validate > /dev/null; then
  out=$(desktop-file-validate "$desktop" 2>&1) || { echo "FAIL: desktop-file-validate: $out"; fail=1; }
  [ -z "$out" ] || { echo "FAIL: desktop-file-validate warns: $out"; fail=1; }
else
  echo "FAIL: desktop-file-validate (desktop-file-utils) is not installed"; fail=1
fi
grep -qx 'Exec=tavik %f' "$desktop" || { echo "FAIL: Exec line"; fail=1; }
grep -qx 'Icon=tavik' "$desktop" || { echo "FAIL: Icon line"; fail=1; }
# The MIME database built from our package knows .sfg and .sf2 by name and by content.
if command -v update-mime-database > /dev/null; then
  update-mime-database "$prefix/share/mime" > "$tmp/mime.log" 2>&1 ||
    { echo "FAIL: update-mime-database: $(cat "$tmp/mime.log")"; fail=1; }
  for t in application/x-tavik-sfg audio/x-soundfont; do
    [ -s "$prefix/share/mime/$t.xml" ] || { echo "FAIL: MIME type $t not built"; fail=1; }
    grep -q "MimeType=.*$t;" "$desktop" || { echo "FAIL: the entry does not open $t"; fail=1; }
  done
else
  skip_part "update-mime-database (shared-mime-info) is not installed: no MIME types were built"
fi

# Manual pages and --help name the same long options.
options() { grep -o -- '--[a-z][a-z0-9-]*' | sort -u; }
for b in tavik tavik-render tavik-trace; do
  help=$("$prefix/bin/$b" --help 2>&1 | options)
  man=$(sed -e 's/\\-/-/g' -e 's/\\f[BIRP]//g' "$prefix/share/man/man1/$b.1" | options)
  [ -n "$help" ] || { echo "FAIL: $b --help names no option"; fail=1; }
  [ "$help" = "$man" ] ||
    { echo "FAIL: $b: --help and $b.1 differ:"; diff <(echo "$help") <(echo "$man"); fail=1; }
  man -l "$prefix/share/man/man1/$b.1" > /dev/null 2> "$tmp/man.err" ||
    { echo "FAIL: $b.1 does not format"; fail=1; }
  [ -s "$tmp/man.err" ] && { echo "FAIL: $b.1: $(cat "$tmp/man.err")"; fail=1; }
done

# The installed renderer, run from another folder with a fresh home: no build tree, no source.
font=/usr/share/sounds/sf2/TimGM6mb.sf2
if [ -r "$font" ]; then
  mkdir -p "$tmp/elsewhere" "$tmp/home"
  cd "$tmp/elsewhere" || exit 1
  printf 'MThd\0\0\0\6\0\0\0\1\1\340MTrk\0\0\0\20\0\300\20\0\220\74\144\203\140\200\74\0\0\377\57\0' \
    > tiny.mid
  : > settings.ini
  if HOME="$tmp/home" XDG_CONFIG_HOME="$tmp/home/.config" "$prefix/bin/tavik-render" tiny.mid \
      out.wav --ini settings.ini --font "$font" > out.txt 2> err.txt; then
    [ "$(stat -c %s out.wav)" -gt 10000 ] || { echo "FAIL: the installed render is too short"; fail=1; }
  else
    echo "FAIL: the installed tavik-render failed: $(cat err.txt)"; fail=1
  fi
  case "$(cat out.txt err.txt)" in *"$build"*|*"$src"*)
    echo "FAIL: the installed program names the build or source tree"; fail=1 ;;
  esac
else
  skip_part "$font is not installed (timgm6mb-soundfont): the installed tavik-render was not run"
fi

[ $fail = 0 ] && [ -z "$skipped_parts" ] && echo "PASS"
finish $fail
