#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# The end-to-end scenarios, run inside the test VM (chrooted into the host's root by
# guest-init.sh): the emulated camera is plugged into the guest's kernel over USB/IP, uvcvideo
# binds it, and dovrane-cli drives it through the Linux backend. Prints one PASS or FAIL line
# per scenario, then "N passed, M failed".
#   guest-scenarios.sh BUILD_DIR [SCENARIO...]   (default: all)
set -uo pipefail
export LANG=C.UTF-8 LC_ALL=C.UTF-8

BIN=$1/bin
SOURCE=$(cd "$(dirname "$0")/../.." && pwd)
WORK=/run/e2e
export TMPDIR=/run/tmp XDG_RUNTIME_DIR=/run/user
# The station history of the runs stays in the guest.
export XDG_DATA_HOME=$WORK/data
mkdir -p "$TMPDIR" "$XDG_RUNTIME_DIR"
XU_UNIT=4
USB_ID=1d6b:0104
LABEL='VID_1D6B&PID_0104'
RESET_REQUEST='set node=4 sel=1 len=1 status=0x00000000 data=76'
STALL_STATUS=0x8007001f
# uvcvideo gives each camera a capture node and a metadata node.
NODES_PER_CAMERA=2
passed=0
failed=0
# By camera name: its emulator, its video nodes (capture first) as they were when it was plugged
# in, its USB port (kept across its resets) and how many lines of its traffic the last snapshot
# took.
declare -A emulator_pids=() camera_nodes=() camera_ports=() traffic_taken=()

# Every program started here loads its libraries over 9p in an emulated CPU, a few hundred
# milliseconds each: the helpers that poll use bash builtins only.
now_ms() {
  local micros=${EPOCHREALTIME/./}
  now=$((micros / 1000))
}
note() {
  now_ms
  printf '  %6d ms %s\n' "$((now - clock_start))" "$*"
}
show() { sed 's/^/            | /' "$@"; }

# Fails with a note unless the command succeeds: check WHAT COMMAND...
check() {
  local what=$1
  shift
  "$@" && return 0
  note "expected: $what"
  return 1
}

# A tenth of a second, without starting a program: a read that times out on an idle FIFO.
pause() { read -rt 0.1 -u "$pause_fd" || true; }

# Retries a command every 0.1 s, at most TENTHS times: wait_for TENTHS COMMAND...
wait_for() {
  local tries=$1
  shift
  until "$@"; do
    ((tries-- > 0)) || return 1
    pause
  done
}

# A line of FILE matches the extended regular expression: has_line FILE REGEX
has_line() {
  local line
  [ -f "$1" ] || return 1
  while IFS= read -r line; do
    [[ $line =~ $2 ]] && return 0
  done <"$1"
  return 1
}

lacks_line() { ! has_line "$@"; }
# The text matches the glob pattern: matches TEXT PATTERN
matches() { [[ $1 == $2 ]]; }

running() {
  local stat
  [ -r "/proc/$1/stat" ] && read -r stat <"/proc/$1/stat" 2>/dev/null && [[ $stat != *") Z "* ]]
}
not_running() { ! running "$1"; }
# The video nodes now present, by name (video0 ...), in video_nodes.
list_video_nodes() {
  local entry
  video_nodes=()
  for entry in /sys/class/video4linux/video*; do
    [ -e "$entry" ] && [ -c "/dev/${entry##*/}" ] && video_nodes+=("${entry##*/}")
  done
}

