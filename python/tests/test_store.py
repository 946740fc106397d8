"""Descriptors stored and read back, against what ccsd shows of the same store."""

import dataclasses
import json
import subprocess
from pathlib import Path
from typing import Any, Callable, Dict

import pytest

import huereg
from conftest import BlockLedger
from huereg import Descriptor, Kind, Space, _native

# The store keeps 6 decimals of points and matrices, 2 of exponents and 4 of samples; ccsd
# shows them with as many.
POINT = 1e-6
EXPONENT = 5e-3
SAMPLE = 5e-5

SRGB_PRIMARIES = ((0.64, 0.33), (0.30, 0.60), (0.15, 0.06), (0.3127, 0.3290))


def show(ccsd: str) -> Dict[str, Any]:
    shown = subprocess.run([ccsd, "show", "--json"], capture_output=True, text=True, check=True)
    return json.loads(shown.stdout)


def one_stage(srgb: Descriptor) -> Descriptor:
    ramp = tuple(i / 15 for i in range(16))
    return Descriptor(kind=Kind.ONE_STAGE, space=Space.RGB, white_point=srgb.white_point,
                      black_point=(0.001, 0.002, 0.003), matrix=srgb.matrix,
                      tables=(tuple(v**2.2 for v in ramp), (0.0, 0.5, 1.0), ()))


def two_stage(srgb: Descriptor) -> Descriptor:
    assert srgb.matrix is not None
    return Descriptor(kind=Kind.TWO_STAGE, space=Space.CIE_LAB, white_point=srgb.white_point,
                      matrix=srgb.matrix, matrix_abc=((1, 0.5, 0), (0, 1, 0), (0, 0.25, 1)),
                      tables=((0.0, 1.0), (), (0.0, 0.3, 1.0), (), (0.0, 1.0), (0.2,)))


CASES: Dict[str, Callable[[Descriptor], Descriptor]] = {
    "Cryptic RGBExp": lambda srgb: dataclasses.replace(srgb, exponents=(2.2, 2.0, 1.8)),
    "OneStage RGB": one_stage,
    "TwoStage CIELAB": two_stage,
    "Cryptic CIEXYZ": lambda srgb: Descriptor(kind=17, space=96, white_point=(0.9505, 1, 1.089), black_point=(0.01, 0.01, 0.01)),
}


def assert_shown_as(descriptor: Descriptor, shown: Dict[str, Any]) -> None:
    assert (shown["creator"], shown["description"], shown["version"]) == (
        descriptor.creator, descriptor.description, descriptor.version)
    assert (shown["kind"]["code"], shown["space"]["code"]) == (descriptor.kind, descriptor.space)
    assert descriptor.white_point == pytest.approx(shown["whitePoint"], abs=POINT)
    assert descriptor.black_point == pytest.approx(shown["blackPoint"], abs=POINT)
    if descriptor.matrix is None:
        assert "matrixLMNRows" not in shown
    else:
        assert [list(row) for row in descriptor.matrix] == [pytest.approx(row, abs=POINT) for row in shown["matrixLMNRows"]]
    if descriptor.matrix_abc is not None:
        assert [list(row) for row in descriptor.matrix_abc] == [pytest.approx(row, abs=POINT) for row in shown["matrixABCRows"]]
    if descriptor.exponents is not None:
        assert descriptor.exponents == pytest.approx(shown["exponents"], abs=EXPONENT)
    if descriptor.tables is not None:
        assert [len(table) for table in descriptor.tables] == shown["tableSizes"]
    if "primaries" in shown:
        p = shown["primaries"]
        expected = [(p[c]["x"], p[c]["y"]) for c in ("red", "green", "blue", "white")]
        assert [list(pair) for pair in descriptor.chromaticities()] == [pytest.approx(pair, abs=POINT) for pair in expected]
        assert descriptor.gammas() == pytest.approx(shown["gammas"], abs=SAMPLE)


@pytest.mark.parametrize("case", CASES, ids=list(CASES))
def test_a_stored_descriptor_reads_back_as_ccsd_shows_it(case: str, ccsd: str, srgb: Descriptor, store_dir: Path) -> None:
    stored = CASES[case](srgb)
    huereg.store(stored, creator="calibrator", description=f"Monitor 1, {case}")
    read = huereg.current()
    assert read is not None
    assert_shown_as(read, show(ccsd))
    # What went in comes back within the store's decimals, tables sample for sample.
    assert read.kind == stored.kind and read.space == stored.space
    assert read.white_point == pytest.approx(stored.white_point, abs=POINT)
    if stored.tables is not None:
        assert read.tables is not None
        for got, put in zip(read.tables, stored.tables):
            assert got == pytest.approx(put, abs=SAMPLE)
    # And stored again unchanged, it gives the same file.
    before = (store_dir / "CColorSD").read_bytes()
    huereg.store(read)
    assert (store_dir / "CColorSD").read_bytes() == before


