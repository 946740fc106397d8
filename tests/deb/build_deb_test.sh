#!/bin/sh
# scripts/build-deb.sh on a small checkout of its own, whose debian/rules records the
# DEB_BUILD_OPTIONS that dpkg-buildpackage hands it and stops at `clean`: so no package is
# built, and the cases take a second.
#   - a tracked file that cannot be copied stops the script before dpkg-buildpackage starts;
#   - JOBS gives the parallel build, a parallel= in DEB_BUILD_OPTIONS wins over it, and the
#     rules see one parallel= only, with the other options beside it.
#   build_deb_test.sh WORK_DIR
set -eu
PATH=/usr/sbin:/usr/bin:/sbin:/bin
export PATH
checkout=$(cd "$(dirname "$0")/../.." && pwd)
mkdir -p "$1"
work=$(cd "$1" && pwd)/build-deb-test
passed=0

fail() {
  echo "build_deb_test: FAILED: $*" >&2
  echo "build_deb_test: $passed passed, 1 failed"
  exit 1
}
pass() { echo "build_deb_test: ok: $*"; passed=$((passed + 1)); }

rm -rf "$work"
fixture=$work/checkout
mkdir -p "$fixture/scripts" "$fixture/debian"
cp "$checkout/scripts/build-deb.sh" "$fixture/scripts/"
cp "$checkout/debian/changelog" "$fixture/debian/"
printf 'Source: huereg\nMaintainer: A <a@example.org>\nRules-Requires-Root: no\n\n' >"$fixture/debian/control"
printf 'Package: huereg-fixture\nArchitecture: all\nDescription: fixture\n fixture\n' \
  >>"$fixture/debian/control"
# shellcheck disable=SC2016  # the rules read $$DEB_BUILD_OPTIONS when make runs them
printf '#!/usr/bin/make -f\nclean:\n\t@echo "$$DEB_BUILD_OPTIONS" >"%s/options"\n\t@exit 1\n' "$work" >"$fixture/debian/rules"
chmod +x "$fixture/debian/rules"
echo "a tracked file" >"$fixture/tracked"
git -C "$fixture" init -q
git -C "$fixture" add -A

# Runs build-deb.sh in the fixture; OPTIONS and JOBS as given, its output in $work/log.
build() {
  rm -f "$work/options"
  env DEB_BUILD_OPTIONS="$1" JOBS="$2" "$fixture/scripts/build-deb.sh" "$work/out" \
    >"$work/log" 2>&1
}

rm "$fixture/tracked"
if build "" 2; then
  fail "build-deb.sh went on with a tracked file it could not copy: $(cat "$work/log")"
fi
[ ! -e "$work/options" ] || fail "dpkg-buildpackage ran on a copy that lacks a tracked file"
grep -q 'could not be copied' "$work/log" || fail "the failure names no cause: $(cat "$work/log")"
pass "a tracked file that cannot be copied stops the build before it starts"
echo "a tracked file" >"$fixture/tracked"

# DEB_BUILD_OPTIONS, JOBS, and the options the rules must see.
while IFS='|' read -r given jobs expected; do
  build "$given" "$jobs" || true
  [ -e "$work/options" ] || fail "dpkg-buildpackage did not run: $(cat "$work/log")"
  seen=$(cat "$work/options")
  [ "$seen" = "$expected" ] ||
    fail "DEB_BUILD_OPTIONS='$given' JOBS=$jobs gave the rules '$seen', not '$expected'"
done <<'EOF'
|3|parallel=3
nocheck|3|parallel=3 nocheck
parallel=1|7|parallel=1
nocheck parallel=2|7|nocheck parallel=2
EOF
pass "JOBS sets parallel=, one given in DEB_BUILD_OPTIONS wins, the other options pass"
echo "build_deb_test: $passed passed, 0 failed"
rm -rf "$work"
