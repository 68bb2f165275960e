#!/usr/bin/env python3
"""Runs scripts/gen_i18n.py on small catalogues built from the real template and checks that it
accepts a sound set and refuses each kind of broken one with a message naming the fault.

Usage: gen_i18n_check.py <gen_i18n.py> <dustwren.pot> <scratch dir>
"""
import os
import re
import shutil
import subprocess
import sys

GEN, POT, SCRATCH = sys.argv[1], sys.argv[2], sys.argv[3]
CODES = ["ar", "cs", "da", "de", "el", "es", "fi", "fr", "he", "hu", "it", "ja", "ko", "nl",
         "pl", "pt", "ro", "ru", "sv", "tr", "zh"]


def po_quote(text):
    return '"' + text.replace("\\", "\\\\").replace('"', '\\"').replace("\n", "\\n") + '"'


def template_keys():
    keys = []
    for m in re.finditer(r'^msgid (".*")$', open(POT, encoding="utf-8").read(), re.M):
        key = m.group(1)[1:-1].replace('\\"', '"').replace("\\\\", "\\")
        if key:
            keys.append(key)
    return keys


KEYS = template_keys()


def entry(key, value, flags=""):
    head = f"#, {flags}\n" if flags else ""
    return f"{head}msgid {po_quote(key)}\nmsgstr {po_quote(value)}\n\n"


def sound_value(key):
    # Moves the text around the placeholders the way a translation may, keeping their count.
    return "«" + key + "»"


def write_catalogue(path, entries):
    with open(path, "w", encoding="utf-8") as f:
        f.write('msgid ""\nmsgstr ""\n"Content-Type: text/plain; charset=UTF-8\\n"\n\n')
        for e in entries:
            f.write(e)


def fresh_dir(name):
    d = os.path.join(SCRATCH, name)
    shutil.rmtree(d, ignore_errors=True)
    os.makedirs(d)
    for code in CODES:
        write_catalogue(os.path.join(d, f"{code}.po"), [entry(k, sound_value(k)) for k in KEYS])
    shutil.copy(POT, os.path.join(d, "dustwren.pot"))
    return d


def run(d, *extra):
    out = os.path.join(d, "out", "i18n_data.cpp")
    p = subprocess.run([sys.executable, GEN, "--pot", os.path.join(d, "dustwren.pot"),
                        "--po-dir", d, "--out", out, *extra],
                       capture_output=True, text=True)
    return p.returncode, p.stderr, out


def rewrite(path, fn):
    text = open(path, encoding="utf-8").read()
    new = fn(text)
    assert new != text, f"fixture edit changed nothing in {path}"
    open(path, "w", encoding="utf-8").write(new)


def key_with_placeholder():
    return next(k for k in KEYS if k.count("%s") == 1)


def key_with_two():
    return next(k for k in KEYS if k.count("%s") == 2)


def drop_entry(key):
    return lambda t: t.replace(entry(key, sound_value(key)), "")


def change_value(key, value, flags=""):
    return lambda t: t.replace(entry(key, sound_value(key)), entry(key, value, flags))


ONE = key_with_placeholder()
TWO = key_with_two()

# name, file to break, edit, fragment the message must contain
BROKEN = [
    ("missing key", "de.po", drop_entry("Cancel"), "no translation of 'Cancel'"),
    ("empty value", "fr.po", change_value("Cancel", ""), "empty translation of 'Cancel'"),
    ("placeholder dropped", "ja.po", change_value(ONE, "no placeholder"), "conversions"),
    ("placeholder added", "ar.po", change_value("Cancel", "%s Cancel"), "conversions"),
    ("one of two placeholders", "pl.po", change_value(TWO, "%s only"), "conversions"),
    ("other conversion", "ru.po", change_value(ONE, "%d x"), "conversions"),
    ("positional conversion", "cs.po", change_value(ONE, "%1$s x"), "conversions"),
    ("duplicate key", "zh.po", lambda t: t + entry("Cancel", "again"), "duplicate key 'Cancel'"),
    ("key not in the template", "sv.po", lambda t: t + entry("Not a key", "x"), "not a key"),
    ("fuzzy entry", "it.po", change_value("Cancel", "Annulla", "fuzzy"), "fuzzy"),
    ("fuzzy on its own flag line", "es.po",
     change_value("%s files", "%s archivos", "fuzzy\n#, c-format"), "fuzzy"),
    ("missing catalogue", "ko.po", None, "missing"),
    ("duplicate key in the template", "dustwren.pot",
     lambda t: t + '\nmsgid "Cancel"\nmsgstr ""\n', "duplicate key 'Cancel'"),
    ("key missing from the template", "dustwren.pot",
     lambda t: t.replace('msgid "Cancel"\nmsgstr ""\n', ""), "194 keys"),
]


def main():
    failures = []
    d = fresh_dir("sound")
    rc, err, out = run(d)
    if rc != 0:
        failures.append(f"sound catalogues refused: {err}")
    else:
        text = open(out, encoding="utf-8").read()
        if "VALUES_zh" not in text or "\\302\\253Cancel\\302\\273" not in text:
            failures.append("sound catalogues: generated table lacks the translations")
    # A second run over unchanged input keeps the file as it is (no needless rebuilds).
    if rc == 0:
        before = os.stat(out).st_mtime_ns
        rc2, err2, _ = run(d)
        if rc2 != 0 or os.stat(out).st_mtime_ns != before:
            failures.append(f"unchanged input rewrote the table: {err2}")

    for name, target, edit, fragment in BROKEN:
        d = fresh_dir(re.sub(r"\W+", "_", name))
        path = os.path.join(d, target)
        if edit is None:
            os.unlink(path)
        else:
            rewrite(path, edit)
        rc, err, out = run(d)
        if rc == 0:
            failures.append(f"{name}: accepted")
        elif fragment not in err:
            failures.append(f"{name}: message {err.strip()!r} lacks {fragment!r}")
        elif os.path.exists(out):
            failures.append(f"{name}: wrote a table although it refused")

    # Work in progress: a missing catalogue or key falls back to English, a broken one does not.
    d = fresh_dir("partial")
    os.unlink(os.path.join(d, "ko.po"))
    rewrite(os.path.join(d, "de.po"), drop_entry("Cancel"))
    rc, err, _ = run(d, "--partial")
    if rc != 0:
        failures.append(f"partial: refused a missing catalogue and key: {err}")
    rewrite(os.path.join(d, "fr.po"), change_value("Cancel", ""))
    rc, err, _ = run(d, "--partial")
    if rc == 0:
        failures.append("partial: accepted an empty value")

    for f in failures:
        print("FAIL:", f)
    print(f"{len(BROKEN) + 3 - len(failures)} checks passed, {len(failures)} failed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
