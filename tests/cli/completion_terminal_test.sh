#!/usr/bin/env bash
# dx61x's bash completion typed into a real interactive bash on a pseudo-terminal (tmux):
# Tab after each line of the table must leave exactly the expected command line, with
# bash's own word breaks (the "=" of key=value among them).
set -u
completion=$1
command -v tmux >/dev/null || { echo "tmux is not installed"; exit 77; }
work=$(mktemp -d)
socket="dx61x-completion-$$"
trap 'tmux -L "$socket" kill-server 2>/dev/null; rm -rf "$work"' EXIT
cat >"$work/rc" <<RC
PS1='> '
source /usr/share/bash-completion/bash_completion
source '$completion'
bind 'set bell-style none'
cd '$work'
RC
touch "$work/line1.dxcfg"
tmux -L "$socket" -f /dev/null new-session -d -x 200 -y 10 "env -i HOME='$work' TERM=screen PATH='$PATH' bash --noprofile --rcfile '$work/rc' -i"

# The visible command line after the prompt.
line() { tmux -L "$socket" capture-pane -p | grep '^> ' | tail -1 | sed 's/^> //; s/ *$//'; }
wait_for() {
    local i
    for ((i = 0; i < 50; i++)); do
        [[ "$(line)" == "$1" ]] && return 0
        sleep 0.1
    done
    return 1
}
# The prompt itself, not an empty pane: keys typed while bash still reads its start-up
# files are lost.
for ((i = 0; i < 100; i++)); do
    tmux -L "$socket" capture-pane -p | grep -q '^> ' && break
    sleep 0.1
done
wait_for "" || { echo "bash did not start: $(tmux -L "$socket" capture-pane -p)"; exit 1; }

failed=0
# typed, then the line expected after one Tab (a trailing blank where the word is complete)
while IFS='|' read -r typed expected; do
    tmux -L "$socket" send-keys -l "$typed"
    tmux -L "$socket" send-keys Tab
    # The blank a finished word gets is cut by capture-pane; a marker keeps it.
    tmux -L "$socket" send-keys -l "#"
    if ! wait_for "$expected#"; then
        echo "dx61x ...: typed '$typed' + Tab: got '$(line)', expected '$expected#'"
        failed=1
    fi
    tmux -L "$socket" send-keys C-u
    wait_for "" || true
done <<'TABLE'
dx61x config set protocol=m|dx61x config set protocol=modbus 
dx61x config set protocol=q|dx61x config set protocol=qlink2 
dx61x config set parity=o|dx61x config set parity=odd 
dx61x config set address=1 parity=n|dx61x config set address=1 parity=none 
dx61x config set speed=1920|dx61x config set speed=19200 
dx61x config set validity=o|dx61x config set validity=off 
dx61x config set pro|dx61x config set protocol=
dx61x config set din|dx61x config set din-negation=
dx61x config set dout|dx61x config set dout-negation=
dx61x config set pow|dx61x config set power-on
dx61x config set addr|dx61x config set address=
dx61x config set val|dx61x config set validity
dx61x config set communication.pro|dx61x config set communication.protocol=
dx61x config set communication.protocol=m|dx61x config set communication.protocol=modbus 
dx61x config set input-negation.DIN2=1|dx61x config set input-negation.DIN2=1 
dx61x config set power-on-state.D|dx61x config set power-on-state.DOUT
dx61x --parity e|dx61x --parity even 
dx61x --com 3 config load l|dx61x --com 3 config load line1.dxcfg 
dx61x --lang e|dx61x --lang en 
dx61x --lang c|dx61x --lang cs 
dx61x --la|dx61x --lan
dx61x --lang|dx61x --lang 
dx61x --lang en ide|dx61x --lang en identify 
TABLE
exit $failed
