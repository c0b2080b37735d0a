#pragma once
// The simd_by_assets docstring that aroon and aroonosc share; each fills in
// its title, what its lines mean, its outputs and its names.
//
// TITLE as in "AROON (Aroon Trend Indicator)", ABOUT a paragraph ending in a
// blank line, OPTIONAL what optional_outputs selects, OUTPUTS what each asset
// returns, CLASS the state class, MODULE the submodule, RESULT the example's
// closing comment.
#define ORVIK_AROON_BY_ASSETS_DOC(TITLE, ABOUT, OPTIONAL, OUTPUTS, CLASS, MODULE, RESULT)          \
  "Calculate " TITLE " for multiple assets using SIMD operations\n"                                \
  "\n"                                                                                             \
  "This function processes multiple assets simultaneously for improved performance\n"             \
  "using SIMD (Single Instruction, Multiple Data) operations.\n"                                   \
  "\n" ABOUT                                                                                       \
  "Parameters:\n"                                                                                  \
  "- inputs: Vector of asset inputs, where each asset contains [high, low] arrays\n"               \
  "- options: Vector containing [period]\n"                                                        \
  "- optional_outputs: Optional list of booleans for additional outputs " OPTIONAL "\n"            \
  "\n"                                                                                             \
  "Returns:\n"                                                                                     \
  "- Tuple of (outputs, states) where:\n"                                                          \
  "  - outputs: " OUTPUTS "\n"                                                                     \
  "  - states: " CLASS " objects for continuing calculations\n"                                    \
  "\n"                                                                                             \
  "Input Structure:\n"                                                                             \
  "```\n"                                                                                          \
  "inputs = [\n"                                                                                   \
  "    [high, low],  # Asset 1\n"                                                                  \
  "    [high, low],  # Asset 2\n"                                                                  \
  "    ...\n"                                                                                      \
  "]\n"                                                                                            \
  "```\n"                                                                                          \
  "\n"                                                                                             \
  "Example:\n"                                                                                     \
  "```python\n"                                                                                    \
  "import numpy as np\n"                                                                           \
  "import orvik as ov\n"                                                                           \
  "\n"                                                                                             \
  "def asset(start):\n"                                                                            \
  "    high = np.linspace(start, start + 10.0, 20)\n"                                              \
  "    return [high, high - 1.0]\n"                                                                \
  "\n"                                                                                             \
  "assets = [asset(10.0), asset(20.0), asset(30.0), asset(40.0)]\n"                                \
  "options = [14.0]  # period\n"                                                                   \
  "outputs, states = ov.indicators." MODULE ".simd_by_assets(assets, options, None)\n"            \
  "# " RESULT "\n"                                                                                 \
  "```\n"                                                                                          \
  "\n"                                                                                             \
  "Note: Only 2, 4, 8 or 16 assets are supported. For other numbers of assets,\n"                 \
  "use the regular indicator function for each asset individually."
