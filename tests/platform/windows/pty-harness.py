#!/usr/bin/env python3
"""Plays the far end of a serial port for a Windows test program run under Wine.

Makes a pseudo-terminal, links it as $WINEPREFIX/dosdevices/com5 (so the program's COM5 is
the pty), runs the program with KELO_TEST_COM=COM5 and answers its requests, which it writes to
stdout as lines (everything else it prints is passed through):
  KELO-PTY send <hex>   write these bytes to the port's far end; answer "ok"
  KELO-PTY take <n> [<ms>]  after ms milliseconds (default 0) read n bytes from the far end
                        (10 s at most); answer "got <hex>"
  KELO-PTY line         the port's line settings as Wine gave them to the pty; answer
                        "line <baud> <data bits> <N|O|E> <stop bits> <rtscts> <ixon> <ixoff>"
Answers go to the program's stdin. The exit status is the program's.

usage: pty-harness.py [--wine PATH] [--port COM5] PROGRAM.exe [ARGS...]
The Wine prefix is $WINEPREFIX; --wine names the program that runs a Windows program in it
(scripts/wine-run, which also makes the prefix on first use).
"""
import argparse
import os
import pty
import select
import subprocess
import sys
import termios
import time
import tty

SPEEDS = {getattr(termios, "B%d" % b): b for b in (300, 600, 1200, 2400, 4800, 9600, 19200, 38400, 57600, 115200)}
SIZES = {termios.CS5: 5, termios.CS6: 6, termios.CS7: 7, termios.CS8: 8}


def line_settings(fd):
    iflag, _, cflag, _, _, ospeed, _ = termios.tcgetattr(fd)
    parity = "N" if not cflag & termios.PARENB else ("O" if cflag & termios.PARODD else "E")
    return "line %s %d %s %d %d %d %d" % (
        SPEEDS.get(ospeed, "?"), SIZES[cflag & termios.CSIZE], parity, 2 if cflag & termios.CSTOPB else 1,
        1 if cflag & termios.CRTSCTS else 0, 1 if iflag & termios.IXON else 0, 1 if iflag & termios.IXOFF else 0)


def read_exactly(fd, count, timeout_s):
    got = bytearray()
    deadline = time.monotonic() + timeout_s
    while len(got) < count:
        left = deadline - time.monotonic()
        if left <= 0:
            break
        ready, _, _ = select.select([fd], [], [], left)
        if not ready:
            break
        try:
            chunk = os.read(fd, count - len(got))
        except OSError:
            break
        if not chunk:
            break
        got += chunk
    return bytes(got)


def holders(device):
    """The processes other than this one that have device open."""
    found = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit() or int(entry) == os.getpid():
            continue
        try:
            for fd in os.listdir("/proc/%s/fd" % entry):
                if os.readlink("/proc/%s/fd/%s" % (entry, fd)) == device:
                    found.append(int(entry))
                    break
        except OSError:
            continue
    return found


def wait_until_released(device, timeout_s):
    deadline = time.monotonic() + timeout_s
    while holders(device) and time.monotonic() < deadline:
        time.sleep(0.05)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--wine", default="/usr/lib/wine/wine64")
    parser.add_argument("--port", default="COM5")
    parser.add_argument("program")
    parser.add_argument("args", nargs=argparse.REMAINDER)
    options = parser.parse_args()

    prefix = os.environ.get("WINEPREFIX")
    if not prefix:
        sys.exit("pty-harness: WINEPREFIX must name the Wine prefix")
    os.makedirs(os.path.join(prefix, "dosdevices"), exist_ok=True)

    master, slave = pty.openpty()
    # The far end reads and writes bytes as they are; the near end's mode is the program's.
    tty.setraw(master)
    link = os.path.join(prefix, "dosdevices", options.port.lower())
    if os.path.islink(link) or os.path.exists(link):
        os.unlink(link)
    os.symlink(os.ttyname(slave), link)

    environment = dict(os.environ, KELO_TEST_COM=options.port, WINEDEBUG=os.environ.get("WINEDEBUG", "-all"))
    program = subprocess.Popen([options.wine, options.program] + options.args, stdin=subprocess.PIPE,
                               stdout=subprocess.PIPE, env=environment)
    try:
        for raw in program.stdout:
            line = raw.decode("utf-8", "replace").rstrip("\r\n")
            if not line.startswith("KELO-PTY "):
                print(line, flush=True)
                continue
            verb, _, argument = line[len("KELO-PTY "):].partition(" ")
            if verb == "send":
                os.write(master, bytes.fromhex(argument))
                answer = "ok"
            elif verb == "take":
                count, _, delay_ms = argument.partition(" ")
                # A delay lets the near end fill the pty before anything is read.
                time.sleep(int(delay_ms or "0") / 1000.0)
                answer = "got " + read_exactly(master, int(count), 10.0).hex()
            elif verb == "line":
                answer = line_settings(slave)
            else:
                answer = "unknown request " + verb
            program.stdin.write((answer + "\n").encode())
            program.stdin.flush()
        return program.wait()
    finally:
        if program.poll() is None:
            program.kill()
            program.wait()
        # The Wine server may still hold the pty open; closing the far end before it lets go
        # would hang the pty up under it (a SIGHUP, on which it dumps its objects).
        wait_until_released(os.ttyname(slave), 10.0)
        os.unlink(link)
        os.close(slave)
        os.close(master)


if __name__ == "__main__":
    sys.exit(main())
