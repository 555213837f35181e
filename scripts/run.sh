#!/usr/bin/env bash
# Builds the program and runs it against the virtual module: the virtual module serves
# QLink-2 over UDP on 127.0.0.1 with its inputs pulsing, and the program runs in a
# folder of its own (build/run/) whose settings file points at it (LAN converter
# DX-1738, 127.0.0.1). The virtual module stops when the program ends.
#
#   ./scripts/run.sh [--] [VIRTUAL MODULE OPTION]...
#   ./scripts/run.sh -h | --help                        this text
#
# Arguments go to the virtual module (dx61x-sim --help lists them; after "--" every one
# does, also a -h or --help), for example
#   ./scripts/run.sh --com 7                            QLink-2 also on COM7
#   ./scripts/run.sh -- --module 1,proto=modbus --com 8 a Modbus RTU module on COM8
# Without a --module of its own the virtual module is one DX-610 at address 1.
#
#   DX_SIM_UDP_PORT             the UDP port of the virtual module; without it 47610, or
#                               any free port when 47610 is taken
#   DX_BUILD_DIR                the build folder (default build)
#   DX_RUN_DIR                  the run folder (default <build folder>/run)
#   DX_RUN_NO_BUILD=1           use the build folder as it is: no package check, no build
#   CMAKE_BUILD_PARALLEL_LEVEL  build jobs (default: one per processor)
#
# It stops with a message and exit code 1 when there is no display, when the build
# fails and when the virtual module cannot start.
set -euo pipefail
case "${1:-}" in
  -h | --help)
    # The comment above, as the usage.
    sed -n '2,/^$/{/^#/!q;s/^# \{0,1\}//p}' "$0"
    exit 0
    ;;
  --) shift ;;
esac
cd "$(dirname "$0")/.."
root=$(pwd)
build="${DX_BUILD_DIR:-$root/build}"
run="${DX_RUN_DIR:-$build/run}"
default_port=47610
port="${DX_SIM_UDP_PORT:-$default_port}"

fail() {
  echo "run.sh: $*" >&2
  exit 1
}

