"""Descriptors as immutable values, and their records in the library's layout."""

import ctypes
import enum
from contextlib import contextmanager
from dataclasses import dataclass
from typing import Any, Iterator, List, Optional, Sequence, Tuple

from . import _native
from ._blocks import new_block, read_bytes, write_bytes
from ._errors import CSD_ERR_KIND, CSD_ERR_VALUE, ERROR_BAD_FORMAT, HueregError, failure
from ._layout import RECORD_FIXED_BYTES, SAMPLE_BYTES, CSDChromaticities, CSDRecord
from ._values import real, reals, sequence

Point = Tuple[float, float, float]
Matrix = Tuple[Point, Point, Point]
Table = Tuple[float, ...]
Pair = Tuple[float, float]


class Kind(enum.IntEnum):
    """How the transfer from the channels to the matrix stage is given."""

    CRYPTIC = 17  # a fixed form named by the space: exponents, or the points alone
    ONE_STAGE = 18  # a sampled table per channel, then the matrix
    TWO_STAGE = 19  # six tables and two matrices


class Space(enum.IntEnum):
    """The color space a descriptor describes."""

    RGB_EXP = 65
    RGB = 66
    CIE_XYZ = 96
    CIE_LAB = 97
    UNKNOWN = 128


_TABLE_CHANNELS = {Kind.ONE_STAGE: 3, Kind.TWO_STAGE: 6}
_SPACE_CODES = frozenset(Space)
_POINTS_ONLY_SPACES = (Space.CIE_XYZ, Space.CIE_LAB)


@dataclass(frozen=True)
class Descriptor:
    """One color space descriptor: how a device's colors map to CIE XYZ.

    ``matrix`` is the 3x3 matrix to XYZ by rows: X, Y and Z of the red, green and blue
    channels. Which of the optional fields a descriptor holds follows from its kind and
    space; the others are None:

    - Cryptic/RGBExp: ``matrix`` and ``exponents`` (one per channel);
    - Cryptic/CIEXYZ and Cryptic/CIELAB: the white and black points alone;
    - OneStage: ``matrix`` and three ``tables``, each the channel's transfer sampled at
      evenly spaced inputs from 0 to 1 (an empty table is the identity);
    - TwoStage: ``matrix``, ``matrix_abc`` (the first stage's matrix) and six ``tables``,
      the three of the matrix stage, then the three of the first stage.

    ``version`` is the store format's version for a descriptor read from the store, else
    None. Values are checked when the descriptor is made: TypeError or ValueError.
    """

    kind: Kind
    space: Space
    white_point: Point
    black_point: Point = (0.0, 0.0, 0.0)
    matrix: Optional[Matrix] = None
    exponents: Optional[Point] = None
    tables: Optional[Tuple[Table, ...]] = None
    matrix_abc: Optional[Matrix] = None
    creator: str = ""
    description: str = ""
    version: Optional[str] = None

    def __post_init__(self) -> None:
        kind = _code(Kind, self.kind, "kind")
        space = _code(Space, self.space, "space")
        set_field = object.__setattr__
        set_field(self, "kind", kind)
        set_field(self, "space", space)
        set_field(self, "white_point", reals(self.white_point, 3, "white_point"))
        set_field(self, "black_point", reals(self.black_point, 3, "black_point"))
        for name in ("creator", "description"):
            if not isinstance(getattr(self, name), str):
                raise TypeError(f"{name} must be a str, not {type(getattr(self, name)).__name__}")
        if self.version is not None and not isinstance(self.version, str):
            raise TypeError(f"version must be a str or None, not {type(self.version).__name__}")

        points_only = kind == Kind.CRYPTIC and space in _POINTS_ONLY_SPACES
        if kind == Kind.CRYPTIC and space not in _POINTS_ONLY_SPACES + (Space.RGB_EXP,):
            raise ValueError(f"a Cryptic descriptor is of space RGB_EXP, CIE_XYZ or CIE_LAB, not {space.name}")
        _expect(self.matrix, not points_only, "matrix", kind, space)
        _expect(self.exponents, kind == Kind.CRYPTIC and space == Space.RGB_EXP, "exponents", kind, space)
        _expect(self.tables, kind in _TABLE_CHANNELS, "tables", kind, space)
        _expect(self.matrix_abc, kind == Kind.TWO_STAGE, "matrix_abc", kind, space)
        if self.matrix is not None:
            set_field(self, "matrix", _matrix(self.matrix, "matrix"))
        if self.matrix_abc is not None:
            set_field(self, "matrix_abc", _matrix(self.matrix_abc, "matrix_abc"))
        if self.exponents is not None:
            set_field(self, "exponents", reals(self.exponents, 3, "exponents"))
        if self.tables is not None:
            set_field(self, "tables", _tables(self.tables, _TABLE_CHANNELS[kind]))

    def chromaticities(self) -> Tuple[Pair, Pair, Pair, Pair]:
        """x, y of the red, green and blue primaries and of the white, as the library's
        getRGBChromasGammas gives them (RGB descriptors only: HueregError otherwise)."""
        found = CSDChromaticities()
        self._extract(ctypes.byref(found), None)
        return ((found.xr, found.yr), (found.xg, found.yg), (found.xb, found.yb), (found.xw, found.yw))

    def gammas(self) -> Point:
        """One gamma a channel: the exponents, or fitted to each table, as the library's
        getRGBChromasGammas gives them (RGB descriptors only: HueregError otherwise)."""
        found = (ctypes.c_double * 3)()
        self._extract(None, found)
        return (found[0], found[1], found[2])

    def _extract(self, chromaticities: Any, gammas: Any) -> None:
        library = _native.library()
        with record_block(self) as handle:
            library.clear_last_error()
            result = library.getRGBChromasGammas(handle, chromaticities, None, gammas)
            if result < 0:
                raise failure("getRGBChromasGammas", result)


