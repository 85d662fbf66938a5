#!/usr/bin/env bash
# Accepts the display lists the golden test wrote (actual.out) as the new
# references (expected.txt). Look at the diff first: git diff tests/data/render
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
shopt -s nullglob
for out in "$here"/*/actual.out; do
  mv "$out" "$(dirname "$out")/expected.txt"
  echo "promoted $(basename "$(dirname "$out")")"
done
