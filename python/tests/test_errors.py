"""Every failure's exception: HueregError with the library's code, cause and words for what
the library refuses, ValueError and TypeError for arguments the package refuses first."""

import copy
import dataclasses
import errno
import os
import pickle
from pathlib import Path
from typing import Any, Callable, Dict, Optional, Tuple

import pytest

import huereg
from huereg import Descriptor, HueregError, Kind, Space, _errors, _native

SRGB = ((0.64, 0.33), (0.30, 0.60), (0.15, 0.06), (0.3127, 0.3290))


def expect_words(error: HueregError) -> None:
    """The message is the cause in the library's words, or names the cause's number."""
    words = _native.library().CCSDErrorText
    if error.cause and words is not None:
        assert str(error) == words(error.cause).decode()
    elif error.cause:
        assert str(error.cause) in str(error)
    else:
        assert str(error)


def untrusted_folder(store_dir: Path, srgb: Descriptor) -> Callable[[], Any]:
    store_dir.chmod(0o777)
    return lambda: huereg.store(srgb)


def no_descriptor_file(store_dir: Path, srgb: Descriptor) -> Callable[[], Any]:
    (store_dir / "CColorSD").write_bytes(b"% not a descriptor\n")
    return huereg.current


def numbers_cut_short(store_dir: Path, srgb: Descriptor) -> Callable[[], Any]:
    # The reading hands back the record it began, which is the caller's to free.
    huereg.store(dataclasses.replace(srgb, kind=Kind.ONE_STAGE, space=Space.RGB, exponents=None,
                                     tables=((0.0, 0.5, 1.0),) * 3))
    text = (store_dir / "CColorSD").read_bytes()
    (store_dir / "CColorSD").write_bytes(text[: text.rindex(b"\n0.0000")] + b"\n")
    return huereg.current


def link_at_the_store_name(store_dir: Path, srgb: Descriptor) -> Callable[[], Any]:
    huereg.store(srgb)
    (store_dir / "elsewhere").write_bytes((store_dir / "CColorSD").read_bytes())
    (store_dir / "CColorSD").unlink()
    (store_dir / "CColorSD").symlink_to(store_dir / "elsewhere")
    return huereg.current


def relative_folder_setting(store_dir: Path, srgb: Descriptor) -> Callable[[], Any]:
    os.environ["WINDIR"] = "relative/store"
    return huereg.current


def file_too_large(store_dir: Path, srgb: Descriptor) -> Callable[[], Any]:
    large = Descriptor(kind=Kind.ONE_STAGE, space=Space.RGB, white_point=srgb.white_point, matrix=srgb.matrix,
                       tables=((0.5,) * 6000,) * 3)
    return lambda: huereg.store(large)


def negative_exponent(store_dir: Path, srgb: Descriptor) -> Callable[[], Any]:
    return lambda: huereg.store(dataclasses.replace(srgb, exponents=(-1.0, 2.2, 2.2)))


def primaries_on_a_line(store_dir: Path, srgb: Descriptor) -> Callable[[], Any]:
    return lambda: huereg.from_primaries((0.1, 0.1), (0.2, 0.2), (0.3, 0.3), (0.3127, 0.329))


def not_rgb(store_dir: Path, srgb: Descriptor) -> Callable[[], Any]:
    return Descriptor(kind=Kind.CRYPTIC, space=Space.CIE_XYZ, white_point=(0.9505, 1, 1.089)).chromaticities


def primary_of_no_color(store_dir: Path, srgb: Descriptor) -> Callable[[], Any]:
    assert srgb.matrix is not None
    rows = tuple((row[0], 0.0, row[2]) for row in srgb.matrix)
    return dataclasses.replace(srgb, matrix=rows).chromaticities


# case: (what sets it up and gives the call, function, code, cause; None: a cause of its own
# from a library that names every cause, none from an older one)
FAILURES: Dict[str, Tuple[Callable[[Path, Descriptor], Callable[[], Any]], str, int, Optional[int]]] = {
    "store folder others may write": (untrusted_folder, "CCSDUpdate", huereg.CSD_ERR_FAIL, 448),
    "store file that is no descriptor": (no_descriptor_file, "CCSDGetInfo", huereg.CSD_ERR_IO, _errors.ERROR_BAD_FORMAT),
    "store file with its numbers cut short": (numbers_cut_short, "CCSDGetInfo", huereg.CSD_ERR_IO, _errors.ERROR_BAD_FORMAT),
    "symbolic link at the store name": (link_at_the_store_name, "CCSDGetInfo", huereg.CSD_ERR_IO, 222),
    "relative store folder setting": (relative_folder_setting, "CCSDGetInfo", huereg.CSD_ERR_FAIL, 161),
    "store file too large for readers": (file_too_large, "CCSDUpdate", huereg.CSD_ERR_FAIL, 223),
    "record the store cannot write": (negative_exponent, "CCSDUpdate", huereg.CSD_ERR_FAIL, _errors.ERROR_BAD_FORMAT),
    "primaries on one line": (primaries_on_a_line, "mkCSDUsingChromsExps", huereg.CSD_ERR_VALUE, None),
    "chromaticities of no RGB descriptor": (not_rgb, "getRGBChromasGammas", huereg.CSD_ERR_NOTRGB, None),
    "primary of no color": (primary_of_no_color, "getRGBChromasGammas", huereg.CSD_ERR_VALUE, None),
}


