#!/bin/sh
# Checks that the library's and the tool's sources are formatted as .clang-format says, with
# the clang-format of Debian 12 (version 14: other versions format some lines otherwise).
# Prints each file that differs; `clang-format -i` on it mends it.
set -eu
cd "$(dirname "$0")/.."
format=$(command -v clang-format-14 || command -v clang-format || true)
if [ -z "$format" ]; then
  echo "check-format: clang-format is missing (Debian package clang-format)" >&2
  exit 1
fi
status=0
for file in $(find src tools -name '*.cpp' -o -name '*.h' | sort); do
  if ! "$format" --dry-run --Werror "$file" >/dev/null 2>&1; then
    echo "check-format: $file is not formatted (clang-format -i $file)" >&2
    status=1
  fi
done
exit $status
