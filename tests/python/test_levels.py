"""Every instruction-set level the extension is built for gives the same bits.

The levels are compiled from one source; this runs every indicator of the
property table in each level (a fresh interpreter per level, chosen with
ORVIK_TARGET) and compares outputs and saved states bit for bit: on the
baseline every std::fma is a call into the maths library, on x86-64-v3 an
instruction, and some lane kernels take other walks there. The extensions
are also read back: the
Python layer is compiled once, for the baseline, and numeric code it
instantiated would run on the x86-64-v3 level as baseline code; and the
lane engine's walks must have inlined the steps handed to them.
"""
import functools
import os
import pickle
import re
import shutil
import subprocess
import sys
from pathlib import Path

import numpy as np
import pytest

import orvik

HERE = Path(__file__).resolve().parent

SCRIPT = r"""
import pickle, sys
import numpy as np
import orvik
sys.path.insert(0, sys.argv[1])
from cases import CASES
from conftest import make_series

out = {"file": orvik.__file__}
for name in orvik.indicators.__all__:
    m = getattr(orvik.indicators, name)
    if name not in CASES or not hasattr(m, "indicator"):
        continue
    case = CASES[name]
    flags = [True] * len(m.info()["optional_outputs"]) or None
    data = make_series(m.info()["inputs"], 400, seed=11)
    got = {}
    outs, state = m.indicator(data, case["options"], flags)
    more = make_series(m.info()["inputs"], 50, seed=12)
    got["indicator"] = [np.asarray(o) for o in outs] + [np.asarray(o) for o in state.batch_indicator(more, flags)]
    got["state"] = state.__getstate__()["inner"]
    if hasattr(m, "simd_by_assets"):
        assets = [make_series(m.info()["inputs"], 300 + 7 * i, seed=i) for i in range(4)]
        o, s = m.simd_by_assets(assets, case["options"], flags)
        got["assets"] = [np.asarray(x) for lane in o for x in lane]
        got["assets_states"] = [x.__getstate__()["inner"] for x in s]
    if hasattr(m, "simd_by_options") and case.get("option_sets"):
        o, s = m.simd_by_options(data, case["option_sets"], flags)
        got["options"] = [np.asarray(x) for lane in o for x in lane]
        got["options_states"] = [x.__getstate__()["inner"] for x in s]
    out[name] = got
sys.stdout.buffer.write(pickle.dumps(out))
"""


def levels():
    lib = Path(orvik.__file__).parent
    return sorted({p.name.split(".")[0] for p in lib.glob("*.so")} - {"cpu"})


# Loops whose fused multiply-adds are library calls on the baseline
# (fma_chain::flattened), among them lane kernels and one-series loops.
FLATTENED_LOOPS = ["rsi", "macd", "vidya", "stddev", "bbands", "linreg", "mama", "fisher", "cvi", "trix"]


def results_under(level):
    env = dict(os.environ, ORVIK_TARGET=level)
    done = subprocess.run([sys.executable, "-c", SCRIPT, str(HERE)], env=env, capture_output=True, check=True)
    return pickle.loads(done.stdout)


def same_bits(a, b):
    if a.shape != b.shape:
        return False
    both_nan = np.isnan(a) & np.isnan(b)
    return np.array_equal(a.view(np.uint64)[~both_nan], b.view(np.uint64)[~both_nan])


def test_every_level_gives_the_same_bits():
    built = levels()
    runs = {level: results_under(level) for level in built}
    for level, run in runs.items():
        assert Path(run["file"]).name.startswith(level + "."), (level, run["file"])
    assert set(FLATTENED_LOOPS) <= runs["baseline"].keys()
    first, *others = runs
    for other in others:
        a, b = runs[first], runs[other]
        assert a.keys() == b.keys()
        for name in a:
            if name == "file":
                continue
            for form, va in a[name].items():
                vb = b[name][form]
                if isinstance(va, str):
                    assert va == vb, (name, form, other)
                elif isinstance(va, list) and va and isinstance(va[0], str):
                    assert va == vb, (name, form, other)
                else:
                    assert len(va) == len(vb), (name, form)
                    for k, (x, y) in enumerate(zip(va, vb)):
                        assert same_bits(x, y), (name, form, k, other)


def test_a_level_the_processor_lacks_or_an_unknown_name_is_refused():
    env = dict(os.environ, ORVIK_TARGET="no_such_level")
    done = subprocess.run([sys.executable, "-c", "import orvik"], env=env, capture_output=True, text=True)
    assert done.returncode != 0
    assert "ORVIK_TARGET='no_such_level' is not one of the levels built and supported here" in done.stderr
    assert "baseline" in done.stderr


def v3_extension(lib):
    found = sorted(Path(lib).glob("x86_64_v3.*.so"))
    return found[0] if found else None


