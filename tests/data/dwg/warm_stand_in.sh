#!/bin/sh
# A stand-in for the warm DWG converter in the bridge's tests: it adds a line
# with its process id to the file $2 when it starts, announces itself ready,
# then answers each request line on its input as the mode in $1 says, in the
# warm converter's frames (a kind byte, a 32-bit little-endian length, the
# bytes).
mode=$1
echo $$ >> "$2"
printf 'R\000\000\000\000'
while read -r line; do
  case "$mode" in
    serve) printf 'O\005\000\000\000hello'; printf 'E\003\000\000\000ok\n'; printf 'X\004\000\000\000\000\000\000\000' ;;
    refuse) printf 'E\022\000\000\000the file is bad\n\n\n'; printf 'X\004\000\000\000\002\000\000\000' ;;
    hang) sleep 30 ;;
    flood) printf 'O\000\004\000\000'; head -c 1024 /dev/zero; printf 'X\004\000\000\000\000\000\000\000' ;;
    die) exit 3 ;;
    *) exit 1 ;;
  esac
done
