#!/usr/bin/env python3
"""Mutation run over the product's sources (tools/mutate.sh runs it).

Each mutant is one small change to one source: a relational or arithmetic
operator swapped, an integer constant moved by one, a call statement
deleted, an `if` or `while` condition negated. Comments, strings, character
literals and preprocessor lines are never touched. Each mutant is built in a
copy of the checkout of its worker (build/mutate/w<N>/src, one build folder
per preset there) and the chosen suite is run; a test failure, a crash, or a
suite or build past its time limit kills it, a mutant that does not build is
not counted. Results are kept in build/mutate/results-<suite>.tsv, so a
second run goes on where the first stopped, and `--again` runs once more the
mutants a suite let survive (after tests were added). A mutant one suite
killed is killed: a later suite (the sanitizers, or the wine suite, which
runs the real DLL) is run with `--only-survivors` on what the first left.
Mutants listed in tools/mutate-equivalent.txt (each with its reason) are
equivalent: no observable behaviour changes. The last line is
`N killed, M survived, K equivalent`; the exit status is 0 only when no
mutant survived that is not listed.
"""

import argparse
import hashlib
import os
import re
import shutil
import subprocess
import sys
import threading
import time
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
# The DLL's folders, mutated by default; the compiler's (papyrus/) when its
# files are named.
PRODUCT = ["plugin", "script", "functions", "host", "platform"]
EQUIVALENTS = ROOT / "tools" / "mutate-equivalent.txt"
WORK = ROOT / "build" / "mutate"

RELATIONAL = {"<": ["<=", ">"], "<=": ["<", ">"], ">": [">=", "<"], ">=": [">", "<"], "==": ["!="], "!=": ["=="],
              "&&": ["||"], "||": ["&&"]}
ARITHMETIC = {"+": ["-"], "-": ["+"], "*": ["/"], "/": ["*"], "%": ["*"], "&": ["|"], "|": ["&"], "^": ["&"],
              "<<": [">>"], ">>": ["<<"]}
TOKEN = re.compile(r"""
    (?P<comment>//[^\n]*|/\*.*?\*/)
  | (?P<string>(?:u8|[uUL])?R"(?P<delim>[^(\s]*)\(.*?\)(?P=delim)"|(?:u8|[uUL])?"(?:\\.|[^"\\\n])*")
  | (?P<char>(?:u8|[uUL])?'(?:\\.|[^'\\\n])+')
  | (?P<pre>^[ \t]*\#[^\n]*(?:\\\n[^\n]*)*)
  | (?P<number>(?<![.\w])(?<![0-9.][eE][-+])\b(?:0[xX][0-9A-Fa-f']+|[0-9][0-9']*)(?P<suffix>[uUlL]*)\b(?![.eE]))
  | (?P<op>->|\+\+|--|<<=|>>=|<=>|<<|>>|<=|>=|==|!=|&&|\|\||[-+*/%&|^]=|::|[<>+\-*/%&|^!=~?:;,.(){}\[\]])
  | (?P<word>[A-Za-z_][A-Za-z_0-9]*)
  | (?P<space>\s+)
""", re.S | re.M | re.X)


def tokens(text):
    out = []
    for m in TOKEN.finditer(text):
        kind = m.lastgroup
        if kind in ("delim", "suffix"):
            kind = next(k for k in ("string", "number") if m.group(k) is not None)
        if kind != "space":
            out.append((kind, m.group(kind), m.start(kind), m.end(kind)))
    return out


def is_template_bracket(toks, i):
    """A `<` or `>` of a template argument list, guessed from its neighbours."""
    kind, value, _, _ = toks[i]
    if value == "<":
        prev = toks[i - 1] if i else None
        return prev is not None and prev[0] == "word" and (prev[1][:1].isupper() or prev[1] in (
            "template", "static_cast", "reinterpret_cast", "const_cast", "bit_cast", "vector", "array", "span",
            "pair", "optional", "numeric_limits", "is_same_v", "conditional_t", "make_unsigned_t", "uint32_t"))
    if value == ">":
        depth = 0
        for j in range(i - 1, max(-1, i - 40), -1):
            v = toks[j][1]
            if v == ">":
                depth += 1
            elif v == "<":
                if depth == 0:
                    return is_template_bracket(toks, j)
                depth -= 1
            elif v in (";", "{", "}", "&&", "||", "(", ")"):
                return False
    return False