def tool(name):
    found = shutil.which(name)
    if found is None:
        if os.environ.get("CI"):
            pytest.fail(f"{name} is missing: the extensions cannot be read back")
        pytest.skip(f"{name} is missing")
    return found


def disassembly(path):
    done = subprocess.run([tool("objdump"), "-d", "--no-show-raw-insn", str(path)], capture_output=True, text=True,
                          check=True)
    return done.stdout


def test_the_x86_64_v3_extension_calls_no_library_fma():
    # The level's fused multiply-adds are instructions; a call of the maths
    # library's fma there is a per-bar loop compiled for the baseline.
    v3 = v3_extension(Path(orvik.__file__).parent)
    if v3 is None:
        pytest.skip("no x86-64-v3 extension is built here")
    if b"__asan_init" in v3.read_bytes():
        pytest.skip(f"{v3} is a sanitized build (make asan), unoptimised: std::fma stays a call there")
    calls = [line for line in disassembly(v3).splitlines() if re.search(r"\bcall\s.*<fma@plt>", line)]
    assert calls == []


# ---- the extensions read back by function -----------------------------------

def elf_facts(path):
    """The build id of an ELF file, whether it keeps its symbol table, and
    whether clang compiled it."""
    text = subprocess.run([tool("readelf"), "-W", "-n", "-S", "-p", ".comment", str(path)],
                          capture_output=True, text=True, check=True).stdout
    build_id = re.search(r"Build ID: ([0-9a-f]+)", text)
    return (build_id.group(1) if build_id else None, re.search(r"\]\s+\.symtab\s", text) is not None,
            "clang version" in text)


def extension_read_back(level):
    """The extension of `level` beside the one `import orvik` loaded, where it
    keeps its symbols; an installed one is stripped, so then the build tree's
    copy (make's build/wheel), provided it is the same build."""
    loaded = sorted(Path(orvik.__file__).parent.glob(f"{level}.*.so"))
    if not loaded:
        pytest.skip(f"no {level} extension is built here")
    build_id, symbols, clang = elf_facts(loaded[0])
    if clang:
        pytest.skip(f"{loaded[0]} was compiled by clang; what is inlined where is read for GCC's builds")
    if b"__asan_init" in loaded[0].read_bytes():
        pytest.skip(f"{loaded[0]} is a sanitized build (make asan), unoptimised: what is inlined where is read "
                    "for the optimised builds")
    if symbols:
        return loaded[0]
    tree = HERE.parent.parent / "build" / "wheel" / "orvik_lib" / loaded[0].name
    if not tree.exists():
        pytest.skip(f"{loaded[0]} is stripped and the build tree holds no {tree.name}")
    tree_id, tree_symbols, _ = elf_facts(tree)
    if build_id is None or tree_id != build_id:
        pytest.skip(f"{loaded[0]} is stripped and {tree} is another build (build id {tree_id}, loaded {build_id})")
    if not tree_symbols:
        pytest.skip(f"{loaded[0]} is stripped and so is {tree}")
    return tree


# Double arithmetic without the VEX prefix: baseline code.
BASELINE_ARITHMETIC = {op + kind for op in ("add", "sub", "mul", "div", "sqrt", "min", "max") for kind in ("sd", "pd")}


class Function:
    def __init__(self, mangled):
        self.mangled = mangled
        self.names = []
        self.calls = []  # (address, the target as objdump names it)
        self.baseline_arithmetic = False


@functools.cache
def functions_of(path):
    """Every function of an extension that keeps its symbols, by address:
    its demangled names (nm), the direct calls it makes and whether it holds
    baseline arithmetic (objdump, demangled through the addresses, which is
    what makes reading a whole extension take seconds)."""
    found, function = {}, None
    head = re.compile(r"^([0-9a-f]+) <(.+)>:$")
    call = re.compile(r"^([0-9a-f]+) <(.+)>$")
    with subprocess.Popen([tool("objdump"), "-d", "--no-show-raw-insn", str(path)], stdout=subprocess.PIPE,
                          text=True) as dump:
        for line in dump.stdout:
            if line.endswith(">:\n"):
                m = head.match(line)
                if m:
                    function = found.setdefault(int(m.group(1), 16), Function(m.group(2)))
                continue
            instruction = line.partition("\t")[2]
            if function is None or not instruction:
                continue
            mnemonic, _, operands = instruction.partition(" ")
            if mnemonic == "call":
                m = call.match(operands.strip())
                if m:
                    function.calls.append((int(m.group(1), 16), m.group(2)))
            elif mnemonic in BASELINE_ARITHMETIC:
                function.baseline_arithmetic = True
    assert dump.returncode == 0
    symbols = subprocess.run([tool("nm"), "--defined-only", "-C", str(path)], capture_output=True, text=True,
                             check=True).stdout
    for line in symbols.splitlines():
        address, kind, name = line.split(" ", 2)
        if kind in "tTwWi" and int(address, 16) in found:
            found[int(address, 16)].names.append(name)
    for f in found.values():
        f.names = f.names or [f.mangled]
    return found


