#!/usr/bin/env bash
# Records the terminal output of real programs at 80x24 with TERM=xterm-256color, for the
# comparison of the terminal model with tmux. Run from anywhere; it rewrites the *.out files
# next to it. The recordings are committed, so this is needed only to add or renew one.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
export TERM=xterm-256color LANG=C.UTF-8 LC_ALL=C.UTF-8
unset LS_COLORS LESS LESSOPEN

# record NAME COMMAND [INPUT-SCRIPT]: runs COMMAND on a pseudo-terminal of 80x24, typing what
# INPUT-SCRIPT prints (it may sleep between keys), and keeps only what the program wrote.
record() {
    local name="$1" cmd="$2" input="${3:-true}"
    bash -c "$input" | script -q -e -c "stty rows 24 cols 80; $cmd" "$work/$name.raw" >/dev/null
    # Drop the header and footer lines that script adds around the output.
    python3 - "$work/$name.raw" "$here/$name.out" <<'PY'
import sys
data = open(sys.argv[1], 'rb').read()
data = data[data.index(b'\n') + 1:]
data = data[:data.rindex(b'\nScript done')]
open(sys.argv[2], 'wb').write(data)
PY
}

# A small directory of every kind of entry that ls colours.
mkdir -p "$work/tree/sub dir" "$work/tree/.hidden"
cd "$work/tree"
for i in $(seq 1 30); do echo "$i" > "file$i.txt"; done
printf '#!/bin/sh\n' > run.sh && chmod +x run.sh
ln -s file1.txt link && ln -s missing broken && mkfifo pipe
touch archive.tar.gz image.png
record ls "cd $work/tree && ls --color=always -C && ls --color=always -l --time-style=+%Y | cut -c 11-"

record printf "bash $here/sequences.sh"

seq -f 'line %g of a long file that less pages through' 1 200 > "$work/pager.txt"
record less "less $work/pager.txt" \
    "sleep 1; printf ' '; sleep 0.3; printf ' '; sleep 0.3; printf '/of a\r'; sleep 0.3; \
     printf 'b'; sleep 0.3; printf 'G'; sleep 0.3; printf 'q'; sleep 0.5"

printf 'package main\n\nimport "fmt"\n\nfunc main() {\n\tfmt.Println("hello")\n}\n' > "$work/hello.go"
for i in $(seq 1 60); do printf '// comment line %d\n' "$i" >> "$work/hello.go"; done
record vim "vim -u NONE -N -i NONE $work/hello.go" \
    "sleep 1; printf 'jjjjjo\tx := 42\033'; sleep 0.3; printf ':set number\r'; sleep 0.3; \
     printf '\006'; sleep 0.3; printf 'dd3x'; sleep 0.3; printf 'gg'; sleep 0.3; \
     printf 'Oextra\033'; sleep 0.3; printf ':wq\r'; sleep 0.5"

record top "top -b -n 1 -w 80 | head -n 30"

ls -l "$here"/*.out
