#!/usr/bin/env python3
"""Prints the one table of run_all.sh from the files its stages left behind:
the Google Benchmark JSON of text_bench, progress_bench and http_bench,
download.txt ("mib tool nanoseconds peak_rss_kib" per run, the command line's
tool "cli N" for N connections), site.txt
("median_ms first_part_ms" per run), window.txt
("connections longest_stall_ms window_thread_cpu_percent" per run), and for the DASH
part pairs.txt ("pair bytes", the two streams of the small and the large
pair), remux.txt ("pair tool nanoseconds peak_rss_kib" per run), dash.txt
("tool nanoseconds peak_rss_kib" per run) and dash_phases.txt
("downloads_ms merge_ms" of our runs); for the rate-limited hosts rate.txt
("tool nanoseconds peak_rss_kib" per run, our tool "ours N" for N
connections) and slow.txt ("tool nanoseconds", or "tool - bytes_stored" for a
tool stopped at the limit).

Usage: bench_table.py WORK_DIR REQUEST_MB SMALL_MIB LARGE_MIB RATE SLOW_RATE SLOW_LIMIT_SECONDS
"""
import json
import os
import statistics
import sys

MEGABYTE = 1 << 20
PEERS = ("curl", "wget")


def medians(path):
    """Run name without its run options (min_time, iterations) -> median entry."""
    with open(path) as file:
        report = json.load(file)
    result = {}
    for entry in report["benchmarks"]:
        if entry.get("aggregate_name") == "median":
            name = "/".join(part for part in entry["run_name"].split("/") if ":" not in part)
            result[name] = entry
    return result


def peer_ratios(ours, peers):
    return " / ".join("%.2f" % (ours / theirs) for theirs in peers)


def text_rows(work):
    runs = medians(os.path.join(work, "text_bench.json"))
    operations = dict.fromkeys(name.split("/")[0] for name in runs)
    for operation in operations:
        small = runs[operation + "/1"]["ms_per_MB"]
        large = runs[operation + "/10"]["ms_per_MB"]
        yield (operation + ", ms/MB at 10 MB", "%.3f" % large, "", "", "%.2f (10 MB / 1 MB)" % (large / small))


def progress_rows(work):
    (entry,) = medians(os.path.join(work, "progress_bench.json")).values()
    yield ("progress row per 10240-byte block, ns", "%.0f" % entry["real_time"], "", "", "")


def request_rows(work, request_mb):
    runs = medians(os.path.join(work, "http_bench.json"))
    ours = runs["HttpRequestBody/%s" % request_mb]
    peers = [runs["CommandLine/%s/%s" % (peer, request_mb)]["MB_per_s"] for peer in PEERS]
    yield ("httpRequest %s MB body, MB/s" % request_mb, "%.0f" % ours["MB_per_s"],
           *("%.0f" % speed for speed in peers), peer_ratios(ours["MB_per_s"], peers))
    yield ("httpRequest peak memory per body MB", "%.2f" % ours["peak_MB_per_body_MB"], "", "", "")


def timed_runs(path):
    """Seconds and peak RSS (KiB) of each run, by the words of its label."""
    seconds, rss_kib = {}, {}
    with open(path) as file:
        for line in file:
            *label, nanoseconds, rss = line.split()
            seconds.setdefault(tuple(label), []).append(int(nanoseconds) / 1e9)
            rss_kib.setdefault(tuple(label), []).append(int(rss))
    return seconds, rss_kib


def spread(values, form):
    """min / median / max of a run's values."""
    return " / ".join(form % value for value in (min(values), statistics.median(values), max(values)))


