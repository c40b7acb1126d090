#!/usr/bin/env python3
"""Writes vcr_header.bin beside it: a .Vcr header with every field used, computed from the
field tables of docs/replay-format.md (not from the C++ code). Run it only to change the
format; replay/tests/vcr_format_test.cpp builds the same header and compares."""
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))
OPEN = -1e32


def f32(x):
    return struct.pack('<f', x)


def short_text(s):
    b = s.encode('latin-1')
    return struct.pack('<B', len(b)) + b


def long_text(s):
    b = s.encode('latin-1')
    return struct.pack('<I', len(b)) + b


def fixed(s):
    b = s.encode('latin-1')[:31]
    return b + b'\0' * (32 - len(b))


def entry(slot, driver, prefix, graphics, start, end, appearance=None):
    out = struct.pack('<B', slot) + short_text(driver) + fixed(prefix) + fixed(graphics) + f32(start) + f32(end)
    if appearance is None:
        return out + b'\0'
    texts, colours, values, decals = appearance
    out += b'\x01'
    for t in texts:
        out += short_text(t)
    out += struct.pack('<B', len(colours)) + b''.join(struct.pack('<I', c) for c in colours)
    out += struct.pack('<B', len(values)) + b''.join(struct.pack('<I', v & 0xFFFFFFFF) for v in values)
    out += struct.pack('<B', len(decals)) + b''.join(short_text(d) for d in decals)
    return out


def main():
    out = b'IRSR' + struct.pack('<I', 0x3F816873)
    out += long_text('Oval.scn') + long_text('Oval.AIW')
    out += struct.pack('<BB', 3, 7)
    entries = [
        entry(0, 'Casey Marlow', 'Car03.veh', 'STOCKCAR.GEN', OPEN, OPEN),
        entry(0, 'Dale Renfro', 'Car08.veh', 'STOCKCAR.GEN', 12.5, 30.25,
              (['Korvan', 'Stripes', 'FAST', 'flame', 'Bold'], [0xFF112233, 0x80445566], [1, -2, 300], ['a', 'bc'])),
        entry(10, 'Pace Car', 'PaceCar.veh', 'PACECAR.GEN', 5.0, OPEN),
    ]
    out += struct.pack('<I', len(entries)) + b''.join(entries)
    bookmarks = [(10.0, ''), (20.5, 'x' * 255)]
    out += struct.pack('<B', len(bookmarks))
    for t, name in bookmarks:
        out += f32(t) + short_text(name)
    out += struct.pack('<II', 3, 40) + f32(88.5)
    with open(os.path.join(HERE, 'vcr_header.bin'), 'wb') as f:
        f.write(out)


if __name__ == '__main__':
    main()
