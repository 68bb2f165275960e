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

# The standard Plural-Forms of each language, written as translators write them.
EAST_SLAVIC = ("nplurals=3; plural=(n%10==1 && n%100!=11 ? 0 : n%10>=2 && n%10<=4 && "
               "(n%100<10 || n%100>=20) ? 1 : 2);")
CZECH = "nplurals=3; plural=(n==1) ? 0 : (n>=2 && n<=4) ? 1 : 2;"
ARABIC_EXPR = ("(n==0 ? 0 : n==1 ? 1 : n==2 ? 2 : n%100>=3 && n%100<=10 ? 3 : "
               "n%100>=11 ? 4 : 5)")
NOT_ONE = "nplurals=2; plural=(n != 1);"
RULES = {
    "ar": f"nplurals=6; plural={ARABIC_EXPR};",
    "cs": CZECH,
    "fr": "nplurals=2; plural=(n > 1);",
    "pt": "nplurals=2; plural=(n > 1);",
    "ja": "nplurals=1; plural=0;", "ko": "nplurals=1; plural=0;", "zh": "nplurals=1; plural=0;",
    "pl": ("nplurals=3; plural=(n==1 ? 0 : n%10>=2 && n%10<=4 && (n%100<10 || n%100>=20) ? 1 "
           ": 2);"),
    "ro": "nplurals=3; plural=(n==1 ? 0 : (n==0 || (n%100 > 0 && n%100 < 20)) ? 1 : 2);",
    "ru": EAST_SLAVIC,
}
CODES = ["ar", "cs", "da", "de", "el", "es", "fi", "fr", "he", "hu", "it", "ja", "ko", "nl",
         "pl", "pt", "ro", "ru", "sv", "tr", "zh"]


def nplurals(code):
    return int(re.match(r"nplurals=(\d+)", RULES.get(code, NOT_ONE)).group(1))


def po_quote(text):
    return '"' + text.replace("\\", "\\\\").replace('"', '\\"').replace("\n", "\\n") + '"'


def c_quote(text):
    return '"' + text.replace("\\", "\\\\").replace('"', '\\"').replace("?", "\\077") + '"'


def po_unquote(text):
    return text[1:-1].replace('\\"', '"').replace("\\\\", "\\")


def template():
    """The ordinary keys, and the keys with plural forms mapped to their English plural, read
    from the template's entries."""
    keys, plurals = [], {}
    for block in open(POT, encoding="utf-8").read().split("\n\n"):
        m = re.search(r'^msgid (".*")$', block, re.M)
        if not m or m.group(1) == '""':
            continue
        key = po_unquote(m.group(1))
        if re.search(r'^msgctxt "plural"$', block, re.M):
            plurals[key] = po_unquote(re.search(r'^msgid_plural (".*")$', block, re.M).group(1))
        else:
            keys.append(key)
    return keys, plurals


KEYS, PLURAL_KEYS = template()


def entry(key, value, flags=""):
    head = f"#, {flags}\n" if flags else ""
    return f"{head}msgid {po_quote(key)}\nmsgstr {po_quote(value)}\n\n"


def plural_entry(key, forms, english_plural=None):
    plural = english_plural if english_plural is not None else PLURAL_KEYS.get(key, key)
    lines = ['msgctxt "plural"', f"msgid {po_quote(key)}", f"msgid_plural {po_quote(plural)}"]
    lines += [f"msgstr[{i}] {po_quote(f)}" for i, f in enumerate(forms)]
    return "\n".join(lines) + "\n\n"


def sound_value(key):
    # Moves the text around the placeholders the way a translation may, keeping their count.
    return "«" + key + "»"


def sound_forms(key, code):
    return [f"«{key}»[{i}]" for i in range(nplurals(code))]


def header(code):
    return ('msgid ""\nmsgstr ""\n"Content-Type: text/plain; charset=UTF-8\\n"\n'
            f'"Plural-Forms: {RULES.get(code, NOT_ONE)}\\n"\n\n')


def write_catalogue(path, code):
    with open(path, "w", encoding="utf-8") as f:
        f.write(header(code))
        for k in KEYS:
            f.write(entry(k, sound_value(k)))
            if k in PLURAL_KEYS:
                f.write(plural_entry(k, sound_forms(k, code)))


