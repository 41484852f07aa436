#!/usr/bin/env bash
# Runs a command holding a lock that every checkout and build tree on this machine shares, after
# waiting for it: for tests that listen on a fixed port, which ctest's resource locks keep apart
# only within one run. What the command leaves running in the background does not hold it on.
# usage: machine-lock.sh NAME COMMAND [ARGS...]
set -euo pipefail
name=${1:?lock name}; shift
locks=/tmp/ombi-marking-locks
mkdir -p "$locks"
exec flock --close "$locks/$name.lock" "$@"
