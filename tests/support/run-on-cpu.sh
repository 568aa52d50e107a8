#!/bin/sh
# Runs a test on the processors CTest gave it (the resource "cpus" of scripts/test's resource file,
# one slot of one processor a group: CTEST_RESOURCE_GROUP_COUNT groups, each read from
# CTEST_RESOURCE_GROUP_<n>_CPUS, e.g. "id:3,slots:1"), or as it is without them. A suite asks for
# one group, or two when its threads must work beside each other (cmake/TestSuites.cmake).
#
# A test whose threads hand work to each other (every logged record goes to the in-process logging
# service and waits for it) spends most of its time waking the other thread on another processor;
# on one processor the hand-over is a plain switch. Six such suites at once took 134 s unpinned and
# 21 s each on a processor of its own.
set -eu
ids=""
group=0
while [ "$group" -lt "${CTEST_RESOURCE_GROUP_COUNT:-0}" ]; do
  eval "cpus=\${CTEST_RESOURCE_GROUP_${group}_CPUS:-}"
  case "$cpus" in
    id:*)
      id="${cpus#id:}"
      ids="${ids:+$ids,}${id%%,*}"
      ;;
  esac
  group=$((group + 1))
done
if [ -n "$ids" ] && command -v taskset > /dev/null 2>&1; then
  exec taskset -c "$ids" "$@"
fi
exec "$@"