@pytest.mark.parametrize("case", FAILURES, ids=list(FAILURES))
def test_a_library_failure_raises_its_code_cause_and_words(
    case: str, store_dir: Path, srgb: Descriptor, monkeypatch: pytest.MonkeyPatch
) -> None:
    # An earlier failure's cause in the thread, which no later report may take for its own.
    monkeypatch.setenv("WINDIR", str(store_dir / "empty"))
    assert huereg.current() is None
    monkeypatch.setenv("WINDIR", str(store_dir))  # and restored after a case that changes it
    arrange, function, code, cause = FAILURES[case]
    call = arrange(store_dir, srgb)
    with pytest.raises(HueregError) as raised:
        call()
    error = raised.value
    assert (error.function, error.code) == (function, code)
    if cause is not None:
        assert error.cause == cause
    elif _native.library().leaves_every_cause:
        assert error.cause not in (0, _errors.ERROR_FILE_NOT_FOUND)
    else:
        assert error.cause == 0
    expect_words(error)


def test_a_built_record_that_is_no_descriptor_is_reported_as_the_builders() -> None:
    # A y so small that the white the library computes from it is infinite.
    with pytest.raises(HueregError) as raised:
        huereg.from_primaries((0.64, 1e-320), *SRGB[1:])
    assert (raised.value.function, raised.value.code) == ("mkCSDUsingChromsExps", huereg.CSD_ERR_VALUE)


def test_a_failed_update_leaves_the_current_descriptor(store_dir: Path, srgb: Descriptor) -> None:
    huereg.store(srgb, creator="first")
    before = huereg.current()
    with pytest.raises(HueregError):
        negative_exponent(store_dir, srgb)()
    assert huereg.current() == before


def test_watch_failures_carry_errno_and_cause(store_dir: Path, monkeypatch: pytest.MonkeyPatch) -> None:
    monkeypatch.setenv("WINDIR", str(store_dir / "not made yet"))
    with pytest.raises(HueregError) as raised:
        huereg.Watch()
    assert (raised.value.function, raised.value.code, raised.value.errno) == ("CCSDWatchOpen", -1, errno.ENOENT)
    assert raised.value.cause == _errors.ERROR_PATH_NOT_FOUND
    expect_words(raised.value)

    monkeypatch.setenv("WINDIR", str(store_dir))
    with huereg.Watch() as watch:
        store_dir.rmdir()
        with pytest.raises(HueregError) as raised:
            watch.read()
        assert (raised.value.function, raised.value.errno) == ("CCSDWatchRead", errno.ENOENT)
        assert raised.value.cause == _errors.ERROR_PATH_NOT_FOUND
    assert watch.closed
    for closed_call in (watch.read, watch.fileno):
        with pytest.raises(ValueError):
            closed_call()
    watch.close()  # again: nothing


def test_an_error_crosses_to_another_process_and_copies_whole(store_dir: Path, monkeypatch: pytest.MonkeyPatch) -> None:
    # A worker process of multiprocessing or concurrent.futures hands its error back pickled.
    monkeypatch.setenv("WINDIR", str(store_dir / "not made yet"))
    with pytest.raises(HueregError) as raised:
        huereg.Watch()
    error = raised.value
    for duplicate in (lambda e: pickle.loads(pickle.dumps(e)), copy.copy, copy.deepcopy):
        again = duplicate(error)
        assert type(again) is HueregError
        assert (again.function, again.code, again.cause, again.errno, str(again)) == (
            error.function, error.code, error.cause, error.errno, str(error))


# Arguments the package refuses before the library sees them: (call, exception).
def _descriptor(**fields: Any) -> Callable[[], Any]:
    base: Dict[str, Any] = dict(kind=17, space=65, white_point=(0.95, 1, 1.09), matrix=((1, 0, 0), (0, 1, 0), (0, 0, 1)),
                                exponents=(2.2, 2.2, 2.2))
    base.update(fields)
    return lambda: Descriptor(**base)


