#!/usr/bin/env bash
# The Windows program and its two libraries import only system DLLs (and the program our
# VBMP3.DLL), and no function that Windows 7 lacks.
#   imports_test.sh <objdump> <file>...
set -euo pipefail
objdump=$1
shift
allowed='^(KERNEL32|USER32|GDI32|ADVAPI32|SHELL32|OLE32|OLEAUT32|COMCTL32|COMDLG32|SHLWAPI|WINSPOOL\.DRV|UUID|MSVCRT|VBMP3)(\.DLL)?$'
# Functions that came with Windows 8 or later.
newer='GetSystemTimePreciseAsFileTime|CreateFile2|GetCurrentThreadStackLimits|SetDefaultDllDirectories|AddDllDirectory|SetThreadDescription|WaitOnAddress|WakeByAddress|CopyFile2|GetOverlappedResultEx|PrefetchVirtualMemory'
status=0
for file in "$@"; do
  dump=$("$objdump" -p "$file")
  while read -r dll; do
    if ! [[ ${dll^^} =~ $allowed ]]; then
      echo "$file: imports $dll, which is not a system DLL" >&2
      status=1
    fi
  done < <(sed -n 's/^\s*DLL Name: //p' <<<"$dump")
  if grep -Ew "$newer" <<<"$dump" >&2; then
    echo "$file: imports a function that Windows 7 lacks (above)" >&2
    status=1
  fi
done
exit $status
