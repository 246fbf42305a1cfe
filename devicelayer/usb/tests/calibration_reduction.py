"""Independent reduction of the four-channel scanner's reference blocks into its five
calibration files. Arguments: dark block, white block, device information (34 bytes as the
device sent them), white target of the ability record, output folder."""
import sys
import numpy as np

dark_path, white_path, info_path, target, out = sys.argv[1:6]
target = int(target)
info = np.fromfile(info_path, np.uint8)
P = int(info[0]) << 8 | int(info[1])
lines = int(info[3]) // 3
ROW = 2820

def be(at):
    return int(info[at]) << 8 | int(info[at + 1])

def joined(path):
    # Each line: infrared part (first sample of each triple), then the visible part.
    block = np.fromfile(path, '<u2').reshape(lines, 2, P, 3).astype(np.int64)
    line = np.empty((lines, P, 4), np.int64)
    line[:, :, 0:3] = block[:, 1]
    line[:, :, 3] = block[:, 0, :, 0]
    return line.reshape(lines, 4 * P)

def trimmed(line):
    s = np.sort(line, axis=0)[lines // 3:]
    return s.sum(axis=0) // s.shape[0]

def rows(line):
    r = np.zeros((4, ROW), np.int64)
    r[:, :P] = line.reshape(P, 4).T
    return r

def save(name, arr):
    np.asarray(arr, '<u2').tofile(out + '/' + name + '.expected')

dark = trimmed(joined(dark_path))
white = trimmed(joined(white_path))
save('dark.bin', rows(dark))
save('white.bin', rows(white))

white = (white - dark) % 65536
# Dark levels: high bytes of 16-bit levels; infrared takes red's.
levels = [be(15), be(17), be(19), be(15)]
offset = np.array([(v & 0xFF) << 8 for v in levels] * P)
dark_s = np.where(dark > offset, dark - offset, 0)
lights = [be(9), be(11), be(13), be(9)]
targets = [((v if v else (target * 16) & 0xFFFF) & 0xFF) << 8 for v in lights]
t = np.array(targets * P)
gain = np.where(white < 16384, t, (t * 16384 + white // 2) // np.maximum(white, 1))

def flatten(row):
    mean = int(row.sum()) // row.size
    t = int(np.float32(mean) * np.float32(1.0) / np.float32(55.0))
    q = mean // t if t else 0
    lo, hi = (mean - q) & 0xFFFF, (mean + q) & 0xFFFF
    return np.where((row >= lo) & (row <= hi), mean, row)

def left(row):
    r = np.zeros(ROW, np.int64)
    r[:P] = np.append(row[1:], row[-1])
    return r

dark_rows = dark_s.reshape(P, 4).T
gain_rows = gain.reshape(P, 4).T
save('darkAvg.bin', [left(flatten(dark_rows[c])) for c in range(4)])
save('whiteAvg.bin', [left(gain_rows[c]) for c in range(4)])
save('IRwhiteAvg.bin', [left(gain_rows[3])] * 9)
print('ok')
