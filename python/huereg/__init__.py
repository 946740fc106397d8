"""The machine's current color space descriptor, from Python.

    >>> import huereg
    >>> srgb = huereg.from_primaries((0.64, 0.33), (0.30, 0.60), (0.15, 0.06), (0.3127, 0.3290))
    >>> huereg.store(srgb, creator="calibrator", description="Monitor 1")
    >>> huereg.current().gammas()
    (2.2, 2.2, 2.2)

A pure-Python package over the installed library (``libhuereg.so.0``, or ``HUEREG32.dll``
on Windows) through ctypes. Every function is safe from any thread.
"""

from ._build import from_primaries
from ._descriptor import Descriptor, Kind, Matrix, Pair, Point, Space, Table
from ._errors import (
    CSD_ERR_ALLOC,
    CSD_ERR_FAIL,
    CSD_ERR_HANDLE,
    CSD_ERR_IO,
    CSD_ERR_KIND,
    CSD_ERR_NOMEM,
    CSD_ERR_NOTRGB,
    CSD_ERR_VALUE,
    CSD_EXPONENTS,
    CSD_OK,
    HueregError,
)
from ._store import current, store
from ._watch import Watch

__all__ = [
    "current",
    "store",
    "from_primaries",
    "Descriptor",
    "Kind",
    "Space",
    "Point",
    "Matrix",
    "Table",
    "Pair",
    "Watch",
    "HueregError",
    "CSD_OK",
    "CSD_EXPONENTS",
    "CSD_ERR_FAIL",
    "CSD_ERR_NOMEM",
    "CSD_ERR_KIND",
    "CSD_ERR_IO",
    "CSD_ERR_HANDLE",
    "CSD_ERR_NOTRGB",
    "CSD_ERR_ALLOC",
    "CSD_ERR_VALUE",
]

__version__ = "0.1.0"
