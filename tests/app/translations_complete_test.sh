#!/usr/bin/env bash
# Every Korean text of src/ has an English translation in translations/tavik_en.ts, and the
# compiled translation sits beside the programs in the build tree.
set -u
src="${TAVIK_SOURCE_DIR:-$(cd "$(dirname "$0")/../.." && pwd)}"
build="$1"
status=0
python3 "$src/scripts/update_translations.py" --check "$src" || status=1
# A build without the windows has no translations to compile.
if grep -q '^TAVIK_GUI:BOOL=OFF' "$build/CMakeCache.txt" 2>/dev/null; then
  :
elif [ ! -s "$build/tavik_en.qm" ]; then
  echo "FAIL: $build/tavik_en.qm was not built" >&2
  status=1
fi
exit $status
