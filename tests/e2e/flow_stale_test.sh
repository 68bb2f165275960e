#!/usr/bin/env bash
# "Stale ones" judged by each project's last activity, not by the leftovers' own dates: four
# projects in the home, each with a node_modules, whose activity comes from the repository's last
# commit (2 and 400 days ago, the times set through git's environment), from a JetBrains IDE that
# opened a project yesterday whose last commit is a year old, and from VS Code alone. With the
# default period of 90 days the button ticks exactly the two stale ones; the key does the same.
source "$(dirname "$0")/harness.sh"
source "$E2E_DIR/flows_lib.sh"

start_bus
start_display
new_home
NOW=$(date +%s)
DAY=86400
# project DIR DAYS_AGO: a repository whose one commit (and so its last reflog line) is that old.
project_committed() {
    local dir=$1 when=$(($NOW - $2 * DAY))
    mkdir -p "$dir"
    git -C "$dir" init -q
    echo x >"$dir/README"
    git -C "$dir" add README
    GIT_AUTHOR_DATE="@$when +0000" GIT_COMMITTER_DATE="@$when +0000" \
        git -C "$dir" -c user.name=t -c user.email=t@example.org commit -q -m init
    touch -d "@$when" "$dir/README" "$dir"
}
P="$HOME/work"
project_committed "$P/ide" 400
mib_file "$P/ide/node_modules/a/index.js" 4
project_committed "$P/old" 400
mib_file "$P/old/node_modules/a/index.js" 3
mkdir -p "$P/vsc"
mib_file "$P/vsc/node_modules/a/index.js" 2
project_committed "$P/recent" 2
mib_file "$P/recent/node_modules/a/index.js" 1
# The leftovers' own dates say nothing: every node_modules was just written.
# VS Code knows "vsc", last used 200 days ago; its own files are as old.
WS="$XDG_CONFIG_HOME/Code/User/workspaceStorage/0123abcd"
mkdir -p "$WS"
printf '{"folder": "%s"}\n' "$(file_uri "$P/vsc")" >"$WS/workspace.json"
touch -d "@$((NOW - 200 * DAY))" "$WS/workspace.json" "$WS" "$P/vsc"
# A JetBrains IDE opened "ide" yesterday.
JB="$XDG_CONFIG_HOME/JetBrains/IntelliJIdea2024.1/options"
mkdir -p "$JB"
cat >"$JB/recentProjects.xml" <<XML
<application>
  <component name="RecentProjectsManager">
    <option name="additionalInfo">
      <map>
        <entry key="\$USER_HOME\$/work/ide">
          <value>
            <RecentProjectMetaInfo>
              <option name="projectOpenTimestamp" value="$(((NOW - DAY) * 1000))" />
            </RecentProjectMetaInfo>
          </value>
        </entry>
      </map>
    </option>
  </component>
</application>
XML
STALE_BYTES=$(du_bytes "$P/old/node_modules" "$P/vsc/node_modules")
NODE_ROW=$(row_top 0 0)

check "the window maps" start_app
park_pointer
check "the scan ends" wait_for 30 eval 'shows node_modules row_title "$NODE_ROW"'
click "$SIDEBAR_TEXT_X" $((NODE_ROW + 23))
park_pointer
# Largest first: ide (4 MiB), old (3), vsc (2), recent (1).
check "the page lists the four projects' node_modules" \
    wait_for 5 cards_are ide/node_modules old/node_modules vsc/node_modules recent/node_modules
# Each card's age line tells its project's activity beside the leftover's own age.
age_line() { read_text 334 $(($(card_top "$1") + 64)) 700 20; }
check "the card of the IDE's project tells its activity of yesterday" \
    shows_like "*project active*" age_line 0
check "the card committed 400 days ago tells it too" shows_like "*project active*1*y*ago*" age_line 1
entries_line() { read_text 350 111 700 20; }
check "the header tells how much lies in stale projects" \
    shows_like "*$(fmt_bytes "$STALE_BYTES")*in stale projects*" entries_line
header_buttons() { buttons 80 560 1075; }
check "a project page's header has four buttons" \
    wait_for 5 eval '[[ $(shot && header_buttons | wc -l) == 4 ]]'
check "Stale ones is the second" click_header_button 2
park_pointer
check "it ticks the two stale projects' items" wait_for 5 shows "2 items ticked" footer_count
check "the footer sums exactly those" shows "$(fmt_bytes "$STALE_BYTES")" footer_amount
card_ticked() { ! pixel_at 315 $(($(card_top "$1") + 41)) "255,255,255"; }
check "not the one an IDE opened yesterday" eval '! card_ticked 0'
check "the one committed 400 days ago" card_ticked 1
check "the one VS Code last opened 200 days ago" card_ticked 2
check "not the one committed 2 days ago" eval '! card_ticked 3'

check "None clears them" click_header_button 3
park_pointer
check "nothing is ticked" wait_for 5 shows "0 items ticked" footer_count
press ctrl+shift+s
park_pointer
check "Ctrl+Shift+S ticks the same two" wait_for 5 shows "2 items ticked" footer_count
check "with the same sum" shows "$(fmt_bytes "$STALE_BYTES")" footer_amount

close_app
check "the process exits with status 0 (got $APP_STATUS)" test "$APP_STATUS" = 0
finish