# All of a new camera's nodes are there: the nodes not among KNOWN number NODES_PER_CAMERA.
# Sets new_nodes, in the kernel's numbering order (a sparse array lists its indices in order):
# camera_arrived KNOWN...
camera_arrived() {
  local node numbered=()
  list_video_nodes
  for node in "${video_nodes[@]}"; do
    [[ " $* " == *" $node "* ]] || numbered[${node#video}]=$node
  done
  new_nodes=("${numbered[@]}")
  [ "${#new_nodes[@]}" -eq "$NODES_PER_CAMERA" ]
}

# The camera's USB device has gone, and its video nodes with it: they go first. A camera back
# from a reset may have other nodes than it was plugged in with, but not another port.
camera_gone() { [ ! -e "/sys/bus/usb/devices/${camera_ports[$1]}" ]; }

# The camera's capture node: capture_node NAME
capture_node() {
  local nodes=(${camera_nodes[$1]})
  echo "/dev/${nodes[0]}"
}

# Plugs a fresh camera in and waits for its video nodes; one camera at a time, so that the new
# nodes are its own: start_emulator NAME [FLAGS...]
start_emulator() {
  local name=$1 known
  shift
  mkdir -p "$WORK/$name"
  rm -rf "$WORK/$name/report"
  list_video_nodes
  known=("${video_nodes[@]}")
  "$BIN/uvc_usbip_emulator" --report "$WORK/$name/report" "$@" 2>>"$WORK/$name/emulator.log" &
  emulator_pids[$name]=$!
  traffic_taken[$name]=0
  if wait_for 300 camera_arrived "${known[@]}"; then
    camera_nodes[$name]=${new_nodes[*]}
    camera_ports[$name]=$(readlink -f "/sys/class/video4linux/${new_nodes[0]}/device/..")
    camera_ports[$name]=${camera_ports[$name]##*/}
    return 0
  fi
  note "not $NODES_PER_CAMERA new video nodes after the attach: ${new_nodes[*]}"
  cat "$WORK/$name/emulator.log"
  dmesg | tail -n 15
  return 1
}

# Ends an emulator that the host has let go of, or tells it to unplug itself first.
reap_emulator() {
  local pid=$1
  running "$pid" && kill -TERM "$pid"
  wait_for 100 not_running "$pid" || kill -KILL "$pid"
  wait "$pid"
}

# Ends the camera's emulator, leaving its report to the caller: forget_emulator NAME; sets
# emulator_status.
forget_emulator() {
  local name=$1
  emulator_status=0
  [ -n "${emulator_pids[$name]:-}" ] || return 0
  reap_emulator "${emulator_pids[$name]}"
  emulator_status=$?
  unset "emulator_pids[$name]"
  wait_for 100 camera_gone "$name" || note "USB device ${camera_ports[$name]} outlived the unplug"
}

# Unplugs the camera and waits for its report: stop_emulator NAME
stop_emulator() {
  local name=$1
  [ -n "${emulator_pids[$name]:-}" ] || return 0
  rm -f "$WORK/$name/report/summary"
  forget_emulator "$name"
  check "the emulator ends cleanly (status $emulator_status)" [ "$emulator_status" -eq 0 ] &&
    check "an emulator report" [ -f "$WORK/$name/report/summary" ]
}

# The camera's traffic since its last snapshot, into FILE, the camera staying plugged in:
# snapshot NAME FILE
snapshot() {
  local name=$1 report=$WORK/$1/report lines
  rm -f "$report/summary"
  kill -USR1 "${emulator_pids[$name]}"
  if ! wait_for 50 test -f "$report/summary"; then
    note "no report snapshot from $name"
    return 1
  fi
  mapfile -t lines <"$report/traffic"
  : >"$2"
  ((${#lines[@]} > ${traffic_taken[$name]})) &&
    printf '%s\n' "${lines[@]:${traffic_taken[$name]}}" >"$2"
  traffic_taken[$name]=${#lines[@]}
}

summary_value() { awk -v key="$2" '$1 == key { print $2 }' "$WORK/$1/report/summary"; }
last_request() { sed -n 's/^last //p' "$WORK/$1/report/summary"; }
# The last request the camera took before it first left the bus.
last_before_leaving() { sed -n 's/^attachment_1_last //p' "$WORK/$1/report/summary"; }

# The camera's place on the bus as sysfs names it (3-1): usb_port NAME
usb_port() { echo "${camera_ports[$1]}"; }

# What the device must hold for a segment made from FILE: FILE, its last packet padded with
# 0xFF: expected_segment FILE PACKET_LENGTH OUT
expected_segment() {
  local file=$1 packet=$2 out=$3 size
  cp "$file" "$out"
  size=$(stat -c %s "$file")
  head -c $(((packet - size % packet) % packet)) /dev/zero | tr '\0' '\377' >>"$out"
}

# The chunked image dovrane-cli makes of a HEX file: packed_image HEX OUT
packed_image() {
  "$BIN/dovrane-cli" hex2bin "$1" "$2.bin" && "$BIN/dovrane-cli" pack "$2.bin" "$2"
}

# Memory the emulator reports equals the expected bytes: memory_equals NAME KIND ADDRESS FILE
memory_equals() {
  local dump
  dump=$WORK/$1/report/memory-$2-$3.bin
  check "device memory $2@$3 exists" [ -f "$dump" ] &&
    check "device memory $2@$3 equals $(basename "$4")" cmp "$4" "$dump"
}

# dovrane-cli flash in the scenario's folder: flash NAME ARGS...; sets flash_status and
# flash_ms (the elapsed time it reports).
flash() {
  local name=$1 dir
  shift
  dir=$WORK/$name
  mkdir -p "$dir/CfgFile"
  (cd "$dir" && timeout 120 "$BIN/dovrane-cli" flash "$@" >"$dir/flash.out" 2>"$dir/flash.err")
  flash_status=$?
  flash_ms=$(sed -n 's/^烧写成功 时间:\([0-9]*\)ms$/\1/p' "$dir/flash.out")
  note "dovrane-cli flash $* -> exit $flash_status: $(tail -n 1 "$dir/flash.out")" \
    "$(tail -n 1 "$dir/flash.err")"
}

# Prints the per-request time a flash implies, leaving out the engine's 100 ms pause after each
# written segment: request_rate NAME
request_rate() {
  local requests segments
  # The job's own requests: those the camera took before it left on the reset.
  requests=$(summary_value "$1" attachment_1_requests)
  segments=$(grep -c '^set node=4 sel=5 .* data=0' "$WORK/$1/report/traffic")
  [ -n "$flash_ms" ] && [ "${requests:-0}" -gt 0 ] &&
    note "measured: $requests extension-unit requests in ${flash_ms} ms with $segments" \
      "segment pauses: $(awk -v ms="$flash_ms" -v n="$requests" -v s="$segments" \
        'BEGIN { printf "%.2f", (ms - 100 * s) / n }') ms a request"
}

flash_succeeded() {
  check "exit 0" [ "$flash_status" -eq 0 ] &&
    check "烧写成功 with the elapsed time" [ -n "$flash_ms" ]
}

# One reset, the job's last request; the camera left on it and came back on its port, where the
# tool's last requests read the version the restarted camera shows: came_back NAME
came_back() {
  check "one reset" [ "$(summary_value "$1" resets)" = 1 ] &&
    check "the reset is the last request before the camera left" \
      [ "$(last_before_leaving "$1")" = "$RESET_REQUEST" ] &&
    check "plugged in again after the reset" [ "$(summary_value "$1" attachments)" = 2 ] &&
    check "the returned camera's display version read last ($(last_request "$1"))" \
      matches "$(last_request "$1")" 'get node=4 sel=9 * status=0x00000000 *' &&
    check "no protocol error" [ "$(summary_value "$1" protocol_errors)" = 0 ]
}

# --- scenarios ------------------------------------------------------------------------------

# Below the loader: USB/IP, enumeration and uvcvideo's extension-unit queries.
scenario_uvcvideo_layer() {
  local dir=$WORK/layer usb probe node
  start_emulator layer || return 1
  node=$(capture_node layer)
  note "camera nodes: ${camera_nodes[layer]}"
  usb=$(readlink -f "/sys/class/video4linux/${node#/dev/}/device/..")
  check "USB id $USB_ID" [ "$(cat "$usb/idVendor"):$(cat "$usb/idProduct")" = "$USB_ID" ] ||
    return 1
  probe=("$BIN/uvc_xu_probe" "$node" "$XU_UNIT")
  "${probe[@]}" sizes >"$dir/sizes"
  "${probe[@]}" handshake >"$dir/handshake"
  "${probe[@]}" refuse >"$dir/refuse"
  "${probe[@]}" time 300 >"$dir/time"
  note "measured: $(cat "$dir/time")"
  stop_emulator layer || return 1
  show "$dir/sizes" "$dir/handshake" "$dir/refuse"
  # A refusal the driver could not explain would be EPIPE: the error-code control answered.
  check "data control of 32 bytes, GET and SET" \
    has_line "$dir/sizes" '^selector 6 len 32 info 0x03$' &&
    check "version control of 2 bytes" has_line "$dir/sizes" '^selector 3 len 2 info 0x03$' &&
    check "display-version control of 64 bytes" \
      has_line "$dir/sizes" '^selector 9 len 64 info 0x03$' &&
    check "no control 7" has_line "$dir/sizes" '^selector 7 errno' &&
    check "handshake answer 0x78" has_line "$dir/handshake" '^handshake 0x78$' &&
    check "version word 2" has_line "$dir/handshake" '^version_word 2$' &&
    check "a refusal" has_line "$dir/refuse" '^refused errno ' &&
    check "the refusal explained by the error-code control" \
      lacks_line "$dir/refuse" '^refused errno 32 ' &&
    check "the device saw the refused command" \
      has_line "$dir/report/errors" '^selector 4: unknown command 0x0$'
}

scenario_list_json() {
  local dir=$WORK/list
  start_emulator list || return 1
  (cd "$dir" && "$BIN/dovrane-cli" list --json --verbose >list.json 2>list.err)
  local status=$?
  stop_emulator list || return 1
  show "$dir/list.json"
  check "exit 0" [ "$status" -eq 0 ] &&
    check "one device" [ "$(grep -c '"index"' "$dir/list.json")" = 1 ] &&
    check "node id $XU_UNIT" has_line "$dir/list.json" "\"node\": $XU_UNIT," &&
    check "$LABEL in the label" has_line "$dir/list.json" "\"label\": \".*$LABEL\"" &&
    check "device version V2.1.3" has_line "$dir/list.json" '"version": "V2.1.3"'
}

scenario_flash_hex_verify_reset() {
  local dir=$WORK/hex
  start_emulator hex || return 1
  flash hex "$SOURCE/examples/firmware.hex" --verify --reset
  stop_emulator hex || return 1
  request_rate hex
  packed_image "$SOURCE/examples/firmware.hex" "$dir/firmware.img" &&
    expected_segment "$dir/firmware.img" 32 "$dir/expected.bin" &&
    flash_succeeded && memory_equals hex 2 00000000 "$dir/expected.bin" && came_back hex &&
    check "came back as V2.1.3" has_line "$dir/flash.out" '^came back as V2\.1\.3$'
}

scenario_flash_bin_at_8000() {
  local dir=$WORK/bin
  start_emulator bin --packet-length 512 || return 1
  flash bin "$SOURCE/examples/firmware.bin" --address 8000 --verify --reset
  stop_emulator bin || return 1
  request_rate bin
  expected_segment "$SOURCE/examples/firmware.bin" 512 "$dir/expected.bin" &&
    flash_succeeded && memory_equals bin 2 00008000 "$dir/expected.bin" && came_back bin &&
    check "came back as V2.1.3, the version the file carries" \
      has_line "$dir/flash.out" '^came back as V2\.1\.3$' &&
    check "nothing written at address 0" [ ! -e "$dir/report/memory-2-00000000.bin" ]
}

scenario_boot_software() {
  local dir=$WORK/boot kinds
  start_emulator boot --version-word 1 || return 1
  mkdir -p "$dir/CfgFile"
  cp "$SOURCE/examples/CfgFile/boot_sw.hex" "$dir/CfgFile/"
  flash boot "$SOURCE/examples/firmware.hex" --verify --reset
  stop_emulator boot || return 1
  # The kind byte of every segment header: boot and firmware written, the firmware read back.
  kinds=$(sed -n 's/^set node=4 sel=5 .* data=\(..\).*/\1/p' "$dir/report/traffic" | tr '\n' ' ')
  note "segment headers of kinds: $kinds"
  "$BIN/dovrane-cli" hex2bin "$SOURCE/examples/CfgFile/boot_sw.hex" "$dir/boot_sw.bin" &&
    expected_segment "$dir/boot_sw.bin" 32 "$dir/expected-boot.bin" &&
    packed_image "$SOURCE/examples/firmware.hex" "$dir/firmware.img" &&
    expected_segment "$dir/firmware.img" 32 "$dir/expected.bin" &&
    flash_succeeded && memory_equals boot 1 00000000 "$dir/expected-boot.bin" &&
    memory_equals boot 2 00000000 "$dir/expected.bin" && came_back boot &&
    check "came back as V2.1.3" has_line "$dir/flash.out" '^came back as V2\.1\.3$' &&
    check "boot written before the firmware, only the firmware read back" \
      [ "$kinds" = "01 02 82 " ]
}

scenario_stalled_packet() {
  local dir=$WORK/stall
  start_emulator stall --stall-data-packet 5 || return 1
  flash stall "$SOURCE/examples/firmware.hex" --verify --reset
  stop_emulator stall || return 1
  local packets last
  packets=$(grep -c '^set node=4 sel=6 ' "$dir/report/traffic")
  last=$(last_request stall)
  check "no hang (timeout)" [ "$flash_status" -ne 124 ] &&
    check "exit 6, the download failure" [ "$flash_status" -eq 6 ] &&
    check "烧写失败, the verdict, last on stdout" [ "$(tail -n 1 "$dir/flash.out")" = 烧写失败 ] &&
    check "no reset after a failure" [ "$(summary_value stall resets)" = 0 ] &&
    check "five packets sent ($packets)" [ "$packets" = 5 ] &&
    check "the stalled packet last ($last)" \
      matches "$last" "set node=4 sel=6 * status=$STALL_STATUS *"
}

# Unplug and replug: the backend's monitor (kernel uevents, no udev here) must report both, and
# the device list must follow.
scenario_hotplug() {
  local dir=$WORK/hotplug watcher
  start_emulator hotplug || return 1
  "$BIN/hotplug_watch" 60 >"$dir/watch" 2>"$dir/watch.err" &
  watcher=$!
  wait_for 300 has_line "$dir/watch" '^watching devices 1$' ||
    note "the watcher did not list the camera"
  echo 0 >/sys/devices/platform/vhci_hcd.0/detach
  wait_for 300 has_line "$dir/watch" '^removal devices 0 '
  (cd "$dir" && "$BIN/dovrane-cli" list >after-unplug.txt 2>&1)
  forget_emulator hotplug
  if ! start_emulator hotplug-replug; then
    kill "$watcher"
    return 1
  fi
  wait_for 300 has_line "$dir/watch" '^arrival devices 1 '
  (cd "$dir" && "$BIN/dovrane-cli" list >after-replug.txt 2>&1)
  kill "$watcher"
  wait "$watcher"
  stop_emulator hotplug-replug
  show "$dir/watch" "$dir/watch.err"
  check "the watcher listed the camera first" has_line "$dir/watch" '^watching devices 1$' &&
    check "a removal that empties the list" \
      has_line "$dir/watch" "^removal devices 0 .*${LABEL,,}" &&
    check "an arrival that lists the camera again" \
      has_line "$dir/watch" "^arrival devices 1 .*${LABEL,,}" &&
    check "removal before arrival" \
      [ "$(grep -o '^[a-z]*' "$dir/watch" | tr '\n' ' ')" = "watching removal arrival " ] &&
    check "dovrane-cli list empty after the unplug" \
      has_line "$dir/after-unplug.txt" 'no device found' &&
    check "dovrane-cli list shows it after the replug" \
      has_line "$dir/after-replug.txt" "$LABEL  node $XU_UNIT"
}

# The middle one of the numbers: median N...
median() { printf '%s\n' "$@" | sort -n | sed -n "$((($# + 1) / 2))p"; }

# How much of a job's time is dovrane-cli's own: flash --verify against uvc_job_loop, which
# sends the same requests straight through the driver, round by round on one camera. Every
# run's traffic must equal the first flash's, or the two did not do the same work.
scenario_job_ratio() {
  local dir=$WORK/ratio node round status job_ms=() loop_ms=() failures=0 run
  start_emulator ratio || return 1
  node=$(capture_node ratio)
  packed_image "$SOURCE/examples/firmware.hex" "$dir/firmware.img" || return 1
  # uvcvideo asks a control's size and flags on its first use after a plug: the probe takes
  # those requests, so that each run's traffic is its own. Its query of the missing control 7
  # is the one complaint the device may have.
  timeout 60 "$BIN/uvc_xu_probe" "$node" "$XU_UNIT" sizes >"$dir/sizes" &&
    snapshot ratio "$dir/warm-up.traffic" && cp "$dir/report/errors" "$dir/warm-up.errors" ||
    return 1
  for round in 1 2 3 4 5; do
    flash ratio "$SOURCE/examples/firmware.hex" --verify
    if [ "$flash_status" -eq 0 ] && [ -n "$flash_ms" ]; then
      job_ms+=("$flash_ms")
    else
      failures=$((failures + 1))
    fi
    snapshot ratio "$dir/flash-$round.traffic" || return 1
    timeout 60 "$BIN/uvc_job_loop" "$node" "$XU_UNIT" "$dir/firmware.img" --verify \
      >"$dir/loop-$round.out" 2>&1
    status=$?
    run=$(sed -n 's/^loop_ms //p' "$dir/loop-$round.out")
    note "uvc_job_loop round $round -> exit $status: loop_ms ${run:-none}," \
      "$(sed -n 's/^job_us //p' "$dir/loop-$round.out") us of requests"
    if [ "$status" -eq 0 ] && [ -n "$run" ]; then
      loop_ms+=("$run")
    else
      failures=$((failures + 1))
      show "$dir/loop-$round.out"
    fi
    snapshot ratio "$dir/loop-$round.traffic" || return 1
  done
  stop_emulator ratio || return 1
  expected_segment "$dir/firmware.img" 32 "$dir/expected.bin" || return 1
  local mismatched=()
  for run in "$dir"/flash-*.traffic "$dir"/loop-*.traffic; do
    cmp -s "$dir/flash-1.traffic" "$run" || mismatched+=("$(basename "$run")")
  done
  if ((${#job_ms[@]} == 5 && ${#loop_ms[@]} == 5)); then
    local job loop
    job=$(median "${job_ms[@]}")
    loop=$(median "${loop_ms[@]}")
    note "measured: job/loop median ratio $(awk -v j="$job" -v l="$loop" \
      'BEGIN { printf "%.2f", j / l }') (job median $job ms, loop median $loop ms)"
  fi
  ((${#mismatched[@]} == 0)) || diff "$dir/flash-1.traffic" "$dir/${mismatched[0]}" | head -n 5 |
    show
  check "every run succeeded ($failures failed)" [ "$failures" -eq 0 ] &&
    check "a job's traffic: $(grep -c '^set node=4 sel=6 ' "$dir/flash-1.traffic") packets" \
      has_line "$dir/flash-1.traffic" '^get node=4 sel=6 ' &&
    check "every run's traffic equals the first flash's (${mismatched[*]:-all equal})" \
      [ "${#mismatched[@]}" -eq 0 ] &&
    check "no protocol error from the runs" cmp "$dir/warm-up.errors" "$dir/report/errors" &&
    memory_equals ratio 2 00000000 "$dir/expected.bin"
}

# The value of a string field of a one-line JSON object: json_string LINE KEY
# The records of one event in a flash log, a job's start or its result: log_records FILE EVENT
log_records() {
  grep -F "\"event\":\"$2\"" "$1"
}

json_string() {
  local pattern="\"$2\"[[:space:]]*:[[:space:]]*\"([^\"\\]*)\""
  [[ $1 =~ $pattern ]] && echo "${BASH_REMATCH[1]}"
}

# A USB device's place as sysfs names it: bus, then the ports from the root hub (1-1, 3-2.4).
port_chain() { [[ $1 =~ ^[0-9]+-[0-9]+(\.[0-9]+)*$ ]]; }

# Every camera at once, with the production log: one line a camera.
scenario_flash_all_log() {
  local dir=$WORK/all hex=$SOURCE/examples/firmware.hex sum line ports=() lines=() port
  start_emulator all-a --port 0 || return 1
  start_emulator all-b --port 1 || return 1
  note "camera nodes: ${camera_nodes[all-a]} and ${camera_nodes[all-b]}"
  mkdir -p "$dir"
  rm -f "$dir/flash.log"
  flash all "$hex" --all --verify --reset --log "$dir/flash.log"
  stop_emulator all-a || return 1
  stop_emulator all-b || return 1
  show "$dir/flash.log" "$dir/flash.err"
  packed_image "$hex" "$dir/firmware.img" &&
    expected_segment "$dir/firmware.img" 32 "$dir/expected.bin" || return 1
  sum=$(sha256sum <"$hex")
  sum=${sum%% *}
  [ -f "$dir/flash.log" ] && log_records "$dir/flash.log" result >"$dir/results" &&
    mapfile -t lines <"$dir/results"
  check "exit 0" [ "$flash_status" -eq 0 ] &&
    memory_equals all-a 2 00000000 "$dir/expected.bin" && came_back all-a &&
    memory_equals all-b 2 00000000 "$dir/expected.bin" && came_back all-b &&
    check "both summary lines say came back as V2.1.3" \
      [ "$(grep -c '  success  [0-9]*ms  came back as V2\.1\.3$' "$dir/flash.out")" = 2 ] &&
    check "two result records (${#lines[@]})" [ "${#lines[@]}" -eq 2 ] &&
    check "a start record before each" [ "$(log_records "$dir/flash.log" start | wc -l)" -eq 2 ] ||
    return 1
  for line in "${lines[@]}"; do
    port=$(json_string "$line" usbPort)
    ports+=("$port")
    check "a JSON object a line" matches "$line" '{*}' &&
      check "outcome success" [ "$(json_string "$line" outcome)" = success ] &&
      check "a sysfs port chain ($port)" port_chain "$port" &&
      check "the firmware's SHA-256" [ "$(json_string "$line" firmwareSha256)" = "$sum" ] &&
      check "came back" matches "$line" '*"cameBack":true*' &&
      check "version V2.1.3 after" [ "$(json_string "$line" versionAfter)" = V2.1.3 ] ||
      return 1
  done
  if command -v python3 >/dev/null; then
    check "lines that parse as JSON objects" timeout 60 python3 -c '
import json, sys
for line in open(sys.argv[1]):
    assert isinstance(json.loads(line), dict)' "$dir/flash.log" || return 1
  fi
  check "two cameras' ports (${ports[*]})" [ "${ports[0]}" != "${ports[1]}" ]
}

# A JSON number field of a one-line object: json_number LINE KEY
json_number() {
  local pattern="\"$2\"[[:space:]]*:[[:space:]]*(-?[0-9]+)"
  [[ $1 =~ $pattern ]] && echo "${BASH_REMATCH[1]}"
}

# The camera has taken data packets, as a report snapshot shows: taking_data NAME
taking_data() {
  local report=$WORK/$1/report packets
  rm -f "$report/summary"
  kill -USR1 "${emulator_pids[$1]}" && wait_for 50 test -f "$report/summary" &&
    packets=$(summary_value "$1" data_packets) && [ "${packets:-0}" -gt 0 ]
}

# The segment headers of kind 2 that announced a write: write_headers NAME
write_headers() { grep -c '^set node=4 sel=5 .* data=02' "$WORK/$1/report/traffic"; }

# Cameras plugged in while watch runs, the second while the first is being written: each is
# flashed once, though it leaves on its reset and comes back, and runs the new firmware then.
scenario_watch_two_cameras() {
  local dir=$WORK/watch firmware watcher status=0 line lines=() ports=() expected_ports port name
  mkdir -p "$dir/CfgFile"
  rm -f "$dir/watch.log"
  # A version word of its own at 81924, so that only a camera running this file shows V3.0.1.
  firmware=$dir/firmware-3.0.1.bin
  cp "$SOURCE/examples/firmware.bin" "$firmware" &&
    printf '\003\001' | dd of="$firmware" bs=1 seek=81924 conv=notrunc status=none || return 1
  (cd "$dir" && exec timeout 120 "$BIN/dovrane-cli" watch "$firmware" --verify --reset \
    --count 2 --log "$dir/watch.log" >"$dir/watch.out" 2>"$dir/watch.err") &
  watcher=$!
  # A camera's turnaround of 2 ms a request keeps the first one busy for some seconds, so that
  # the second, itself slow to enumerate in the emulated CPU, arrives in the middle.
  if ! start_emulator watch-a --port 0 --latency-us 2000; then
    kill "$watcher"
    return 1
  fi
  expected_ports=$(usb_port watch-a)
  if ! wait_for 600 taking_data watch-a; then
    note "the first camera took no data packets"
    show "$dir/watch.out" "$dir/watch.err"
    kill "$watcher"
    return 1
  fi
  note "the first camera is being written: $(summary_value watch-a data_packets) packets so far"
  if ! start_emulator watch-b --port 1; then
    kill "$watcher"
    return 1
  fi
  expected_ports="$expected_ports $(usb_port watch-b)"
  local overlap
  taking_data watch-a && overlap=$(summary_value watch-a resets)
  note "the second camera is in: the first at $(summary_value watch-a data_packets) packets," \
    "${overlap:-unknown} resets"
  wait_for 1200 not_running "$watcher"
  wait "$watcher"
  status=$?
  note "dovrane-cli watch -> exit $status: $(tail -n 1 "$dir/watch.out")"
  stop_emulator watch-a || return 1
  stop_emulator watch-b || return 1
  show "$dir/watch.out" "$dir/watch.err" "$dir/watch.log"
  expected_segment "$firmware" 32 "$dir/expected.bin" || return 1
  [ -f "$dir/watch.log" ] && log_records "$dir/watch.log" result >"$dir/results" &&
    mapfile -t lines <"$dir/results"
  check "exit 0" [ "$status" -eq 0 ] &&
    check "the second camera plugged in before the first's reset" [ "${overlap:-}" = 0 ] || return 1
  for name in watch-a watch-b; do
    check "$name: one firmware write" [ "$(write_headers "$name")" = 1 ] &&
      memory_equals "$name" 2 00000000 "$dir/expected.bin" && came_back "$name" || return 1
  done
  check "camera 0's result: came back as V3.0.1" \
    has_line "$dir/watch.out" '^0  .*  success  [0-9]+ms  came back as V3\.0\.1$' &&
    check "camera 1's result: came back as V3.0.1" \
      has_line "$dir/watch.out" '^1  .*  success  [0-9]+ms  came back as V3\.0\.1$' &&
    check "no failure line" lacks_line "$dir/watch.out" '  failure  ' &&
    check "two result records (${#lines[@]})" [ "${#lines[@]}" -eq 2 ] &&
    check "a start record before each" [ "$(log_records "$dir/watch.log" start | wc -l)" -eq 2 ] ||
    return 1
  for line in "${lines[@]}"; do
    port=$(json_string "$line" usbPort)
    ports+=("$port")
    check "outcome success" [ "$(json_string "$line" outcome)" = success ] &&
      check "version V3.0.1 after" [ "$(json_string "$line" versionAfter)" = V3.0.1 ] &&
      check "a camera of this scenario ($port of $expected_ports)" \
        matches " $expected_ports " "* $port *" || return 1
  done
  check "two cameras' ports (${ports[*]})" [ "${ports[0]}" != "${ports[1]}" ]
}

# One of two cameras pulled out in the middle of its write: it fails soon after with the
# driver's errno, the other is flashed as if nothing happened, and nothing hangs.
scenario_pulled_out_mid_write() {
  local dir=$WORK/pulled bin=$SOURCE/examples/firmware.bin pulled_port line lines=()
  local failed='' other='' index unplugged failed_at
  start_emulator pulled-a --port 0 --detach-after-packets 40 || return 1
  start_emulator pulled-b --port 1 || return 1
  pulled_port=$(usb_port pulled-a)
  mkdir -p "$dir"
  rm -f "$dir/flash.log"
  flash pulled "$bin" --all --verify --log "$dir/flash.log"
  local pid=${emulator_pids[pulled-a]}
  check "the pulled camera's emulator ended by itself" wait_for 100 not_running "$pid" || return 1
  forget_emulator pulled-a
  check "it ended cleanly (status $emulator_status)" [ "$emulator_status" -eq 0 ] || return 1
  stop_emulator pulled-b || return 1
  show "$dir/flash.out" "$dir/flash.err" "$dir/flash.log" "$WORK/pulled-a/emulator.log"
  expected_segment "$bin" 32 "$dir/expected.bin" || return 1
  [ -f "$dir/flash.log" ] && log_records "$dir/flash.log" result >"$dir/results" &&
    mapfile -t lines <"$dir/results"
  for line in "${lines[@]}"; do
    if [ "$(json_string "$line" usbPort)" = "$pulled_port" ]; then
      failed=$line
    else
      other=$line
    fi
  done
  index=$(json_number "$failed" index)
  local summary_line
  summary_line=$(grep -E "^${index:-x}  .*  failure  " "$dir/flash.out")
  local pattern='write failed at packet 41 of [0-9]+ \(selector 6\): .*\((E[A-Z]+)\)$' errno=''
  [[ $summary_line =~ $pattern ]] && errno=${BASH_REMATCH[1]}
  unplugged=$(sed -n 's/.* pulled out after 40 data packets at \([0-9]*\) ms.*/\1/p' \
    "$WORK/pulled-a/emulator.log")
  failed_at=$(date -u -d "$(json_string "$failed" time)" +%s%3N 2>/dev/null)
  if [ -n "$unplugged" ] && [ -n "$failed_at" ]; then
    note "measured: the pulled camera's failure logged $((failed_at - unplugged)) ms after the" \
      "unplug, with ${errno:-no errno}; its job ran $(json_number "$failed" elapsedMs) ms"
  fi
  check "no hang (timeout)" [ "$flash_status" -ne 124 ] &&
    check "exit 8, some camera failed" [ "$flash_status" -eq 8 ] &&
    check "the device took 40 packets" [ "$(summary_value pulled-a data_packets)" = 40 ] &&
    check "it was not plugged in again" [ "$(summary_value pulled-a attachments)" = 1 ] &&
    check "what it took is the file's first 1280 bytes" \
      cmp -n 1280 "$bin" "$WORK/pulled-a/report/memory-2-00000000.bin" &&
    check "two result records (${#lines[@]})" [ "${#lines[@]}" -eq 2 ] &&
    check "a log record of the pulled camera at $pulled_port" [ -n "$failed" ] &&
    check "its outcome failure in the write step" \
      [ "$(json_string "$failed" outcome)/$(json_string "$failed" step)" = failure/write ] &&
    check "its summary line: write failed at packet 41 with an errno ($summary_line)" \
      [ -n "$errno" ] &&
    check "the other camera succeeded" [ "$(json_string "$other" outcome)" = success ] &&
    check "its summary line says success" \
      has_line "$dir/flash.out" "^$(json_number "$other" index)  .*  success  " &&
    memory_equals pulled-b 2 00000000 "$dir/expected.bin" &&
    check "the unplug time in the emulator's log" [ -n "$unplugged" ] &&
    check "the failure's time in the log" [ -n "$failed_at" ] &&
    # The promise is 5 s from the removal; the record is stamped up to one 100 ms poll later.
    check "the failure logged within 5.1 s of the unplug" \
      [ "$((failed_at - unplugged))" -le 5100 ]
}

# Two programs reach for one camera: while one dovrane-cli flashes it, another's list and flash
# leave it alone (the flock on the video node), and the first job ends intact.
scenario_one_camera_one_job() {
  local dir=$WORK/onejob bin=$SOURCE/examples/firmware.bin first first_status holder
  start_emulator onejob --latency-us 1000 || return 1
  mkdir -p "$dir/first/CfgFile" "$dir/second/CfgFile" "$dir/list"
  (cd "$dir/first" && exec timeout 120 "$BIN/dovrane-cli" flash "$bin" --verify \
    >"$dir/first/flash.out" 2>"$dir/first/flash.err") &
  first=$!
  if ! wait_for 300 taking_data onejob; then
    note "the first flash never started writing"
    wait "$first"
    return 1
  fi
  (cd "$dir/list" && "$BIN/dovrane-cli" list --verbose >list.out 2>list.err)
  local list_status=$?
  flash onejob-second "$bin"
  local second_status=$flash_status
  local second_packets
  taking_data onejob
  second_packets=$(summary_value onejob data_packets)
  wait "$first"
  first_status=$?
  stop_emulator onejob || return 1
  show "$dir/list/list.out" "$dir/list/list.err" "$WORK/onejob-second/flash.err" \
    "$dir/first/flash.out"
  holder=$(sed -n 's/.*busy: held for a job by \(.*\)$/\1/p' "$dir/list/list.err" | head -n 1)
  note "the held camera's holder as list --verbose names it: ${holder:-none}"
  expected_segment "$bin" 32 "$dir/expected.bin" || return 1
  check "the first flash succeeded (exit $first_status)" [ "$first_status" -eq 0 ] &&
    check "its 烧写成功" has_line "$dir/first/flash.out" '^烧写成功 时间:[0-9]+ms$' &&
    memory_equals onejob 2 00000000 "$dir/expected.bin" &&
    check "one write header: no other job reached the camera" \
      [ "$(write_headers onejob)" = 1 ] &&
    check "the list found no camera it could use (exit $list_status)" \
      has_line "$dir/list/list.err" '^no device found$' &&
    check "list --verbose names the holder: dovrane-cli (pid N)" \
      matches "$holder" 'dovrane-cli (pid [0-9]*)' &&
    check "the second flash refused with exit 12 (exit $second_status)" \
      [ "$second_status" -eq 12 ] &&
    check "and said why" has_line "$WORK/onejob-second/flash.err" 'busy: held for a job by' &&
    check "no protocol error on the device" [ "$(summary_value onejob protocol_errors)" = 0 ] &&
    check "the job's packets went on while the others looked ($second_packets so far)" \
      [ "${second_packets:-0}" -gt 0 ]
}

run() {
  local name=$1 started
  now_ms
  started=$now
  echo "-- $name"
  if "scenario_$name"; then
    now_ms
    echo "PASS $name ($((now - started)) ms)"
    passed=$((passed + 1))
  else
    echo "FAIL $name"
    failed=$((failed + 1))
  fi
  for name in "${!emulator_pids[@]}"; do
    forget_emulator "$name"
  done
}

mkdir -p "$WORK"
mkfifo "$WORK/pause"
exec {pause_fd}<>"$WORK/pause"
echo "e2e: kernel $(uname -r), $(nproc) cpu, up $(cut -d" " -f1 /proc/uptime) s"
now_ms
clock_start=$now
scenarios=("${@:2}")
((${#scenarios[@]})) || scenarios=(uvcvideo_layer list_json flash_hex_verify_reset
  flash_bin_at_8000 boot_software stalled_packet hotplug job_ratio flash_all_log
  watch_two_cameras pulled_out_mid_write one_camera_one_job)
for name in "${scenarios[@]}"; do
  run "$name"
done
now_ms
echo "e2e: scenarios took $((now - clock_start)) ms in the guest"
echo "$passed passed, $failed failed"
