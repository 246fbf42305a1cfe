"""Independent reduction of the three-channel scanner's reference blocks into the gain planes
of its calibration upload. Arguments: dark block, white block, device information (34 bytes as
the device sent them). Prints, per plane, the first and last 16 bytes of the upload of the first
pass (gains packed with the dark level) and of the later passes, as the command log shows them."""
import sys
import numpy as np

dark_path, white_path, info_path = sys.argv[1:4]
info = np.fromfile(info_path, np.uint8)
P = int(info[0]) << 8 | int(info[1])
lines = int(info[3]) // 3

def be(at):
    return int(info[at]) << 8 | int(info[at + 1])

def reduced(path):
    # samples of the width the device information gives (byte 2), then shifted left by 4
    block = np.fromfile(path, 'u1' if info[2] == 1 else '<u2').reshape(lines, 3 * P).astype(np.int64)
    s = np.sort(block, axis=0)[lines // 3:]
    return ((s.sum(axis=0) // s.shape[0]) << 4) & 0xFFFF

dark = reduced(dark_path)
white = (reduced(white_path) - dark) % 65536
offset = np.array([be(15), be(17), be(19)] * P)
dark_s = np.where(dark > offset, dark - offset, 0)
lights = [be(9), be(11), be(13)]
t = np.array([v * 16 if v < 256 else v for v in lights] * P)
gain = np.where(white < 1024, t, (t * 1024 + white // 2) // np.maximum(white, 1))
if lights[0] < 256:
    gain = (gain * 16) & 0xFFFF
packed = (gain & 0xFFC0) | (dark_s // 1024)

def shown(values):
    b = np.asarray(values, '<u2').tobytes()
    return '[' + ' '.join('%02X' % x for x in b[:16]) + '] ... [' + ' '.join('%02X' % x for x in b[-16:]) + ']'

for c in range(3):
    print(shown(packed[c::3]))
    print(shown(gain[c::3]))