def is_binary(toks, i, text=None):
    prev = toks[i - 1] if i else None
    if prev is None or not (prev[0] in ("word", "number", "string", "char") or prev[1] in (")", "]")):
        return False
    # The sources are formatted with a space on each side of a binary
    # operator; `Type* name` and `Type& name` are declarations.
    if text is not None and toks[i][1] in ("*", "&", "<", ">", "&&"):
        start, end = toks[i][2], toks[i][3]
        return text[start - 1:start].isspace() and text[end:end + 1].isspace()
    return True


def mutants_of(path, text):
    toks = tokens(text)
    line_starts = [0] + [m.end() for m in re.finditer("\n", text)]

    def where(offset):
        import bisect
        line = bisect.bisect_right(line_starts, offset)
        return line, offset - line_starts[line - 1] + 1

    found = []

    def add(op, start, end, replacement):
        line, col = where(start)
        line_text = text[line_starts[line - 1]:text.find("\n", start) if "\n" in text[start:] else len(text)]
        key = hashlib.sha1(line_text.strip().encode()).hexdigest()[:8]
        original = text[start:end]
        same = sum(1 for f in found if f["key"] == key and f["original"] == original and f["op"] == op
                   and f["replacement"] == replacement)
        squeeze = lambda t: re.sub(r"\s+", " ", t.strip())[:40]
        ident = f"{path}@{key}.{same}:{op}:{squeeze(original)}=>{squeeze(replacement)}"
        found.append(dict(id=ident, path=path, line=line, col=col, op=op, start=start, end=end, key=key,
                          original=original, replacement=replacement))

    for i, (kind, value, start, end) in enumerate(toks):
        if kind == "op" and value in RELATIONAL and not is_template_bracket(toks, i):
            if value in ("<", ">", "&&") and not is_binary(toks, i, text):
                continue
            for r in RELATIONAL[value]:
                add("relational", start, end, r)
        elif kind == "op" and value in ARITHMETIC and is_binary(toks, i, text):
            nxt = toks[i + 1][1] if i + 1 < len(toks) else ""
            if value in ("&", "*") and nxt in (")", ",", ">", "&"):
                continue  # a reference or pointer type
            if value in ("<<", ">>") and is_template_bracket(toks, i):
                continue
            for r in ARITHMETIC[value]:
                add("arithmetic", start, end, r)
        elif kind == "number":
            digits = re.match(r"(0[xX][0-9A-Fa-f']+|[0-9][0-9']*)", value).group(1)
            suffix = value[len(digits):]
            plain = digits.replace("'", "")
            number = int(plain, 8) if len(plain) > 1 and plain[0] == "0" and plain[1] not in "xX" else int(plain, 0)
            prev = toks[i - 1][1] if i else ""
            if prev in ("[",) and i + 1 < len(toks) and toks[i + 1][1] == "]":
                continue  # an array bound: a changed size shows as a build error or nothing
            for delta in (+1, -1):
                n = number + delta
                if n < 0:
                    continue
                if plain[:2].lower() == "0x":
                    hex_digits = plain[2:]
                    case = "x" if any(c in "abcdef" for c in hex_digits) else "X"
                    rep = plain[:2] + format(n, "0%d%s" % (len(hex_digits), case)) + suffix
                else:
                    rep = str(n) + suffix
                add("constant%+d" % delta, start, end, rep)
        elif kind == "word" and value in ("if", "while") and i + 1 < len(toks) and toks[i + 1][1] == "(":
            if i and toks[i - 1][1] == "constexpr":
                continue
            depth, j = 0, i + 1
            while j < len(toks):
                if toks[j][1] == "(":
                    depth += 1
                elif toks[j][1] == ")":
                    depth -= 1
                    if depth == 0:
                        break
                j += 1
            if j < len(toks) and j + 1 < len(toks) and toks[i + 2][1] != "constexpr":
                inner = text[toks[i + 1][3]:toks[j][2]]
                if ";" not in inner:  # not a declaration with an initialiser
                    add("negated", toks[i + 1][3], toks[j][2], "!(" + inner + ")")
    # Deleted calls: a statement that is only a call, `name(...);` or `a->b(...);`.
    for m in re.finditer(r"(?m)^([ \t]+)((?:[A-Za-z_][\w:]*(?:\.|->))*[A-Za-z_][\w:]*\([^;{}]*\);)[ \t]*(?://.*)?$", text):
        stmt_start = m.start(2)
        if any(s <= stmt_start < e for k, _, s, e in toks if k in ("comment", "string", "pre")):
            continue
        head = m.group(2).split("(")[0]
        if head in ("return", "static_assert", "sizeof", "alignof", "decltype") or head.startswith("return"):
            continue
        if head.startswith("VELKO_RACE_"):
            continue  # the race check's annotations: nothing in any other build
        prev = text[:m.start()].rstrip()
        if prev.endswith(("if", "else", ")")) and not prev.endswith(";)"):
            if re.search(r"(if|while|for)\s*\([^;]*\)$|else$", prev[-200:]):
                continue  # the body of a braceless if: its deletion leaves a dangling condition
        add("deleted-call", m.start(2), m.end(2), ";")
    return found


