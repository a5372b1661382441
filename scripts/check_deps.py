#!/usr/bin/env python3
"""Fails when the tests use a file or a program that scripts/deps.sh does not install.

Looks through tests/, scripts/, bench/ and the CMake files for
  - files under /usr/share that exist on this machine (a soundfont, a data file), and
  - programs: the plain words of the shell scripts that are programs on PATH (quoted text,
    comments, shell builtins and the scripts' own functions left out), programs named in
    exec*()/QProcess calls of the C++ files, and CMake's find_program names,
maps each to the Debian package that owns it (dpkg's file lists) and requires that package to
be one scripts/deps.sh installs, one of their dependencies (as installed here), or part of the
minimal base system (Essential or Priority required). A grep cannot see programs started
through variables; scripts/fresh_machine_test.sh, which runs the test command on a clean
system, is the proof. Usage: scripts/check_deps.py [-v]
"""
import glob
import os
import re
import shutil
import subprocess
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
SCAN_DIRS = ["tests", "scripts", "bench", "cmake"]
SKIP_DIRS = {os.path.join("tests", "fuzz", "corpus")}
# Runs on the host that builds the fresh system, and brings its own tools.
SKIP_FILES = {os.path.join("scripts", "fresh_machine_test.sh")}
SYSTEM_PATH = "/usr/sbin:/usr/bin:/sbin:/bin"
verbose = "-v" in sys.argv[1:]


def source_files():
    for top in SCAN_DIRS:
        for d, dirs, files in os.walk(os.path.join(ROOT, top)):
            rel = os.path.relpath(d, ROOT)
            dirs[:] = [x for x in dirs if os.path.join(rel, x) not in SKIP_DIRS]
            for f in files:
                if os.path.join(rel, f) not in SKIP_FILES:
                    yield os.path.join(rel, f)
    yield "CMakeLists.txt"


def read(rel):
    with open(os.path.join(ROOT, rel), "rb") as f:
        return f.read().decode("utf-8", "replace")


def is_shell(rel, text):
    return rel.endswith(".sh") or re.match(r"#!\S*(/|env )(ba)?sh\b", text) is not None


def without_heredocs(text):
    lines, out, end = text.split("\n"), [], None
    for line in lines:
        if end is not None:
            if line.strip() == end:
                end = None
            continue
        out.append(line)
        m = re.search(r"<<-?\s*(['\"]?)(\w+)\1", line.replace("<<<", ""))
        if m:
            end = m.group(2)
    return "\n".join(out)


def shell_code(text):
    """The shell text with comments, here-documents and the literal parts of quoted strings
    blanked out; the commands inside "$(...)" stay."""
    text = without_heredocs(text)
    out = []
    stack = ["code"]  # code | dq (inside "...") ; a "$(" inside dq pushes code again
    depth = [0]  # open parentheses per code level, to find the ")" that ends a "$("
    i, n = 0, len(text)
    while i < n:
        c = text[i]
        state = stack[-1]
        if state == "code":
            if c == "#" and (i == 0 or text[i - 1] in " \t\n;|&("):
                while i < n and text[i] != "\n":
                    i += 1
                continue
            if c == "\\":
                out.append(" ")
                i += 2
                continue
            if c == "'":
                j = text.find("'", i + 1)
                i = n if j < 0 else j + 1
                out.append(" ")
                continue
            if c == '"':
                stack.append("dq")
                out.append(" ")
                i += 1
                continue
            if c == "(":
                depth[-1] += 1
            elif c == ")":
                if depth[-1] == 0 and len(stack) > 1:
                    stack.pop()
                    depth.pop()
                    out.append(" ")
                    i += 1
                    continue
                depth[-1] -= 1
            out.append(c)
            i += 1
        else:  # dq
            if c == "\\":
                i += 2
                continue
            if c == '"':
                stack.pop()
                out.append(" ")
                i += 1
                continue
            if text.startswith("$(", i) and not text.startswith("$((", i):
                stack.append("code")
                depth.append(0)
                out.append(" ")
                i += 2
                continue
            i += 1
    return "".join(out)


def shell_words(text):
    code = shell_code(text)
    functions = set(re.findall(r"^\s*(?:function\s+)?([A-Za-z_][\w-]*)\s*\(\)", code, re.M))
    # Variable names are words too where they are looped over, read into, declared or
    # computed with.
    code = re.sub(r"\$?\(\([^()]*\)\)", " ", code)
    code = re.sub(r"\bfor\s+[A-Za-z_]\w*\s+in\b", " ", code)
    code = re.sub(r"\b(?:read|local|declare)\s+(?:-\w+\s+)*[A-Za-z_][\w \t]*", " ", code)
    words = set()
    for tok in re.split(r"[\s;|&()<>`{}!]+", code):
        if re.fullmatch(r"[A-Za-z][\w.+-]*", tok):
            words.add(tok)
    return words, functions


def shell_builtins():
    out = subprocess.run(["bash", "-c", "compgen -b; compgen -k"], capture_output=True,
                         text=True, check=True).stdout
    return set(out.split())


def dpkg_owners():
    """path -> owning packages, from dpkg's file lists."""
    owners = {}
    for lst in glob.glob("/var/lib/dpkg/info/*.list"):
        pkg = os.path.basename(lst)[:-5].split(":")[0]
        with open(lst, encoding="utf-8", errors="replace") as f:
            for line in f:
                owners.setdefault(line.rstrip("\n"), set()).add(pkg)
    return owners


