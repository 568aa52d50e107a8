#!/bin/sh
# Runs a test on the one processor CTest gave it (the resource "cpus" of scripts/test's resource
# file, read from CTEST_RESOURCE_GROUP_0_CPUS, e.g. "id:3,slots:1"), or as it is without one.
#
# A test whose threads hand work to each other (every logged record goes to the in-process logging
# service and waits for it) spends most of its time waking the other thread on another processor;
# on one processor the hand-over is a plain switch. Six such suites at once took 134 s unpinned and
# 21 s each on a processor of its own.
set -eu
cpus="${CTEST_RESOURCE_GROUP_0_CPUS:-}"
case "$cpus" in
  id:*)
    id="${cpus#id:}"
    id="${id%%,*}"
    if command -v taskset > /dev/null 2>&1; then
      exec taskset -c "$id" "$@"
    fi
    ;;
esac
exec "$@"