def product_files(args):
    if args.files:
        return [Path(f).resolve().relative_to(ROOT).as_posix() for f in args.files]
    out = []
    for folder in PRODUCT:
        for p in sorted((ROOT / folder).rglob("*")):
            if "bench" in p.relative_to(ROOT).parts:
                continue  # a folder's benchmark is no part of the product
            if p.suffix in (".cpp", ".h") and p.is_file():
                out.append(p.relative_to(ROOT).as_posix())
    return out


def read_equivalents():
    eq = {}
    if EQUIVALENTS.exists():
        for raw in EQUIVALENTS.read_text().splitlines():
            if not raw.strip() or raw.startswith("#"):
                continue
            ident, _, reason = raw.partition(" # ")
            if not reason.strip():
                sys.exit(f"mutate: {EQUIVALENTS.name}: a mutant without its reason: {raw}")
            eq[ident.strip()] = reason.strip()
    return eq


def run(cmd, cwd, timeout, log):
    try:
        with open(log, "ab") as out:
            out.write(("$ " + " ".join(cmd) + "\n").encode())
            out.flush()
            p = subprocess.Popen(cmd, cwd=cwd, stdout=out, stderr=subprocess.STDOUT, start_new_session=True)
            try:
                return p.wait(timeout=timeout)
            except subprocess.TimeoutExpired:
                os.killpg(p.pid, 9)
                p.wait()
                return "timeout"
    except OSError as e:
        return str(e)


SUITES = {
    # the preset whose build and ctest a suite is
    "linux": ("linux",),
    "linux-asan": ("linux-asan",),
    "wine": ("windows",),
}


def worker_name(n, suite):
    return f"w{n}" if suite == "linux" else f"{suite}-w{n}"


