#!/usr/bin/env bash
# tools/setup-deps.sh while another apt-get holds the package lock: it waits
# for it with a message, then installs; a failure of another kind ends it at
# once. apt-get and dpkg-query are stand-ins here; nothing is installed.
set -u
root="$(cd "$(dirname "$0")/.." && pwd)"
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
mkdir "$dir/bin"
# Nothing installed (so that the test set is missing), and no sudo needed.
printf '#!/bin/sh\nexit 1\n' > "$dir/bin/dpkg-query"
printf '#!/bin/sh\n"$@"\n' > "$dir/bin/sudo"
# Held four times, then free.
cat > "$dir/bin/fake-apt-get" <<STUB
#!/bin/sh
n=\$(cat "$dir/calls" 2>/dev/null || echo 0); n=\$((n + 1)); echo \$n > "$dir/calls"
echo "\$@" >> "$dir/args"
case "\$FAKE_APT" in
  locked) [ \$n -le 4 ] && { echo "E: Could not get lock /var/lib/dpkg/lock-frontend. It is held by process 4242 (apt-get)" >&2; exit 100; } ;;
  broken) echo "E: Unable to locate package nonsense" >&2; exit 100 ;;
esac
exit 0
STUB
chmod +x "$dir/bin/"*
run() {
  rm -f "$dir/calls" "$dir/args"
  PATH="$dir/bin:$PATH" KUDEL_APT_GET=fake-apt-get KUDEL_APT_LOCK_POLL=0.1 KUDEL_APT_LOCK_WAIT=30 \
    FAKE_APT="$1" bash "$root/tools/setup-deps.sh" test > "$dir/out" 2>&1
}
fail() { echo "FAIL: $*"; cat "$dir/out"; exit 1; }

run locked || fail "the install failed while the lock was held for a while"
grep -q "holds the package lock; waiting" "$dir/out" || fail "no message while waiting"
[ "$(cat "$dir/calls")" = 5 ] || fail "apt-get ran $(cat "$dir/calls") times, not 5"
grep -q "DPkg::Lock::Timeout" "$dir/args" || fail "apt-get was not asked to wait for the lock itself"

run broken && fail "a package that cannot be installed was taken as installed"
grep -q "waiting" "$dir/out" && fail "waited on an error that is no lock"
grep -q "apt-get could not install" "$dir/out" || fail "no message for the failed install"
echo "setup-deps: waits for a held lock, fails at once otherwise"
