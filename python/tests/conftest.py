"""The package's tests run against a build tree: the library from the loader's path
(LD_LIBRARY_PATH), the package from this folder, ccsd and the C compiler named by options.
Every test has a store folder of its own and ends with every block freed and unlocked."""

import os
import shutil
import threading
from pathlib import Path
from typing import Dict, Iterator, Set

import pytest

import huereg
from huereg import _native


def pytest_addoption(parser: pytest.Parser) -> None:
    parser.addoption("--ccsd", default=shutil.which("ccsd"), help="the ccsd program of the build")
    parser.addoption("--cc", default=os.environ.get("CC", "cc"), help="the host's C compiler")
    parser.addoption(
        "--include-dir",
        default=str(Path(__file__).resolve().parents[2] / "include"),
        help="the folder of huereg.h",
    )


@pytest.fixture
def ccsd(request: pytest.FixtureRequest) -> str:
    program = request.config.getoption("--ccsd")
    if not program:
        pytest.fail("no ccsd: give the build's with --ccsd")
    return str(program)


@pytest.fixture(autouse=True)
def store_dir(tmp_path: Path, monkeypatch: pytest.MonkeyPatch) -> Path:
    """A store folder of the test's own, private to the user, that the library and ccsd
    use; no setting of the caller's reaches the user's own store."""
    folder = tmp_path / "store"
    folder.mkdir(mode=0o700)
    monkeypatch.delenv("HUEREG_STORE_DIR", raising=False)
    monkeypatch.delenv("XDG_DATA_HOME", raising=False)
    monkeypatch.setenv("WINDIR", str(folder))
    return folder


class BlockLedger:
    """Counts the blocks the package makes or is handed and the locks it takes on them."""

    def __init__(self, library: _native.Library) -> None:
        self.live: Set[int] = set()
        self.locks: Dict[int, int] = {}
        self.freed_twice: Set[int] = set()
        self.largest = 0  # the largest handle seen
        self._guard = threading.Lock()
        self._library = library

    def made(self, handle: int) -> None:
        if handle:
            with self._guard:
                self.live.add(handle)
                self.largest = max(self.largest, handle)

    def freed(self, handle: int) -> None:
        with self._guard:
            if handle in self.live:
                self.live.discard(handle)
            else:
                self.freed_twice.add(handle)

    def locked(self, handle: int, by: int) -> None:
        with self._guard:
            self.locks[handle] = self.locks.get(handle, 0) + by

    def install(self, monkeypatch: pytest.MonkeyPatch) -> None:
        library = self._library
        originals = {name: getattr(library, name) for name in (
            "GlobalAlloc", "GlobalFree", "GlobalLock", "GlobalUnlock", "mkCSDUsingChromsExps", "CCSDGetInfo")}

        def alloc(flags: int, size: int) -> int:
            handle = originals["GlobalAlloc"](flags, size)
            self.made(handle)
            return handle

        def free(handle: int) -> int:
            self.freed(handle)
            return originals["GlobalFree"](handle)

        def lock(handle: int) -> int:
            address = originals["GlobalLock"](handle)
            if address:
                self.locked(handle, 1)
            return address

        def unlock(handle: int) -> int:
            self.locked(handle, -1)
            return originals["GlobalUnlock"](handle)

        def build(*arguments: object) -> int:
            handle = originals["mkCSDUsingChromsExps"](*arguments)
            self.made(handle)
            return handle

        def read(place: object, *arguments: object) -> int:
            result = originals["CCSDGetInfo"](place, *arguments)
            self.made(place._obj.value)  # type: ignore[attr-defined]
            return result

        for name, wrapper in (("GlobalAlloc", alloc), ("GlobalFree", free), ("GlobalLock", lock),
                              ("GlobalUnlock", unlock), ("mkCSDUsingChromsExps", build), ("CCSDGetInfo", read)):
            monkeypatch.setattr(library, name, wrapper)


@pytest.fixture(autouse=True)
def blocks(monkeypatch: pytest.MonkeyPatch) -> Iterator[BlockLedger]:
    """After every test, success or failure path: no block left, none freed twice, no lock
    left held."""
    ledger = BlockLedger(_native.library())
    ledger.install(monkeypatch)
    yield ledger
    assert ledger.live == set(), "blocks never freed"
    assert ledger.freed_twice == set(), "blocks freed that were not live"
    assert {h: n for h, n in ledger.locks.items() if n} == {}, "locks left held"


@pytest.fixture
def srgb() -> huereg.Descriptor:
    return huereg.from_primaries((0.64, 0.33), (0.30, 0.60), (0.15, 0.06), (0.3127, 0.3290), gamma=2.2)
