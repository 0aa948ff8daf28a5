# Long runs, apart from the test suite's sweep (hostile.sh PINPICK long): a script of 2^31 + 1
# lines, whose line count passes a 32-bit one.

begin "a script of 2^31 blank lines and a bad one"
(cd "$T" && { head -c 2147483648 /dev/zero | tr '\0' '\n'; echo frob; } |
  timeout 900 "$bin" script - --data-dir "$D" >"$T/out" 2>"$T/err")
rc=$?
check_rc 2 "2^31 lines"
want_err '^line 2147483649: unknown command'
end_case
