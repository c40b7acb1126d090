# Reads a CTest LastTest.log and succeeds only when every failed test failed the same way:
# its tests passed and then LeakSanitizer's own thread-stopping tracer crashed while the
# leak check ran at exit ("Tracer caught signal", "LeakSanitizer has encountered a fatal
# error"). That is a fault of the sanitizer's run-time under a loaded machine, not of the
# test, and CI runs such tests once more. Prints each failed test with its verdict.
/^[0-9]+\/[0-9]+ Test: / { name = $3; passed = 0; tracer = 0; next }
/^\[  PASSED  \]/ { passed = 1 }
/Tracer caught signal/ { tracer = 1 }
/^Test Failed\./ {
  failed++
  if (passed && tracer) {
    print "sanitizer tracer crash after a passing run: " name
    crashes++
  } else {
    print "failed: " name
  }
}
END {
  if (failed == 0 || crashes != failed) exit 1
}
