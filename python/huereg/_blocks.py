"""Global memory blocks: every block made here is freed, every lock taken is released, on
every path."""

import ctypes
from contextlib import contextmanager
from typing import Iterator

from . import _native
from ._errors import CSD_ERR_ALLOC, CSD_ERR_HANDLE, HueregError
from ._layout import HGLOBAL


@contextmanager
def new_block(size: int) -> Iterator[int]:
    """A new movable block of `size` bytes, freed when the block of code ends."""
    library = _native.library()
    handle = library.GlobalAlloc(_native.GMEM_MOVEABLE, size)
    if not handle:
        raise HueregError("GlobalAlloc", CSD_ERR_ALLOC, library.last_error())
    try:
        yield handle
    finally:
        library.GlobalFree(handle)


@contextmanager
def owned(handle: int) -> Iterator[int]:
    """A block the library handed out, freed when the block of code ends."""
    try:
        yield handle
    finally:
        _native.library().GlobalFree(handle)


@contextmanager
def handed_out() -> Iterator[HGLOBAL]:
    """A place for the handle of a block the library hands out through a pointer; the block
    it holds when the block of code ends is freed, however it ends. The place is ours before
    the call, so that an interrupt raised as the call returns, before its result is taken,
    cannot lose the block."""
    place = HGLOBAL()
    try:
        yield place
    finally:
        if place.value:
            _native.library().GlobalFree(place.value)


@contextmanager
def locked(handle: int) -> Iterator[int]:
    """The address of a block, locked while the block of code runs."""
    library = _native.library()
    address = library.GlobalLock(handle)
    if not address:
        raise HueregError("GlobalLock", CSD_ERR_HANDLE, library.last_error())
    try:
        yield address
    finally:
        library.GlobalUnlock(handle)


def read_bytes(handle: int) -> bytes:
    """A copy of a block's bytes."""
    size = _native.library().GlobalSize(handle)
    with locked(handle) as address:
        return ctypes.string_at(address, size)


def write_bytes(handle: int, data: bytes) -> None:
    """Copies `data` to the start of a block at least that large."""
    with locked(handle) as address:
        ctypes.memmove(address, data, len(data))
