#!/usr/bin/env bash
# Regenerates the desktop program's translation files app/resources/lang/I18n_{cn,en,zh}.ts from
# its sources (app/: .cpp, .h, .ui) with lupdate. Texts that are new come in unfinished in en and
# zh, to be translated there; texts that left the sources are dropped. In cn, the source
# language, a new text is its own translation (also where lupdate guessed one from another
# context). The build only compiles the files (lrelease); it
# never runs this script.
#
#   tools/update-translations.sh            rewrite the three files in place
#   tools/update-translations.sh --out DIR  write the updated files into DIR instead
#
# LUPDATE names the lupdate program (default: lupdate on the PATH).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
lang="$root/app/resources/lang"
out="$lang"
if [ "${1:-}" = "--out" ]; then
  out=${2:?"--out needs a folder"}
  mkdir -p "$out"
  cp "$lang"/I18n_cn.ts "$lang"/I18n_en.ts "$lang"/I18n_zh.ts "$out"/
elif [ $# -gt 0 ]; then
  echo "usage: $0 [--out DIR]" >&2
  exit 2
fi
lupdate=${LUPDATE:-lupdate}
cd "$root"
"$lupdate" -silent -no-obsolete -locations none -I . -extensions cpp,h,ui app \
  -ts "$out"/I18n_cn.ts "$out"/I18n_en.ts "$out"/I18n_zh.ts
python3 - "$out/I18n_cn.ts" <<'PY'
import re, sys
path = sys.argv[1]
text = open(path, encoding="utf-8").read()
pattern = re.compile(r'(<source>([^<]*)</source>\s*)<translation type="unfinished"(?:>[^<]*</translation>|/>)', re.S)
text = pattern.sub(lambda m: m.group(1) + "<translation>" + m.group(2) + "</translation>", text)
open(path, "w", encoding="utf-8").write(text)
PY