def test_the_x86_64_v3_extension_has_no_baseline_arithmetic_outside_the_python_layer():
    # The layer's own functions (min_data rules: a period's conversion to a
    # count) may be baseline code; any other function with baseline
    # arithmetic is core code the layer instantiated, which the linker may
    # have chosen over the core's v3 copy.
    v3 = extension_read_back("x86_64_v3")
    found = {f.mangled for f in functions_of(v3).values()
             if f.baseline_arithmetic and not re.match(r"_ZZ?N5orvik6python", f.mangled)}
    assert sorted(found) == []


# Operators whose names hold brackets, kept whole while the lists are emptied.
OPERATORS = ["operator()", "operator<=>", "operator<<=", "operator>>=", "operator<<", "operator>>", "operator<=",
             "operator>=", "operator->*", "operator->", "operator<", "operator>"]


def outline(name):
    """A demangled name with its template argument and parameter lists
    emptied: `void ns::walk<>()`, `auto ns::walk<>()::{lambda()#1}::operator()<>() const`."""
    name = name.replace("(anonymous namespace)", "{anonymous}")
    for i, op in enumerate(OPERATORS):
        name = name.replace(op, f"\0{i}\1")
    out, depth = [], 0
    for c in name:
        depth -= c in ">)"
        if depth == 0:
            out.append(c)
        depth += c in "<("
    return re.sub("\0(\\d+)\1", lambda m: OPERATORS[int(m.group(1))], "".join(out))


FLATTENED_BODY = re.compile(r"^void orvik::numeric::fma_chain::flattened<")


def place(name):
    """Where a function stands: its outline, and for a flattened body
    (fma_chain) what it runs, the outline of the lambda it was handed."""
    m = FLATTENED_BODY.match(name)
    if not m:
        return outline(name)
    depth, end = 1, m.end()
    while depth:
        depth += {"<": 1, ">": -1}.get(name[end], 0)
        end += 1
    return f"{outline(name)} running {outline(name[m.end():end - 1])}"


SIMD = r"(?:^|\s)orvik::indicators::simd_indicators::"
RUNNING = r" running orvik::indicators::simd_indicators::"

# Where the bar loop of each of the lane engine's walks lands in GCC's
# builds, as a pattern on `place`, and the fewest functions it must be found
# in on each level (0 where it does not land there on that level). A walk
# flattens its loop, so that its steps are inlined; one reached through
# fma_chain::flattened lands in the body it is flattened with. The compiler
# may still inline a walk into its caller, and a body into its caller: such
# a loop is found only where the caller is in the table.
WALKS = {
    # The walk (where it took its bar lambda in) and its bar lambda; the
    # lanes that forget a large value take its pairs inlined into theirs.
    "lane_walk::walk": (SIMD + r"lane_walk::(?:walk|detail::pair_bars)<>\(\)", {"baseline": 5, "x86_64_v3": 5}),
    # A lane alone over double (the walk, or its loop where the walk is
    # inlined into its caller); the lanes that forget a large value run their
    # stretches through the same loop.
    "lane_walk::walk_each": (SIMD + r"lane_walk::(?:walk_each|detail::lane_bars)<>\(\)",
                             {"baseline": 4, "x86_64_v3": 4}),
    # The stretches (on the baseline level inlined into the walk), and the
    # flattened bodies of the kernels that walk rings.
    "ring_pass::Rings::walk": (SIMD + r"ring_pass::Rings<>::(?:walk|stretch|watched|watched_stretch|careful)<>\(\)"
                               "|" + RUNNING + r"(?:cvi|trvi|mass|hma|adxr)_simd::",
                               {"baseline": 10, "x86_64_v3": 10}),
    # The walks of the lanes that forget a large value (a pair, a lane alone
    # over double, whose stretches run out of line, a pair whose windows are
    # summed afresh at every bar), and the bars whose sums they take afresh,
    # which they take out of line.
    "lane_walk::watched": (SIMD + r"lane_walk::(?:watched|detail::(?:group|fresh_group|fresh_pair_bars"
                           r"|pair_bars_seen|each_lane|careful|out_of_line))<>\(\)",
                           {"baseline": 10, "x86_64_v3": 10}),
    # Four lanes as one vector (on the x86-64-v3 level alone): the four-lane
    # walk's stretches (sma's) and ef's and kama's own, the bars after which
    # a lane takes its windows afresh, all out of line, and the pairs'
    # watched walk ef and kama share with groups of two, out of line too.
    "four lanes": (SIMD + r"(?:ef_simd::four::(?:bars|pairs)|four_lanes::(?:bars|fresh))<>\(\)",
                   {"baseline": 0, "x86_64_v3": 8}),
    # The stretches of a one-series loop between the bars whose sums it
    # takes afresh, and the stretches of bars it takes afresh every bar.
    "window_watch stretches": (r"(?:^|\s)orvik::indicators::window_watch::detail::(?:plain|every)_stretch<>\(\)",
                               {"baseline": 10, "x86_64_v3": 10}),
    # The walk, the flattened bodies of the kernels that take it, and on the
    # x86-64-v3 level the cyber cycle's and the Hilbert transform's pairs,
    # which pairs_or_each calls itself (on the baseline level, where the
    # kernels step their lanes one at a time, the pattern finds the cyber
    # cycle's lane by lane loop, which walks nothing).
    "cycle_walk::walk": (SIMD + r"cycle_walk::walk<>\(\)"
                         "|" + RUNNING + r"(?:cycle_walk::run|cybercycle_simd::(?:detail::run_shared|run)"
                         r"|hilberttransform_simd::run)<>\(\)::\{lambda\(\)#\d+\}"
                         "|" + SIMD + r"(?:cybercycle|hilberttransform)_simd::run<>\(\)::\{lambda\(\)#\d+\}"
                         r"::operator\(\)",
                         {"baseline": 8, "x86_64_v3": 15}),
    # The exponential family's pairs.
    "ema_simd::walk": (RUNNING + r"ema_simd::walk<>\(\)::\{lambda\(\)#\d+\}", {"baseline": 60, "x86_64_v3": 50}),
    # ccfisher's and trendmode's walks: their drivers' bodies.
    "ccfisher_simd walks": (RUNNING + r"by_(?:asset|option)::ccfisher::", {"baseline": 4, "x86_64_v3": 2}),
    "trendmode_simd walks": (RUNNING + r"by_(?:asset|option)::trendmode::", {"baseline": 4, "x86_64_v3": 2}),
    "kvo_simd passes": (RUNNING + r"kvo_simd::run_(?:assets|options)<>\(\)::\{lambda", {"baseline": 4, "x86_64_v3": 2}),
    # Every flattened body: lane kernels and one-series loops.
    "fma_chain bodies": (r"(?:^|\s)orvik::numeric::fma_chain::flattened<>\(\)",
                          {"baseline": 250, "x86_64_v3": 150}),
}
WALK_PLACES = re.compile("|".join(f"(?:{pattern})" for pattern, _ in WALKS.values()))

