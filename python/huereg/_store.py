"""The machine's current descriptor: reading it and making a descriptor the current one."""

import ctypes
from typing import Optional

from . import _native
from ._blocks import handed_out
from ._descriptor import Descriptor, descriptor_from_block, record_block
from ._errors import CSD_ERR_HANDLE, CSD_ERR_IO, ERROR_FILE_NOT_FOUND, HueregError, failure
from ._values import header_text

# Each header text the library copies has at most 255 bytes and a terminating zero.
_HEADER_BUFFER_BYTES = 256


def current() -> Optional[Descriptor]:
    """The current descriptor with its header texts, or None when there is none (nothing
    was stored yet). HueregError when it cannot be read."""
    library = _native.library()
    version, creator, description = (ctypes.create_string_buffer(_HEADER_BUFFER_BYTES) for _ in range(3))
    # A failed reading may hand back a partly filled record: it is freed like a whole one.
    with handed_out() as record:
        library.clear_last_error()
        result = library.CCSDGetInfo(ctypes.byref(record), version, creator, description, None, None)
        if result < 0:
            cause = library.last_error()
            if result == CSD_ERR_IO and cause == ERROR_FILE_NOT_FOUND:
                return None
            raise failure("CCSDGetInfo", result, cause)
        if not record.value:
            raise HueregError("CCSDGetInfo", CSD_ERR_HANDLE, 0, "the library gave success but no record")
        return descriptor_from_block(
            record.value, "CCSDGetInfo", _text(creator.value), _text(description.value), _text(version.value)
        )


def store(descriptor: Descriptor, creator: Optional[str] = None, description: Optional[str] = None) -> None:
    """Makes `descriptor` the machine's current descriptor. The creator and description
    texts default to the descriptor's own; each is one line of at most 255 bytes in UTF-8
    (ValueError otherwise). HueregError when the store refuses it."""
    if not isinstance(descriptor, Descriptor):
        raise TypeError(f"descriptor must be a Descriptor, not {type(descriptor).__name__}")
    creator_bytes = header_text(descriptor.creator if creator is None else creator, "creator")
    description_bytes = header_text(descriptor.description if description is None else description, "description")
    library = _native.library()
    with record_block(descriptor) as handle:
        library.clear_last_error()
        result = library.CCSDUpdate(handle, creator_bytes, description_bytes)
        if result < 0:
            raise failure("CCSDUpdate", result)


def _text(stored: bytes) -> str:
    # Header texts are bytes; those that are not UTF-8 read as ccsd shows them, each
    # ill-formed piece as U+FFFD.
    return stored.decode("utf-8", "replace")