def installed_packages():
    fmt = "${Package}\t${db:Status-Status}\t${Essential}\t${Priority}\t${Pre-Depends}\t" \
          "${Depends}\t${Provides}\n"
    out = subprocess.run(["dpkg-query", "-W", "-f", fmt], capture_output=True, text=True,
                         check=True).stdout
    deps, provides, base = {}, {}, set()
    for line in out.splitlines():
        name, status, essential, priority, pre, dep, prov = line.split("\t")
        if status != "installed":
            continue
        deps.setdefault(name, []).extend(g for g in (pre + "," + dep).split(",") if g.strip())
        for p in prov.split(","):
            if p.strip():
                provides.setdefault(re.split(r"[\s(:]", p.strip())[0], set()).add(name)
        # apt too: deps.sh runs it (Debian's minimal system has it, at priority important).
        if essential == "yes" or priority == "required" or name == "apt":
            base.add(name)
    return deps, provides, base


def closure(roots, deps, provides):
    """The installed packages that roots pull in: of each group of alternatives the first one
    installed here (what apt would choose on a fresh machine, as long as it is the first)."""
    seen, todo = set(), list(roots)
    while todo:
        p = todo.pop()
        if p in seen:
            continue
        seen.add(p)
        for group in deps.get(p, []):
            for alt in group.split("|"):
                name = re.split(r"[\s(:]", alt.strip())[0]
                if name in deps:
                    todo.append(name)
                    break
                if name in provides:
                    todo.extend(provides[name])
                    break
    return seen


def candidates(path):
    """The names dpkg may know a path by (merged /usr, alternatives, symlinks)."""
    names = [path, os.path.realpath(path)]
    for p in list(names):
        for a, b in (("/usr/bin/", "/bin/"), ("/usr/sbin/", "/sbin/"), ("/usr/lib/", "/lib/")):
            if p.startswith(a):
                names.append(b + p[len(a):])
            elif p.startswith(b):
                names.append(a + p[len(b):])
    return names


def main():
    deps_sh = os.path.join(ROOT, "scripts", "deps.sh")
    wanted = subprocess.run([deps_sh, "--list"], capture_output=True, text=True,
                            check=True).stdout.split()
    deps, provides, base = installed_packages()
    not_installed = [p for p in wanted if p not in deps]
    if not_installed:
        print("dependency check: not installed (run scripts/deps.sh): " + " ".join(not_installed))
        return 1
    have = closure(set(wanted) | base, deps, provides)
    owners = dpkg_owners()
    builtins = shell_builtins()
    # The project's own programs (a copy may be installed in /usr/local).
    own = {os.path.basename(f)[:-4] for d in ("src/app/bin", "tests/tools")
           for f in glob.glob(os.path.join(ROOT, d, "*.cpp"))}

    uses = {}  # (kind, name) -> files naming it

    def use(kind, name, rel):
        uses.setdefault((kind, name), set()).add(rel)

    shell = {}
    functions = set()
    for rel in source_files():
        text = read(rel)
        for p in re.findall(r"/usr/share/[\w.+/-]*[\w+]", text):
            use("file", p, rel)
        if is_shell(rel, text):
            words, funcs = shell_words(text)
            shell[rel] = words
            functions |= funcs
        elif rel.endswith((".cpp", ".h")):
            started = r'\b(?:exec[lv]p?e?|QProcess::startDetached|start)\(\s*"([\w.+-]+)"'
            for p in re.findall(started, text):
                use("program", p, rel)
        elif rel.endswith((".cmake", ".txt")):
            for p in re.findall(r"find_program\(\s*\w+\s+(?:NAMES\s+)?([\w.+-]+)", text):
                use("program", p, rel)
    for rel, words in shell.items():
        for w in words - builtins - functions:
            use("program", w, rel)

    problems, checked = [], {"file": 0, "program": 0}
    for (kind, name), files in sorted(uses.items()):
        if kind == "file":
            if not os.path.isfile(name):
                if verbose:
                    print(f"  not on this machine, not checked: {name}")
                continue
            path = name
        else:
            if name in own:
                continue
            # The system's own folders: what a fresh machine runs, whatever this PATH puts
            # first (a local build in /usr/local, a language version manager).
            path = shutil.which(name, path=SYSTEM_PATH)
            if path is None:
                elsewhere = shutil.which(name)
                if elsewhere and os.path.isabs(elsewhere):
                    problems.append(f"{name} (named in {', '.join(sorted(files))}) is only at "
                                    f"{elsewhere}, which no Debian package installs")
                continue  # otherwise a plain word of a script, not a program
        pkgs = set()
        for c in candidates(path):
            pkgs |= owners.get(c, set())
        checked[kind] += 1
        where = ", ".join(sorted(files))
        if verbose:
            print(f"  {kind} {name}: {', '.join(sorted(pkgs)) or '-'} ({where})")
        if not pkgs:
            problems.append(f"{name} ({path}, named in {where}) belongs to no Debian package")
            continue
        if not pkgs & have:
            problems.append(f"{name} (named in {where}) comes from {' or '.join(sorted(pkgs))}, "
                            "which scripts/deps.sh does not install")
    for p in problems:
        print("dependency check: " + p)
    if problems:
        print("dependency check FAILED: add the package to scripts/deps.sh")
        return 1
    print(f"dependency check: {checked['file']} files under /usr/share and {checked['program']} "
          "programs, each from a package scripts/deps.sh installs or the base system")
    return 0


if __name__ == "__main__":
    sys.exit(main())
