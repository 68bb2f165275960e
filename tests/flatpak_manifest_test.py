#!/usr/bin/env python3
"""The Flatpak manifest, which cannot be built here (the runtime is out of reach), read as
flatpak-builder would: it parses; its app id, command, desktop entry and icon are those of the
tree's desktop entry and metainfo; its version is the one being built; it asks for no permission
beyond the list below, each with a comment above it in the manifest; every session-bus name the
program calls is granted or needs no grant; the CMake options it passes are the project's own.

  flatpak_manifest_test.py SOURCE_DIR VERSION CMAKE
"""
import configparser
import os
import re
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET

import yaml

# Every permission the app may ask for, with what it is for; the manifest says the same in its
# comments. A new one is added here only with the code that needs it.
ALLOWED = {
    "--socket=wayland": "the window on Wayland",
    "--socket=fallback-x11": "the window on X11 where no Wayland runs",
    "--share=ipc": "X11 shared memory",
    "--filesystem=home": "measuring and deleting in the home",
    "--talk-name=org.freedesktop.FileManager1": "showing items in the file manager",
    "--talk-name=org.a11y.Bus": "the screen reader's bus",
}
# Session-bus names in the sources that need no grant: the portals are open to every sandboxed
# app, the bus itself answers everyone, and the appearance namespace is a key read through the
# Settings portal, not a name on the bus.
UNGRANTED = ("org.freedesktop.portal.", "org.freedesktop.DBus", "org.freedesktop.appearance")

errors = []


def expect(what, got, want):
    if got != want:
        errors.append(f"{what}: {got!r}, expected {want!r}")


def main():
    src, version, cmake = sys.argv[1:4]
    data = os.path.join(src, "data")
    manifest_path = os.path.join(data, "flatpak", "io.dustwren.Dustwren.yml")
    with open(manifest_path, encoding="utf-8") as f:
        text = f.read()
    manifest = yaml.safe_load(text)
    if not isinstance(manifest, dict):
        sys.exit(f"FAIL: {manifest_path} is not a mapping")

    meta_files = [n for n in os.listdir(data) if n.endswith(".metainfo.xml")]
    expect("metainfo files in data/", len(meta_files), 1)
    meta_path = os.path.join(data, meta_files[0])
    meta = ET.parse(meta_path).getroot()
    app_id = meta.findtext("id")
    expect("metainfo file name", meta_files[0], f"{app_id}.metainfo.xml")
    expect("app-id", manifest.get("app-id"), app_id)
    expect("manifest file name", os.path.basename(manifest_path), f"{app_id}.yml")

    desktop_name = meta.findtext("launchable[@type='desktop-id']")
    expect("rename-desktop-file (the metainfo's launchable)", manifest.get("rename-desktop-file"),
           desktop_name)
    entry = configparser.ConfigParser(interpolation=None)
    entry.optionxform = str
    if not entry.read(os.path.join(data, desktop_name or "missing"), encoding="utf-8"):
        sys.exit(f"FAIL: the metainfo's launchable {desktop_name!r} is not in data/")
    desktop = entry["Desktop Entry"]
    expect("command (the desktop entry's Exec)", manifest.get("command"),
           desktop["Exec"].split()[0])
    expect("rename-icon (the desktop entry's Icon)", manifest.get("rename-icon"), desktop["Icon"])
    if not os.path.isfile(os.path.join(data, desktop["Icon"] + ".svg")):
        errors.append(f"no data/{desktop['Icon']}.svg for the icon the export renames")
    expect("x-version (project(VERSION))", str(manifest.get("x-version")), version)
    expect("runtime", manifest.get("runtime"), "org.gnome.Platform")
    expect("sdk", manifest.get("sdk"), "org.gnome.Sdk")

    modules = manifest.get("modules") or []
    expect("modules", [m.get("name") for m in modules], ["dustwren"])
    module = modules[0] if modules else {}
    tree = [s for s in module.get("sources", []) if s.get("type") == "dir"]
    root = os.path.normpath(os.path.join(os.path.dirname(manifest_path),
                                         tree[0]["path"])) if tree else ""
    expect("the dir source is the tree", root, os.path.normpath(src))

    # Each permission is one the app needs, and each stands under a comment of its own.
    args = manifest.get("finish-args") or []
    expect("finish-args", sorted(args), sorted(ALLOWED))
    lines = text.splitlines()
    for arg in args:
        at = next((i for i, l in enumerate(lines) if l.strip() == f"- {arg}"), None)
        if at is None or at == 0 or not lines[at - 1].strip().startswith("#"):
            errors.append(f"{arg} has no comment of its own above it")

    # The bus names the program calls, from the string constants of its sources.
    names = set()
    for folder, _, files in os.walk(os.path.join(src, "src")):
        for name in files:
            if name.endswith((".cpp", ".h")):
                with open(os.path.join(folder, name), encoding="utf-8") as f:
                    names |= set(re.findall(r'"((?:org|com|io)\.[A-Za-z0-9_]+(?:\.[A-Za-z0-9_]+)+)"',
                                            f.read()))
    granted = {a.split("=", 1)[1] for a in args if a.startswith(("--talk-name=", "--own-name="))}
    for name in sorted(names):
        if not name.startswith(UNGRANTED) and name not in granted:
            errors.append(f"the program calls {name} on the session bus, which is not granted")
    if "org.freedesktop.FileManager1" not in names:
        errors.append("found no bus name in the sources: the search no longer sees them")

    # The options passed to CMake are the project's own: a configure with them uses every one.
    with tempfile.TemporaryDirectory() as build:
        done = subprocess.run([cmake, "-S", src, "-B", build, "-G", "Ninja",
                               *module.get("config-opts", [])],
                              capture_output=True, text=True)
        if done.returncode != 0:
            errors.append(f"configuring with the manifest's options failed:\n{done.stderr}")
        elif "were not used by the project" in done.stderr:
            errors.append(f"the manifest passes an option CMake does not use:\n{done.stderr}")
        elif os.path.exists(os.path.join(build, "tests")):
            errors.append("-DDUSTWREN_TESTS=OFF still configures the test suite")

    for e in errors:
        print("FAIL:", e)
    print(f"{0 if errors else 1} passed, {1 if errors else 0} failed")
    sys.exit(1 if errors else 0)


if __name__ == "__main__":
    main()
