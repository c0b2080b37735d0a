#pragma once
// The triangular, volume-weighted and zero-lag averages share the window
// difference submodules' descriptor shape (second wording, min_data reading
// the period, both batch forms) and the frame of their simd_by_assets
// docstrings; each submodule fills in its title, names and example.
#include "indicators/window_difference.hpp"

// Up to the lines that show one asset's inputs. TITLE as in "Triangular
// Moving Average", INPUTS as in "[real]", NAME as in "TRIMA", CLASS the state class.
#define ORVIK_OTHER_AVERAGES_DOC_HEAD(TITLE, ABOUT, INPUTS, NAME, CLASS)                     \
  "Calculate " TITLE " for multiple assets using SIMD operations\n"                          \
  "\n"                                                                                       \
  "This function processes multiple assets simultaneously for improved performance\n"       \
  "using SIMD (Single Instruction, Multiple Data) operations.\n"                             \
  "\n" ABOUT "\n"                                                                            \
  "Parameters:\n"                                                                            \
  "- inputs: Vector of asset inputs, where each asset contains " INPUTS " arrays\n"          \
  "- options: Vector with 1 option [period]\n"                                               \
  "- optional_outputs: Optional list of booleans for selecting outputs\n"                    \
  "\n"                                                                                       \
  "Returns:\n"                                                                               \
  "- Tuple of (outputs, states) where:\n"                                                    \
  "  - outputs: Vector of " NAME " results for each asset\n"                                 \
  "  - states: Vector of " CLASS " objects for continuing calculations\n"                    \
  "\n"                                                                                       \
  "Input Structure:\n"                                                                       \
  "The inputs parameter should be structured as:\n"                                          \
  "```\n"                                                                                    \
  "inputs = [\n"

// From the end of the input structure to the example's own lines.
#define ORVIK_OTHER_AVERAGES_DOC_EXAMPLE \
  "    # ... more assets\n"              \
  "]\n"                                  \
  "```\n"                                \
  "\n"                                   \
  "Example:\n"                           \
  "```python\n"                          \
  "import numpy as np\n"                 \
  "import orvik as ov\n"                 \
  "\n"

// The example's comments on the results and the closing note.
#define ORVIK_OTHER_AVERAGES_DOC_TAIL(NAME)                                                    \
  "# outputs[0] contains " NAME " values for asset 1\n"                                        \
  "# outputs[1] contains " NAME " values for asset 2\n"                                        \
  "# outputs[2] contains " NAME " values for asset 3\n"                                        \
  "# outputs[3] contains " NAME " values for asset 4\n"                                        \
  "# states[0] contains the state for asset 1 (for continuation)\n"                            \
  "# states[1] contains the state for asset 2 (for continuation)\n"                            \
  "# states[2] contains the state for asset 3 (for continuation)\n"                            \
  "# states[3] contains the state for asset 4 (for continuation)\n"                            \
  "```\n"                                                                                      \
  "\n"                                                                                         \
  "Note: This function only supports SIMD lane counts (2, 4, 8, or 16 assets).\n"              \
  "For other numbers of assets, use the regular indicator function for each asset individually."
