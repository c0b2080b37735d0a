"""Builds and installs orvik from source with pip (the arguments are pip
install's), showing that the build is moving: pip's own output is hidden
until it ends, and a build from scratch compiles for minutes. The compiler's
steps done are shown every 20 seconds; the whole log goes to build/pip.log,
and its end is shown if the build fails."""
import re
import subprocess
import sys
import threading
import time
from pathlib import Path

STEP = re.compile(r"^\s*\[(\d+)/(\d+)\]")
SHOW_EVERY = 20.0  # seconds between progress lines


def main() -> int:
    log_path = Path("build") / "pip.log"
    log_path.parent.mkdir(exist_ok=True)
    start = time.monotonic()
    print(f"building orvik from source (steps counted below; full log in {log_path})", flush=True)
    # The steps done so far, shown every SHOW_EVERY seconds by a thread of its
    # own: a compile step of a unity batch can take minutes, and a line only
    # when one ends would come as far apart.
    done = {"step": None}
    finished = threading.Event()

    def show():
        while not finished.wait(SHOW_EVERY):
            if done["step"] is not None:
                print(f"  {time.monotonic() - start:4.0f} s  compiled {done['step'][0]} of {done['step'][1]}",
                      flush=True)

    ticker = threading.Thread(target=show, daemon=True)
    ticker.start()
    with open(log_path, "w") as log:
        pip = subprocess.Popen([sys.executable, "-m", "pip", "install", "-v", *sys.argv[1:]],
                               stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
        for line in pip.stdout:
            log.write(line)
            step = STEP.match(line)
            if step:
                done["step"] = (step.group(1), step.group(2))
        code = pip.wait()
    finished.set()
    ticker.join()
    if code != 0:
        print("".join(log_path.read_text().splitlines(keepends=True)[-80:]), end="")
        print(f"build failed (exit {code}); the full log is {log_path}")
        return code
    print(f"built and installed in {time.monotonic() - start:.0f} s", flush=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