def download_rows(work, small_mib, large_mib):
    seconds, rss_kib = timed_runs(os.path.join(work, "download.txt"))
    seconds = {(int(label[0]), " ".join(label[1:])): runs for label, runs in seconds.items()}
    rss_kib = {(int(label[0]), " ".join(label[1:])): runs for label, runs in rss_kib.items()}
    speeds = {tool: [large_mib / s for s in seconds[large_mib, tool]] for (_, tool) in seconds}
    peer_speeds = [statistics.median(speeds[peer]) for peer in PEERS]
    counts = sorted((int(tool.split()[1]) for tool in speeds if tool.startswith("cli ")))
    ours = [("downloadFile", "downloadFile")] + [
        ("cli %d" % count, "command line, %d connection%s" % (count, "s" * (count != 1))) for count in counts]
    for tool, case in ours:
        speed = statistics.median(speeds[tool])
        yield ("%s, parse + download %s MiB to disk, MB/s" % (case, large_mib) if tool != "downloadFile"
               else "downloadFile %s MiB to disk, MB/s" % large_mib, "%.0f" % speed,
               *("%.0f" % peer for peer in peer_speeds), peer_ratios(speed, peer_speeds))
    for tool, case in ours:
        yield ("  %s: runs, MB/s: min / median / max" % case, spread(speeds[tool], "%.0f"),
               *(spread(speeds[peer], "%.0f") for peer in PEERS), "")
    for tool, case in ours:
        for mib in (small_mib, large_mib):
            peaks = [statistics.median(rss_kib[mib, name]) / 1024 for name in (tool,) + PEERS]
            yield ("%s peak RSS at %s MiB, MiB" % (case, mib), *("%.1f" % peak for peak in peaks),
                   peer_ratios(peaks[0], peaks[1:]))


def site_rows(work):
    with open(os.path.join(work, "site.txt")) as file:
        runs = [tuple(map(float, line.split())) for line in file]
    yield ("built-in resolver, 开始解析 to first byte, ms per part (median)",
           "%.1f" % statistics.median(median for median, _ in runs), "", "", "")
    yield ("built-in resolver, the same for a batch's first part, ms",
           "%.1f" % statistics.median(first for _, first in runs), "", "", "")


def window_rows(work, large_mib):
    runs = {}
    with open(os.path.join(work, "window.txt")) as file:
        for line in file:
            count, stall, cpu = line.split()
            runs.setdefault(int(count), []).append((float(stall), float(cpu)))
    for count, measured in sorted(runs.items()):
        case = "window, %s MiB over %d connections" % (large_mib, count)
        yield (case + ": longest timer stall, ms", "%.1f" % max(stall for stall, _ in measured), "", "", "")
        yield (case + ": its thread's CPU, %", "%.1f" % statistics.median(cpu for _, cpu in measured), "", "", "")


def time_rows(seconds, case, ours, peer, theirs):
    """Median wall time of the runs labelled ours and of the peer's, labelled
    theirs; the ratio is the peer's time over ours, above 1 when ours is faster."""
    times = [statistics.median(seconds[key]) for key in (ours, theirs)]
    spreads = ["%.2f-%.2f" % (min(seconds[key]), max(seconds[key])) for key in (ours, theirs)]
    yield ("%s, s (%s)" % (case, peer), *("%.2f" % time for time in times), "%.2f" % (times[1] / times[0]))
    yield ("  its runs, s", *spreads, "")


def peak_rows(rss_kib, case, ours, peer, theirs):
    """Median peak RSS of ours and of the peer; the ratio is ours over theirs."""
    peaks = [statistics.median(rss_kib[key]) / 1024 for key in (ours, theirs)]
    yield ("%s, peak RSS, MiB (%s)" % (case, peer), *("%.1f" % peak for peak in peaks),
           "%.2f" % (peaks[0] / peaks[1]))


def dash_rows(work):
    with open(os.path.join(work, "pairs.txt")) as file:
        pair_mb = {name: int(size) / MEGABYTE for name, size in (line.split() for line in file)}
    seconds, rss_kib = timed_runs(os.path.join(work, "remux.txt"))
    remux = "remux, %.0f MB pair"
    yield from time_rows(seconds, remux % pair_mb["large"], ("large", "ours"), "ffmpeg", ("large", "ffmpeg"))
    for pair in ("small", "large"):
        yield from peak_rows(rss_kib, remux % pair_mb[pair], (pair, "ours"), "ffmpeg", (pair, "ffmpeg"))
    seconds, rss_kib = timed_runs(os.path.join(work, "dash.txt"))
    part = "pipeline, %.0f MB pair: downloads + merge" % pair_mb["large"]
    yield from time_rows(seconds, part, ("ours",), "curl", ("curl",))
    with open(os.path.join(work, "dash_phases.txt")) as file:
        phases = [tuple(int(ms) / 1000 for ms in line.split()) for line in file]
    yield ("pipeline: its downloads, its merge, s", "%.2f, %.2f" % tuple(map(statistics.median, zip(*phases))),
           "", "")
    yield from peak_rows(rss_kib, "pipeline", ("ours",), "curl", ("curl",))