def prepare_worker(n, suite, tests, log):
    src = WORK / worker_name(n, suite) / "src"
    files = subprocess.run(["git", "ls-files", "-z"], cwd=ROOT, capture_output=True, check=True).stdout.split(b"\0")
    for f in files:
        if not f:
            continue
        rel = f.decode()
        dst = src / rel
        dst.parent.mkdir(parents=True, exist_ok=True)
        s = ROOT / rel
        if s.is_file() and (not dst.exists() or dst.read_bytes() != s.read_bytes()):
            shutil.copy(s, dst)  # a new time, so that the build sees a file a stopped run left mutated
    # A run stopped while a mutant was in place: its file is back, with a new
    # time, so that the build sees it.
    applied = src.parent / "applied"
    if applied.exists():
        rel = applied.read_text().strip()
        shutil.copy(ROOT / rel, src / rel)
        (src / rel).touch()
        applied.unlink()
    preset = SUITES[suite][0]
    if run(["cmake", "--preset", preset], src, 600, log) != 0:
        sys.exit(f"mutate: worker {n} does not configure; see {log}")
    # The copy as it is must build and pass, or every mutant would count as killed.
    if run(["cmake", "--build", "--preset", preset, "-j2"], src, 7200, log) != 0:
        sys.exit(f"mutate: worker {n}: the unchanged copy does not build; see {log}")
    if run(suite_command(suite, preset, tests), src, 7200, log) != 0:
        sys.exit(f"mutate: worker {n}: the suite fails on the unchanged copy; see {log}")
    return src


