#!/usr/bin/env bash
# Redraws docs/panel.png, the picture of the panel at its defaults that the README shows and the
# editor tests compare with, after a deliberate change to the panel. Builds what it needs in the
# test command's optimised tree (the ci preset, build/ci).
#
#   scripts/update-panel-picture.sh
set -euo pipefail
cd "$(dirname "$0")/.."

./scripts/setup.sh --tests
cmake --preset ci > /dev/null
cmake --build --preset ci --target quillwave_editor_tests
build/ci/tests/quillwave_editor_tests --gtest_filter=PanelTest.WritesThePanelAtItsDefaultsAsPng
cp build/ci/panel.png docs/panel.png
echo "docs/panel.png redrawn; the editor tests now compare with it."
