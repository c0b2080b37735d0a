"""The indicator table (src/python/metadata.json) against every registered submodule.

A descriptor that takes its row with from_table agrees by construction; one
that still spells out its names, counts and description record is checked
here. A submodule without a row is skipped.
"""
import json
import re
from pathlib import Path

import numpy as np
import pytest

import orvik

ROOT = Path(__file__).resolve().parents[2]
TABLE = json.loads((ROOT / "src/python/metadata.json").read_text())["indicators"]
ROWS = {row["name"]: row for row in TABLE}
INFO_KEYS = ["name", "full_name", "indicator_type", "inputs", "options", "outputs", "optional_outputs",
             "display_groups"]
GROUP_KEYS = ["id", "label", "display_type", "outputs", "offset"]
REGISTERED = [name for name in orvik.indicators.__all__ if name != "__all__"]


def test_table_has_a_row_per_indicator_in_registration_order():
    # The build registers the table's rows in its order and refuses a row
    # without a descriptor or a descriptor without a row.
    assert [row["name"] for row in TABLE] == REGISTERED
    for row in TABLE:
        assert list(row) == ["name", "class_name"] + INFO_KEYS[1:] + ["usage"], row["name"]
        assert re.fullmatch(r"[A-Z][A-Za-z]*State", row["class_name"]), row["name"]
        named = set(row["outputs"]) | set(row["optional_outputs"])
        for group in row["display_groups"]:
            assert list(group) == GROUP_KEYS, row["name"]
            assert set(group["outputs"]) <= named, (row["name"], group["id"])


def refusal(fn, *args):
    with pytest.raises(ValueError) as e:
        fn(*args)
    return str(e.value)


@pytest.mark.parametrize("name", REGISTERED)
def test_submodule_agrees_with_its_row(name):
    if name not in ROWS:
        pytest.skip(f"{name} has no row in the table")
    row = ROWS[name]
    module = getattr(orvik.indicators, name)
    assert module.__name__ == name

    info = module.info()
    assert list(info) == INFO_KEYS
    assert [list(group) for group in info["display_groups"]] == [GROUP_KEYS] * len(row["display_groups"])
    assert info == {key: row[key] for key in INFO_KEYS}

    state_class = getattr(module, row["class_name"])
    assert isinstance(state_class, type) and state_class.__name__ == row["class_name"]
    assert row["class_name"] in module.__all__

    # Counts: a call with one array or one option too many is refused with the
    # row's count in its message.
    if not hasattr(module, "indicator"):
        return
    n_inputs, n_options = len(row["inputs"]), len(row["options"])
    bars = np.linspace(10.0, 20.0, 64)
    message = refusal(module.indicator, [bars] * (n_inputs + 1), [1.0] * n_options)
    assert re.search(rf"\b{n_inputs} input", message) and f"got {n_inputs + 1}" in message, message
    message = refusal(module.indicator, [bars] * n_inputs, [1.0] * (n_options + 1))
    assert re.search(rf"\b{n_options} option", message), message
