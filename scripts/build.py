"""Builds and installs orvik from source with pip (the arguments are pip
install's), showing that the build is moving: pip's own output is hidden
until it ends, and a build from scratch compiles for minutes. The compiler's
steps are counted on one line a few times a minute; the whole log goes to
build/pip.log, and its end is shown if the build fails."""
import re
import subprocess
import sys
import time
from pathlib import Path

STEP = re.compile(r"^\s*\[(\d+)/(\d+)\]")
SHOW_EVERY = 20.0  # seconds between progress lines


def main() -> int:
    log_path = Path("build") / "pip.log"
    log_path.parent.mkdir(exist_ok=True)
    start = time.monotonic()
    print(f"building orvik from source (steps counted below; full log in {log_path})", flush=True)
    shown = start
    with open(log_path, "w") as log:
        pip = subprocess.Popen([sys.executable, "-m", "pip", "install", "-v", *sys.argv[1:]],
                               stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
        for line in pip.stdout:
            log.write(line)
            step = STEP.match(line)
            now = time.monotonic()
            if step and (now - shown >= SHOW_EVERY or step.group(1) == step.group(2)):
                print(f"  {now - start:4.0f} s  compiled {step.group(1)} of {step.group(2)}", flush=True)
                shown = now
        code = pip.wait()
    if code != 0:
        print("".join(log_path.read_text().splitlines(keepends=True)[-80:]), end="")
        print(f"build failed (exit {code}); the full log is {log_path}")
        return code
    print(f"built and installed in {time.monotonic() - start:.0f} s", flush=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