def suite_command(suite, preset, tests):
    cmd = ["ctest", "--preset", preset, "--stop-on-failure", "--no-tests=error", "-j2"]
    if tests:
        cmd += ["-R", tests]
    if suite == "wine":
        cmd = ["bash", "-c", 'source tools/wine-env.sh; wine_start; "$@"', "ctest"] + cmd
    return cmd


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("files", nargs="*", help="sources to mutate (default: every source of the DLL's folders)")
    ap.add_argument("--suite", choices=sorted(SUITES), default="linux")
    ap.add_argument("--jobs", type=int, default=1, help="workers, each with its own copy and build folder")
    ap.add_argument("--timeout", type=int, default=300,
                    help="seconds the suite may take on a mutant before it counts as killed by a hang")
    ap.add_argument("--build-timeout", type=int, default=1200,
                    help="seconds a mutant's build may take before it counts as killed by a hang")
    ap.add_argument("--ops", default="", help="only these operators (comma-separated prefixes)")
    ap.add_argument("--sample", type=int, default=0, help="every Nth mutant only")
    ap.add_argument("--lines", default="", help="only mutants on source lines matching this regular expression")
    ap.add_argument("--list", action="store_true", help="list the mutants and stop")
    ap.add_argument("--tests", default="", help="ctest -R pattern (default: the whole suite)")
    ap.add_argument("--again", action="store_true", help="run again the mutants this suite let survive")
    ap.add_argument("--only-survivors", action="store_true",
                    help="only mutants another suite ran and did not kill (a mutant any suite kills is killed)")
    args = ap.parse_args()

    mutants = []
    for path in product_files(args):
        mutants += mutants_of(path, (ROOT / path).read_text())
    if args.ops:
        mutants = [m for m in mutants if any(m["op"].startswith(o) for o in args.ops.split(","))]
    if args.lines:
        wanted = re.compile(args.lines)
        mutants = [m for m in mutants
                   if wanted.search((ROOT / m["path"]).read_text().splitlines()[m["line"] - 1])]
    if args.sample > 1:
        mutants = mutants[::args.sample]
    if args.list:
        for m in mutants:
            print(f"{m['path']}:{m['line']}:{m['col']}: {m['id']}")
        print(f"{len(mutants)} mutants")
        return 0

    equivalents = read_equivalents()
    # A listed mutant of a file in this run that the run no longer makes: its
    # line changed, and its verdict needs a look.
    paths = {m["path"] for m in mutants}
    made = {m["id"] for m in mutants}
    for ident in equivalents:
        if ident.split("@")[0] in paths and ident not in made and not args.ops and not args.lines and args.sample <= 1:
            print(f"mutate: {EQUIVALENTS.name} lists a mutant no longer made: {ident}", file=sys.stderr)
    WORK.mkdir(parents=True, exist_ok=True)
    results_file = WORK / f"results-{args.suite}.tsv"
    # Each suite's results, by mutant: a mutant one suite killed is killed.
    results = {}
    for f in sorted(WORK.glob("results-*.tsv")):
        suite = f.stem[len("results-"):]
        for raw in f.read_text().splitlines():
            ident, status, seconds = raw.split("\t")
            results.setdefault(ident, {})[suite] = status
    done = {ident: r[args.suite] for ident, r in results.items() if args.suite in r}
    if args.again:
        done = {ident: status for ident, status in done.items() if status != "survived"}
    killed_by = lambda ident: [s for s, st in results.get(ident, {}).items() if st in ("killed", "timeout")]
    lock = threading.Lock()
    todo = [m for m in mutants if m["id"] not in done and m["id"] not in equivalents and not killed_by(m["id"])]
    if args.only_survivors:
        todo = [m for m in todo if "survived" in results.get(m["id"], {}).values()]
    print(f"mutate: {len(mutants)} mutants, {len(mutants) - len(todo)} known, {len(todo)} to run "
          f"with {args.jobs} worker(s), suite {args.suite}", flush=True)

    def worker(n):
        log = WORK / worker_name(n, args.suite) / "log.txt"
        log.parent.mkdir(parents=True, exist_ok=True)
        if not todo:
            return  # nothing left to run: no copy to build
        src = prepare_worker(n, args.suite, args.tests, log)
        preset = SUITES[args.suite][0]
        while True:
            with lock:
                if not todo:
                    return
                m = todo.pop(0)
            target = src / m["path"]
            original = target.read_text()
            mutated = original[:m["start"]] + m["replacement"] + original[m["end"]:]
            assert original[m["start"]:m["end"]] == m["original"], m["id"]
            began = time.time()
            applied = src.parent / "applied"
            applied.write_text(m["path"])
            target.write_text(mutated)
            try:
                # The build runs the mutated compiler on the release script
                # and the test scripts: one past its limit is a hang.
                rc = run(["cmake", "--build", "--preset", preset, "-j2"], src, args.build_timeout, log)
                if rc != 0:
                    status = "timeout" if rc == "timeout" else "stillborn"
                else:
                    rc = run(suite_command(args.suite, preset, args.tests), src, args.timeout, log)
                    status = "survived" if rc == 0 else ("timeout" if rc == "timeout" else "killed")
            finally:
                target.write_text(original)
                applied.unlink()
            seconds = int(time.time() - began)
            with lock:
                with open(results_file, "a") as out:
                    out.write(f"{m['id']}\t{status}\t{seconds}\n")
                done[m["id"]] = status
                results.setdefault(m["id"], {})[args.suite] = status
                print(f"{status:9} {m['path']}:{m['line']}:{m['col']} {m['id']} ({seconds} s)", flush=True)

    failures = []

    def guarded(n):
        try:
            worker(n)
        except SystemExit as e:
            failures.append(str(e))
        except Exception as e:  # noqa: BLE001 - reported, and the run fails
            failures.append(f"mutate: worker {n}: {e!r}")

    threads = [threading.Thread(target=guarded, args=(n,)) for n in range(args.jobs)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    for f in failures:
        print(f, file=sys.stderr)

    killed = survived = equivalent = stillborn = 0
    unexplained = []
    kills = {}
    for m in mutants:
        if m["id"] in equivalents:
            equivalent += 1
            continue
        statuses = results.get(m["id"], {})
        if killed_by(m["id"]):
            killed += 1
            first = next(s for s in SUITES if s in killed_by(m["id"]))
            kills[first] = kills.get(first, 0) + 1
        elif "survived" in statuses.values():
            survived += 1
            unexplained.append(m)
        elif "stillborn" in statuses.values():
            stillborn += 1
    for m in unexplained:
        print(f"survivor: {m['path']}:{m['line']}:{m['col']} {m['id']}")
    missing = len(mutants) - killed - survived - equivalent - stillborn
    if stillborn or missing:
        print(f"{stillborn} did not build (not counted), {missing} not run")
    if len(kills) > 1:
        print("killed by suite: " + ", ".join(f"{s} {n}" for s, n in kills.items()))
    print(f"{killed} killed, {survived} survived, {equivalent} equivalent")
    return 0 if not unexplained and not missing and not failures else 1


if __name__ == "__main__":
    sys.exit(main())
