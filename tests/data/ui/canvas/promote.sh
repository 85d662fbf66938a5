#!/usr/bin/env bash
# Accepts the canvas pictures the golden test wrote (actual.out) as the new
# references (expected.txt). Look at them first: git diff tests/data/ui/canvas
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
shopt -s nullglob
for out in "$here"/*/actual.out; do
  mv "$out" "$(dirname "$out")/expected.txt"
  echo "promoted $(basename "$(dirname "$out")")"
done
