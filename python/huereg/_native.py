"""The installed library, loaded once, with every function's arguments and result declared.

On Linux it is ``libhuereg.so.0`` (found as the dynamic loader finds any library, so
``LD_LIBRARY_PATH`` reaches a build tree); on Windows ``HUEREG32.dll``, whose exports use
the Windows API calling convention, with the global memory calls from kernel32.
"""

import ctypes
import sys
import threading
from typing import Any, Callable, Optional

from ._layout import HGLOBAL, CSDChromaticities

IS_WINDOWS = sys.platform == "win32"
LIBRARY_NAME = "HUEREG32.dll" if IS_WINDOWS else "libhuereg.so.0"

GMEM_MOVEABLE = 0x0002

_c_int32_p = ctypes.POINTER(ctypes.c_int32)
_c_double_p = ctypes.POINTER(ctypes.c_double)


class Library:
    """The library's functions, declared. Each attribute is a foreign function."""

    def __init__(self) -> None:
        if IS_WINDOWS:
            library: Any = ctypes.WinDLL(LIBRARY_NAME, use_last_error=True)  # type: ignore[attr-defined]
            memory: Any = ctypes.WinDLL("kernel32", use_last_error=True)  # type: ignore[attr-defined]
        else:
            library = ctypes.CDLL(LIBRARY_NAME, use_errno=True)
            memory = library
        self._library = library

        self.GlobalAlloc = _memory_call(memory, "GlobalAlloc", HGLOBAL, ctypes.c_uint, ctypes.c_size_t)
        self.GlobalLock = _memory_call(memory, "GlobalLock", ctypes.c_void_p, HGLOBAL)
        self.GlobalUnlock = _memory_call(memory, "GlobalUnlock", ctypes.c_int, HGLOBAL)
        self.GlobalFree = _memory_call(memory, "GlobalFree", HGLOBAL, HGLOBAL)
        self.GlobalSize = _memory_call(memory, "GlobalSize", ctypes.c_size_t, HGLOBAL)

        self.CCSDUpdate = _declare(library.CCSDUpdate, ctypes.c_int32, HGLOBAL, ctypes.c_char_p, ctypes.c_char_p)
        self.CCSDGetInfo = _declare(
            library.CCSDGetInfo,
            ctypes.c_int32,
            ctypes.POINTER(HGLOBAL),
            ctypes.c_char_p,
            ctypes.c_char_p,
            ctypes.c_char_p,
            _c_int32_p,
            _c_int32_p,
        )
        self.mkCSDUsingChromsExps = _declare(
            library.mkCSDUsingChromsExps, HGLOBAL, ctypes.POINTER(CSDChromaticities), ctypes.c_int32, _c_double_p
        )
        self.getRGBChromasGammas = _declare(
            library.getRGBChromasGammas,
            ctypes.c_int32,
            HGLOBAL,
            ctypes.POINTER(CSDChromaticities),
            _c_double_p,
            _c_double_p,
        )

        # Host only: the last error, its words (libraries that have them) and the watch.
        self.CCSDLastError: Optional[Callable[[], int]] = None
        self.CCSDErrorText: Optional[Callable[[int], Optional[bytes]]] = None
        if not IS_WINDOWS:
            self.CCSDLastError = _declare(library.CCSDLastError, ctypes.c_uint32)
            text = getattr(library, "CCSDErrorText", None)
            if text is not None:
                self.CCSDErrorText = _declare(text, ctypes.c_char_p, ctypes.c_uint32)
            self.CCSDWatchOpen = _declare(library.CCSDWatchOpen, ctypes.c_int)
            self.CCSDWatchRead = _declare(library.CCSDWatchRead, ctypes.c_int, ctypes.c_int)
            self.CCSDWatchClose = _declare(library.CCSDWatchClose, None, ctypes.c_int)

    @property
    def leaves_every_cause(self) -> bool:
        """Whether every failure of every call leaves its cause. Host libraries that have
        CCSDErrorText do; older ones leave none for a builder's failure and only errno for
        most of the watch's."""
        return IS_WINDOWS or self.CCSDErrorText is not None

    def clear_last_error(self) -> None:
        """On Windows, a last error of 0 before a call, so that a failure which leaves no
        cause is not taken for an earlier one. The host has no call for it."""
        if IS_WINDOWS:
            ctypes.set_last_error(0)  # type: ignore[attr-defined]

    def last_error(self) -> int:
        """The cause the calling thread's last call of the library left."""
        if IS_WINDOWS:
            return int(ctypes.get_last_error())  # type: ignore[attr-defined]
        assert self.CCSDLastError is not None
        return int(self.CCSDLastError())


def _declare(function: Any, restype: Any, *argtypes: Any) -> Any:
    function.restype = restype
    function.argtypes = list(argtypes)
    return function


def _memory_call(memory: Any, name: str, restype: Any, *argtypes: Any) -> Any:
    # The host library gives the global memory calls names of its own; a library built
    # before that has them under their Win32 names.
    for exported in ("huereg" + name, name):
        function = getattr(memory, exported, None)
        if function is not None:
            return _declare(function, restype, *argtypes)
    raise OSError(f"{LIBRARY_NAME} has no {name}")


_loaded: Optional[Library] = None
_loading = threading.Lock()


def library() -> Library:
    """The library, loaded on first use. OSError when it cannot be loaded."""
    global _loaded
    if _loaded is None:
        with _loading:
            if _loaded is None:
                try:
                    _loaded = Library()
                except OSError as error:
                    raise OSError(f"huereg: cannot load {LIBRARY_NAME}: {error}") from error
    return _loaded
