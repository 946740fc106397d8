"""Checks of the numbers and texts that callers hand in: TypeError for the wrong kind of
value, ValueError for a value that cannot be used."""

import math
import numbers
from typing import Any, Tuple

# The longest header text, in bytes, that the store keeps and reads back whole.
HEADER_TEXT_MAX_BYTES = 255


def real(value: Any, what: str) -> float:
    """A finite real number as a float."""
    if type(value) is float and math.isfinite(value):  # the common case, without the ABC check
        return value
    if isinstance(value, bool) or not isinstance(value, numbers.Real):
        raise TypeError(f"{what} must be a real number, not {type(value).__name__}")
    try:
        number = float(value)
    except OverflowError:  # an int or a fraction beyond the largest float
        raise ValueError(f"{what} must be finite; this {type(value).__name__} is beyond the largest float") from None
    if not math.isfinite(number):
        raise ValueError(f"{what} must be finite, not {number!r}")
    return number


def sequence(value: Any, what: str) -> Tuple[Any, ...]:
    """The items of a list, tuple or other iterable (not a text)."""
    if isinstance(value, (str, bytes, bytearray)):
        raise TypeError(f"{what} must be a sequence of numbers, not {type(value).__name__}")
    try:
        return tuple(value)
    except TypeError:
        raise TypeError(f"{what} must be a sequence, not {type(value).__name__}") from None


def reals(value: Any, count: int, what: str) -> Tuple[float, ...]:
    """Exactly `count` finite real numbers."""
    items = sequence(value, what)
    if len(items) != count:
        raise ValueError(f"{what} must hold {count} numbers, not {len(items)}")
    return tuple([real(item, what) for item in items])


def header_text(value: Any, what: str) -> bytes:
    """A creator or description text as the store writes it (UTF-8): one line of at most
    255 bytes, without a zero, which would cut it short."""
    if not isinstance(value, str):
        raise TypeError(f"{what} must be a str, not {type(value).__name__}")
    for refused, name in (("\n", "a line feed"), ("\r", "a carriage return"), ("\0", "a zero character")):
        if refused in value:
            raise ValueError(f"{what} must not hold {name}")
    encoded = value.encode("utf-8")
    if len(encoded) > HEADER_TEXT_MAX_BYTES:
        raise ValueError(f"{what} is {len(encoded)} bytes long in UTF-8; the store keeps at most {HEADER_TEXT_MAX_BYTES}")
    return encoded
