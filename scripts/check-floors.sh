#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Fails when a file includes a header of a library above its own. One folder is one library is
# one room; the rooms stand on floors, lowest first. A file may include headers of its own room
# and of any lower floor, never of a room beside it on the same floor or above it.
set -euo pipefail
cd "$(dirname "$0")/.."

FLOORS='
1 device      device/
1 job         job/
1 image       image/
2 commands    commands/
2 sim         backends/sim/
2 linux       backends/linux/
2 windows     backends/windows/
3 discovery   discovery/
3 prepare     prepare/
3 engine      engine/
4 session     session/
4 recipe      recipe/
5 history     history/
6 app         app/
6 cli         cli/
'
folders=$(awk 'NF == 3 { print $3 }' <<<"$FLOORS")

# Every source file in the rooms' folders; one in a subfolder that is no room fails too.
# shellcheck disable=SC2086
git ls-files --cached --others --exclude-standard -- $folders |
  grep -E '\.(h|cpp)$' |
  while read -r file; do
    if [ ! -f "$file" ]; then continue; fi
    echo "$file $file"
    sed -n 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"\([^"]*\)".*/\1/p' "$file" |
      while read -r header; do
        # Generated and system headers are not on any floor.
        if [ -f "$header" ]; then echo "$file $header"; fi
      done
  done |
  awk -v floors="$FLOORS" '
    BEGIN {
      n = split(floors, lines, "\n")
      for (i = 1; i <= n; i++) {
        if (split(lines[i], field, " ") == 3) { floor[field[3]] = field[1]; room[field[3]] = field[2] }
      }
    }
    # The room of a path: the folder it lies in directly.
    function place(path,    folder) {
      folder = path
      sub(/[^\/]*$/, "", folder)
      return folder in floor ? folder : ""
    }
    {
      from = place($1); to = place($2)
      if (from == "" || to == "") {
        printf "%s includes %s: %s lies in no room\n", $1, $2, from == "" ? $1 : $2
        failed = 1
      } else if (room[from] != room[to] && floor[to] >= floor[from]) {
        printf "%s (floor %d, %s) includes %s (floor %d, %s)\n", $1, floor[from], room[from],
               $2, floor[to], room[to]
        failed = 1
      }
    }
    END { exit failed }
  '
