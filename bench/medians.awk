# Reads compare.sh's runs (round, command, wall s, cpu s, peak KiB a line); a
# command run more than once in a round counts with the medians of its wall
# and processor times in the round.
# With c: prints command c's median wall, its median wall ratio to command f
# (default 0, the floor) in the same round and the smallest and largest of
# those ratios, its median processor time and ratio, and its largest peak.
# With field=cpu (or wall): only the median processor-time (or wall-time)
# ratio of c to f, then its smallest and its largest over the rounds.
function median(list, n,    i, j, t) {
    for (i = 2; i <= n; i++) for (j = i; j > 1 && list[j - 1] > list[j]; j--) { t = list[j]; list[j] = list[j - 1]; list[j - 1] = t }
    return n % 2 ? list[(n + 1) / 2] : (list[n / 2] + list[n / 2 + 1]) / 2
}
# The smallest and the largest of the list, with between them.
function spread(list, n, between,    i, low, high) {
    low = list[1]; high = list[1]
    for (i = 2; i <= n; i++) { if (list[i] < low) low = list[i]; if (list[i] > high) high = list[i] }
    return sprintf("%.2f%s%.2f", low, between, high)
}
# The median of the runs of a round's command (key) of a field (times).
function runsMedian(times, key,    i, list) {
    for (i = 1; i <= runs[key]; i++) list[i] = times[key, i]
    return median(list, runs[key])
}
BEGIN { if (f == "") f = 0 }
{
    key = $1 SUBSEP $2
    runs[key]++; wallRuns[key, runs[key]] = $3; cpuRuns[key, runs[key]] = $4
    if ($5 > peak[key]) peak[key] = $5
    if ($1 > rounds) rounds = $1
}
END {
    for (key in runs) { wall[key] = runsMedian(wallRuns, key); cpu[key] = runsMedian(cpuRuns, key) }
    n = 0; top = 0
    for (r = 1; r <= rounds; r++) {
        n++
        w[n] = wall[r, c]; p[n] = cpu[r, c]
        wr[n] = wall[r, f] > 0 ? wall[r, c] / wall[r, f] : 0
        cr[n] = cpu[r, f] > 0 ? cpu[r, c] / cpu[r, f] : 0
        if (peak[r, c] > top) top = peak[r, c]
    }
    if (field == "cpu") {
        printf "%.2f (rounds %s)\n", median(cr, n), spread(cr, n, " to ")
        exit
    }
    if (field == "wall") {
        printf "%.2f (rounds %s)\n", median(wr, n), spread(wr, n, " to ")
        exit
    }
    printf "%.4f %.2f %s %.3f %.2f %d\n", median(w, n), median(wr, n), spread(wr, n, "-"), median(p, n), median(cr, n), top
}
