"""Times a CI run, or one make target, on a fresh clone pinned to a few cores,
as CI would see it: wall time and the CPU seconds of the whole process tree,
then each stage's share (the extension's build, ctest, pytest, the clang
pass). The machine may be shared, so the CPU seconds are the figure to
compare between runs; the wall time holds only while the cores are free.

  python3 scripts/ci_time.py [--cores 0,1] [--rev HEAD] [--repo .] [--keep]
                             [--target ci|demo|test|clang|asan]

--target ci runs `CI=true bash .ci/run` (as root, as CI does); another target
runs `make <target>` in the clone. Every line of output is kept, stamped with
the wall and CPU seconds so far, in <clone>/ci-time.log."""
import argparse
import os
import re
import resource
import shutil
import subprocess
import sys
import tempfile
import time
from pathlib import Path

TICK = os.sysconf("SC_CLK_TCK")

# A stage starts at the first line matching its pattern; it ends where the
# next stage starts (or the run ends).
STAGES = [
    ("build", re.compile(r"^building orvik from source")),
    ("ctest", re.compile(r"^PATH=.*ctest ")),
    ("pytest", re.compile(r"-m pytest")),
    ("clang", re.compile(r"^PATH=.*cmake -S \. -B build/clang")),
    # .ci/run waiting for the clang pass it started beside the tests (whose
    # log it shows after it)
    ("clang wait", re.compile(r"^make test done")),
    ("asan", re.compile(r"^PATH=.*cmake -S \. -B build/asan")),
]


def tree_cpu(root: int) -> float:
    """CPU seconds used so far by root and every process below it: a live
    process's own time and that of its reaped children, over every live
    process of the tree (a child still running is not yet in its parent's
    reaped count)."""
    parent, times = {}, {}
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            stat = Path(f"/proc/{entry}/stat").read_text()
        except OSError:
            continue
        fields = stat[stat.rindex(")") + 2:].split()
        parent[int(entry)] = int(fields[1])
        times[int(entry)] = sum(int(f) for f in fields[11:15])
    total, seen = 0, {root}
    stack = [root]
    children = {}
    for pid, ppid in parent.items():
        children.setdefault(ppid, []).append(pid)
    while stack:
        pid = stack.pop()
        total += times.get(pid, 0)
        for child in children.get(pid, []):
            if child not in seen:
                seen.add(child)
                stack.append(child)
    return total / TICK


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--cores", default="0,1", help="the cores to pin the run to (taskset -c)")
    parser.add_argument("--rev", default="HEAD", help="the commit to clone")
    parser.add_argument("--repo", default=str(Path(__file__).resolve().parent.parent))
    parser.add_argument("--target", default="ci")
    parser.add_argument("--dir", help="where to clone (default: a new folder under /tmp)")
    parser.add_argument("--keep", action="store_true", help="keep the clone afterwards")
    args = parser.parse_args()

    clone = Path(args.dir) if args.dir else Path(tempfile.mkdtemp(prefix="orvik-ci-"))
    if clone.exists() and any(clone.iterdir()):
        sys.exit(f"{clone} is not empty")
    subprocess.run(["git", "clone", "-q", "--no-local", args.repo, str(clone)], check=True)
    subprocess.run(["git", "-C", str(clone), "checkout", "-q", "--detach", args.rev], check=True)
    rev = subprocess.run(["git", "-C", str(clone), "rev-parse", "--short", "HEAD"], check=True,
                         capture_output=True, text=True).stdout.strip()
    command = ["bash", ".ci/run"] if args.target == "ci" else ["make", args.target]
    env = dict(os.environ, CI="true")
    ncores = len(args.cores.split(","))
    print(f"{rev} in {clone}: {' '.join(command)} on cores {args.cores}", flush=True)

    # what happens before the first stage found (the packages, the venv)
    marks, log_path = [("setup", 0.0, 0.0)], clone / "ci-time.log"
    used = resource.getrusage(resource.RUSAGE_CHILDREN)
    before = used.ru_utime + used.ru_stime
    start = time.monotonic()
    with open(log_path, "w") as log:
        run = subprocess.Popen(["taskset", "-c", args.cores, *command], cwd=clone, env=env,
                               stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True, bufsize=1)
        last_cpu, last_at = 0.0, 0.0
        for line in run.stdout:
            now = time.monotonic() - start
            if now - last_at > 0.5:
                last_cpu, last_at = tree_cpu(run.pid), now
            stamped = f"[{now:7.1f} s {last_cpu:7.1f} cpu] {line}"
            log.write(stamped)
            print(stamped, end="", flush=True)
            for name, pattern in STAGES:
                shown_after = name == "clang" and any(m[0] == "clang wait" for m in marks)
                if pattern.search(line) and not shown_after and not any(m[0] == name for m in marks):
                    marks.append((name, now, tree_cpu(run.pid)))
        code = run.wait()
        wall = time.monotonic() - start
    # taskset execs the command: the tree's time is what this process's
    # reaped children used, less the clone's
    after = resource.getrusage(resource.RUSAGE_CHILDREN)
    cpu = after.ru_utime + after.ru_stime - before

    marks.sort(key=lambda m: m[1])
    summary = [f"{rev} {' '.join(command)} on {ncores} cores ({args.cores}): exit {code}",
               f"  total   {wall / 60:5.0f}:{wall % 60:02.0f}  wall {wall:7.1f} s  cpu {cpu:7.1f} s"]
    for i, (name, at, cpu_at) in enumerate(marks):
        end_at, end_cpu = (marks[i + 1][1], marks[i + 1][2]) if i + 1 < len(marks) else (wall, cpu)
        summary.append(f"  {name:8s} wall {end_at - at:7.1f} s  cpu {end_cpu - cpu_at:7.1f} s")
    # the clang pass's own count, where it ran beside another stage
    own = re.findall(r"sources free of diagnostics \((\d+) s, (\d+) CPU s\)", log_path.read_text())
    if own:
        summary.append(f"  clang pass by itself: wall {own[-1][0]} s  cpu {own[-1][1]} s")
    text = "\n".join(summary)
    print(text)
    with open(log_path, "a") as log:
        log.write(text + "\n")
    if not args.keep:
        shutil.copy(log_path, Path(tempfile.gettempdir()) / f"ci-time-{rev}-{args.target}-{int(time.time())}.log")
        shutil.rmtree(clone, ignore_errors=True)
    return code


if __name__ == "__main__":
    sys.exit(main())
