#!/usr/bin/env python3
"""Turns po/*.po into the constant translation tables of i18n_data.

The template po/dustwren.pot lists the keys (the English texts). Every language of the table
below needs po/<code>.po with a non-empty translation of every key, holding as many "%s" as the
key and no other conversion. Anything else stops the build with a message naming the file, the
key and the fault. Keys come out in strcmp (byte) order, as the binary search needs them.
"""
import argparse
import os
import re
import sys

# code, native name, right to left; the order of the language table.
LANGUAGES = [
    ("ar", "العربية", True), ("cs", "Čeština", False), ("da", "Dansk", False),
    ("de", "Deutsch", False), ("el", "Ελληνικά", False), ("en", "English", False),
    ("es", "Español", False), ("fi", "Suomi", False), ("fr", "Français", False),
    ("he", "עברית", True), ("hu", "Magyar", False), ("it", "Italiano", False),
    ("ja", "日本語", False), ("ko", "한국어", False), ("nl", "Nederlands", False),
    ("pl", "Polski", False), ("pt", "Português", False), ("ro", "Română", False),
    ("ru", "Русский", False), ("sv", "Svenska", False), ("tr", "Türkçe", False),
    ("zh", "中文", False),
]
EXPECTED_KEYS = 195

ESCAPES = {"n": "\n", "t": "\t", '"': '"', "\\": "\\", "r": "\r"}


class CatalogError(Exception):
    pass


def unquote(text, where):
    text = text.strip()
    if len(text) < 2 or text[0] != '"' or text[-1] != '"':
        raise CatalogError(f"{where}: expected a quoted string, got {text!r}")
    body, out, i = text[1:-1], [], 0
    while i < len(body):
        c = body[i]
        if c == "\\":
            if i + 1 >= len(body) or body[i + 1] not in ESCAPES:
                raise CatalogError(f"{where}: unknown escape in {text!r}")
            out.append(ESCAPES[body[i + 1]])
            i += 2
        else:
            out.append(c)
            i += 1
    return "".join(out)


def parse_po(path):
    """Returns a list of (msgid, msgstr, fuzzy, line) for every entry except the header."""
    entries, cur, field, fuzzy = [], None, None, False
    lines = open(path, encoding="utf-8").read().split("\n")

    def finish():
        nonlocal cur
        if cur is not None and cur["msgid"] != "":
            entries.append((cur["msgid"], cur["msgstr"], cur["fuzzy"], cur["line"]))
        cur = None

    for n, raw in enumerate(lines, 1):
        line = raw.strip()
        where = f"{path}:{n}"
        if line.startswith("#,"):
            # An entry may carry several flag lines ("#, fuzzy" and then "#, c-format").
            fuzzy = fuzzy or "fuzzy" in line[2:].replace(" ", "").split(",")
            continue
        if not line or line.startswith("#"):
            continue
        if line.startswith("msgctxt") or line.startswith("msgid_plural"):
            raise CatalogError(f"{where}: contexts and plural forms are not used")
        if line.startswith("msgid "):
            finish()
            cur = {"msgid": unquote(line[6:], where), "msgstr": None, "fuzzy": fuzzy, "line": n}
            fuzzy, field = False, "msgid"
        elif line.startswith("msgstr "):
            if cur is None:
                raise CatalogError(f"{where}: msgstr without msgid")
            cur["msgstr"], field = unquote(line[7:], where), "msgstr"
        elif line.startswith('"'):
            if cur is None or field is None:
                raise CatalogError(f"{where}: continuation line outside an entry")
            cur[field] += unquote(line, where)
        else:
            raise CatalogError(f"{where}: cannot read {raw!r}")
    finish()
    return entries


CONVERSION = re.compile(r"%(.?)")


def conversions(text):
    return CONVERSION.findall(text)


def c_string(text):
    out = []
    for b in text.encode("utf-8"):
        if b in (0x22, 0x5C):
            out.append("\\" + chr(b))
        elif 0x20 <= b < 0x7F and b != 0x3F:  # '?' escaped so no trigraph can form
            out.append(chr(b))
        else:
            out.append(f"\\{b:03o}")
    return '"' + "".join(out) + '"'


