#!/usr/bin/env python3
"""The program in a terminal of the delivery matrix: every byte the terminal sends is appended
to a file as it is (raw mode: Return as a carriage return, Escape or Ctrl+V as its control byte,
no echo, and no key interrupts the program).

    raw_input.py FILE

A terminal can still be setting up its pty after its program started: VTE sets the pty's UTF-8
flag from its main loop once the spawn is done, by reading the modes and writing them back, and
a write whose read came before the program took raw mode puts back line editing with echo. Keys
then sit in the line buffer (the file stays empty) and the program's own `stty` can fail its
check of what it set. So the program takes raw mode again whenever it finds it changed, and the
file is created only once raw mode is taken the first time."""

import os
import select
import sys
import termios

TTY = 0


def raw(attributes):
    """`attributes` with raw input and output (as `stty raw -echo`), everything else kept."""
    iflag, oflag, cflag, lflag, ispeed, ospeed, cc = attributes
    iflag &= ~(termios.IGNBRK | termios.BRKINT | termios.PARMRK | termios.ISTRIP | termios.INLCR
               | termios.IGNCR | termios.ICRNL | termios.IXON | termios.IXOFF | termios.INPCK)
    oflag &= ~termios.OPOST
    cflag = (cflag & ~(termios.CSIZE | termios.PARENB)) | termios.CS8
    lflag &= ~(termios.ECHO | termios.ECHONL | termios.ICANON | termios.ISIG | termios.IEXTEN)
    cc = list(cc)
    cc[termios.VMIN] = 1
    cc[termios.VTIME] = 0
    return [iflag, oflag, cflag, lflag, ispeed, ospeed, cc]


def keep_raw():
    now = termios.tcgetattr(TTY)
    wanted = raw(now)
    if wanted != now:
        termios.tcsetattr(TTY, termios.TCSANOW, wanted)


def main():
    keep_raw()
    with open(sys.argv[1], "ab", buffering=0) as out:
        while True:
            # The modes are looked at again whenever no key is waiting.
            if not select.select([TTY], [], [], 0.02)[0]:
                keep_raw()
                continue
            data = os.read(TTY, 4096)
            if not data:
                return
            out.write(data)


if __name__ == "__main__":
    main()
