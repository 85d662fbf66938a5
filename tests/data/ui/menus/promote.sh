#!/usr/bin/env bash
# Accepts the menu texts the golden tests wrote (actual.out) as the new
# references (expected.txt). Read them first: git diff tests/data/ui/menus
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
shopt -s nullglob
for out in "$here"/*/actual.out; do
  mv "$out" "$(dirname "$out")/expected.txt"
  echo "promoted $(basename "$(dirname "$out")")"
done
