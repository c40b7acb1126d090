#!/usr/bin/env python3
"""Writes the race-event golden files beside it: an independent computation of the packed
vehicle states and of one race-control and one pit record of each type, from the bit
layouts in docs/race-events.md (not from the C++ code). Run it only to change a layout."""
import math
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))


def f32(x):
    return struct.unpack('<f', struct.pack('<f', x))[0]


def rnd(value, scale, limit):
    """Round half to even of the single-precision product, saturated to +-limit."""
    r = round(f32(f32(value) * f32(scale)))  # Python's round() is half to even
    return max(-limit, min(limit, r))


def bits(v, n):
    return v & ((1 << n) - 1)


def header(cls, typ, size, sub, session, flags):
    return (((((flags + cls * 4) * 16 + session) * 64 + typ) * 1024 + size) * 64) + sub


SESSION = 7


def record(cls, typ, sub, flags, arg, payload):
    h = header(cls, typ, len(payload), sub, SESSION, flags)
    return struct.pack('<II', h, arg) + bytes(payload)


def time_word(t):
    return struct.unpack('<I', struct.pack('<f', t))[0]


# --- The full state -----------------------------------------------------------------
c0 = 80 | 1 << 7 | (3 + 1) << 8 | 9 << 12 | 1 << 16 | 7125 << 17  # steer .25, gear 3, throttle .6, 712.5
c1 = 0b0101 | 3 << 18 | 1 << 26 | 5 << 28
wheels = [0x2C1A, 0xE265, 0x1038, 0x0000]
vx, vy, vz = rnd(30.0, 32, 8191), rnd(-1.5, 32, 4095), rnd(45.25, 32, 8191)
ax, ay, az = rnd(0.5, 32, 255), rnd(-2.0, 128, 4095), rnd(1.25, 32, 255)
accx, accz = rnd(3.0, 32, 2047), rnd(-6.5, 32, 2047)
vzb = bits(vz, 14)
m0 = bits(vx, 14) | bits(vy, 13) << 14 | (vzb & 31) << 27
m1 = (vzb >> 5) | bits(ax, 9) << 9 | bits(ay, 13) << 18 | (bits(az, 9) & 1) << 31
m2 = (bits(az, 9) >> 1) | bits(accx, 12) << 8 | bits(accz, 12) << 20
pos = (123.456, 7.89, -2345.678)
angles = (0.0, 1.0, 0.0)
full = struct.pack('<II', c0, c1) + struct.pack('<4H', *wheels) + struct.pack('<III', m0, m1, m2)
full += struct.pack('<3f', *pos) + struct.pack('<3f', *angles)
assert len(full) == 52


def pack_position(p):
    x, y, z = rnd(p[0], 64, 2097151), rnd(p[1], 128, 524287), rnd(p[2], 64, 2097151)
    yb = bits(y, 20)
    return bits(x, 22) | (yb & 0x3FF) << 22, bits(z, 22) | (yb >> 10) << 22


def pack_quaternion(q):
    largest = 0
    for i in range(1, 4):
        if not abs(q[largest]) > abs(q[i]):
            largest = i
    sign = -1.0 if q[largest] < 0 else 1.0
    word = largest << 30
    shift = 20
    for i in range(4):
        if i == largest:
            continue
        word |= (rnd(f32(q[i] * sign), 722.66315, 511) + 511) << shift
        shift -= 10
    return word


# Angles (0, 1, 0): a turn of 1 rad about y, quaternion (cos .5, 0, sin .5, 0) in w, x, y, z.
q = (f32(math.cos(0.5)), 0.0, f32(math.sin(0.5)), 0.0)
p0, p1 = pack_position(pos)
wire = full[:28] + struct.pack('<III', p0, p1, pack_quaternion(q))
full_record = record(1, 0, 3, 0, time_word(12.5), full)
wire_record = record(1, 0, 3, 0, time_word(12.5), wire)

# --- The compact state --------------------------------------------------------------
cvx, cvy, cvz = rnd(30.0, 8, 2047), rnd(-1.5, 8, 511), rnd(45.25, 8, 2047)
czb = bits(cvz, 12)
v = bits(cvx, 12) | bits(cvy, 10) << 12 | (czb & 0x3FF) << 22
heading = round(f32(1.0 * f32(10.185916))) % 64
k = (czb >> 10) | heading << 2 | 0 << 8 | 14 << 10  # throttle 0.6: class 0; 712.5 / 50 -> 14
compact = struct.pack('<IIIH', p0, p1, v, k)

# --- A dynamic object ---------------------------------------------------------------
op0, op1 = pack_position((10.5, 2.25, -20.75))
obj = struct.pack('<HIII', 7, op0, op1, pack_quaternion((0.5, 0.5, 0.5, 0.5)))
obj += struct.pack('<3h', rnd(1.0, 64, 32767), rnd(-0.5, 64, 32767), rnd(600.0, 64, 32767))
obj += struct.pack('<3h', rnd(0.25, 128, 32767), rnd(0.0, 128, 32767), rnd(-300.0, 128, 32767))
assert len(obj) == 26

# --- One race-control and one pit record of each type -------------------------------
T = time_word(61.25)
races = [
    (4, 7, 63, 3, T, struct.pack('<3fB', 52.5, 17.25, 18.0, 1) + bytes([2, 0, 1])),
    (4, 8, 4, 3, T, struct.pack('<fHH', 53.125, 0, 3)),
    (4, 8, 10, 3, T, struct.pack('<fHH', 0.0, 2, 65535)),
    (4, 9, 63, 3, T, bytes([0, 128, 255])),
    (4, 10, 63, 3, T, struct.pack('<2H', 0 * 64 + 1, 3 * 64 + 2)),
    (4, 11, 63, 3, T, struct.pack('<H', 17 * 64 + 5)),
    (4, 20, 63, 3, T, struct.pack('<If', 0x00000105, 65.0)),
    (4, 21, 63, 3, T, struct.pack('<if', 3, 3600.0)),
    (4, 22, 63, 3, T, bytes([2, 5])),
    (4, 23, 1, 3, T, bytes([4, 1])),
    (4, 24, 1, 3, T, bytes([0])),
    (4, 26, 2, 3, T, bytes([6])),
    (4, 27, 2, 3, T, b''),
    (4, 28, 5, 3, T, b''),
    (4, 33, 63, 3, T, b''),
    (4, 34, 63, 3, T, b''),
    (4, 37, 63, 3, T, bytes([0x00, 0x42, 0x81, 0x83])),
    (4, 38, 63, 3, T, b''),
    (4, 39, 63, 3, T, bytes([1])),
    (4, 40, 63, 3, T, b''),
    (4, 41, 6, 3, T, b''),
    (4, 42, 63, 3, T, bytes(13) + bytes([1, 0, 2])),
    (4, 43, 7, 3, T, struct.pack('<i', -1)),
    (4, 44, 7, 3, T, b''),
    (4, 45, 7, 3, T, b''),
    (4, 46, 63, 3, T, b''),
    (4, 47, 63, 3, T, b''),
    (6, 0, 2, 3, T, struct.pack('<f', 61.25)),
    (6, 1, 2, 3, T, bytes([3])),
]


def write(name, data):
    with open(os.path.join(HERE, name), 'wb') as f:
        f.write(data)


write('full_state.bin', full_record)
write('wire_state.bin', wire_record)
write('compact_state.bin', compact)
write('object_state.bin', obj)
write('race_records.bin', b''.join(record(*r) for r in races))
