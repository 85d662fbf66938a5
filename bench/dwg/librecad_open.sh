#!/bin/sh
# Times LibreCAD's open of one DWG file, for kavrel_bench_dwg: run under an X
# server (xvfb-run) with xdotool, in a private HOME whose LibreCAD settings
# skip the first-start dialog. LibreCAD is started with the file and without
# it; each run lasts from its start until its main window's title names the
# document. LibreCAD asks every DWG open to confirm a notice ("DWG support is
# not complete") before it reads the file: the notice is confirmed at once
# and the time it stood open is not counted.
#
#   librecad_open.sh FILE RUNS
#
# Prints "start-up MS with-file MS" (the medians of RUNS runs), or "failed
# WHY".
file=$1
runs=${2:-3}
name=$(basename "$file")
now() { date +%s%N; }

# One run: the milliseconds until the window's title matches $1, less the
# notice; the file in $2 when there is one.
one() {
  t0=$(now)
  if [ -n "$2" ]; then librecad "$2" >/dev/null 2>&1 & else librecad >/dev/null 2>&1 & fi
  pid=$!
  notice=0
  confirmed=
  shown=
  # A drawing LibreCAD cannot read never gets its title: 10 s is plenty.
  deadline=$((t0 + 10000000000))
  while [ "$(now)" -lt "$deadline" ]; do
    if [ -n "$2" ] && [ -z "$confirmed" ]; then
      w=$(xdotool search --name '^Information$' 2>/dev/null | head -n 1)
      if [ -n "$w" ]; then
        t1=$(now)
        xdotool key --window "$w" Return 2>/dev/null
        t2=$(now)
        notice=$((t2 - t1))
        confirmed=1
      fi
    fi
    if xdotool search --name "$1" >/dev/null 2>&1; then
      shown=$(now)
      break
    fi
    sleep 0.003
  done
  kill "$pid" 2>/dev/null
  wait "$pid" 2>/dev/null
  if [ -z "$shown" ]; then echo fail; return; fi
  echo $(( (shown - t0 - notice) / 1000000 ))
}

median() { tr ' ' '\n' | grep -v '^$' | sort -n | awk '{a[NR]=$1} END {if (NR == 0) print "fail"; else print a[int((NR + 1) / 2)]}'; }

command -v librecad >/dev/null 2>&1 || { echo "failed librecad is not installed"; exit 0; }
command -v xdotool >/dev/null 2>&1 || { echo "failed xdotool is not installed"; exit 0; }
start=
with=
k=0
while [ $k -lt "$runs" ]; do
  s=$(one 'LibreCAD - \[' '')
  w=$(one "LibreCAD - \\[.*$name\\]" "$file")
  [ "$s" = fail ] || start="$start $s"
  if [ "$w" = fail ]; then echo "failed LibreCAD did not show the drawing"; exit 0; fi
  with="$with $w"
  k=$((k + 1))
done
echo "$(echo "$start" | median) $(echo "$with" | median)"