@pytest.mark.parametrize("preset", ["srgb", "display-p3", "srgb --sampled 256"])
def test_a_descriptor_ccsd_stores_reads_as_ccsd_shows_it(preset: str, ccsd: str) -> None:
    subprocess.run([ccsd, "set", "--preset", *preset.split()], check=True)
    read = huereg.current()
    assert read is not None
    assert_shown_as(read, show(ccsd))


def test_header_bytes_that_are_not_utf8_read_as_ccsd_shows_them(ccsd: str, srgb: Descriptor, store_dir: Path) -> None:
    huereg.store(srgb, creator="placeholder", description="Gr\u00fcn")
    path = store_dir / "CColorSD"
    path.write_bytes(path.read_bytes().replace(b"placeholder", b"caf\xe9 \xff\xfe ok"))
    read = huereg.current()
    assert read is not None
    assert read.creator == "caf\ufffd \ufffd\ufffd ok"
    assert read.description == "Gr\u00fcn"
    assert_shown_as(read, show(ccsd))


def test_no_current_descriptor_is_none(store_dir: Path, monkeypatch: pytest.MonkeyPatch) -> None:
    assert huereg.current() is None
    monkeypatch.setenv("WINDIR", str(store_dir / "not made yet"))
    assert huereg.current() is None


def test_from_primaries_builds_what_the_library_gives_back() -> None:
    built = huereg.from_primaries(*SRGB_PRIMARIES, gamma=(2.2, 2.0, 1.8))
    assert (built.kind, built.space, built.version) == (Kind.CRYPTIC, Space.RGB_EXP, None)
    assert built.exponents == (2.2, 2.0, 1.8)
    assert built.white_point[1] == 1.0
    assert built.white_point == pytest.approx((0.950456, 1.0, 1.089058), abs=POINT)
    # Rows X, Y, Z: the Y row is the primaries' luminances, which add up to the white's.
    assert built.matrix is not None and sum(built.matrix[1]) == pytest.approx(1.0, abs=1e-12)
    flat = [coordinate for pair in built.chromaticities() for coordinate in pair]
    assert flat == pytest.approx([coordinate for pair in SRGB_PRIMARIES for coordinate in pair], abs=1e-15)
    assert built.gammas() == (2.2, 2.0, 1.8)
    assert huereg.from_primaries(*SRGB_PRIMARIES, gamma=1.8).exponents == (1.8, 1.8, 1.8)


def test_handles_above_32_bits_pass_whole(blocks: BlockLedger) -> None:
    # A slot's handle carries its generation above the lowest 32 bits after 256 blocks.
    for round in range(300):
        gamma = 1.0 + round / 100
        built = huereg.from_primaries(*SRGB_PRIMARIES, gamma=gamma)
        assert built.gammas() == (gamma, gamma, gamma)
    assert blocks.largest >= 2**32


def test_an_interrupt_as_the_reading_returns_leaves_no_record(srgb: Descriptor, monkeypatch: pytest.MonkeyPatch) -> None:
    # Python raises a KeyboardInterrupt that came during a foreign call as the call returns,
    # before its result is taken; the library has put the record's handle in place by then.
    # The blocks fixture finds it freed.
    huereg.store(srgb)
    library = _native.library()
    reading = library.CCSDGetInfo

    def interrupted(*arguments: object) -> int:
        reading(*arguments)
        raise KeyboardInterrupt

    monkeypatch.setattr(library, "CCSDGetInfo", interrupted)
    with pytest.raises(KeyboardInterrupt):
        huereg.current()


def test_descriptor_is_an_immutable_value(srgb: Descriptor) -> None:
    with pytest.raises(dataclasses.FrozenInstanceError):
        srgb.kind = Kind.ONE_STAGE  # type: ignore[misc]
    copy = Descriptor(kind=17, space=65, white_point=list(srgb.white_point), matrix=[list(r) for r in srgb.matrix or ()],
                      exponents=[2.2, 2.2, 2.2])
    assert copy == srgb and hash(copy) == hash(srgb)
    assert isinstance(copy.white_point, tuple) and isinstance(copy.matrix[0], tuple)  # type: ignore[index]
