#!/usr/bin/python3
"""What the terminal backend sends and what it costs: a program run with
--video terminal on a pseudo-terminal of 100x40 cells (--size) of 6x13 pixels, its
output read by this script (the "terminal") at full speed or at a limited
rate, as an SSH connection would pass it. Prints the bytes of each frame
(one synchronized update each), the frames shown per second, the
processor time, and how long a key takes to end the program. With --answer
MS the "terminal" answers the program's status requests MS after reading
them, as a terminal slow to draw does. With --flood BYTES_PER_S the
"terminal" sends that many bytes a second during the animation that are no
key: stray status answers (--flood-with answers), or Latin-1 text that is
no UTF-8 (--flood-with latin1), to compare what each costs.

  bench/terminal_pipe.py [BUILD_DIR] [--graphics symbols|sixel] [--rate BYTES_PER_S]
                         [--seconds N] [--fps N] [--program stretch2] [--answer MS]
                         [--flood BYTES_PER_S] [--flood-with answers|latin1]
                         [--size COLSxROWS]
"""
import argparse
import os
import pty
import select
import struct
import fcntl
import termios
import time

BEGIN, END = b"\x1b[?2026h", b"\x1b[?2026l"
LEAVE = b"\x1b[?1049l"


def Characters(data):
    """The characters written (cells), escape sequences and images left out."""
    n, i = 0, 0
    while i < len(data):
        c = data[i]
        if c == 0x1B:
            kind = data[i + 1:i + 2]
            if kind in (b"P", b"_"):  # DCS, APC: up to ST
                end = data.find(b"\x1b\\", i + 2)
                i = len(data) if end < 0 else end + 2
            elif kind == b"[":  # CSI: up to its final byte
                j = i + 2
                while j < len(data) and not 0x40 <= data[j] <= 0x7E:
                    j += 1
                i = j + 1
            else:
                i += 2
            continue
        if c < 0x80 or c >= 0xC0:
            n += 1
        i += 1
    return n


