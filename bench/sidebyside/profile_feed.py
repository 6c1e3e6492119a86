#!/usr/bin/env python3
"""Feeds program_receiving codes of 12 digits and CR LF at a steady rate on a pseudo-terminal, for
profiling the list at line rate on the X server named by DISPLAY.

    profile_feed.py BUILD RATE SECONDS HOOK_ON HOOK_OFF [-- WRAPPER...]

BUILD is a build folder configured with -DVARNOX_BUILD_BENCH=ON. RATE 0 writes a burst of 20,000
codes as fast as the pseudo-terminal takes them instead of a stream. HOOK_ON runs once the scan data
window has shown for 3 s, right before the feed; HOOK_OFF 1 s after it; in both, $PID is the
program's process id. WRAPPER runs the program (valgrind ...). Prints the rows listed, the
showings (paints that brought new rows) and the time from each code's write to that paint.
"""
import os
import select
import subprocess
import sys
import tempfile
import time

build, rate, seconds, hook_on, hook_off = os.path.abspath(sys.argv[1]), float(sys.argv[2]), float(sys.argv[3]), sys.argv[4], sys.argv[5]
wrapper = sys.argv[7:] if len(sys.argv) > 6 and sys.argv[6] == "--" else []
home = tempfile.mkdtemp()
master, slave = os.openpty()
os.symlink(os.ttyname(slave), home + "/ttyB0")
os.makedirs(home + "/run", mode=0o700)
env = dict(os.environ, HOME=home, XDG_RUNTIME_DIR=home + "/run", NO_AT_BRIDGE="1")
program = subprocess.Popen(wrapper + [build + "/bench/program_receiving", home, "ttyB0"], stdin=subprocess.PIPE,
                           stdout=subprocess.PIPE, env=env, cwd=home)
if program.stdout.readline().strip() != b"ready":
    sys.exit("the program did not open its scan data window")
time.sleep(3)
subprocess.run(hook_on.replace("$PID", str(program.pid)), shell=True)
start = time.monotonic()
written = []
if rate == 0:
    burst = memoryview(b"".join(b"%012d\r\n" % (300000000 + n) for n in range(20000)))
    while burst:
        burst = burst[os.write(master, burst):]
for n in range(int(rate * seconds)):
    due = start + n / rate
    time.sleep(max(0.0, due - time.monotonic()))
    written.append(time.monotonic_ns())
    os.write(master, b"%012d\r\n" % (100000000 + n))
    while select.select([master], [], [], 0)[0]:
        os.read(master, 4096)
time.sleep(1)
subprocess.run(hook_off.replace("$PID", str(program.pid)), shell=True)
program.stdin.write(b"shown\n")
program.stdin.flush()
fields = program.stdout.readline().decode().strip().split("\t")
painted = [int(stamp) for stamp in fields[2].split()] if len(fields) > 2 else []
latencies = sorted((p - w) / 1e6 for p, w in zip(painted, written))
print(f"rows {fields[0]}, showings {len(set(painted))}", end="")
if latencies:
    print(f", code to screen p50 {latencies[len(latencies) // 2]:.1f} ms,"
          f" p99 {latencies[int((len(latencies) - 1) * 0.99)]:.1f} ms, greatest {latencies[-1]:.1f} ms", end="")
print()
program.stdin.close()
program.wait(timeout=120)
