#!/usr/bin/env bash
# The format check passes the repository as it is and fails, naming the file,
# on a file laid out otherwise than .clang-format says.
#   usage: format_check_test.sh <source dir>
set -uo pipefail
source_dir=$1
failures=0
if ! out=$(bash "$source_dir/scripts/format-check.sh" 2>&1); then
  echo "FAIL: the repository is refused:"; echo "$out"; failures=$((failures + 1))
fi

# Beside a copy of the repository's .clang-format, so that it is the one
# that applies.
cases=(
  "tidy|int twice(int v) { return 2 * v; }|0"
  "crowded|int twice(int v){return 2*v;}|1"
  "indented by two|int twice(int v) {\n  return 2 * v;\n}|1"
)
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
cp "$source_dir/.clang-format" "$dir/"
for c in "${cases[@]}"; do
  IFS='|' read -r name text refused <<<"$c"
  file=$dir/probe.cpp
  printf "$text\n" >"$file"
  out=$(bash "$source_dir/scripts/format-check.sh" "$file" 2>&1)
  status=$?
  if [ "$refused" = 1 ]; then
    if [ $status -eq 0 ] || ! grep -q "probe.cpp" <<<"$out"; then
      echo "FAIL ($name): not refused by name:"; echo "$out"; failures=$((failures + 1))
    fi
  elif [ $status -ne 0 ]; then
    echo "FAIL ($name): refused:"; echo "$out"; failures=$((failures + 1))
  fi
done

[ $failures -eq 0 ] && echo "format check: all cases hold"
exit $((failures > 0))
