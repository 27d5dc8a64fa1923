#!/usr/bin/env python3
"""Load on the Modbus server: N clients (16 by default, the server's limit)
poll 100 holding registers each as fast as they can for a bounded time,
while the Modbus test application runs at 1 ms with every variable traced.
The same run without clients comes first, as the baseline. Prints, for
both, the traces missed, the overruns and the cycle's wake-up figures from
the host's summary, and the clients' request rate.

  python3 bench/modbus_load.py [--program build/release/talvane]
                               [--library build/release/tests/modbus/libtalvane_modbusapp.so]
                               [--clients 16] [--seconds 20] [--rt-priority N] [--client-nice N]

Needs Debian's python3 with pymodbus (python3-pymodbus, scripts/deps.sh).
"""
import argparse
import multiprocessing
import os
import re
import subprocess
import sys
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
PAIR = 2048  # the test application's PAIR: the cycle count in both words


def poll(port, seconds, first, results, nice):
    os.nice(nice)
    from pymodbus.client import ModbusTcpClient
    client = ModbusTcpClient("127.0.0.1", port=port, timeout=5)
    client.connect()
    requests = errors = torn = 0
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        answer = client.read_holding_registers(first, 100, slave=1)
        requests += 1
        if answer.isError():
            errors += 1
        elif first <= PAIR < first + 99 and answer.registers[PAIR - first] != answer.registers[PAIR - first + 1]:
            torn += 1
    client.close()
    results.put((requests, errors, torn))


def run(program, library, clients, seconds, extra, nice):
    process = subprocess.Popen([program, "run", "--library", library, "--trace-all", "--quiet", "--no-python",
                                "--modbus", "0", "--seconds", str(seconds + 2), *extra],
                               stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    port = None
    for line in process.stdout:
        m = re.search(r"Modbus TCP at 127\.0\.0\.1:(\d+)", line)
        if m:
            port = int(m.group(1))
            break
    if port is None:
        sys.exit("no Modbus address from " + program)
    results = multiprocessing.Queue()
    workers = [multiprocessing.Process(target=poll, args=(port, seconds, 1980 + 10 * (k % 8), results, nice))
               for k in range(clients)]
    for w in workers:
        w.start()
    totals = [0, 0, 0]
    for _ in workers:
        for i, v in enumerate(results.get()):
            totals[i] += v
    for w in workers:
        w.join()
    output = process.communicate()[0]
    figures = {}
    for key, pattern in (("cycles", r"cycles run\s+(\d+)"), ("missed", r"traces missed\s+(\d+)"),
                         ("overruns", r"cycle overruns\s+(\d+)"),
                         ("wake", r"cycle wake-up\s+mean ([\d.]+) us, max ([\d.]+) us"),
                         ("p99", r"cycle wake-up p99 (.+)"), ("requests", r"modbus requests\s+(\d+)")):
        m = re.search(pattern, output)
        figures[key] = m.groups() if m else ("?",)
    return figures, totals


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--program", default=os.path.join(ROOT, "build/release/talvane"))
    parser.add_argument("--library", default=os.path.join(ROOT, "build/release/tests/modbus/libtalvane_modbusapp.so"))
    parser.add_argument("--clients", type=int, default=16)
    parser.add_argument("--seconds", type=float, default=20)
    parser.add_argument("--rt-priority", type=int, default=0, help="the cycle thread's real-time priority (talvane's)")
    parser.add_argument("--client-nice", type=int, default=0, help="run the clients at this niceness (0 to 19)")
    args = parser.parse_args()
    extra = ["--rt-priority", str(args.rt_priority)] if args.rt_priority else []
    for clients in (0, args.clients):
        figures, (requests, errors, torn) = run(args.program, args.library, clients, args.seconds, extra,
                                                args.client_nice)
        print("%2d clients: cycles %s, traces missed %s, overruns %s, wake-up mean %s us, max %s us, p99 %s; "
              "requests %d (%.0f/s, errors %d, torn %d), server counted %s"
              % (clients, figures["cycles"][0], figures["missed"][0], figures["overruns"][0], figures["wake"][0],
                 figures["wake"][-1], figures["p99"][0], requests, requests / args.seconds, errors, torn,
                 figures["requests"][0]))
        sys.stdout.flush()


if __name__ == "__main__":
    main()
