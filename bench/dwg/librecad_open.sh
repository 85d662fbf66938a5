#!/bin/sh
# Times LibreCAD's open of one DWG file, for kavrel_bench_dwg: run under an X
# server (xvfb-run) with xdotool, xwininfo and xwd (x11-apps), in a private
# HOME whose LibreCAD settings skip the first-start dialog. LibreCAD is
# started with the file and without it; each run lasts from its start until
# its main window (found by its process, whatever its title) is mapped and
# drawn: with the file, once the title names the document and the window's
# picture, changed from the one before, stops changing; without it, once the
# picture stops changing.
# LibreCAD asks every DWG open to confirm a notice ("DWG support is not
# complete") before it reads the file: the notice is confirmed at once and
# the time it stood open is not counted.
#
#   librecad_open.sh FILE RUNS
#
# Prints "start-up MS with-file MS" (the medians of RUNS runs), or "failed
# WHY".
file=$1
runs=${2:-3}
name=$(basename "$file")
now() { date +%s%N; }
# A run that shows nothing by then has failed: a first start of LibreCAD on a
# loaded core takes some seconds.
limit_ns=60000000000
shots=$(mktemp -d "${TMPDIR:-/tmp}/kavrel-librecad-shots-XXXXXX") || { echo "failed no folder for the pictures"; exit 0; }
trap 'rm -rf "$shots"' EXIT

# The main window of process $1: its mapped window of the largest area
# (the notice and the menus' windows are smaller).
main_window() {
  best=
  area=0
  for w in $(xdotool search --onlyvisible --pid "$1" 2>/dev/null); do
    size=$(xwininfo -id "$w" 2>/dev/null | awk '/Width:/ {w=$2} /Height:/ {h=$2} END {print w * h}')
    if [ -n "$size" ] && [ "$size" -gt "$area" ]; then
      area=$size
      best=$w
    fi
  done
  echo "$best"
}

# A checksum of the window's picture, or nothing when it cannot be taken.
picture() {
  xwd -silent -id "$1" 2>/dev/null | cksum | awk '$2 > 1000 {print $1}'
}

# One run: the milliseconds until the main window is drawn (its title
# naming the file $1 first, when there is one), less the notice.
one() {
  t0=$(now)
  if [ -n "$1" ]; then librecad "$1" >/dev/null 2>&1 & else librecad >/dev/null 2>&1 & fi
  pid=$!
  notice=0
  confirmed=
  shown=
  last=
  last_at=
  before=
  deadline=$((t0 + limit_ns))
  while [ "$(now)" -lt "$deadline" ]; do
    if ! kill -0 "$pid" 2>/dev/null; then break; fi
    if [ -n "$1" ] && [ -z "$confirmed" ]; then
      n=$(xdotool search --all --onlyvisible --pid "$pid" --name '^Information$' 2>/dev/null | head -n 1)
      if [ -n "$n" ]; then
        t1=$(now)
        xdotool key --window "$n" Return 2>/dev/null
        t2=$(now)
        notice=$((t2 - t1))
        confirmed=1
        continue
      fi
    fi
    # A file it cannot read gets an error notice and never its title.
    if [ -n "$1" ] && [ -n "$(xdotool search --all --onlyvisible --pid "$pid" --name '^Error$' 2>/dev/null)" ]; then
      kill "$pid" 2>/dev/null
      wait "$pid" 2>/dev/null
      echo refused
      return
    fi
    w=$(main_window "$pid")
    if [ -n "$w" ]; then
      ready=1
      if [ -n "$1" ]; then
        case "$(xdotool getwindowname "$w" 2>/dev/null)" in
          *"$name"*) ;;
          *) ready= ;;
        esac
        # The picture before the title named the file: the drawing changes it.
        [ -n "$ready" ] || before=$(picture "$w")
      fi
      if [ -n "$ready" ]; then
        at=$(now)
        p=$(picture "$w")
        # Drawn: the same picture twice running; the time of the first.
        if [ -n "$p" ] && [ "$p" = "$last" ] && [ "$p" != "$before" ]; then
          shown=$last_at
          break
        fi
        last=$p
        last_at=$at
      fi
    fi
    sleep 0.02
  done
  kill "$pid" 2>/dev/null
  wait "$pid" 2>/dev/null
  if [ -z "$shown" ]; then echo fail; return; fi
  echo $(( (shown - t0 - notice) / 1000000 ))
}

median() { tr ' ' '\n' | grep -v '^$' | sort -n | awk '{a[NR]=$1} END {if (NR == 0) print "fail"; else print a[int((NR + 1) / 2)]}'; }

command -v librecad >/dev/null 2>&1 || { echo "failed librecad is not installed"; exit 0; }
command -v xdotool >/dev/null 2>&1 || { echo "failed xdotool is not installed"; exit 0; }
command -v xwininfo >/dev/null 2>&1 || { echo "failed xwininfo is not installed (x11-utils)"; exit 0; }
command -v xwd >/dev/null 2>&1 || { echo "failed xwd is not installed (x11-apps)"; exit 0; }
# The first start of a run fills the system's caches: not counted.
one '' >/dev/null
start=
with=
k=0
# A start that ended before its window showed (a crash of LibreCAD's own
# on a loaded machine) is tried again, twice at most.
retried() {
  r=$(one "$1")
  t=0
  while [ "$r" = fail ] && [ $t -lt 2 ]; do
    r=$(one "$1")
    t=$((t + 1))
  done
  echo "$r"
}
while [ $k -lt "$runs" ]; do
  s=$(retried '')
  w=$(retried "$file")
  if [ "$s" = fail ]; then echo "failed LibreCAD did not show its window"; exit 0; fi
  if [ "$w" = refused ]; then echo "failed LibreCAD refused the file (its Error notice)"; exit 0; fi
  if [ "$w" = fail ]; then echo "failed LibreCAD did not show the drawing"; exit 0; fi
  start="$start $s"
  with="$with $w"
  k=$((k + 1))
done
echo "$(echo "$start" | median) $(echo "$with" | median)"
