"""Which of the library's names the package takes for the global memory calls."""

from types import SimpleNamespace
from typing import Callable, Dict

import pytest

from huereg import _native


def exported(*names: str) -> SimpleNamespace:
    def function(name: str) -> Callable[[], str]:
        def call() -> str:
            return name
        return call
    return SimpleNamespace(**{name: function(name) for name in names})


NAMES: Dict[str, tuple] = {
    "a library with the link names of ours": (("hueregGlobalLock", "GlobalLock"), "hueregGlobalLock"),
    "a library of before them": (("GlobalLock",), "GlobalLock"),
}


@pytest.mark.parametrize("case", NAMES, ids=list(NAMES))
def test_the_global_memory_calls_are_taken_by_our_names_first(case: str) -> None:
    names, taken = NAMES[case]
    call = _native._memory_call(exported(*names), "GlobalLock", None)
    assert call() == taken


def test_a_library_without_the_call_is_refused() -> None:
    with pytest.raises(OSError, match="GlobalLock"):
        _native._memory_call(exported("GlobalAlloc"), "GlobalLock", None)
