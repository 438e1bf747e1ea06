# Reads compare.sh's runs (round, command, wall s, cpu s, peak KiB a line).
# With c: prints command c's median wall, its median wall ratio to command f
# (default 0, the floor) in the same round and the smallest and largest of
# those ratios, its median processor time and ratio, and its largest peak. With field=cpu: only the median processor-time
# ratio of c to f, then its smallest and its largest over the rounds.
function median(list, n,    i, j, t) {
    for (i = 2; i <= n; i++) for (j = i; j > 1 && list[j - 1] > list[j]; j--) { t = list[j]; list[j] = list[j - 1]; list[j - 1] = t }
    return n % 2 ? list[(n + 1) / 2] : (list[n / 2] + list[n / 2 + 1]) / 2
}
BEGIN { if (f == "") f = 0 }
{ wall[$1, $2] = $3; cpu[$1, $2] = $4; peak[$1, $2] = $5; if ($1 > rounds) rounds = $1 }
END {
    n = 0; top = 0
    for (r = 1; r <= rounds; r++) {
        n++
        w[n] = wall[r, c]; p[n] = cpu[r, c]
        wr[n] = wall[r, f] > 0 ? wall[r, c] / wall[r, f] : 0
        cr[n] = cpu[r, f] > 0 ? cpu[r, c] / cpu[r, f] : 0
        if (peak[r, c] > top) top = peak[r, c]
    }
    if (field == "cpu") {
        low = cr[1]; high = cr[1]
        for (i = 2; i <= n; i++) { if (cr[i] < low) low = cr[i]; if (cr[i] > high) high = cr[i] }
        printf "%.2f (rounds %.2f to %.2f)\n", median(cr, n), low, high
        exit
    }
    low = wr[1]; high = wr[1]
    for (i = 2; i <= n; i++) { if (wr[i] < low) low = wr[i]; if (wr[i] > high) high = wr[i] }
    printf "%.4f %.2f %.2f-%.2f %.3f %.2f %d\n", median(w, n), median(wr, n), low, high, median(p, n), median(cr, n), top
}
