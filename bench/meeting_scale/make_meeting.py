#!/usr/bin/env python3
"""Writes a long two-voice meeting as a 16 kHz mono 16-bit WAV for the meeting scaling bench.

flite's kal16 and slt voices take turns reading a fixed list of sentences, each followed by a
pause, the list read again and again until the recording is MINUTES long (cut at a pause). The
sentences are synthesized once each, so a long meeting costs little more than a short one.

usage: make_meeting.py MINUTES OUT_WAV
"""
import os
import subprocess
import sys
import tempfile
import wave

SENTENCES = [
    "Good morning everyone, shall we start with the budget.",
    "Yes, the numbers came in last night and they look better than we feared.",
    "Then let us go through them line by line before the break.",
    "Travel is down by a tenth, but the hardware order is late again.",
    "Who is talking to the supplier about the delivery date?",
    "I called them on Monday and they promised an answer by Friday.",
    "Good, please write down what they said so we can plan the rollout.",
    "The second item is the hiring plan for the spring.",
    "We have three open positions and two candidates in the last round.",
    "Can we make the offers before the end of the month?",
    "Only if the budget holds, which brings us back to the first point.",
    "Let us meet again next week and close both questions then.",
]
RATE = 16000
PAUSE = 0.6


def main():
    minutes, out = float(sys.argv[1]), sys.argv[2]
    parts = []
    with tempfile.TemporaryDirectory() as tmp:
        for i, sentence in enumerate(SENTENCES):
            path = os.path.join(tmp, "%d.wav" % i)
            subprocess.run(["flite", "-voice", "kal16" if i % 2 == 0 else "slt", "-t", sentence, "-o", path], check=True)
            with wave.open(path) as w:
                assert w.getframerate() == RATE and w.getnchannels() == 1 and w.getsampwidth() == 2
                parts.append(w.readframes(w.getnframes()))
    pause = b"\0\0" * int(PAUSE * RATE)
    target = int(minutes * 60 * RATE) * 2
    written = 0
    with wave.open(out + ".tmp", "wb") as w:
        w.setnchannels(1)
        w.setsampwidth(2)
        w.setframerate(RATE)
        i = 0
        while True:
            turn = parts[i % len(parts)] + pause
            if written and written + len(turn) > target:
                break
            w.writeframes(turn)
            written += len(turn)
            i += 1
    os.replace(out + ".tmp", out)


if __name__ == "__main__":
    main()
