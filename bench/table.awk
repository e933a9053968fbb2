# Turns the "name value" figures of one bench/run into its table. Each row
# gives the figure, what was measured, the goal and the ratio to the goal,
# which is 1.00 or less wherever the goal is met.
{ fig[$1] = $2 }

function has(name) { return name in fig }

function row(figure, measured, goal, ratio) {
  printf "| %-52s | %-34s | %-18s | %6s |\n", figure, measured, goal, ratio
}

# A goal that sets a limit: measured over limit.
function atMost(figure, measured, value, limit, goal) {
  row(figure, measured, goal, sprintf("%.2f", value / limit))
}

function ms(name) { return sprintf("%.3f ms (max %.3f)", fig[name ".median"], fig[name ".max"]) }

END {
  printf "Measured side by side in one run; %s; one-minute load average %s.\n\n", machine, load
  row("Figure", "Measured", "Goal", "Ratio")
  print "|------------------------------------------------------|------------------------------------|--------------------|--------|"

  if (has("idle.reporter.cpu_ms") && has("idle.sleeper.cpu_ms")) {
    r = fig["idle.reporter.cpu_ms"]; s = fig["idle.sleeper.cpu_ms"]; n = fig["idle.reporter.seconds"]
    label = sprintf("Idle CPU over %d s: reporter vs sleeping thread", n)
    measured = sprintf("%.0f vs %.0f ms (+%.3f%% of a core)", r, s, 100 * (r - s) / (n * 1000))
    # Process times advance in 10 ms ticks under Wine: a ratio needs a
    # baseline of several ticks to mean anything.
    if (s >= 50)
      atMost(label, measured, r / s, 1.10, "within 10%")
    else
      row(label, measured, "within 10%", "n/a")
  }
  if (has("idle.reporter.kernel_cpu_ms") && fig["idle.sleeper.kernel_cpu_ms"] > 0) {
    r = fig["idle.reporter.kernel_cpu_ms"]; s = fig["idle.sleeper.kernel_cpu_ms"]
    atMost("  the same, by the kernel's thread accounting",
           sprintf("%.1f vs %.1f ms = %.2fx", r, s, r / s), r / s, 1.10, "within 10%")
  }

  if (has("dispatch.10000.component_ms")) {
    c = fig["dispatch.10000.component_ms"]; b = fig["dispatch.10000.bare_ms"]
    atMost("Dispatch 10,000 files vs bare list and rename",
           sprintf("%.0f vs %.0f ms = %.2fx", c, b, c / b), c / b, 1.5, "within 1.5x")
  }
  if (has("dispatch.10000.component_ms") && has("dispatch.100.component_ms")) {
    k = log(fig["dispatch.10000.component_ms"] / fig["dispatch.100.component_ms"]) / log(100)
    kb = log(fig["dispatch.10000.bare_ms"] / fig["dispatch.100.bare_ms"]) / log(100)
    atMost("Dispatch growth, 100 to 10,000 files (time ~ n^k)",
           sprintf("k = %.2f (bare calls: %.2f)", k, kb), k, 1.0, "k = 1 (linear)")
  }

  if (has("latency.start_idle_ms.median")) {
    row("Start", ms("latency.start_idle_ms"), "none set", "-")
    row("Start while a stopped worker's request is held", ms("latency.start_in_flight_ms"),
        "none set", "-")
    atMost("Stop, worker asleep", ms("latency.stop_idle_ms"), fig["latency.stop_idle_ms.median"],
           1.0, "under 1 ms")
    atMost("Stop, worker's request in flight", ms("latency.stop_in_flight_ms"),
           fig["latency.stop_in_flight_ms.median"], 1.0, "under 1 ms")
  }

  if (has("dll.size_kb"))
    atMost("Quillmark.dll size (Release)", sprintf("%d KB", fig["dll.size_kb"]),
           fig["dll.size_kb"], 300, "at most 300 KB")
  if (has("memory.started.private_kb")) {
    p = fig["memory.started.private_kb"]; t = fig["memory.sleeping_thread.private_kb"]
    wt = fig["memory.worker_like_thread.private_kb"]
    threads = fig["memory.started.threads_added"]
    atMost("Private memory a started reporter adds", sprintf("%.0f KB", p), p, 1024,
           "at most 1 MB")
    # Under Wine a thread's cost is Wine's: the worker costs what a bare thread
    # made the same way costs, any other thread what one of the default size does.
    own = p - wt - (threads - 1) * t
    atMost("  the same, less what its threads cost bare",
           sprintf("%.0f KB (worker %.0f KB, %d more at %.0f KB)", own, wt, threads - 1, t),
           own, 1024, "at most 1 MB")
    if (has("memory.worker.stack_touched_kb"))
      row("  the worker's stack: used, committed, reserved",
          sprintf("%.0f of %.0f KB, %.0f KB", fig["memory.worker.stack_touched_kb"],
                  fig["memory.worker.stack_committed_kb"], fig["memory.worker.stack_reserved_kb"]),
          "none set", "-")
    w = fig["memory.started.working_set_kb"]; tw = fig["memory.sleeping_thread.working_set_kb"]
    ww = fig["memory.worker_like_thread.working_set_kb"]
    atMost("Working set a started reporter adds", sprintf("%.0f KB", w), w, 1536, "at most 1.5 MB")
    ownSet = w - ww - (threads - 1) * tw
    atMost("  the same, less what its threads cost bare",
           sprintf("%.0f KB (worker %.0f KB, %d more at %.0f KB)", ownSet, ww, threads - 1, tw),
           ownSet, 1536, "at most 1.5 MB")
  }

  worst = ""; least = ""
  for (name in fig) {
    if (name ~ /^pattern\..*\.vs_jit$/ && (worst == "" || fig[name] > fig[worst]))
      worst = name
    if (name ~ /^pattern\..*\.wregex_over$/ && (least == "" || fig[name] < fig[least]))
      least = name
  }
  if (worst != "") {
    split(worst, w1, "."); split(least, l1, ".")
    atMost("Pattern matcher over PCRE2 JIT, slowest pattern",
           sprintf("%.2fx (%s)", fig[worst], w1[2]), fig[worst], 2.0, "within 2x")
    row("std::wregex over pattern matcher, least gain", sprintf("%.1fx (%s)", fig[least], l1[2]),
        "at least 10x", sprintf("%.2f", 10 / fig[least]))
  }
}