def load_keys(pot):
    keys = []
    for msgid, _msgstr, _fuzzy, line in parse_po(pot):
        if msgid in keys:
            raise CatalogError(f"{pot}:{line}: duplicate key {msgid!r}")
        keys.append(msgid)
    if len(keys) != EXPECTED_KEYS:
        raise CatalogError(f"{pot}: {len(keys)} keys, expected {EXPECTED_KEYS}")
    for k in keys:
        if any(c != "s" for c in conversions(k)):
            raise CatalogError(f"{pot}: key {k!r} uses a conversion other than %s")
    return sorted(keys, key=lambda k: k.encode("utf-8"))


def load_language(path, code, keys, partial):
    values = {}
    try:
        entries = parse_po(path)
    except FileNotFoundError:
        if partial:
            print(f"warning: {path} missing, {code} falls back to English", file=sys.stderr)
            return list(keys)
        raise CatalogError(f"{path}: missing (every language needs its catalogue)")
    for msgid, msgstr, fuzzy, line in entries:
        where = f"{path}:{line}"
        if msgid in values:
            raise CatalogError(f"{where}: duplicate key {msgid!r}")
        if msgid not in keys:
            raise CatalogError(f"{where}: {msgid!r} is not a key of the template")
        if fuzzy:
            raise CatalogError(f"{where}: {msgid!r} is marked fuzzy")
        if not msgstr:
            raise CatalogError(f"{where}: empty translation of {msgid!r}")
        if conversions(msgstr) != conversions(msgid):
            raise CatalogError(
                f"{where}: {msgstr!r} has conversions {conversions(msgstr)}, "
                f"its key {msgid!r} has {conversions(msgid)}")
        values[msgid] = msgstr
    out = []
    for k in keys:
        if k not in values:
            if partial:
                out.append(k)
                continue
            raise CatalogError(f"{path}: no translation of {k!r}")
        out.append(values[k])
    return out


def generate(keys, tables):
    out = ["// Generated by scripts/gen_i18n.py from po/*.po; do not edit.",
           '#include "i18n_data.h"', "", "namespace i18n_data {", "",
           "const char* const KEYS[KEY_COUNT] = {"]
    out += [f"    {c_string(k)}," for k in keys]
    out += ["};", "", "namespace {", ""]
    for code, _name, _rtl in LANGUAGES:
        out.append(f"const char* const VALUES_{code}[KEY_COUNT] = {{")
        out += [f"    {c_string(v)}," for v in tables[code]]
        out += ["};", ""]
    out += ["}  // namespace", "", "const LangEntry LANGS[LANG_COUNT] = {"]
    for code, name, rtl in LANGUAGES:
        out.append(f"    {{{c_string(code)}, {c_string(name)}, {'true' if rtl else 'false'}, "
                   f"VALUES_{code}}},")
    out += ["};", "", "}  // namespace i18n_data", ""]
    return "\n".join(out)


def main():
    ap = argparse.ArgumentParser(description=__doc__)
    ap.add_argument("--pot", required=True)
    ap.add_argument("--po-dir", required=True)
    ap.add_argument("--out", required=True)
    ap.add_argument("--partial", action="store_true",
                    help="let missing languages and keys fall back to English (work in progress)")
    args = ap.parse_args()
    try:
        keys = load_keys(args.pot)
        tables = {}
        for code, _name, _rtl in LANGUAGES:
            if code == "en":
                tables[code] = list(keys)
            else:
                tables[code] = load_language(f"{args.po_dir}/{code}.po", code, keys, args.partial)
    except CatalogError as e:
        print(f"gen_i18n: {e}", file=sys.stderr)
        return 1
    text = generate(keys, tables)
    try:
        with open(args.out, encoding="utf-8") as f:
            if f.read() == text:
                return 0
    except FileNotFoundError:
        pass
    # Written beside the target and renamed, so an interrupted run never leaves half a table
    # that looks newer than its sources.
    out_dir = os.path.dirname(os.path.abspath(args.out))
    os.makedirs(out_dir, exist_ok=True)
    tmp = f"{args.out}.tmp{os.getpid()}"
    try:
        with open(tmp, "w", encoding="utf-8") as f:
            f.write(text)
        os.replace(tmp, args.out)
    except OSError as e:
        print(f"gen_i18n: cannot write {args.out}: {e}", file=sys.stderr)
        try:
            os.unlink(tmp)
        except OSError:
            pass
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
