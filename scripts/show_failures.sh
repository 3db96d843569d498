#!/usr/bin/env bash
# Prints, from a ctest LastTest.log, what each failed test said about its failure: the
# GoogleTest failure lines and the few after each, or the end of its output when it said
# none. Printed again at the end of a run, where a short excerpt of the log still holds them.
log=$1
[ -f "$log" ] || exit 0
awk '
  /^[0-9]+\/[0-9]+ Test: / { name = $0; sub(/^[0-9]+\/[0-9]+ Test: /, "", name); n = 0; out = 0; next }
  /^Output:$/ { out = 1; next }
  /^<end of output>$/ { out = 0; next }
  out { lines[n++] = $0; next }
  /^Test Failed\./ || /^Test (Fail|Timeout)/ {
    print "=== failed: " name
    shown = 0
    for (i = 0; i < n; i++) {
      if (lines[i] ~ /(: Failure$|: error: |exception thrown|timed out)/) {
        for (j = i; j < n && j < i + 8; j++) print "  " lines[j]
        shown++
        if (shown >= 5) break
      }
    }
    if (!shown) for (i = (n > 15 ? n - 15 : 0); i < n; i++) print "  " lines[i]
    n = 0
  }
' "$log"
