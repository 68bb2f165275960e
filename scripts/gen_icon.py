#!/usr/bin/env python3
"""Renders data/dustwren.svg to a PNG and writes it as the byte array of icon_data.

The About card decodes these bytes at run time, so the program carries its icon without reading
any file. The PNG comes from the project's own SVG at every build; nothing is copied by hand.
"""
import argparse
import os
import subprocess
import sys


def render(rsvg, svg, size):
    try:
        done = subprocess.run([rsvg, "-w", str(size), "-h", str(size), "-f", "png", svg],
                              check=True, capture_output=True)
    except (OSError, subprocess.CalledProcessError) as e:
        detail = getattr(e, "stderr", b"") or b""
        sys.exit(f"gen_icon: cannot render {svg} with {rsvg}: {e} {detail.decode(errors='replace')}")
    png = done.stdout
    if not png.startswith(b"\x89PNG\r\n\x1a\n"):
        sys.exit(f"gen_icon: {rsvg} did not produce a PNG for {svg}")
    return png


def source_of(png, svg_name):
    lines = [
        f"// Generated from {svg_name} by scripts/gen_icon.py; do not edit.",
        "",
        '#include "icon_data.h"',
        "",
        "namespace icon_data {",
        "",
        "const unsigned char PNG[] = {",
    ]
    for i in range(0, len(png), 16):
        lines.append("    " + ", ".join(f"0x{b:02X}" for b in png[i:i + 16]) + ",")
    lines += [
        "};",
        "",
        "const size_t PNG_SIZE = sizeof(PNG);",
        "",
        "}  // namespace icon_data",
        "",
    ]
    return "\n".join(lines)


def main():
    ap = argparse.ArgumentParser(description=__doc__)
    ap.add_argument("--rsvg", required=True, help="the rsvg-convert program")
    ap.add_argument("--svg", required=True)
    ap.add_argument("--size", type=int, default=144, help="width and height in pixels")
    ap.add_argument("--out", required=True)
    args = ap.parse_args()

    text = source_of(render(args.rsvg, args.svg, args.size), os.path.basename(args.svg))
    # Written through a temporary file, so an interrupted build never leaves half an array.
    tmp = args.out + ".tmp"
    os.makedirs(os.path.dirname(os.path.abspath(args.out)), exist_ok=True)
    with open(tmp, "w", encoding="utf-8") as f:
        f.write(text)
    os.replace(tmp, args.out)


if __name__ == "__main__":
    main()
