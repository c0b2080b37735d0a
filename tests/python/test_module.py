import orvik


def test_module_attributes():
    assert orvik.__all__ == ["__version__", "__author__", "__description__", "indicators", "list_indicators"]
    assert orvik.__version__ == "0.1.10"
    assert orvik.__doc__ == "Python module for Orvik"
    assert orvik.indicators.__name__ == "indicators"


def test_list_indicators():
    names = orvik.list_indicators()
    assert len(names) == 92
    assert names == orvik.list_indicators() and names is not orvik.list_indicators()
    for missing in ("chandelierexit", "ef", "keltnerchannel"):
        assert missing not in names
    i = names.index("trima")
    assert names[i:i + 3] == ["trima", "trvi", "trix"]


def examples(doc):
    """The code of a docstring's examples: its `>>>` lines (with their `...`
    continuations), or its fenced Python block."""
    prompted = [line.strip()[4:] for line in doc.splitlines() if line.strip().startswith((">>> ", "... "))]
    if prompted:
        return "\n".join(prompted)
    if "```python\n" in doc:
        return doc.split("```python\n", 1)[1].split("```", 1)[0]
    return ""


def test_every_docstring_example_runs():
    # A user copies these first; one that raises (too few bars for its
    # period, one asset where lanes need two) teaches the wrong thing. The
    # sketches name the caller's arrays (real1 ... real4, o, h, l, c): sample
    # series stand in for them.
    import numpy as np

    rng = np.random.default_rng(0)
    names = {"np": np, "orvik": orvik, "ov": orvik, "print": lambda *a, **k: None}
    for k in range(1, 5):
        close = 100.0 + np.cumsum(rng.normal(size=60))
        names.update({f"real{k}": close, f"close{k}": close, f"open{k}": close + 0.1, f"high{k}": close + 0.5,
                      f"low{k}": close - 0.5, f"volume{k}": rng.uniform(1e3, 1e4, 60)})
    names.update(o=names["open1"], h=names["high1"], l=names["low1"], c=names["close1"])
    failed = []
    for name in orvik.indicators.__all__:
        module = getattr(orvik.indicators, name)
        for function in ("indicator", "simd_by_assets", "simd_by_options", "min_data", "info", "candlestick",
                         "ForecastType"):
            f = getattr(module, function, None)
            code = examples(f.__doc__ or "") if f is not None else ""
            if not code:
                continue
            try:
                exec(code, dict(names, **{function: f}))
            except Exception as e:  # noqa: BLE001 - every failure is reported below
                failed.append(f"{name}.{function}: {e!r}")
    assert failed == []
