#!/bin/sh
# A stand-in for the DWG converter in the bridge's tests: it behaves as the
# mode in $1 says; the converter's own arguments (INPUT HEADER RECORDS) follow (in
# the hang mode after a file that receives the process id it leaves behind).
# The body mode hands back its input less the first line (the version line
# of a made-up DWG file).
mode=$1
input=$2
header=$3
case "$mode" in
  echo) cat "$input" ;;
  body) tail -n +2 "$input" ;;
  left) tail -n +2 "$input"; printf 'LEFT ACAD_TABLE 2\nLEFT odd/name 1\nLEFT LINE 0\nsomething else\nLEFT CIRCLE 1\n' >&2; exit 7 ;;
  stopped) tail -n +2 "$input"; printf 'could not write an object\nwriter: RuntimeError: unreachable\n' >&2; exit 6 ;;
  header) printf 'ANGBASE 0.5\nANGDIR 1\nTHICKNESS nan\nELEVATION -2\n' > "$header"; cat "$input" ;;
  where) printf '%s %s %s %s %s\n' "$#" "$(stat -c %a .)" "$(basename "$input")" "$(basename "$header")" "$(basename "$4")" ;;
  refuse) printf 'the file is damaged\r\nsecond line\n' >&2; exit 2 ;;
  refuse-long) yes 'a very long line of complaint' | tr -d '\n' | head -c 3000000 >&2; exit 2 ;;
  write-error) printf 'no room for the text\n' >&2; exit 3 ;;
  write-error-silent) exit 3 ;;
  refuse-silent) exit 2 ;;
  write-fault) printf 'writer trapped\n' >&2; exit 5 ;;
  reader-fault) printf 'reader trapped\n' >&2; exit 4 ;;
  crash) kill -SEGV $$ ;;
  hang) sleep 30 & echo $! > "$2"; wait ;;
  flood) head -c 50000000 /dev/zero ;;
  flood-then-refuse) head -c 5000 /dev/zero; printf 'gave up\n' >&2; exit 2 ;;
  garbage) printf 'not a drawing at all\n' ;;
  *) exit 1 ;;
esac
