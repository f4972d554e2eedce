# png(name, w, h, f): writes an 8-bit RGBA PNG whose pixel (x, y) is the tuple f(x, y), for the
# scripts that draw the windows' pictures.
import struct, zlib


def png(name, w, h, f):
    raw = b''
    for y in range(h):
        raw += b'\0' + b''.join(bytes(f(x, y)) for x in range(w))
    def chunk(t, d): return struct.pack('>I', len(d)) + t + d + struct.pack('>I', zlib.crc32(t + d) & 0xffffffff)
    open(name, 'wb').write(b'\x89PNG\r\n\x1a\n' + chunk(b'IHDR', struct.pack('>IIBBBBB', w, h, 8, 6, 0, 0, 0)) + chunk(b'IDAT', zlib.compress(raw, 9)) + chunk(b'IEND', b''))
