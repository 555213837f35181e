#!/usr/bin/env bash
# Builds the program and runs it against the virtual module: the virtual module serves
# QLink-2 over UDP on 127.0.0.1 with its inputs pulsing, and the program runs in a
# folder of its own (build/run/) whose settings file points at it (LAN converter
# DX-1738, 127.0.0.1). The virtual module stops when the program ends.
#
# Arguments go to the virtual module (dx61x-sim --help lists them), for example
#   ./scripts/run.sh --com 7                            QLink-2 also on COM7
#   ./scripts/run.sh --module 1,proto=modbus --com 8    a Modbus RTU module on COM8
# Without a --module of its own the virtual module is one DX-610 at address 1.
#
#   DX_SIM_UDP_PORT             the UDP port of the virtual module (default 47610)
#   DX_BUILD_DIR                the build folder (default build)
#   CMAKE_BUILD_PARALLEL_LEVEL  build jobs (default: one per processor)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
build="${DX_BUILD_DIR:-$root/build}"
run="$build/run"
port="${DX_SIM_UDP_PORT:-47610}"

./scripts/deps.sh
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
export CMAKE_BUILD_PARALLEL_LEVEL="${CMAKE_BUILD_PARALLEL_LEVEL:-$(nproc)}"
cmake --build "$build" --target W_dx610 dxdrivers dx61x-sim dxguide_pdf

# The run folder: the program, its driver libraries beside it, the help document the
# program looks for in its working folder, and its settings file (Windows-1250, as the
# program reads it).
mkdir -p "$run"
cp -f "$build/bin/W_dx610" "$run/"
cp -f "$build"/bin/lib*.so "$run/"
cp -f "$build/docs/W_dx610_Napoveda.pdf" "$run/"
printf '[Připojení]\r\nRozhraní=DX-1738\r\nAdresa=1\r\nRychlost=9600\r\n[DX-1738]\r\nIP adresa=127.0.0.1\r\nUDP port=%s\r\nUDP timeout=2000\r\n' "$port" |
  iconv -f UTF-8 -t WINDOWS-1250 > "$run/W_dx610.ini"

sim_args=("$@")
[[ " $* " == *" --module "* ]] || sim_args=(--module 1 "${sim_args[@]}")
"$build/bin/dx61x-sim" "${sim_args[@]}" --udp "$port" --pulse 500ms --no-console &
sim=$!
trap 'kill "$sim" 2>/dev/null || true; wait "$sim" 2>/dev/null || true' EXIT

echo "Virtual module: ${sim_args[*]}, QLink-2 over UDP 127.0.0.1:$port (process $sim)."
echo "In the program: Připojení, then Inicializace připojení."
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ -z "${QT_QPA_PLATFORM:-}" ]; then
  echo "No display found: run this from a desktop session (or set QT_QPA_PLATFORM)." >&2
fi
cd "$run"
./W_dx610
