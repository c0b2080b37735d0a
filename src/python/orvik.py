# The orvik extension is built once per instruction-set level (orvik_lib/
# holds baseline and, on x86-64, x86_64_v3), all giving the same bits. This
# loader runs the best level the processor supports, or the one the
# environment variable ORVIK_TARGET names (for tests, and for users chasing a
# problem), and puts the extension module itself in place of this file, so
# that `import orvik` gives the extension.
import os as _os
import sys as _sys
from importlib.machinery import EXTENSION_SUFFIXES as _SUFFIXES
from importlib.machinery import ExtensionFileLoader as _Loader
from importlib.util import module_from_spec as _module_from_spec
from importlib.util import spec_from_file_location as _spec_from_file_location


def _load():
    lib = _os.path.join(_os.path.dirname(_os.path.abspath(__file__)), "orvik_lib")

    def path_of(name):
        for suffix in _SUFFIXES:
            path = _os.path.join(lib, name + suffix)
            if _os.path.exists(path):
                return path
        return None

    def spec_of(name, as_name):
        path = path_of(name)
        if path is None:
            raise ImportError(f"orvik: the extension {name!r} is missing from {lib}")
        return _spec_from_file_location(as_name, path, loader=_Loader(as_name, path))

    cpu_spec = spec_of("cpu", "cpu")
    cpu = _module_from_spec(cpu_spec)
    cpu_spec.loader.exec_module(cpu)
    built = [level for level in cpu.levels() if path_of(level) is not None]
    wanted = _os.environ.get("ORVIK_TARGET", "").strip().replace("-", "_")
    if wanted:
        if wanted not in built:
            raise ImportError(f"orvik: ORVIK_TARGET={_os.environ['ORVIK_TARGET']!r} is not one of the levels "
                              f"built and supported here: {', '.join(built)}")
        level = wanted
    else:
        level = built[-1]

    spec = spec_of(level, __name__)
    module = _module_from_spec(spec)
    _sys.modules[__name__] = module
    try:
        spec.loader.exec_module(module)
    except BaseException:
        _sys.modules.pop(__name__, None)
        raise


_load()
