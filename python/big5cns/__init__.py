# SPDX-License-Identifier: BSD-2-Clause
"""Big5 text to and from the 7-bit CNS 11643 text stream, over libbig5cns.

The CNS text stream starts in ASCII; ESC $ ( G switches to CNS 11643
plane 1, ESC $ ( H to plane 2, and ESC ( B back to ASCII; in a plane each
character is two bytes, row and column. It is not the ISO-2022-CN of
RFC 1922.

One-shot functions take any bytes-like object (bytes, bytearray,
memoryview, mmap) without a copy, and convert large inputs with the GIL
released:

    >>> import big5cns
    >>> big5cns.big5_to_cns(b"A\\xa4@")
    b'A\\x1b$(GD!\\x1b(B'
    >>> big5cns.cns_to_big5(b"A\\x1b$(GD!\\x1b(B")
    b'A\\xa4@'

Big5toCNS and CNStoBig5 take a text in chunks of any size, cut anywhere.

Importing the module registers the text codec "cns11643-7bit": Python's
own big5 codec over this conversion, so that

    open("mail.cns", encoding="cns11643-7bit")

reads the stream line by line. It behaves as Python's ISO-2022 codecs do;
help(big5cns._codec) says what cannot pass in each direction.
"""

from ._errors import ConversionError
from ._big5cns import Big5toCNS, CNStoBig5, big5_to_cns, cns_to_big5, library_version
from ._codec import CODEC_NAME

__all__ = [
    "Big5toCNS",
    "CNStoBig5",
    "ConversionError",
    "CODEC_NAME",
    "big5_to_cns",
    "cns_to_big5",
    "library_version",
]
