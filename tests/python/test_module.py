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
