#!/bin/sh
# Runs a test program on a virtual X server (xvfb-run -a, Qt's xcb platform): PROGRAM ARGS...
# Without xvfb-run it prints one line and exits 77, which CTest counts as skipped.
if ! command -v xvfb-run >/dev/null 2>&1; then
  echo "skipped: xvfb-run is not installed (Debian package xvfb)"
  exit 77
fi
QT_QPA_PLATFORM=xcb exec xvfb-run -a -s "-screen 0 1280x1024x24" "$@"
