#!/usr/bin/env python3
"""SHA-256 of what a file sounds like, one line per file: "DIGEST  PATH".

For a RIFF WAVE file the digest covers the "fmt " and "data" chunks only (rate,
channels, sample format and every sample), so chunks that differ from one run to the
next without changing a sample (the PEAK chunk's time stamp of float files) do not
count. Any other file is digested whole.

Usage: audio-digest.py FILE...
"""
import hashlib
import struct
import sys


def wave_chunks(data):
    pos = 12
    while pos + 8 <= len(data):
        chunk_id = data[pos:pos + 4]
        size = struct.unpack_from("<I", data, pos + 4)[0]
        yield chunk_id, data[pos + 8:pos + 8 + size]
        pos += 8 + size + (size & 1)


def digest(path):
    with open(path, "rb") as f:
        data = f.read()
    h = hashlib.sha256()
    if data[0:4] == b"RIFF" and data[8:12] == b"WAVE":
        kept = 0
        for chunk_id, body in wave_chunks(data):
            if chunk_id in (b"fmt ", b"data"):
                h.update(chunk_id + struct.pack("<I", len(body)) + body)
                kept += 1
        if kept != 2:
            raise ValueError(f"{path}: a WAVE file without its fmt and data chunks")
    else:
        h.update(data)
    return h.hexdigest()


def main(paths):
    if not paths:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    for path in paths:
        print(f"{digest(path)}  {path}")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
