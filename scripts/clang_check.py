"""Compiles every source of a configured CMake tree for its diagnostics
alone (clang's -fsyntax-only), in parallel: the warnings of another compiler
at both instruction-set levels in a fraction of a full build's time. Exits
non-zero on the first source with a diagnostic (the tree is configured with
-Werror)."""
import json
import os
import shlex
import subprocess
import sys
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


def main() -> int:
    tree = Path(sys.argv[1])
    entries = [e for e in json.loads((tree / "compile_commands.json").read_text())
               if "-emit-pch" not in e["command"]]
    jobs = int(os.environ.get("JOBS", os.cpu_count() or 2))

    def check(entry):
        done = subprocess.run(syntax_only(entry["command"]), cwd=entry["directory"],
                              capture_output=True, text=True)
        return entry["file"], done.returncode, done.stderr

    failed = 0
    with ThreadPoolExecutor(jobs) as pool:
        for file, code, err in pool.map(check, entries):
            if code != 0 or err.strip():
                failed += 1
                print(f"{file}:\n{err}", flush=True)
    print(f"{len(entries) - failed} of {len(entries)} sources free of diagnostics")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
