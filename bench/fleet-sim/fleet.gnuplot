# Requests per second of both policies, from bench/fleet's series: the whole
# run above, the outage and the two hours after it below.
# Variables: csv, png, machines (a text), start, refusing, end (seconds from 00:00 UTC).
set terminal pngcairo size 1400,950 font ",11"
set output png
set datafile separator ","
set xdata time
set timefmt "%s"
set format x "%H:%M"
set logscale y
set format y "10^{%T}"
set ylabel "requests per second"
set grid ytics xtics lc rgb "#dddddd"
set key top left opaque box
set style rect fc rgb "#f4dcdc" fs solid noborder
set object 1 rect from start, graph 0 to refusing, graph 1 behind fc rgb "#f9eccc"
set object 2 rect from refusing, graph 0 to end, graph 1 behind
positive(v) = v > 0 ? v : NaN
hhmm(s) = strftime("%H:%M", s)

set multiplot layout 2,1 title sprintf("%s machines, one UTC day; the report server is out from %s to %s UTC (503 until %s, then refusing)", machines, hhmm(start), hhmm(end), hhmm(refusing))
set title "The whole run"
# The original behaviour on top: where the two agree, nothing is hidden.
plot csv using 1:(positive($3)) skip 2 with lines lw 1 lc rgb "#1f5fa8" title "quillmark (the delivery policy)", \
     csv using 1:(positive($2)) skip 2 with lines lw 1 lc rgb "#c0392b" title "seed (the original behaviour)"
set title "The outage and the two hours after it"
set xrange [start - 1800 : end + 7200]
set format x "%H:%M"
plot csv using 1:(positive($3)) skip 2 with lines lw 1 lc rgb "#1f5fa8" title "quillmark", \
     csv using 1:(positive($2)) skip 2 with lines lw 1 lc rgb "#c0392b" title "seed"
unset multiplot
