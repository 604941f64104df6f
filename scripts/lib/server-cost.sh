# shellcheck shell=bash disable=SC2154
# The cost of playing at a private sound server (scripts/lib/private-pulse.sh): a command's own
# CPU, as morvane-bench-run measures it, and the server's over the same run, in rounds, medians.
# The benchmark scripts set `bin` (the benchmark programs' folder), `server` (the server's process
# id) and `work` (their work folder, where the samples are kept).

# process_cpu PID: the user and system CPU seconds of the process so far.
process_cpu() {
  awk -v t="$(getconf CLK_TCK)" \
    '{ sub(/.*\) /, ""); split($0, f, " "); printf "%.4f\n", (f[12] + f[13]) / t }' "/proc/$1/stat"
}

# cost NAME COMMAND...: one run; appends "NAME own server" to the samples.
cost() {
  local name=$1 before after own
  shift
  before=$(process_cpu "$server")
  own=$("$bin/morvane-bench-run" --runs 1 --warmup 0 -- "$@" | sed -n 's/^cpu_s=//p')
  after=$(process_cpu "$server")
  echo "$name $own $(awk -v a="$after" -v b="$before" 'BEGIN { printf "%.4f", a - b }')" \
    >>"$work/samples"
}

# cost_medians NAME...: for each NAME, the medians of its runs as NAME_own_s, NAME_server_s and
# NAME_whole_s lines, the whole being each run's own and server's seconds together.
cost_medians() {
  local name
  for name in "$@"; do
    echo "${name}_own_s=$(awk -v n="$name" '$1 == n { print $2 }' "$work/samples" | median %.3f)"
    echo "${name}_server_s=$(awk -v n="$name" '$1 == n { print $3 }' "$work/samples" |
      median %.3f)"
    echo "${name}_whole_s=$(awk -v n="$name" '$1 == n { printf "%.4f\n", $2 + $3 }' \
      "$work/samples" | median %.3f)"
  done
}

# median [FORMAT]: the median of the numbers on the input, one a line, printed with FORMAT (a
# printf format; as it stands when none); 0 when there are none.
median() {
  LC_ALL=C sort -g | awk -v f="${1:-%s}\n" '{ v[NR] = $1 }
    END { printf f, NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}
