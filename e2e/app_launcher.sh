#!/bin/sh
# Starts the app under test as this script's child, so the harness learns how
# it ended even though the driver launches it: the app's pid and then its
# exit status (128 + N for signal N, as the shell reports it) are written to
# the files the harness names. An ending the driver asks for with a signal is
# passed on to the app, which gets SIGINT as a terminal's foreground program
# does (a shell's background job would start with it ignored).
/usr/bin/env --default-signal=INT "$VC_E2E_APP_BINARY" "$@" &
app=$!
echo "$app" >"$VC_E2E_APP_PID_FILE"
trap 'kill -TERM "$app" 2>/dev/null' TERM INT HUP
while :; do
  wait "$app"
  status=$?
  # A trapped signal also ends the wait; only a reaped app ends the loop.
  kill -0 "$app" 2>/dev/null || break
done
echo "$status" >"$VC_E2E_APP_EXIT_FILE"
exit "$status"
