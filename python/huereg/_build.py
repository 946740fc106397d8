"""Descriptors built from primaries by the library."""

import ctypes
import numbers
from typing import Any, Sequence, Tuple, Union

from . import _native
from ._blocks import owned
from ._descriptor import Descriptor, descriptor_from_block
from ._errors import CSD_ERR_ALLOC, CSD_ERR_VALUE, ERROR_NOT_ENOUGH_MEMORY, failure
from ._layout import CSDChromaticities
from ._values import real, reals

Gamma = Union[float, Sequence[float]]


def from_primaries(
    red: Sequence[float], green: Sequence[float], blue: Sequence[float], white: Sequence[float], gamma: Gamma = 2.2
) -> Descriptor:
    """A Cryptic/RGBExp descriptor from the xy chromaticities of three primaries and a
    white, and a gamma (one number, or one a channel), built by the library's
    mkCSDUsingChromsExps. ValueError for a pair that is no chromaticity or a gamma that is
    not positive; HueregError when the library refuses the primaries (on one line, or a
    y of 0)."""
    pairs = [_chromaticity(value, name) for value, name in ((red, "red"), (green, "green"), (blue, "blue"), (white, "white"))]
    gammas = _gammas(gamma)
    chromaticities = CSDChromaticities(*(coordinate for pair in pairs for coordinate in pair))
    exponents = (ctypes.c_double * 3)(*gammas)
    library = _native.library()
    library.clear_last_error()
    handle = library.mkCSDUsingChromsExps(ctypes.byref(chromaticities), 0, exponents)
    if not handle:
        # A null handle says no more than the cause: memory, or values that give no record.
        error = failure("mkCSDUsingChromsExps", CSD_ERR_VALUE)
        if error.cause == ERROR_NOT_ENOUGH_MEMORY:
            error.code = CSD_ERR_ALLOC
        raise error
    with owned(handle):
        return descriptor_from_block(handle, "mkCSDUsingChromsExps")


def _chromaticity(value: Any, what: str) -> Tuple[float, float]:
    x, y = reals(value, 2, what)
    if x < 0 or y < 0 or x + y > 1:
        raise ValueError(f"{what} ({x}, {y}) is no chromaticity: x and y are at least 0 and x + y at most 1")
    return (x, y)


def _gammas(value: Any) -> Tuple[float, float, float]:
    if isinstance(value, numbers.Real):
        one = real(value, "gamma")
        gammas = (one, one, one)
    else:
        gammas = reals(value, 3, "gamma")  # type: ignore[assignment]
    for g in gammas:
        if g <= 0:
            raise ValueError(f"a gamma must be greater than 0, not {g}")
    return gammas