ARGUMENTS: Dict[str, Tuple[Callable[[], Any], type]] = {
    "kind that is no code": (_descriptor(kind=20), ValueError),
    "kind that is a name": (_descriptor(kind="Cryptic"), TypeError),
    "space that is no code": (_descriptor(space=70), ValueError),
    "Cryptic of space RGB": (_descriptor(space=Space.RGB), ValueError),
    "white point of two numbers": (_descriptor(white_point=(1, 1)), ValueError),
    "white point that is a text": (_descriptor(white_point="1 1 1"), TypeError),
    "black point not finite": (_descriptor(black_point=(0, float("nan"), 0)), ValueError),
    "matrix element infinite": (_descriptor(matrix=((1, 0, 0), (0, float("inf"), 0), (0, 0, 1))), ValueError),
    "matrix of two rows": (_descriptor(matrix=((1, 0, 0), (0, 1, 0))), ValueError),
    "RGBExp without exponents": (_descriptor(exponents=None), ValueError),
    "RGBExp with tables": (_descriptor(tables=((), (), ())), ValueError),
    "exponent that is a bool": (_descriptor(exponents=(True, 2.2, 2.2)), TypeError),
    "OneStage without tables": (_descriptor(kind=18, space=66, exponents=None), ValueError),
    "OneStage of six tables": (_descriptor(kind=18, space=66, exponents=None, tables=((),) * 6), ValueError),
    "sample that is None": (_descriptor(kind=18, space=66, exponents=None, tables=((0, None), (), ())), TypeError),
    "TwoStage without matrix_abc": (_descriptor(kind=19, space=97, exponents=None, tables=((),) * 6), ValueError),
    "creator that is bytes": (_descriptor(creator=b"calibrator"), TypeError),
    "pair of three numbers": (lambda: huereg.from_primaries((0.64, 0.33, 0.03), *SRGB[1:]), ValueError),
    "pair that is no chromaticity": (lambda: huereg.from_primaries((0.8, 0.4), *SRGB[1:]), ValueError),
    "negative chromaticity": (lambda: huereg.from_primaries(*SRGB[:3], (-0.1, 0.3)), ValueError),
    "gamma of zero": (lambda: huereg.from_primaries(*SRGB, gamma=0), ValueError),
    "gamma not finite": (lambda: huereg.from_primaries(*SRGB, gamma=(2.2, float("nan"), 2.2)), ValueError),
    "gamma beyond every float": (lambda: huereg.from_primaries(*SRGB, gamma=10**400), ValueError),
    "white point beyond every float": (_descriptor(white_point=(0.95, 10**400, 1.09)), ValueError),
    "two gammas": (lambda: huereg.from_primaries(*SRGB, gamma=(2.2, 2.2)), ValueError),
    "gamma that is a text": (lambda: huereg.from_primaries(*SRGB, gamma="2.2"), TypeError),
    "store of no descriptor": (lambda: huereg.store({"kind": 17}), TypeError),  # type: ignore[arg-type]
    "creator with a line feed": (lambda: huereg.store(huereg.from_primaries(*SRGB), creator="a\nb"), ValueError),
    "description with a carriage return": (lambda: huereg.store(huereg.from_primaries(*SRGB), description="a\rb"), ValueError),
    "creator with a zero": (lambda: huereg.store(huereg.from_primaries(*SRGB), creator="cut\0here"), ValueError),
    "description over 255 bytes": (lambda: huereg.store(huereg.from_primaries(*SRGB), description="\u00e9" * 128), ValueError),
    "description of no str": (lambda: huereg.store(huereg.from_primaries(*SRGB), description=7), TypeError),  # type: ignore[arg-type]
    "creator not encodable": (lambda: huereg.store(huereg.from_primaries(*SRGB), creator="\udcff"), ValueError),
}


@pytest.mark.parametrize("case", ARGUMENTS, ids=list(ARGUMENTS))
def test_a_bad_argument_raises_before_the_store_is_touched(case: str, store_dir: Path) -> None:
    call, exception = ARGUMENTS[case]
    with pytest.raises(exception):
        call()
    assert list(store_dir.iterdir()) == []


def test_the_longest_header_texts_are_stored_whole(srgb: Descriptor) -> None:
    huereg.store(srgb, creator="c" * 255, description="\u00e9" * 127 + "d")
    read = huereg.current()
    assert read is not None and (read.creator, read.description) == ("c" * 255, "\u00e9" * 127 + "d")
