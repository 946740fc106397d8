"""The byte layout of the records that cross the library's interface.

This is the one place that declares them; a test compares every field's offset and size
with what the C compiler gives for ``huereg.h``, on both word sizes.
"""

import ctypes
from typing import Dict, List, Tuple

# Types of the library's handles and codes. Handles are pointers: they carry bits above
# the lowest 32, which a plain ctypes ``int`` would cut off.
HGLOBAL = ctypes.c_void_p


class _ExponentsOrMatrixABC(ctypes.Union):
    _fields_ = [
        ("exponents", ctypes.c_double * 3),
        ("matrixABC", ctypes.c_double * 9),
    ]


class CSDRecord(ctypes.Structure):
    """One descriptor. A record with n table samples occupies 224 + 8*n bytes."""

    _anonymous_ = ("_place",)
    _fields_ = [
        ("kind", ctypes.c_int32),
        ("space", ctypes.c_int32),
        ("whitePoint", ctypes.c_double * 3),
        ("blackPoint", ctypes.c_double * 3),
        ("matrixLMN", ctypes.c_double * 9),
        ("_place", _ExponentsOrMatrixABC),
        ("lmnTableSizes", ctypes.c_int32 * 3),
        ("abcTableSizes", ctypes.c_int32 * 3),
        ("tableSamples", ctypes.c_double * 1),
    ]


class CSDChromaticities(ctypes.Structure):
    """x, y of the three primaries and of the white."""

    _fields_ = [(name, ctypes.c_double) for name in ("xr", "yr", "xg", "yg", "xb", "yb", "xw", "yw")]


# The bytes before the samples, and the size of one sample.
RECORD_FIXED_BYTES = CSDRecord.tableSamples.offset
SAMPLE_BYTES = ctypes.sizeof(ctypes.c_double)


def record_fields() -> List[Tuple[str, str, int, int]]:
    """Every field of both records as (record, field, offset, size), as C names them."""
    fields = []
    for name, _ in CSDRecord._fields_:
        if name == "_place":
            for member, _ in _ExponentsOrMatrixABC._fields_:
                described = getattr(CSDRecord, member)
                fields.append(("CSDRecord", member, described.offset, described.size))
            continue
        described = getattr(CSDRecord, name)
        fields.append(("CSDRecord", name, described.offset, described.size))
    for name, _ in CSDChromaticities._fields_:
        described = getattr(CSDChromaticities, name)
        fields.append(("CSDChromaticities", name, described.offset, described.size))
    return fields


def record_sizes() -> Dict[str, int]:
    """sizeof of both records."""
    return {
        "CSDRecord": ctypes.sizeof(CSDRecord),
        "CSDChromaticities": ctypes.sizeof(CSDChromaticities),
    }