# The display first, before minutes of building: without one the program cannot open
# its window.
display_problem() {
  case "${QT_QPA_PLATFORM:-}" in
    "" | xcb* | wayland*) ;;
    *) return 0 ;; # offscreen, vnc, ...: Qt needs no display server
  esac
  if [ -n "${WAYLAND_DISPLAY:-}" ]; then
    local socket="$WAYLAND_DISPLAY"
    [[ $socket == /* ]] || socket="${XDG_RUNTIME_DIR:-/nonexistent}/$socket"
    [ -S "$socket" ] && return 0
  fi
  if [ -n "${DISPLAY:-}" ]; then
    if command -v xdpyinfo >/dev/null 2>&1 && ! xdpyinfo >/dev/null 2>&1; then
      echo "the display $DISPLAY does not answer"
      return 0
    fi
    return 0
  fi
  echo "no display found (neither DISPLAY nor WAYLAND_DISPLAY is set)"
}
problem=$(display_problem)
[ -z "$problem" ] || fail "$problem. Run this from a desktop session; on a machine without one, run it under a virtual display: xvfb-run -a ./scripts/run.sh (Debian package xvfb)."

if [ "${DX_RUN_NO_BUILD:-}" != 1 ]; then
  ./scripts/deps.sh
  cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
  export CMAKE_BUILD_PARALLEL_LEVEL="${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}"
  # The program, its drivers, the virtual module, the command-line tool, the user guide
  # and the manual pages (build/man/), so that the README's examples work right after.
  cmake --build "$build" --target W_dx610 dxdrivers dx61x-sim dx61x dxguide_pdf \
    dxguide_pdf_en man_w_dx610 man_dx61x man_dx61x_cs man_dx61x-sim || fail "the build failed"
fi
for f in W_dx610 dx61x-sim dx61x; do
  [ -x "$build/bin/$f" ] || fail "$build/bin/$f is missing: build it first"
done

# The virtual module. Its output goes to a log beside the program; what it reports
# tells the UDP port it got.
mkdir -p "$run"
log="$run/dx61x-sim.log"
sim=""
trap '[ -z "$sim" ] || { kill "$sim" 2>/dev/null || true; wait "$sim" 2>/dev/null || true; }' EXIT
sim_args=("$@")
[[ " $* " == *" --module "* || " $* " == *" --module="* ]] || sim_args=(--module 1 "${sim_args[@]}")

# Starts it on a port (0: any free one); sets sim and served_port, or fails with
# its own message. Gives 2 when the port is taken.
start_sim() {
  "$build/bin/dx61x-sim" "${sim_args[@]}" --udp "$1" --pulse 500ms --no-console >"$log" 2>&1 &
  sim=$!
  local line i status
  for ((i = 0; i < 100; i++)); do
    if line=$(grep -m1 -E '^QLink-2 over UDP on 127\.0\.0\.1:[0-9]+$' "$log"); then
      served_port=${line##*:}
      return 0
    fi
    if ! kill -0 "$sim" 2>/dev/null; then
      if wait "$sim"; then status=0; else status=$?; fi
      sim=""
      grep -q 'Address already in use' "$log" && return 2
      cat "$log" >&2
      fail "the virtual module did not start (exit code $status); its output is above"
    fi
    sleep 0.1
  done
  cat "$log" >&2
  fail "the virtual module did not report its UDP port within 10 seconds"
}
served_port=""
if start_sim "$port"; then :; else
  if [ -n "${DX_SIM_UDP_PORT:-}" ]; then
    cat "$log" >&2
    fail "UDP port $port is taken: choose another with DX_SIM_UDP_PORT, or leave it unset for any free port"
  fi
  echo "UDP port $port is taken; the virtual module takes a free one."
  start_sim 0 || { cat "$log" >&2; fail "the virtual module found no free UDP port"; }
fi

# The run folder: the program, its driver libraries and its translation beside it, the
# help documents (Czech and English) the program looks for in its working folder, and its
# settings file (Windows-1250, as the program reads it). A settings file from an earlier
# run keeps what the user saved; only the DX-1738 keys that must point at the virtual
# module are set.
cp -f "$build/bin/W_dx610" "$run/"
cp -f "$build"/bin/lib*.so "$run/"
for guide in W_dx610_Napoveda.pdf W_dx610_Help.pdf; do
  [ ! -f "$build/docs/$guide" ] || cp -f "$build/docs/$guide" "$run/"
done
if compgen -G "$build/bin/translations/*.qm" >/dev/null; then
  mkdir -p "$run/translations"
  cp -f "$build"/bin/translations/*.qm "$run/translations/"
fi
ini="$run/W_dx610.ini"
if [ ! -f "$ini" ]; then
  printf '[Připojení]\r\nRozhraní=DX-1738\r\nAdresa=1\r\nRychlost=9600\r\n[DX-1738]\r\nIP adresa=127.0.0.1\r\nUDP port=%s\r\nUDP timeout=2000\r\n' "$served_port" |
    iconv -f UTF-8 -t WINDOWS-1250 >"$ini"
else
  # Bytes as they are (C locale): the keys are ASCII, the rest stays Windows-1250.
  # Sections and keys are matched without regard to case, as the program does.
  LC_ALL=C awk -v port="$served_port" '
    function add_missing() {
      if (!inside) return
      if (!ip) printf "IP adresa=127.0.0.1\r\n"
      if (!udp) printf "UDP port=%s\r\n", port
    }
    { line = $0; sub(/\r$/, "", line) }
    line ~ /^[ \t]*\[/ {
      add_missing()
      name = line; gsub(/^[ \t]*\[|\][ \t]*$/, "", name)
      inside = toupper(name) == "DX-1738"; if (inside) found = 1
      ip = udp = 0
      print; next
    }
    inside && tolower(line) ~ /^[ \t]*ip adresa[ \t]*=/ { printf "IP adresa=127.0.0.1\r\n"; ip = 1; next }
    inside && tolower(line) ~ /^[ \t]*udp port[ \t]*=/ { printf "UDP port=%s\r\n", port; udp = 1; next }
    { print }
    END {
      add_missing()
      if (!found) printf "[DX-1738]\r\nIP adresa=127.0.0.1\r\nUDP port=%s\r\nUDP timeout=2000\r\n", port
    }' "$ini" >"$ini.new"
  mv -f "$ini.new" "$ini"
fi

echo "Virtual module: ${sim_args[*]}, QLink-2 over UDP 127.0.0.1:$served_port (process $sim, log $log)."
echo "In the program: Připojení, then Inicializace připojení (interface DX-1738)."
cd "$run"
./W_dx610
