"""Compiles every source of a configured CMake tree for its diagnostics
alone (clang's -fsyntax-only), in parallel: the warnings of another compiler
at both instruction-set levels in a fraction of a full build's time. Exits
non-zero on the first source with a diagnostic (the tree is configured with
-Werror).

A source whose first line of code includes <gtest/gtest.h> (every C++ test)
takes that header from a precompiled copy made here, one for each set of
flags: what the source sees is the same as its own first include (gtest's
guard makes the include itself a no-op after it), and the header took 40 %
of a test's check. Other sources, the library's included, are checked as
written, without the build's precompiled standard headers, so that a source
that forgets one of those still fails here."""
import hashlib
import json
import os
import re
import resource
import shlex
import subprocess
import sys
import time
from concurrent.futures import ThreadPoolExecutor
from pathlib import Path


def syntax_only(command: str) -> list[str]:
    args = shlex.split(command)
    out, skip = [], 0
    for i, arg in enumerate(args):
        if skip:
            skip -= 1
            continue
        if arg == "-o":
            skip = 1
        elif arg == "-Xclang" and i + 1 < len(args) and args[i + 1] in ("-include", "-include-pch"):
            # the precompiled header: a pure build-time saving, and not built here
            skip = 3
        elif arg != "-c":
            out.append(arg)
    return out + ["-fsyntax-only"]


GTEST_FIRST = re.compile(r"\A(?:[ \t]*(?://[^\n]*)?\n)*[ \t]*#[ \t]*include[ \t]*<gtest/gtest\.h>[ \t]*(?://[^\n]*)?\n")


def main() -> int:
    start = time.monotonic()
    tree = Path(sys.argv[1]).resolve()
    entries = [e for e in json.loads((tree / "compile_commands.json").read_text())
               if "-emit-pch" not in e["command"]]
    jobs = int(os.environ.get("JOBS", os.cpu_count() or 2))
    pch_dir = tree / "clang_check"
    pch_dir.mkdir(exist_ok=True)
    header = pch_dir / "gtest_first.hpp"
    header.write_text("#include <gtest/gtest.h>\n")

    # Each source's arguments, and for a test the flags its precompiled
    # gtest header is made with (its own, less the source).
    checks, headers = [], {}
    for entry in entries:
        args = syntax_only(entry["command"])
        source = Path(entry["directory"], entry["file"]).resolve()
        pch = None
        if GTEST_FIRST.match(source.read_text()):
            flags = [a for a in args if a != entry["file"] and Path(entry["directory"], a).resolve() != source]
            if len(flags) == len(args) - 1:
                key = hashlib.sha1("\0".join(flags).encode()).hexdigest()[:12]
                pch = pch_dir / f"gtest_{key}.pch"
                headers[pch] = (flags, entry["directory"])
        checks.append((entry, args + ["-include-pch", str(pch)] if pch else args))

    def make_header(item):
        pch, (flags, directory) = item
        make = [a for a in flags if a != "-fsyntax-only"] + ["-x", "c++-header", str(header), "-o", str(pch)]
        done = subprocess.run(make, cwd=directory, capture_output=True, text=True)
        return pch, done.returncode, done.stderr

    def check(item):
        entry, args = item
        done = subprocess.run(args, cwd=entry["directory"], capture_output=True, text=True)
        return entry["file"], done.returncode, done.stderr

    failed = 0
    with ThreadPoolExecutor(jobs) as pool:
        for pch, code, err in pool.map(make_header, headers.items()):
            if code != 0 or err.strip():
                print(f"the precompiled gtest header {pch}:\n{err}", flush=True)
                return 1
        for file, code, err in pool.map(check, checks):
            if code != 0 or err.strip():
                failed += 1
                print(f"{file}:\n{err}", flush=True)
    used = resource.getrusage(resource.RUSAGE_CHILDREN)
    print(f"{len(entries) - failed} of {len(entries)} sources free of diagnostics "
          f"({time.monotonic() - start:.0f} s, {used.ru_utime + used.ru_stime:.0f} CPU s)")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
