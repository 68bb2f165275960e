#!/usr/bin/env python3
"""Writes the Debian package's changelog.gz from the releases in the metainfo.

The metainfo is where the releases are written down (the software centres show them), so the
package's changelog is made from it and cannot tell another story. The newest release must be the
version being built: otherwise the build stops, before a package with a stale history is made.
The file is compressed as Debian asks: the best compression and no time stamp, so that two builds
of the same tree give the same bytes.
"""
import argparse
import datetime
import gzip
import sys
import textwrap
import xml.etree.ElementTree as ET


def releases_of(metainfo):
    """(version, date, [change, ...]) for each release, newest first, as the file lists them."""
    try:
        root = ET.parse(metainfo).getroot()
    except (OSError, ET.ParseError) as e:
        sys.exit(f"gen_deb_changelog: cannot read {metainfo}: {e}")
    out = []
    for rel in root.findall("./releases/release"):
        version = rel.get("version")
        date = rel.get("date")
        if not version or not date:
            sys.exit(f"gen_deb_changelog: a release in {metainfo} lacks its version or date")
        changes = []
        desc = rel.find("description")
        if desc is not None:
            for el in desc.iter():
                if el.tag in ("p", "li") and el.text and el.text.strip():
                    changes.append(" ".join(el.text.split()))
        out.append((version, date, changes))
    if not out:
        sys.exit(f"gen_deb_changelog: {metainfo} lists no release")
    return out


def entry(package, version, date, changes, maintainer):
    try:
        day = datetime.datetime.strptime(date, "%Y-%m-%d").replace(tzinfo=datetime.timezone.utc)
    except ValueError:
        sys.exit(f"gen_deb_changelog: release {version}: the date {date!r} is not YYYY-MM-DD")
    lines = [f"{package} ({version}) unstable; urgency=medium", ""]
    for change in changes or [f"Release {version}."]:
        lines += textwrap.wrap(change, width=76, initial_indent="  * ",
                               subsequent_indent="    ")
    # RFC 5322 dates, in English whatever the build's locale.
    days = ["Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"]
    months = ["Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"]
    stamp = f"{days[day.weekday()]}, {day.day:02d} {months[day.month - 1]} {day.year} 00:00:00 +0000"
    lines += ["", f" -- {maintainer}  {stamp}", ""]
    return "\n".join(lines)


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("--metainfo", required=True)
    ap.add_argument("--package", required=True)
    ap.add_argument("--version", required=True, help="the version being built")
    ap.add_argument("--maintainer", required=True, help='"Name <address>"')
    ap.add_argument("--out", required=True)
    args = ap.parse_args()

    releases = releases_of(args.metainfo)
    if releases[0][0] != args.version:
        sys.exit(f"gen_deb_changelog: the newest release in {args.metainfo} is {releases[0][0]}, "
                 f"but the version being built is {args.version}")
    text = "\n".join(entry(args.package, v, d, c, args.maintainer) for v, d, c in releases)
    with open(args.out, "wb") as raw:
        with gzip.GzipFile(filename="", mode="wb", fileobj=raw, compresslevel=9, mtime=0) as gz:
            gz.write(text.encode("utf-8"))


if __name__ == "__main__":
    main()
