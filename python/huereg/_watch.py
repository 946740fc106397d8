"""Hearing changes of the current descriptor through a pollable descriptor (host only)."""

import ctypes
import errno as errno_codes
import os
import threading
import warnings
from typing import Any, Optional

from . import _native
from ._errors import (
    ERROR_ACCESS_DENIED,
    ERROR_INVALID_HANDLE,
    ERROR_INVALID_PARAMETER,
    ERROR_NOT_ENOUGH_MEMORY,
    ERROR_NOT_ENOUGH_QUOTA,
    ERROR_PATH_NOT_FOUND,
    HueregError,
    cause_text,
)

# The cause that matches an errno of the watch calls, for libraries that leave only errno.
_ERRNO_CAUSES = {
    errno_codes.ENOENT: ERROR_PATH_NOT_FOUND,
    errno_codes.ENOTDIR: ERROR_PATH_NOT_FOUND,
    errno_codes.ENOSPC: ERROR_NOT_ENOUGH_QUOTA,
    errno_codes.EACCES: ERROR_ACCESS_DENIED,
    errno_codes.ENOMEM: ERROR_NOT_ENOUGH_MEMORY,
    errno_codes.EBADF: ERROR_INVALID_HANDLE,
    errno_codes.EINVAL: ERROR_INVALID_PARAMETER,
}


class Watch:
    """A watch on the store: its descriptor becomes readable after each successful update,
    by any process of any user. Use it with ``selectors`` or asyncio's ``add_reader`` through
    ``fileno()``, and ``read()`` the changes when it is ready. Close it, or use it as a
    context manager.

    HueregError when it cannot open: ``errno`` ENOENT with cause ERROR_PATH_NOT_FOUND when
    the store folder does not exist yet (nothing was stored there), for instance.
    """

    def __init__(self) -> None:
        if _native.IS_WINDOWS:
            raise NotImplementedError(
                "huereg.Watch exists on the host build; on Windows the library posts the registered "
                "window message CSD_CM_System_Color_Space_Change to every top-level window"
            )
        self._library = _native.library()
        self._lock = threading.Lock()
        self._watch: Optional[int] = None
        ctypes.set_errno(0)
        watch = self._library.CCSDWatchOpen()
        if watch < 0:
            raise self._failure("CCSDWatchOpen")
        self._watch = watch

    def fileno(self) -> int:
        """The watch's descriptor (non-blocking, closed on exec). ValueError once closed."""
        watch = self._watch
        if watch is None:
            raise ValueError("the watch is closed")
        return watch

    def read(self) -> int:
        """How many changes were heard since the last reading, 0 if none; never blocks.
        Changes that come close together may count as one, but after a reading current()
        gives the latest descriptor. HueregError with errno ENOENT when the store folder was
        removed or moved away: such a watch hears nothing more."""
        with self._lock:
            if self._watch is None:
                raise ValueError("the watch is closed")
            ctypes.set_errno(0)
            changes = self._library.CCSDWatchRead(self._watch)
            if changes < 0:
                raise self._failure("CCSDWatchRead")
            return int(changes)

    def close(self) -> None:
        """Closes the watch; closing it again does nothing."""
        with self._lock:
            if self._watch is not None:
                self._library.CCSDWatchClose(self._watch)
                self._watch = None

    @property
    def closed(self) -> bool:
        return self._watch is None

    def __enter__(self) -> "Watch":
        return self

    def __exit__(self, *failure: Any) -> None:
        self.close()

    def __del__(self) -> None:
        if getattr(self, "_watch", None) is not None:
            warnings.warn(f"unclosed huereg.Watch {self._watch}", ResourceWarning, stacklevel=2)
            self.close()

    def _failure(self, function: str) -> HueregError:
        error = ctypes.get_errno()
        if self._library.leaves_every_cause or error == errno_codes.EMFILE:
            cause = self._library.last_error()
        else:
            cause = _ERRNO_CAUSES.get(error, 0)
        return HueregError(function, -1, cause, _watch_text(cause, error), errno=error)


def _watch_text(cause: int, error: int) -> str:
    return cause_text(cause, -1) if cause else os.strerror(error)