def Send(fd, data):
    """Writes all of `data`, waiting for room (the pty is non-blocking)."""
    while data:
        select.select([], [fd], [], 1)
        try:
            data = data[os.write(fd, data):]
        except BlockingIOError:
            pass


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("build", nargs="?", default="build")
    ap.add_argument("--graphics", default="symbols")
    ap.add_argument("--rate", type=float, default=0, help="bytes a second; 0: no limit")
    ap.add_argument("--seconds", type=float, default=5)
    ap.add_argument("--fps", default="70")
    ap.add_argument("--program", default="stretch2")
    ap.add_argument("--answer", type=float, default=-1,
                    help="answer status requests after MS; default: never")
    ap.add_argument("--flood", type=float, default=0,
                    help="bytes a second that are no key, during the animation")
    ap.add_argument("--flood-with", choices=["answers", "latin1"], default="answers")
    ap.add_argument("--size", default="100x40", help="the terminal's cells, COLSxROWS")
    a = ap.parse_args()
    cols, rows = (int(n) for n in a.size.split("x"))
    unit = b"\x1b[0n" if a.flood_with == "answers" else b"\xe9"
    flood_budget, flooded = 0.0, 0

    argv = [os.path.join(a.build, "demos", a.program), "--video", "terminal",
            "--term-graphics", a.graphics, "--fps", a.fps]
    pid, fd = pty.fork()
    if pid == 0:
        os.environ.update({"TERM": "xterm-256color", "COLORTERM": "truecolor"})
        os.execv(argv[0], argv)
    fcntl.ioctl(fd, termios.TIOCSWINSZ, struct.pack("HHHH", rows, cols, 6 * cols, 13 * rows))
    # Writes that do not fit now are left for later (the flood).
    fcntl.fcntl(fd, fcntl.F_SETFL, fcntl.fcntl(fd, fcntl.F_GETFL) | os.O_NONBLOCK)

    out = bytearray()
    start = time.monotonic()
    key_sent = None
    sent_enter = False
    budget, last = 0.0, start
    status = None
    last_wait = start
    due = []  # when status answers are sent
    scanned = 0
    while True:
        now = time.monotonic()
        if a.answer >= 0:
            while scanned < len(out):
                st, da = out.find(b"\x1b[5n", scanned), out.find(b"\x1b[c", scanned)
                if st < 0 and da < 0:
                    scanned = max(scanned, len(out) - 4)
                    break
                if st >= 0 and (da < 0 or st < da):
                    due.append(now + a.answer / 1000)
                    scanned = st + 4
                else:
                    Send(fd, b"\x1b[?62c")
                    scanned = da + 3
            while due and due[0] <= now:
                Send(fd, b"\x1b[0n")
                due.pop(0)
        if a.flood and sent_enter and key_sent is None:
            flood_budget = min(flood_budget + (now - flood_last) * a.flood, a.flood * 0.02)
            flood_last = now
            n = int(flood_budget) // len(unit)
            if n:
                try:
                    written_now = os.write(fd, unit * n)
                except BlockingIOError:
                    written_now = 0
                # Whole units only, so that every answer stays one.
                if written_now % len(unit):
                    Send(fd, unit[written_now % len(unit):])
                    written_now += len(unit) - written_now % len(unit)
                flood_budget -= written_now
                flooded += written_now
        if not sent_enter and now - start > 0.5:
            Send(fd, b"\r")  # past the title
            sent_enter = True
            run_start, run_bytes = now, len(out)
            flood_last = now
        if sent_enter and key_sent is None and now - run_start > a.seconds:
            Send(fd, b" ")  # ends the animation
            key_sent = last_key = now
            bytes_at_key = len(out)
        elif key_sent is not None and now - last_key > 0.5:
            Send(fd, b" ")  # and the next step, if there is one (stretch3's zoom)
            last_key = now
        want = 65536
        if a.rate:
            budget = min(budget + (now - last) * a.rate, a.rate * 0.02)
            last = now
            want = int(budget)
        if want > 0 and select.select([fd], [], [], 0.002)[0]:
            try:
                data = os.read(fd, want)
            except BlockingIOError:
                continue
            except OSError:
                data = b""
            if not data:
                break
            out += data
            budget -= len(data)
        elif a.rate:
            time.sleep(0.001)
        if now - last_wait < 0.05:
            continue
        last_wait = now
        p, st, usage = os.wait4(pid, os.WNOHANG)
        if p == pid:
            status, rusage, ended = st, usage, time.monotonic()
            # What is still on its way.
            try:
                while select.select([fd], [], [], 0.1)[0]:
                    data = os.read(fd, 65536)
                    if not data:
                        break
                    out += data
            except OSError:
                pass
            break
    if status is None:
        _, status, rusage = os.wait4(pid, 0)
        ended = time.monotonic()
    frames, written = [], []
    at = 0
    while True:
        b = out.find(BEGIN, at)
        if b < 0:
            break
        e = out.find(END, b)
        if e < 0:
            break
        frames.append((e + len(END) - b, b))
        written.append(Characters(out[b:e]))
        at = e
    shown = out[run_bytes:bytes_at_key].count(BEGIN)
    cpu = rusage.ru_utime + rusage.ru_stime
    print(f"{a.program} --term-graphics {a.graphics} --fps {a.fps}, {a.size} cells, "
          f"rate {'unlimited' if not a.rate else f'{a.rate / 1e6:g} MB/s'}")
    given_back = out.rfind(LEAVE) > out.rfind(b"\x1b[?1049h") >= 0
    print(f"  exit status {os.waitstatus_to_exitcode(status)}, terminal given back: {given_back}")
    # Frames of the animation: after the title's, until the key.
    body = [f for f, at in frames if run_bytes <= at < bytes_at_key][1:]
    cells = [c for (f, at), c in zip(frames, written) if run_bytes <= at < bytes_at_key][1:]
    if body:
        print(f"  per frame: mean {sum(body) / len(body):.0f}, min {min(body)}, "
              f"max {max(body)} bytes; cells written: mean {sum(cells) / len(cells):.0f}")
    print(f"  {shown} frames in {a.seconds:g} s: {shown / a.seconds:.1f} frames/s, "
          f"{(bytes_at_key - run_bytes) / a.seconds / 1e6:.2f} MB/s sent")
    if a.flood:
        print(f"  flood of {a.flood_with}: {flooded / a.seconds / 1e3:.0f} KB/s sent")
    print(f"  processor: {cpu:.2f} s in {ended - start:.1f} s "
          f"({100 * cpu / (ended - start):.0f}% of one core)")
    print(f"  key to exit: {1000 * (ended - key_sent):.0f} ms" +
          (" (two steps to end)" if ended - key_sent > 0.5 else ""))


main()
