#!/usr/bin/env python3
"""Reads named fields of a scanner library model data file at their documented offsets.

Usage: model_data_regions.py FILE name=format@offset ...
Prints one line "name value" per field, or "size N" first. The format is a struct code.
"""
import struct
import sys


def main():
    path = sys.argv[1]
    with open(path, "rb") as f:
        data = f.read()
    print("size", len(data))
    for field in sys.argv[2:]:
        name, rest = field.split("=", 1)
        fmt, offset = rest.split("@", 1)
        (value,) = struct.unpack_from("<" + fmt, data, int(offset))
        print(name, value)


if __name__ == "__main__":
    main()
