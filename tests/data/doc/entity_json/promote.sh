#!/usr/bin/env bash
# Promotes the texts the entity JSON test left as *.json.out to references.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")"
for f in *.json.out; do
  [ -e "$f" ] || continue
  mv -- "$f" "${f%.out}"
done