def rate_rows(work):
    """The tools on the rate-limited host, slowest first as they are listed:
    time, its spread, peak memory, and the speed-up over ours with one
    connection and over aria2c."""
    seconds, rss_kib = timed_runs(os.path.join(work, "rate.txt"))
    medians = {label: statistics.median(runs) for label, runs in seconds.items()}
    ours_one, aria2c = medians[("ours", "1")], medians[("aria2c",)]
    names = {("curl",): "curl, one connection", ("aria2c",): "aria2c -x4 -s4"}
    for label, runs in seconds.items():
        name = names[label] if label in names else "ours, %s connection%s" % (label[1], "s" * (label[1] != "1"))
        yield ("%s, s (min / median / max)" % name, spread(runs, "%.2f"),
               "%.1f" % (statistics.median(rss_kib[label]) / 1024),
               "%.2f" % (ours_one / medians[label]), "%.2f" % (aria2c / medians[label]))


def slow_rows(work, slow_rate, limit):
    with open(os.path.join(work, "slow.txt")) as file:
        for line in file:
            tool, nanoseconds, *stored = line.split()
            if nanoseconds == "-":
                finished = "over %s" % limit + (" (%.1f MiB stored)" % (int(stored[0]) / MEGABYTE)
                                                 if tool == "ours" else "")
            else:
                finished = "%.2f" % (int(nanoseconds) / 1e9)
            yield ("slow host (%s) listed first: %s, s to finish" % (per_second(slow_rate), tool), finished, "", "",
                   "")


def per_second(nginx_rate):
    """nginx's rate ("16m", "50k") as a reader says it."""
    return nginx_rate[:-1] + {"k": " KiB/s", "m": " MiB/s"}[nginx_rate[-1]]


def print_table(rows, header):
    widths = [max(len(row[column]) for row in [header] + rows) for column in range(len(header))]
    for row in [header, tuple("-" * width for width in widths)] + rows:
        print("  ".join(cell.ljust(width) for cell, width in zip(row, widths)).rstrip())


def main():
    work, request_mb = sys.argv[1], sys.argv[2]
    small_mib, large_mib = int(sys.argv[3]), int(sys.argv[4])
    rate, slow_rate, slow_limit = sys.argv[5:8]
    rows = [*text_rows(work), *progress_rows(work), *request_rows(work, request_mb),
            *site_rows(work), *download_rows(work, small_mib, large_mib), *window_rows(work, large_mib)]
    print_table(rows, ("Case", "Ours", "curl", "wget", "Ratio"))
    print("MB = 2^20 bytes. Ratio: ours / curl and ours / wget (above 1 is faster for MB/s, "
          "bigger for memory); for the text operations, ms/MB at 10 MB over 1 MB (1.00 = linear time).")
    print("Window: a 10 ms timer on the window's thread; the stall is the largest gap between two of its "
          "timeouts minus the 10 ms, worst of the runs (target: at most 50). CPU: that thread's CPU time "
          "over the wall time from the click to the end, median of the runs.")
    print()
    print_table(list(dash_rows(work)), ("DASH part", "Ours", "Peer", "Ratio"))
    print("Medians of the runs. Ratio: for times the peer's over ours (above 1: ours is faster; targets: the "
          "remux above 1, the pipeline at least 0.90), for memory ours over the peer's. The streams: H.264 and "
          "AAC, one track each, fragments of 2 s, as the site serves them. ffmpeg: -c copy -movflags +faststart "
          "on the same two files; curl: one call, -o -o, the two URLs in turn over one connection.")
    print()
    rows = [*rate_rows(work), *slow_rows(work, slow_rate, slow_limit)]
    print_table(rows, ("%s MiB, nginx at %s per connection" % (small_mib, per_second(rate)), "Runs", "Peak RSS, MiB",
                       "vs ours 1", "vs aria2c"))
    print("vs: the other's median time over this one's (above 1: this one is faster; targets: ours with 4 "
          "connections at least 3.50 vs ours 1 and 1.00 vs aria2c). aria2c splits no piece below its default "
          "20 MiB. The slow host's rows: one run each, stopped after %s s; the part ours had stored then."
          % slow_limit)


if __name__ == "__main__":
    main()

