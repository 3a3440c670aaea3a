#!/usr/bin/env python3
"""The CPU time and the wake-ups of each thread of a running program over a stretch of time.

    bench/support/thread_cpu.py PID [SECONDS] [--every SECONDS]

Reads /proc/PID/task/*/schedstat (time on a CPU, times it was put on one) at the start, every --every
seconds when given, and at the end, and prints for each thread its name, its CPU milliseconds and its
wake-ups over each stretch, and the whole program's CPU time scaled to an hour. Threads that came or went
meanwhile count from zero or up to their last reading."""

import argparse
import os
import sys
import time


def snapshot(pid):
    threads = {}
    base = f"/proc/{pid}/task"
    for tid in os.listdir(base):
        try:
            with open(f"{base}/{tid}/schedstat") as f:
                ns, _, slices = (int(v) for v in f.read().split())
            with open(f"{base}/{tid}/comm") as f:
                name = f.read().strip()
        except (OSError, ValueError):
            continue
        threads[int(tid)] = (name, ns, slices)
    return threads


def report(before, after, seconds):
    rows = []
    for tid, (name, ns, slices) in after.items():
        _, ns0, slices0 = before.get(tid, (name, 0, 0))
        rows.append((ns - ns0, slices - slices0, tid, name))
    for tid, (name, ns, slices) in before.items():
        if tid not in after:
            rows.append((0, 0, tid, name + " (gone)"))
    rows.sort(reverse=True)
    total = sum(r[0] for r in rows)
    print(f"over {seconds:.0f} s: {total / 1e6:.2f} ms of CPU, {total / 1e6 * 3600 / seconds:.1f} ms per hour")
    for ns, slices, tid, name in rows:
        if ns or slices:
            print(f"  {tid:>8} {name:<18} {ns / 1e6:8.2f} ms {slices:6d} wakes")
    sys.stdout.flush()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("pid", type=int)
    parser.add_argument("seconds", type=float, nargs="?", default=120)
    parser.add_argument("--every", type=float, default=0)
    args = parser.parse_args()
    start = time.monotonic()
    first = last = snapshot(args.pid)
    lastAt = start
    end = start + args.seconds
    while True:
        now = time.monotonic()
        step = end - now if args.every <= 0 else min(end - now, lastAt + args.every - now)
        if step > 0:
            time.sleep(step)
        now = time.monotonic()
        try:
            current = snapshot(args.pid)
        except FileNotFoundError:
            print("the program ended")
            break
        if args.every > 0:
            report(last, current, now - lastAt)
        last, lastAt = current, now
        if now >= end:
            break
    if args.every <= 0 or args.seconds > args.every:
        print("whole run:")
        report(first, last, lastAt - start)


if __name__ == "__main__":
    main()
