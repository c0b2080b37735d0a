"""What the process keeps after a call's arrays are gone: freed output lines
are kept for the next call, up to 64 MiB. Read from the resident size in a
fresh interpreter."""
import os
import subprocess
import sys
from pathlib import Path

import pytest

# Eight assets of 1,000,000 bars through bbands: 24 lines of 8 MB (192 MB),
# then the results deleted. Prints the growth of the resident size in MiB.
SCRIPT = r"""
import gc, os
import numpy as np
import orvik

def resident():
    with open("/proc/self/statm") as f:
        return int(f.read().split()[1]) * os.sysconf("SC_PAGE_SIZE") / 2**20

rng = np.random.default_rng(0)
assets = [[100 + np.cumsum(rng.normal(size=1_000_000))] for _ in range(8)]
orvik.indicators.bbands.indicator([assets[0][0][:1000]], [20, 2], None)
before = resident()
for _ in range(2):
    outs, states = orvik.indicators.bbands.simd_by_assets(assets, [20, 2], None)
    del outs, states
    gc.collect()
print(resident() - before)
"""

SLACK = 16  # MiB: the interpreter's and the C library's own growth


@pytest.mark.skipif(not Path("/proc/self/statm").exists(), reason="no /proc/self/statm to read the resident size")
@pytest.mark.skipif("asan" in os.environ.get("LD_PRELOAD", ""),
                    reason="AddressSanitizer holds freed memory in its quarantine")
def test_freed_lines_kept_stay_within_the_budget():
    done = subprocess.run([sys.executable, "-c", SCRIPT], capture_output=True, text=True, check=True)
    assert 0 <= float(done.stdout) <= 64 + SLACK
