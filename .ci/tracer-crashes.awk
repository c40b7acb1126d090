# Reads a CTest LastTest.log and succeeds only when every failed test failed the same way:
# its tests passed and then LeakSanitizer's own thread-stopping tracer crashed while the
# leak check ran at exit ("Tracer caught signal", "LeakSanitizer has encountered a fatal
# error"). That is the checker failing, not the test. Prints each failed test with its
# verdict, and writes each such test's folder and command, tab-separated, one test a line,
# to the file named by the variable `reruns`.
/^[0-9]+\/[0-9]+ Test: / { name = $3; passed = 0; tracer = 0; dir = ""; cmd = ""; next }
/^Command: / { cmd = substr($0, 10) }
/^Directory: / { dir = substr($0, 12) }
/^\[  PASSED  \]/ { passed = 1 }
/Tracer caught signal/ { tracer = 1 }
/^Test Failed\./ {
  failed++
  if (passed && tracer) {
    print "the leak checker's tracer faulted after a passing run: " name
    print dir "\t" cmd > reruns
    crashes++
  } else {
    print "failed: " name
  }
}
END {
  if (failed == 0 || crashes != failed) exit 1
}
