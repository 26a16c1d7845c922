# SPDX-License-Identifier: BSD-2-Clause
# The module's types, for mypy and editors. ReadableBuffer is typeshed's
# name for a bytes-like object, in every mypy from Debian 12's on.
from typing import Literal

from _typeshed import ReadableBuffer

CODEC_NAME: str
library_version: str

_FaultKind = Literal["incomplete_hanzi", "invalid_escape"]

class ConversionError(ValueError):
    message: str
    kind: _FaultKind
    offset: int
    output: bytes
    taken: int
    def __init__(self, message: str, kind: _FaultKind, offset: int, output: bytes, taken: int) -> None: ...

def big5_to_cns(data: ReadableBuffer, errors: str = "strict") -> bytes: ...
def cns_to_big5(data: ReadableBuffer, errors: str = "strict") -> bytes: ...

# What both incremental converters have; not a class of the module.
class _Converter:
    def __init__(self, errors: str = "strict") -> None: ...
    def convert(self, data: ReadableBuffer, /) -> bytes: ...
    def finish(self) -> bytes: ...
    def reset(self) -> None: ...
    @property
    def faults(self) -> list[tuple[_FaultKind, int]]: ...

class Big5toCNS(_Converter): ...
class CNStoBig5(_Converter): ...