def fresh_dir(name):
    d = os.path.join(SCRATCH, name)
    shutil.rmtree(d, ignore_errors=True)
    os.makedirs(d)
    for code in CODES:
        write_catalogue(os.path.join(d, f"{code}.po"), code)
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


def set_rule(rule):
    return lambda t: re.sub(r'"Plural-Forms: [^"]*"', f'"Plural-Forms: {rule}\\\\n"', t)


def change_forms(key, code, forms):
    return lambda t: t.replace(plural_entry(key, sound_forms(key, code)), plural_entry(key, forms))


ONE = key_with_placeholder()
TWO = key_with_two()
PLURAL = next(k for k in PLURAL_KEYS if k.count("%s") == 1)
# A key whose English plural is a text of its own ("%s items ticked" beside "%s item ticked").
NOUN_PLURAL = next(k for k, p in PLURAL_KEYS.items() if p != k and k.count("%s") == 1)


def forms_of(code, count, broken=None):
    forms = sound_forms(PLURAL, code)[:count]
    forms += [f"«x»[{i}] %s" for i in range(count - nplurals(code))]
    if broken is not None:
        forms[broken[0]] = broken[1]
    return forms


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
     change_value("%s file", "%s archivos", "fuzzy\n#, c-format"), "fuzzy"),
    ("missing catalogue", "ko.po", None, "missing"),
    ("duplicate key in the template", "dustwren.pot",
     lambda t: t + '\nmsgid "Cancel"\nmsgstr ""\n', "duplicate key 'Cancel'"),
    # The count comes from the template: a key it loses is one the catalogues may not have.
    ("key missing from the template", "dustwren.pot",
     lambda t: t.replace('msgid "Cancel"\nmsgstr ""\n', ""), "'Cancel' is not a key"),
    # Plural rules: the header must state its language's standard rule, well formed.
    ("plural rule missing", "ru.po", lambda t: re.sub(r'"Plural-Forms: [^\n]*\n', "", t),
     "no Plural-Forms header"),
    ("plural header malformed", "de.po", set_rule("nplurals=two; plural=(n != 1);"),
     "malformed Plural-Forms"),
    ("plural expression malformed", "ru.po", set_rule("nplurals=3; plural=(n%10==1 ? 0 :;"),
     "malformed plural expression"),
    ("plural expression unbalanced", "pl.po", set_rule("nplurals=3; plural=(n==1 ? 0 : 1"),
     "malformed plural expression"),
    ("plural expression divides by zero", "cs.po", set_rule("nplurals=3; plural=n%0;"),
     "malformed plural expression"),
    ("plural expression is code", "fr.po",
     set_rule("nplurals=2; plural=__import__('os').system('true');"),
     "malformed plural expression"),
    ("unknown plural rule", "de.po", set_rule("nplurals=2; plural=(n > 2);"),
     "unknown plural rule"),
    ("plural rule of another language", "ru.po", set_rule(CZECH),
     "the plural rule of ru is east_slavic"),
    ("nplurals differs from the rule", "ar.po", set_rule(f"nplurals=5; plural={ARABIC_EXPR};"),
     "nplurals=5"),
    # Plural forms: as many as the rule has, each with the key's %s.
    ("a plural form too few", "pl.po", change_forms(PLURAL, "pl", forms_of("pl", 2)),
     "2 plural forms"),
    ("a plural form too many", "ar.po", change_forms(PLURAL, "ar", forms_of("ar", 7)),
     "7 plural forms"),
    ("plural form without its placeholder", "cs.po",
     change_forms(PLURAL, "cs", forms_of("cs", 3, (1, "no placeholder"))), "conversions"),
    ("plural form with another conversion", "ru.po",
     change_forms(PLURAL, "ru", forms_of("ru", 3, (2, "%d x"))), "conversions"),
    ("empty plural form", "he.po", change_forms(PLURAL, "he", forms_of("he", 2, (0, ""))),
     "empty translation"),
    # A catalogue made before the template gave English its plural still repeats the msgid.
    ("msgid_plural differs from the template", "de.po",
     lambda t: t.replace(plural_entry(NOUN_PLURAL, sound_forms(NOUN_PLURAL, "de")),
                         plural_entry(NOUN_PLURAL, sound_forms(NOUN_PLURAL, "de"), NOUN_PLURAL)),
     "differs from the template"),
    ("plural forms missing", "fr.po",
     lambda t: t.replace(plural_entry(PLURAL, sound_forms(PLURAL, "fr")), ""),
     "no plural forms of"),
    ("plural forms of a key without them", "sv.po",
     lambda t: t + plural_entry("Cancel", ["a", "b"]), "no plural entry in the template"),
    ("plural forms without the context", "da.po",
     lambda t: t + f"msgid {po_quote(ONE)}\nmsgid_plural {po_quote(ONE)}\n"
                   'msgstr[0] "%s"\nmsgstr[1] "%s"\n', "belong under msgctxt"),
    ("unknown context", "nl.po", lambda t: t + 'msgctxt "menu"\nmsgid "Cancel"\nmsgstr "x"\n',
     "unknown context"),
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
        if f"const int KEY_COUNT = {len(KEYS)};" not in text:
            failures.append("sound catalogues: the key count is not the template's")
        for code, enum in (("ar", "Arabic"), ("ru", "EastSlavic"), ("fr", "AboveOne"),
                           ("de", "NotOne"), ("ja", "OneForm"), ("ro", "Romanian")):
            if f"VALUES_{code}, PluralRule::{enum}, PLURALS_{code}" not in text:
                failures.append(f"sound catalogues: {code} does not carry the rule {enum}")
        if "[5]" not in text.split("PLURALS_ar")[1].split("};")[0]:
            failures.append("sound catalogues: Arabic lacks its sixth form")
        # English has no catalogue: its two forms are the template's msgid and msgid_plural.
        english = text.split("PLURALS_en")[1].split("};")[0]
        for key, plural in PLURAL_KEYS.items():
            if not (key + plural).isascii():
                continue
            cells = f"{c_quote(key)}, {c_quote(plural)}, nullptr"
            if cells not in english:
                failures.append(f"sound catalogues: English forms of {key!r} are not {cells}")
    # A second run over unchanged input keeps the file as it is (no needless rebuilds).
    if rc == 0:
        before = os.stat(out).st_mtime_ns
        rc2, err2, _ = run(d)
        if rc2 != 0 or os.stat(out).st_mtime_ns != before:
            failures.append(f"unchanged input rewrote the table: {err2}")

    # The same rule written another way (spacing, parentheses) is still the standard one.
    d = fresh_dir("equivalent_rule")
    rewrite(os.path.join(d, "ru.po"), set_rule(
        "nplurals = 3 ; plural = n%10==1&&n%100!=11?0:(n%10>=2&&n%10<=4&&(n%100<10||n%100>=20))"
        "?1:2"))
    rc, err, _ = run(d)
    if rc != 0:
        failures.append(f"an equivalent spelling of the Russian rule was refused: {err}")

    # One more key in the template and the catalogues: the tables grow with it.
    d = fresh_dir("added_key")
    added = "A key the template gained"
    rewrite(os.path.join(d, "dustwren.pot"), lambda t: t + f'\nmsgid "{added}"\nmsgstr ""\n')
    for code in CODES:
        rewrite(os.path.join(d, f"{code}.po"), lambda t: t + entry(added, "x"))
    rc, err, out = run(d)
    if rc != 0:
        failures.append(f"a key added to the template and every catalogue was refused: {err}")
    elif f"const int KEY_COUNT = {len(KEYS) + 1};" not in open(out, encoding="utf-8").read():
        failures.append("added key: the key count did not follow the template")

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

    # Work in progress: a missing catalogue, key or plural entry falls back to English, a broken
    # one does not.
    d = fresh_dir("partial")
    os.unlink(os.path.join(d, "ko.po"))
    rewrite(os.path.join(d, "de.po"), drop_entry("Cancel"))
    rewrite(os.path.join(d, "ru.po"),
            lambda t: t.replace(plural_entry(PLURAL, sound_forms(PLURAL, "ru")), ""))
    rc, err, _ = run(d, "--partial")
    if rc != 0:
        failures.append(f"partial: refused a missing catalogue, key and plural entry: {err}")
    rewrite(os.path.join(d, "fr.po"), change_value("Cancel", ""))
    rc, err, _ = run(d, "--partial")
    if rc == 0:
        failures.append("partial: accepted an empty value")

    for f in failures:
        print("FAIL:", f)
    print(f"{len(BROKEN) + 6 - len(failures)} checks passed, {len(failures)} failed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