def _code(codes: Any, value: Any, what: str) -> Any:
    if isinstance(value, bool) or not isinstance(value, int):
        raise TypeError(f"{what} must be an int code or a {codes.__name__}, not {type(value).__name__}")
    try:
        return codes(value)
    except ValueError:
        raise ValueError(f"{value} is no {codes.__name__} code") from None


def _expect(value: Any, wanted: bool, name: str, kind: Kind, space: Space) -> None:
    if wanted and value is None:
        raise ValueError(f"a {kind.name}/{space.name} descriptor needs {name}")
    if not wanted and value is not None:
        raise ValueError(f"a {kind.name}/{space.name} descriptor has no {name}")


def _matrix(value: Any, what: str) -> Matrix:
    rows = sequence(value, what)
    if len(rows) != 3:
        raise ValueError(f"{what} must have 3 rows, not {len(rows)}")
    r0, r1, r2 = (reals(row, 3, f"{what}[{i}]") for i, row in enumerate(rows))
    return (r0, r1, r2)  # type: ignore[return-value]


def _tables(value: Any, channels: int) -> Tuple[Table, ...]:
    tables = sequence(value, "tables")
    if len(tables) != channels:
        raise ValueError(f"tables must hold {channels} tables, not {len(tables)}")
    checked = []
    for c, table in enumerate(tables):
        samples = sequence(table, f"tables[{c}]")
        checked.append(tuple([real(sample, f"tables[{c}]") for sample in samples]))
    return tuple(checked)


# The record's matrices hold X, Y, Z of each channel in turn: element 3*c + r is row r of
# channel c.
def _store_order(rows: Matrix) -> List[float]:
    return [rows[r][c] for c in range(3) for r in range(3)]


def _rows(m: Sequence[float]) -> Matrix:
    return ((m[0], m[3], m[6]), (m[1], m[4], m[7]), (m[2], m[5], m[8]))


