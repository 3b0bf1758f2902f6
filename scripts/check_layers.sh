#!/usr/bin/env bash
# Checks that every folder of src/ includes only the folders src/layers.txt lets it use.
# Usage: scripts/check_layers.sh [ROOT]   (ROOT holds src/ and src/layers.txt; the repository by default)
# Exit status 1 with one line per include the table does not allow, per folder it does not name, and per
# folder it names that does not exist. Wrong-way arrows no longer used are reported but allowed.
set -euo pipefail
root="${1:-$(cd "$(dirname "$0")/.." && pwd)}"
table="$root/src/layers.txt"
[ -f "$table" ] || { echo "check_layers: no $table" >&2; exit 1; }

# One line per quoted include of a src/ folder other than the file's own: "folder target file:line".
includes() {
  local dir folder
  for dir in "$root"/src/*/; do
    folder="$(basename "$dir")"
    grep -rnoE '^[[:space:]]*#[[:space:]]*include[[:space:]]+"[a-z0-9_]+/' "$dir" --include='*.h' --include='*.cpp' |
      sed -E 's@^([^:]+:[0-9]+):.*"([a-z0-9_]+)/$@\2 \1@' |
      while read -r target where; do
        [ "$target" != "$folder" ] && [ -d "$root/src/$target" ] && echo "$folder $target ${where#"$root"/}"
      done || true
  done
}

folders="$(for dir in "$root"/src/*/; do basename "$dir"; done)"

{ includes; } | awk -v table="$table" -v folders="$folders" '
  BEGIN {
    n = split(folders, present, "\n")
    for (i = 1; i <= n; i++) exists[present[i]] = 1
    section = ""
    while ((getline line < table) > 0) {
      sub(/#.*/, "", line)
      if (line ~ /^[[:space:]]*$/) continue
      if (match(line, /^\[.*\]/)) { section = substr(line, 2, RLENGTH - 2); continue }
      count = split(line, word, /[[:space:]]+/)
      first = word[1] == "" ? 2 : 1
      from = word[first]
      named[from] = 1
      for (j = first + 1; j <= count; j++) if (word[j] != "") { allowed[from, word[j]] = section; arrows[from, word[j]] = 1 }
    }
    failed = 0
    for (f in exists) if (!(f in named)) { print "src/" f "/ has no line in src/layers.txt"; failed = 1 }
    for (f in named) if (!(f in exists)) { print "src/layers.txt names " f ", which is no folder of src/"; failed = 1 }
  }
  {
    used[$1, $2] = 1
    if (!(($1, $2) in allowed)) { print $3 ": " $1 " may not include " $2 " (src/layers.txt)"; failed = 1 }
  }
  END {
    for (key in arrows) {
      split(key, pair, SUBSEP)
      if (allowed[key] == "wrong way" && !(key in used))
        print "note: " pair[1] " no longer includes " pair[2] ": its wrong-way line in src/layers.txt can go"
    }
    exit failed
  }'