# Called with a lambda, but once a pass: a ring pass's rings, each taken
# through the kernel's lambda; a pair's records gathered before its pass and
# scattered after it; a loop's run through its decisions, which calls its
# stretches once a chunk.
ONCE_A_PASS = re.compile(SIMD + r"ring_pass::Rings<>::Rings<>\(\)|" + SIMD + r"lane_walk::(?:gather|scatter)<>\(\)::"
                         r"|(?:^|\s)orvik::indicators::window_watch::(?:run|drive|detail::chunks_of)<>\(\)")
# Bars a watch could not settle (a value far beyond its window, a window of
# zeros), taken out of line on purpose, where a call of the step costs less
# than the bar's taking its sums afresh: their own calls are not looked at.
COLD = re.compile(SIMD + r"lane_walk::detail::careful<>\(\)")


@pytest.mark.parametrize("level", ["baseline", "x86_64_v3"])
def test_lane_steps_are_inlined_into_their_walks(level):
    # A step the compiler left out of line is a call per bar and lane pair,
    # the record spilled around it: the walks flatten their loops so that
    # no edit elsewhere in a unity batch can make one. A walk calls the
    # library (and our fault report) and its own parts, never a lambda it
    # was handed. The table is the control: a walk renamed, or inlined
    # into a caller the table does not name, is not found and fails here.
    functions = functions_of(extension_read_back(level))
    places = {address: [place(name) for name in f.names] for address, f in functions.items()}
    walks = {address for address, where in places.items() if any(WALK_PLACES.search(p) for p in where)}
    found = {}
    for walk, (pattern, least) in WALKS.items():
        matching = re.compile(pattern)
        found[walk] = sum(1 for address in walks
                          if any(matching.search(p) and "[clone .cold]" not in p for p in places[address]))
    fewer = {walk: n for walk, n in found.items() if n < WALKS[walk][1][level]}
    assert fewer == {}, f"walks found in fewer functions than the table says: {fewer} (all found: {found})"
    calls = set()
    for address in walks:
        if any(COLD.search(p) for p in places[address]):
            continue
        for target, _ in functions[address].calls:
            callee = functions.get(target)
            if (callee is not None and target not in walks and any("{lambda(" in name for name in callee.names)
                    and not any(ONCE_A_PASS.search(p) for p in places[target])):
                calls.add((functions[address].names[0][:160], callee.names[0][:160]))
    assert sorted(calls) == []
