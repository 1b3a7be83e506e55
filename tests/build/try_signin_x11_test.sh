#!/usr/bin/env bash
# scripts/try-with-fake-service as a newcomer runs it, on an X server of its own and with no
# browser on the machine: the sign-in button signs in as the sample user, and the dashboard loads
# that user's data with the session the sign-in brought.
# Usage: try_signin_x11_test.sh BUILD_DIR PORT   (TEROA_SCREENSHOT_DIR keeps a screenshot)
set -euo pipefail
source_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
build=$1
port=$2
service="http://127.0.0.1:${port}"
work=$(mktemp -d)
groups=()

cleanup() {
  local group
  for group in "${groups[@]}"; do kill -TERM -- "-$group" 2>/dev/null || true; done
  rm -rf "$work"
}
trap cleanup EXIT

# wait_for SECONDS WHAT COMMAND...: runs COMMAND until it succeeds, at most SECONDS.
wait_for() {
  local seconds=$1 what=$2
  local deadline=$((SECONDS + seconds))
  shift 2
  until "$@"; do
    if [ "$SECONDS" -ge "$deadline" ]; then
      echo "FAIL: no $what after $seconds s" >&2
      tail -n 40 "$work/try.log" >&2 || true
      return 1
    fi
    sleep 0.2
  done
}

# requested CHECK: the fake service's request log passes a JavaScript test on its entries.
requested() {
  curl -sf "$service/__control/requests" |
    node -e 'let t="";process.stdin.on("data",d=>t+=d).on("end",()=>{const log=JSON.parse(t).data;process.exit(('"$1"')(log)?0:1)})'
}

# A fresh profile: a session kept from an earlier run would skip the sign-in page.
rm -rf "$build/home"

setsid Xvfb -displayfd 3 -screen 0 1600x1000x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
groups+=($!)
wait_for 60 "X display" test -s "$work/display"
export DISPLAY=":$(head -n1 "$work/display")"
setsid openbox >/dev/null 2>&1 &
groups+=($!)

TEROA_FAKE_SERVICE_PORT=$port TEROA_TRY_BUILD_DIR=$build \
  setsid "$source_dir/scripts/try-with-fake-service" >"$work/try.log" 2>&1 &
groups+=($!)
# Builds first: a cold build takes many minutes.
wait_for 2400 "fake service" grep -q "^fake service: $service" "$work/try.log"
# A search walks every window, and fails when one goes while it looks (the program's start makes
# and drops windows of its own): it is asked again until it names the main window.
find_main() {
  main=$(xdotool search --onlyvisible --name '^Teroa$' 2>/dev/null | head -n1) && [ -n "$main" ]
}
wait_for 120 "main window" find_main

# The sign-in page's one control is its button: focus it from the keyboard and press it, again
# until the page is up and the press reaches the service.
press_sign_in() {
  xdotool windowactivate --sync "$main" key --clearmodifiers Tab Return 2>/dev/null || true
  requested 'log => log.some(e => e.path === "/api/auth/google/authorize")'
}
wait_for 120 "authorize request from the sign-in button" press_sign_in
wait_for 60 "code exchange" requested 'log => log.some(e => e.method === "POST" && e.path === "/api/auth/google/callback")'
wait_for 120 "dashboard data loaded with the sample session" requested \
  'log => log.some(e => (e.path ?? "").startsWith("/api/dashboard/") && /^Bearer fake-access-/.test(e.headers.authorization ?? ""))'
wait_for 60 "the sample user read with the sample session" requested \
  'log => log.some(e => e.path === "/api/me" && /^Bearer fake-access-/.test(e.headers.authorization ?? ""))'
if grep -q "sample sign-in:" "$work/try.log"; then
  grep "sample sign-in:" "$work/try.log" >&2
  exit 1
fi

if [ -n "${TEROA_SCREENSHOT_DIR:-}" ]; then
  mkdir -p "$TEROA_SCREENSHOT_DIR"
  import -display "$DISPLAY" -window root "$TEROA_SCREENSHOT_DIR/try-with-fake-service-signed-in.png"
fi
echo "signed in as the sample user; the dashboard loaded its data"
