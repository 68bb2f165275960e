#!/usr/bin/env bash
# What is still in use, through the report on the command line: on a fixture home whose projects
# pin versions beside newer and older installed ones, and whose repositories were last committed
# at chosen times (their reflogs written with those times), the JSON keeps exactly the pinned and
# the newest items with their reasons and projects, and gives each project item its last
# activity, the activity's source and whether it is stale.
source "$(dirname "$0")/harness.sh"

new_home
NOBUS=(env -u DISPLAY -u WAYLAND_DISPLAY -u DBUS_SESSION_BUS_ADDRESS)
NOW=$(date +%s)
DAY=86400

put() { mkdir -p "$(dirname "$1")" && printf '%s' "$2" >"$1"; }
reflog() {
    printf '%040d %040d Dev <dev@example.org> %s +0000\tcommit: work\n' 0 1 "$1" >>"$2"
}

SDK="$HOME/Android/Sdk"
for v in android-33 android-34 android-35; do put "$SDK/platforms/$v/android.jar" x; done
for v in 33.0.2 34.0.0 35.0.0; do put "$SDK/build-tools/$v/aapt" x; done
for v in 24.0.8215888 25.1.8937393 26.1.10909125; do put "$SDK/ndk/$v/source.properties" x; done
for v in gradle-8.2-bin gradle-8.5-bin gradle-8.9-bin; do put "$HOME/.gradle/wrapper/dists/$v/x/z" x; done
for v in 1.70.0 1.75.0 1.80.0; do put "$HOME/.rustup/toolchains/$v-x86_64-unknown-linux-gnu/bin/rustc" x; done

P="$HOME/code"
# Groovy, committed two days ago.
put "$P/shop/settings.gradle" "include ':app'"
put "$P/shop/gradle/wrapper/gradle-wrapper.properties" \
    'distributionUrl=https\://services.gradle.org/distributions/gradle-8.5-bin.zip'
put "$P/shop/app/build.gradle" 'android {
    compileSdkVersion 34
    buildToolsVersion "34.0.0"
    ndkVersion "25.1.8937393"
}'
mkdir -p "$P/shop/.gradle" "$P/shop/.git/logs"
reflog $((NOW - 400 * DAY)) "$P/shop/.git/logs/HEAD"
reflog $((NOW - 2 * DAY)) "$P/shop/.git/logs/HEAD"
# Kotlin and Rust, committed 400 days ago.
put "$P/legacy/app/build.gradle.kts" 'android { compileSdk = 34 }'
put "$P/legacy/rust-toolchain.toml" '[toolchain]
channel = "1.75.0"'
mkdir -p "$P/legacy/app/build" "$P/legacy/.git/logs"
reflog $((NOW - 400 * DAY)) "$P/legacy/.git/logs/HEAD"
# Not committed for a year, opened in a JetBrains IDE yesterday.
mkdir -p "$P/ide/node_modules/x" "$P/ide/.git/logs"
reflog $((NOW - 365 * DAY)) "$P/ide/.git/logs/HEAD"
put "$XDG_CONFIG_HOME/JetBrains/IntelliJIdea2024.1/options/recentProjects.xml" \
    "<application><component name=\"RecentProjectsManager\"><option name=\"additionalInfo\"><map>
<entry key=\"\$USER_HOME\$/code/ide\"><value><RecentProjectMetaInfo>
<option name=\"activationTimestamp\" value=\"$(((NOW - DAY) * 1000))\" />
</RecentProjectMetaInfo></value></entry></map></option></component></application>"
# Known only to VS Code, last used 200 days ago.
mkdir -p "$P/web app/node_modules/x"
WS="$XDG_CONFIG_HOME/Code/User/workspaceStorage/5f1e"
put "$WS/workspace.json" "{\"folder\": \"file://$P/web%20app\"}"
touch -d "@$((NOW - 200 * DAY))" "$WS"
# Hostile pin files beside a good one pin nothing and stop nothing.
mkdir -p "$P/hostile/node_modules" "$P/hostile/gradle/wrapper"
mkfifo "$P/hostile/build.gradle"
ln -s /dev/zero "$P/hostile/rust-toolchain"
ln -s loop "$P/hostile/gradle/wrapper/loop"
ln -s loop "$P/hostile/gradle/wrapper/gradle-wrapper.properties"
head -c 10485760 /dev/zero | tr '\0' 'x' >"$P/hostile/build.gradle.kts"

cat >"$WORK/check.py" <<'PY'
import json, os, sys
home, now = os.environ["HOME"], int(sys.argv[1])
doc = json.load(sys.stdin)
errors = []
def expect(what, got, want):
    if got != want: errors.append(f"{what}: {got!r} != {want!r}")
expect("stale_days", doc.get("stale_days"), 90)
cats = {c["id"]: c for c in doc["categories"]}
def kept(cid):
    return {os.path.basename(i["path"]): (i["kept_reason"], i["kept_by"], i["safety"])
            for i in cats.get(cid, {"items": []})["items"] if i["kept"]}
R = "risky"
expect("platforms", kept("androidPlatforms"),
       {"android-34": ("pinned", ["legacy", "shop"], R), "android-35": ("newest", [], R)})
expect("build tools", kept("androidBuildTools"),
       {"34.0.0": ("pinned", ["shop"], R), "35.0.0": ("newest", [], R)})
expect("ndk", kept("androidNdk"),
       {"25.1.8937393": ("pinned", ["shop"], R), "26.1.10909125": ("newest", [], R)})
expect("gradle", kept("gradleDists"), {"gradle-8.5-bin": ("pinned", ["shop"], R)})
expect("rust", kept("rustupToolchains"),
       {"1.75.0-x86_64-unknown-linux-gnu": ("pinned", ["legacy"], R),
        "1.80.0-x86_64-unknown-linux-gnu": ("newest", [], R)})
P = home + "/code"
want = {P + "/shop": (now - 2 * 86400, "git", False),
        P + "/legacy/app": (now - 400 * 86400, "git", True),
        P + "/ide": (now - 86400, "jetbrains", False),
        P + "/web app": (now - 200 * 86400, "vscode", True)}
got = {}
for c in doc["categories"]:
    for i in c["items"]:
        if i["project"] is not None:
            got.setdefault(i["project"], (i["project_active"], i["activity_source"], i["stale"]))
        elif c["area"] == "projects":
            errors.append("project item without a project: " + i["path"])
for project, w in want.items():
    expect(project, got.get(project), w)
hostile = got.get(P + "/hostile")
if not hostile or hostile[1] != "files" or hostile[2]:
    errors.append(f"hostile: {hostile!r}")
print("; ".join(errors))
sys.exit(1 if errors else 0)
PY

"${NOBUS[@]}" timeout 120 "$DUSTWREN" --report --json --projects "$P" >"$WORK/json" 2>"$WORK/err"
status=$?
check "the report ends with 0 (got $status)" test "$status" = 0
check "nothing on standard error" test ! -s "$WORK/err"
check_usage() { DETAIL=$("$PY" "$WORK/check.py" "$NOW" <"$WORK/json" 2>&1); }
check "kept items, their reasons and each project's activity match the fixture" check_usage

finish
