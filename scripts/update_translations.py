#!/usr/bin/env python3
"""Keeps translations/tavik_*.ts complete: every Korean string literal of src/ (the windows'
texts and the toolkit-free tables they show) is a source string of context "Tavik".

  update_translations.py [SOURCE_DIR]          adds new texts (unfinished), drops vanished ones
  update_translations.py --check [SOURCE_DIR]  exits 1 naming each text without a translation

Font family names are not texts and are left out."""
import html
import pathlib
import re
import sys

CONTEXT = "Tavik"
NOT_TEXTS = {"굴림", "나눔고딕"}
HANGUL = re.compile("[\uac00-\ud7a3]")
TOKEN = re.compile(r'//[^\n]*|/\*.*?\*/|"(?:[^"\\\n]|\\.)*"|\'(?:[^\'\\\n]|\\.)*\'', re.S)
ESCAPES = {"n": "\n", "r": "\r", "t": "\t", '"': '"', "\\": "\\", "'": "'", "0": "\0"}


def unescape(body):
    return re.sub(r"\\(.)", lambda m: ESCAPES.get(m.group(1), m.group(1)), body)


def literals(text):
    """String literals outside comments, adjacent ones joined, with their line numbers."""
    run, run_line, run_end = None, 0, 0
    for m in TOKEN.finditer(text):
        tok = m.group(0)
        if not tok.startswith('"'):
            continue
        if run is not None and text[run_end:m.start()].strip() == "":
            run += unescape(tok[1:-1])
        else:
            if run is not None:
                yield run_line, run
            run, run_line = unescape(tok[1:-1]), text.count("\n", 0, m.start()) + 1
        run_end = m.end()
    if run is not None:
        yield run_line, run


def collect(root):
    found = {}
    for path in sorted((root / "src").rglob("*")):
        if path.suffix not in (".cpp", ".h"):
            continue
        for line, s in literals(path.read_text(encoding="utf-8")):
            if HANGUL.search(s) and s not in NOT_TEXTS and s not in found:
                found[s] = (path.relative_to(root).as_posix(), line)
    return found


def xml_unescape(s):
    s = re.sub(r'<byte value="x([0-9a-fA-F]+)"/>', lambda m: chr(int(m.group(1), 16)), s)
    return html.unescape(s)


def xml_escape(s):
    s = s.replace("&", "&amp;").replace("<", "&lt;").replace(">", "&gt;")
    s = s.replace('"', "&quot;").replace("'", "&apos;")
    return re.sub("[\x00-\x08\x0b\x0c\x0d\x0e-\x1f]",
                  lambda m: '<byte value="x%x"/>' % ord(m.group(0)), s)


def read_ts(path):
    text = path.read_text(encoding="utf-8")
    lang = re.search(r'language="([^"]*)"', text).group(1)
    old = {}
    for m in re.finditer(r"<source>(.*?)</source>\s*<translation([^>]*)>(.*?)</translation>",
                         text, re.S):
        if "obsolete" not in m.group(2) and "vanished" not in m.group(2):
            old[xml_unescape(m.group(1))] = (xml_unescape(m.group(3)), "unfinished" in m.group(2))
    return lang, old


def write_ts(path, lang, found, old):
    out = ['<?xml version="1.0" encoding="utf-8"?>', "<!DOCTYPE TS>",
           f'<TS version="2.1" language="{lang}" sourcelanguage="ko_KR">', "<context>",
           f"    <name>{CONTEXT}</name>"]
    for s, (file, line) in found.items():
        tr, unfinished = old.get(s, ("", True))
        kind = ' type="unfinished"' if unfinished or not tr else ""
        out += ["    <message>",
                f'        <location filename="../{file}" line="{line}"/>',
                f"        <source>{xml_escape(s)}</source>",
                f"        <translation{kind}>{xml_escape(tr)}</translation>",
                "    </message>"]
    out += ["</context>", "</TS>", ""]
    path.write_text("\n".join(out), encoding="utf-8")


def main(argv):
    check = "--check" in argv
    args = [a for a in argv if a != "--check"]
    root = pathlib.Path(args[0] if args else pathlib.Path(__file__).resolve().parent.parent)
    found = collect(root)
    status = 0
    for ts in sorted((root / "translations").glob("*.ts")):
        lang, old = read_ts(ts)
        if check:
            for s in found:
                tr, unfinished = old.get(s, ("", True))
                if unfinished or not tr:
                    print(f"{ts.name}: no translation of {s!r} ({found[s][0]}:{found[s][1]})")
                    status = 1
        else:
            write_ts(ts, lang, found, old)
            missing = sum(1 for s in found if old.get(s, ("", True))[1] or not old.get(s)[0])
            print(f"{ts.name}: {len(found)} texts, {missing} to translate")
    return status


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
