#!/usr/bin/env python3
"""Largest sample difference between two WAV files of the same rate and length.

Usage: wav-difference.py A.wav B.wav
Prints "frames=N channels=C largest=D at=FRAME peak=P"; exits 1 when the files
differ in rate, channels or length, or hold something other than 32-bit float or
16/24/32-bit integer PCM.
"""
import struct
import sys


def read_wav(path):
    with open(path, "rb") as f:
        data = f.read()
    if data[0:4] != b"RIFF" or data[8:12] != b"WAVE":
        raise ValueError(f"{path}: not a RIFF WAVE file")
    fmt = None
    samples = None
    pos = 12
    while pos + 8 <= len(data):
        chunk_id = data[pos:pos + 4]
        size = struct.unpack_from("<I", data, pos + 4)[0]
        body = data[pos + 8:pos + 8 + size]
        if chunk_id == b"fmt ":
            tag, channels, rate = struct.unpack_from("<HHI", body, 0)
            bits = struct.unpack_from("<H", body, 14)[0]
            if tag == 0xFFFE:  # WAVE_FORMAT_EXTENSIBLE: the real tag opens the sub-format GUID
                tag = struct.unpack_from("<H", body, 24)[0]
            fmt = (tag, channels, rate, bits)
        elif chunk_id == b"data":
            samples = body
        pos += 8 + size + (size & 1)
    if fmt is None or samples is None:
        raise ValueError(f"{path}: no fmt or data chunk")
    tag, channels, rate, bits = fmt
    if tag == 3 and bits == 32:
        values = struct.unpack(f"<{len(samples) // 4}f", samples[: len(samples) // 4 * 4])
    elif tag == 1 and bits in (16, 32):
        code = "h" if bits == 16 else "i"
        scale = float(1 << (bits - 1))
        values = [v / scale for v in struct.unpack(f"<{len(samples) // (bits // 8)}{code}", samples)]
    elif tag == 1 and bits == 24:
        values = [int.from_bytes(samples[i:i + 3], "little", signed=True) / 8388608.0
                  for i in range(0, len(samples) - 2, 3)]
    else:
        raise ValueError(f"{path}: unsupported sample format (tag {tag}, {bits} bits)")
    return rate, channels, values


def main():
    if len(sys.argv) != 3:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    try:
        rate_a, channels_a, a = read_wav(sys.argv[1])
        rate_b, channels_b, b = read_wav(sys.argv[2])
    except (OSError, ValueError, struct.error) as problem:
        print(f"wav-difference: {problem}", file=sys.stderr)
        return 1
    if (rate_a, channels_a, len(a)) != (rate_b, channels_b, len(b)):
        print(f"wav-difference: the files differ in shape: {rate_a} Hz x {channels_a} x {len(a)} "
              f"against {rate_b} Hz x {channels_b} x {len(b)}", file=sys.stderr)
        return 1
    largest, at = 0.0, 0
    for i, (x, y) in enumerate(zip(a, b)):
        d = abs(x - y)
        if d > largest:
            largest, at = d, i
    peak = max((abs(x) for x in a), default=0.0)
    print(f"frames={len(a) // channels_a} channels={channels_a} largest={largest:.9g} "
          f"at={at // channels_a} peak={peak:.9g}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