def record_bytes(descriptor: Descriptor) -> bytes:
    """The descriptor as a record: the fixed part, then the samples. Every channel's table
    is stored as its own."""
    record = CSDRecord()
    record.kind = descriptor.kind
    record.space = descriptor.space
    record.whitePoint[:] = descriptor.white_point
    record.blackPoint[:] = descriptor.black_point
    if descriptor.matrix is not None:
        record.matrixLMN[:] = _store_order(descriptor.matrix)
    if descriptor.exponents is not None:
        record.exponents[:] = descriptor.exponents
    if descriptor.matrix_abc is not None:
        record.matrixABC[:] = _store_order(descriptor.matrix_abc)
    samples: List[float] = []
    if descriptor.tables is not None:
        sizes = [len(table) for table in descriptor.tables]
        record.lmnTableSizes[:] = sizes[:3]
        record.abcTableSizes[:] = (sizes[3:] + [0, 0, 0])[:3]
        for table in descriptor.tables:
            samples.extend(table)
    fixed = bytes(record)[:RECORD_FIXED_BYTES]
    return fixed + bytes((ctypes.c_double * len(samples))(*samples))


@contextmanager
def record_block(descriptor: Descriptor) -> Iterator[int]:
    """A new block holding the descriptor's record, freed when the block of code ends."""
    data = record_bytes(descriptor)
    # At least as large as the C type, as a C program allocates it.
    with new_block(max(len(data), ctypes.sizeof(CSDRecord))) as handle:
        write_bytes(handle, data)
        yield handle


def _bad_record(function: str, why: str) -> HueregError:
    return HueregError(function, CSD_ERR_VALUE, ERROR_BAD_FORMAT, f"the library handed out a record {why}")


def _read_tables(sizes: Sequence[int], raw: bytes, function: str) -> Tuple[Table, ...]:
    # A size s > 0 is a table of its own, 0 the identity, -k the table of earlier channel k.
    own = sum(size for size in sizes if size > 0)
    if len(raw) < RECORD_FIXED_BYTES + own * SAMPLE_BYTES:
        raise _bad_record(function, "whose block is shorter than its table sizes")
    samples = (ctypes.c_double * own).from_buffer_copy(raw, RECORD_FIXED_BYTES)
    tables: List[Table] = []
    at = 0
    for c, size in enumerate(sizes):
        if size >= 0:
            tables.append(tuple(samples[at : at + size]))
            at += size
        elif -size <= c and sizes[-size - 1] > 0:
            tables.append(tables[-size - 1])
        else:
            raise _bad_record(function, f"whose table size {size} of channel {c + 1} names no table")
    return tuple(tables)


def descriptor_from_block(
    handle: int, function: str, creator: str = "", description: str = "", version: Optional[str] = None
) -> Descriptor:
    """The descriptor of a record block (which stays the caller's) that `function` handed
    out; a record that is no descriptor raises HueregError in that function's name."""
    raw = read_bytes(handle)
    if len(raw) < RECORD_FIXED_BYTES:
        raise _bad_record(function, f"of {len(raw)} bytes")
    record = CSDRecord.from_buffer_copy(raw[:RECORD_FIXED_BYTES].ljust(ctypes.sizeof(CSDRecord), b"\0"))
    try:
        kind = Kind(record.kind)
    except ValueError:
        raise HueregError(function, CSD_ERR_KIND, ERROR_BAD_FORMAT, f"the library handed out a record of kind {record.kind}") from None
    # The library names every space code it does not know "unknown".
    space = Space(record.space) if record.space in _SPACE_CODES else Space.UNKNOWN
    points_only = kind == Kind.CRYPTIC and space in _POINTS_ONLY_SPACES
    tables = None
    if kind in _TABLE_CHANNELS:
        sizes = list(record.lmnTableSizes) + list(record.abcTableSizes)
        tables = _read_tables(sizes[: _TABLE_CHANNELS[kind]], raw, function)
    try:
        return Descriptor(
            kind=kind,
            space=space,
            white_point=tuple(record.whitePoint),  # type: ignore[arg-type]
            black_point=tuple(record.blackPoint),  # type: ignore[arg-type]
            matrix=None if points_only else _rows(record.matrixLMN),
            exponents=tuple(record.exponents) if kind == Kind.CRYPTIC and space == Space.RGB_EXP else None,  # type: ignore[arg-type]
            tables=tables,
            matrix_abc=_rows(record.matrixABC) if kind == Kind.TWO_STAGE else None,
            creator=creator,
            description=description,
            version=version,
        )
    except ValueError as refused:
        raise _bad_record(function, f"that is no descriptor: {refused}") from None
