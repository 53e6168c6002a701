#!/bin/sh
# Fails when a binary's RUNPATH has an empty entry: the loader reads an empty entry as
# the current folder, so a libgogo.so there would be loaded in place of ours.
# Usage: no_empty_runpath.sh binary...
status=0
for binary in "$@"; do
  runpath=$(readelf -d "$binary" | sed -n 's/.*(RUNPATH).*\[\(.*\)\]/\1/p')
  case ":$runpath:" in
    *::*) echo "$binary: empty entry in RUNPATH [$runpath]"; status=1 ;;
  esac
done
exit $status
