"""The record layout declared in Python against the C header, on both word sizes."""

import shutil
import subprocess
from pathlib import Path
from typing import List

import pytest

from huereg import _layout

PROBE = Path(__file__).with_name("layout_probe.c")


def declared_lines() -> List[str]:
    lines = [f"{record} {field} {offset} {size}" for record, field, offset, size in _layout.record_fields()]
    return lines + [f"{record} sizeof {size}" for record, size in _layout.record_sizes().items()]


@pytest.mark.parametrize("word_flags", [[], ["-m32"]], ids=["native", "32-bit"])
def test_host_compiler_lays_records_out_as_declared(word_flags: List[str], request: pytest.FixtureRequest, tmp_path: Path) -> None:
    cc = request.config.getoption("--cc")
    program = tmp_path / "layout_probe"
    built = subprocess.run(
        [cc, *word_flags, "-std=c11", "-Wall", "-Wextra", "-Werror", "-I", request.config.getoption("--include-dir"),
         str(PROBE), "-o", str(program)],
        capture_output=True, text=True)
    if built.returncode != 0 and word_flags:
        pytest.skip(f"{cc} {' '.join(word_flags)} builds no program here (no multilib): {built.stderr.strip()[:200]}")
    assert built.returncode == 0, built.stderr
    printed = subprocess.run([str(program)], capture_output=True, text=True, check=True).stdout.splitlines()
    assert printed == declared_lines()


@pytest.mark.parametrize("compiler", ["i686-w64-mingw32-gcc", "x86_64-w64-mingw32-gcc"])
def test_windows_header_lays_records_out_as_declared(compiler: str, request: pytest.FixtureRequest, tmp_path: Path) -> None:
    # The Windows build's header (with <windows.h>), checked by the compiler itself: one
    # static assertion a declared offset and size.
    if shutil.which(compiler) is None:
        pytest.skip(f"no {compiler}")
    checks = ["#include <stddef.h>", '#include "huereg.h"']
    for record, field, offset, size in _layout.record_fields():
        checks.append(f'_Static_assert(offsetof({record}, {field}) == {offset}, "{record}.{field} offset");')
        checks.append(f'_Static_assert(sizeof((({record} *)0)->{field}) == {size}, "{record}.{field} size");')
    for record, size in _layout.record_sizes().items():
        checks.append(f'_Static_assert(sizeof({record}) == {size}, "sizeof {record}");')
    source = tmp_path / "layout_checks.c"
    source.write_text("\n".join(checks) + "\n")
    checked = subprocess.run(
        [compiler, "-std=c11", "-fsyntax-only", "-Wall", "-Wextra", "-Werror", "-I",
         request.config.getoption("--include-dir"), str(source)],
        capture_output=True, text=True)
    assert checked.returncode == 0, checked.stderr
