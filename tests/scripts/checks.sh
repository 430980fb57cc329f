# What the checks of an installed tree and of the package share; sourced.
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# Fails for each file under <root> that holds the source tree's or the build
# folder's path, as given or as the file system resolves it (the compiler may
# have seen either). <what> names the files in the message.
#   usage: check_no_build_path <root> <what> <source dir> <build dir>
check_no_build_path() {
  local root=$1 what=$2 dir form held forms
  for dir in "$3" "$4"; do
    mapfile -t forms < <(printf '%s\n' "$dir" "$(realpath "$dir")" | sort -u)
    for form in "${forms[@]}"; do
      held=$(grep -rlF -- "$form" "$root" | sed "s|^$root/||" | tr '\n' ' ')
      [ -z "$held" ] || fail "$what hold $form: $held"
    done
  done
}

# Prints the closing line and ends with 1 when a check failed.
#   usage: finish <what>
finish() {
  [ $failures -eq 0 ] && echo "$1: every check passed"
  exit $((failures > 0))
}
