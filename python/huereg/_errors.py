"""The exception the package raises for the library's failures, with the cause in words."""

import ctypes
from typing import Any, Dict, Optional, Tuple

from . import _native

# Result codes: 0 success, positive success with a remark, negative failure.
CSD_OK = 0
CSD_EXPONENTS = 1
CSD_ERR_FAIL = -1
CSD_ERR_NOMEM = -2
CSD_ERR_KIND = -4
CSD_ERR_IO = -10
CSD_ERR_HANDLE = -32
CSD_ERR_NOTRGB = -34
CSD_ERR_ALLOC = -35
CSD_ERR_VALUE = -37

# The causes the package itself looks at, by their Win32 names (the same values on the host).
ERROR_SUCCESS = 0
ERROR_FILE_NOT_FOUND = 2
ERROR_PATH_NOT_FOUND = 3
ERROR_TOO_MANY_OPEN_FILES = 4
ERROR_ACCESS_DENIED = 5
ERROR_INVALID_HANDLE = 6
ERROR_NOT_ENOUGH_MEMORY = 8
ERROR_BAD_FORMAT = 11
ERROR_INVALID_PARAMETER = 87
ERROR_NOT_ENOUGH_QUOTA = 1816

# What a result code says when the library left no cause.
_CODE_TEXTS = {
    CSD_ERR_FAIL: "the operation failed (CSD_ERR_FAIL)",
    CSD_ERR_NOMEM: "out of memory (CSD_ERR_NOMEM)",
    CSD_ERR_KIND: "a kind, or a kind and space, that the operation does not handle (CSD_ERR_KIND)",
    CSD_ERR_IO: "a store file that is missing, unreadable or not a descriptor (CSD_ERR_IO)",
    CSD_ERR_HANDLE: "a record handle that cannot be used (CSD_ERR_HANDLE)",
    CSD_ERR_NOTRGB: "the descriptor is not an RGB descriptor (CSD_ERR_NOTRGB)",
    CSD_ERR_ALLOC: "out of memory for a new record (CSD_ERR_ALLOC)",
    CSD_ERR_VALUE: "a value that gives no descriptor (CSD_ERR_VALUE)",
}


class HueregError(Exception):
    """A failure of the library.

    ``code`` is the result code of the call that failed (``CSD_ERR_...``; -1 for the watch
    calls), ``cause`` the last error it left (a Win32 error code, 0 when it left none) and
    ``function`` the library function. The message is the cause in words. Failures of the
    watch calls also carry the ``errno`` they set.
    """

    def __init__(
        self, function: str, code: int, cause: int, message: Optional[str] = None, errno: Optional[int] = None
    ) -> None:
        super().__init__(message if message is not None else cause_text(cause, code))
        self.function = function
        self.code = code
        self.cause = cause
        self.errno = errno

    def __repr__(self) -> str:
        return f"HueregError({self.function!r}, code={self.code}, cause={self.cause}, {str(self)!r})"

    def __reduce__(self) -> Tuple[Any, Tuple[Any, ...], Dict[str, Any]]:
        # Made again from everything it holds: the default would call the class with the
        # message alone, so that an error raised in a worker process (multiprocessing,
        # concurrent.futures) could not cross back, and copy.copy could not copy it.
        return (type(self), (self.function, self.code, self.cause, str(self), self.errno), self.__dict__)


def cause_text(cause: int, code: int = CSD_ERR_FAIL) -> str:
    """A cause in words: the library's own (CCSDErrorText), the system's on Windows, or a
    text with its number where the library has no words; with no cause, what the result
    code says."""
    if cause == ERROR_SUCCESS:
        return _code_text(code)
    if _native.IS_WINDOWS:
        return str(ctypes.FormatError(cause)).strip()  # type: ignore[attr-defined]
    words = _native.library().CCSDErrorText
    if words is not None:
        text = words(cause)
        if text:
            return text.decode("utf-8", "replace")
    # A library without words for its causes.
    return f"{_code_text(code)}: cause {cause}"


def _code_text(code: int) -> str:
    return _CODE_TEXTS.get(code, f"the operation failed with result {code}")


# Calls that leave a cause only in libraries that name every cause: in older ones the last
# error may still hold an earlier failure's.
_CAUSES_LEFT_LATER = frozenset({"mkCSDUsingChromsExps", "getRGBChromasGammas"})


def failure(function: str, code: int, cause: Optional[int] = None) -> HueregError:
    """The exception of a failed call, with the cause the calling thread's call left."""
    if cause is None:
        library = _native.library()
        left = library.leaves_every_cause or function not in _CAUSES_LEFT_LATER
        cause = library.last_error() if left else ERROR_SUCCESS
    return HueregError(function, code, cause)
