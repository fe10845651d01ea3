#!/usr/bin/env bash
# Records what real programs write to an 80x24 terminal with TERM=xterm-256color, for the
# comparison of the terminal model with libvterm. Each program runs in a pane of a private tmux
# server (a real terminal that answers their queries) and tmux copies everything the pane's
# program writes into NAME.out next to this script. The recordings are committed, so this is
# needed only to add or renew one. Needs tmux, bash, vim, less, git, htop and dialog.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
work="$(mktemp -d)"
sock="$work/tmux.sock"
trap 'tmux -S "$sock" kill-server 2>/dev/null || true; rm -rf "$work"' EXIT
export LANG=C.UTF-8 LC_ALL=C.UTF-8
unset LS_COLORS LESS LESSOPEN

# record NAME COMMAND KEYS...: runs COMMAND in the pane, then sends each KEYS argument with
# tmux send-keys (a word starting with "sleep:" waits that many seconds instead), and keeps what
# the program wrote until it ended.
record() {
    local name="$1" cmd="$2"
    shift 2
    local out="$here/$name.out"
    rm -f "$out" "$work/ready"
    # The program starts only once the pane's output is being copied.
    tmux -S "$sock" -f /dev/null new-session -d -s "$name" -x 80 -y 24 \
        "cd '$work' && while [ ! -e '$work/ready' ]; do sleep 0.05; done; env TERM=xterm-256color HOME='$work' $cmd; sleep 0.3"
    tmux -S "$sock" pipe-pane -o -t "$name" "cat > '$out'"
    touch "$work/ready"
    sleep 1
    for k in "$@"; do
        case "$k" in
            sleep:*) sleep "${k#sleep:}" ;;
            *) tmux -S "$sock" send-keys -t "$name" "$k"; sleep 0.3 ;;
        esac
    done
    while tmux -S "$sock" has-session -t "$name" 2>/dev/null; do sleep 0.1; done
    ls -l "$out"
}

printf 'package main\n\nimport (\n\t"fmt"\n\t"os"\n)\n\n// main greets.\nfunc main() {\n\tname := "world"\n\tif len(os.Args) > 1 {\n\t\tname = os.Args[1]\n\t}\n\tfmt.Printf("hello, %%s %%d\\n", name, 42)\n}\n' > "$work/main.go"
for i in $(seq 1 40); do printf 'var v%d = %d // a comment\n' "$i" "$i" >> "$work/main.go"; done

record bash "bash --norc --noprofile" \
    "PS1='\$ '" Enter \
    "echo one two three four five six seven eight nine ten eleven twelve thirteen fourteen fifteen sixteen" Enter \
    "printf '\\033[1;32mgreen\\033[0m \\u4e2d\\u6587\\n'" Enter "exit" Enter
record vim "vim -u NONE -N -i NONE main.go" \
    j j j o "x := 1" Escape ":set number" Enter C-f dd 3x gg Oextra Escape ":q!" Enter
record vim-syntax "vim -u NONE -N -i NONE -c 'syntax on' -c 'set hlsearch' main.go" \
    /name Enter G C-b ":q!" Enter
seq -f 'line %g of a long file that less pages through' 1 200 > "$work/pager.txt"
record less "less pager.txt" Space /of\ a Enter b G q
git -C "$work" init -q repo
(
    cd "$work/repo"
    git config user.email t@example.com && git config user.name Tester
    for i in 1 2 3; do echo "$i" > "f$i" && git add . && git commit -qm "commit $i"; done
    git checkout -qb side HEAD~1 && echo s > s && git add . && git commit -qm "side work"
    git checkout -q - && git merge -q --no-edit side
)
record git-log "git -C repo -c core.pager='less -R' log --graph --color --decorate" \
    Space q
record htop "htop -d 10" sleep:1 q
record dialog "dialog --menu 'Pick a tool' 15 50 4 vet 'go vet' test 'go test' build 'go build'" \
    Down Enter
mkdir -p "$work/wide" && cd "$work/wide"
touch '日本語.txt' 'emoji😀.go' 'ünïcödé.md' 'mixed中文name' plain.txt && mkdir '目录'
cd "$work"
record ls-wide "ls --color=always -C wide; ls --color=always -l --time-style=+%Y wide | cut -c 11-"
