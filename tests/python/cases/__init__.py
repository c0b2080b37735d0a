"""Rows of the property table, one module per indicator family.

Each module defines CASES: name -> dict(options=[...] for one series,
option_sets=[four option sets] for simd_by_options, lane_rtol=relative
tolerance of lane results against the one-series path, 0.0 meaning bit for bit
(option_lane_rtol, where given, in its place for simd_by_options),
newest_window_only=True for an indicator whose outputs describe only the
newest window rather than one value per bar, and batch_rings_rotated=True for
an indicator whose lane kernels leave its fixed rings in another rotation than
the one-series path: its lanes' saved states are compared with every ring read
oldest first, and each continues beside the one-series state).
"""
import importlib
import pkgutil

CASES = {}
for _info in pkgutil.iter_modules(__path__):
    CASES.update(importlib.import_module(f"{__name__}.{_info.name}").CASES)
