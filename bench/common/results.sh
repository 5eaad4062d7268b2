# The shell side of bench/common/BenchResult.h, for the benches that are run scripts: source it
# and call bench_record once per headline figure. It prints the figure and appends it as one
# JSON line to $QUORVEL_BENCH_RESULTS (set by bench/run-all), from which run-all makes the table.
#
#   bench_record NAME OURS REFERENCE UNIT RATIO GOAL at-most|at-least "WHAT EACH SIDE DID" [OF-MEDIANS]
# OF-MEDIANS, for a RATIO taken turn by turn (the median of each turn's ratio, the sides' medians
# as OURS and REFERENCE): the ratio of those medians, shown beside it.
# Returns 0 whether or not the goal is met; the table shows that.
bench_record() {
  local name=$1 ours=$2 reference=$3 unit=$4 ratio=$5 goal=$6 direction=$7 compared=$8 ofMedians=${9:-0}
  awk -v n="$name" -v a="$ours" -v b="$reference" -v u="$unit" -v r="$ratio" -v g="$goal" -v d="$direction" \
      -v c="$compared" -v m="$ofMedians" -v file="${QUORVEL_BENCH_RESULTS:-}" '
    function esc(s) { gsub(/\\/, "\\\\", s); gsub(/"/, "\\\"", s); return s }
    BEGIN {
      met = (r > 0) && ((d == "at-most") ? (r <= g) : (r >= g))
      printf "RESULT %s: ours %.3f %s, reference %.3f %s, ratio %.3f (goal %s %.2f) %s\n  compared: %s\n",
             n, a, u, b, u, r, (d == "at-most" ? "<=" : ">="), g, (met ? "MET" : "MISSED"), c
      if (m > 0)
        printf "  the ratio is the median of each turn\047s ratio; the ratio of the two sides\047 medians was %.3f\n", m
      extra = (m > 0) ? sprintf(",\"ratioOfMedians\":%.6g", m) : ""
      if (file != "")
        printf "{\"name\":\"%s\",\"ours\":%.6g,\"reference\":%.6g,\"unit\":\"%s\",\"ratio\":%.6g,\"goal\":%.6g,\"goalIs\":\"%s\",\"met\":%s,\"compared\":\"%s\"%s}\n",
               esc(n), a, b, esc(u), r, g, (d == "at-most" ? "at most" : "at least"), (met ? "true" : "false"), esc(c), extra >> file
    }'
}
