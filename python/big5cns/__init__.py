# SPDX-License-Identifier: BSD-2-Clause
"""Big5 text to and from the 7-bit CNS 11643 text stream, over libbig5cns.

The CNS text stream starts in ASCII; ESC $ ( G switches to CNS 11643
plane 1, ESC $ ( H to plane 2, and ESC ( B back to ASCII; in a plane each
character is two bytes, row and column. It is not the ISO-2022-CN of
RFC 1922.

One-shot functions take any bytes-like object (bytes, bytearray,
memoryview, mmap) without a copy, and convert large inputs with the GIL
released:

    >>> big5cns.big5_to_cns(b"A\\xa4@")
    b'A\\x1b$(GD!\\x1b(B'
    >>> big5cns.cns_to_big5(b"A\\x1b$(GD!\\x1b(B")
    b'A\\xa4@'

Big5toCNS and CNStoBig5 take a text in chunks of any size, cut anywhere.

Importing the module registers the text codec "cns11643-7bit": Python's
own big5 codec over this conversion, so that

    open("mail.cns", encoding="cns11643-7bit")

reads the stream line by line. Characters that cannot pass: the 135 Big5
codes that share a CNS code with another come back as that other code
(A3CE-A3FE as C7E9-C85A, C773-C7E8 as the codes of 2-2121 to 2-2174, C94A
as A461, DDFC as DCD1), and Big5 codes that Python's big5 codec does not
know (such as F9D6-F9FE, and A3E1 the euro) are errors of the codec,
handled as its errors argument says.
"""

import codecs

from ._errors import ConversionError
from ._big5cns import Big5toCNS, CNStoBig5, big5_to_cns, cns_to_big5, library_version

__all__ = [
    "Big5toCNS",
    "CNStoBig5",
    "ConversionError",
    "CODEC_NAME",
    "big5_to_cns",
    "cns_to_big5",
    "library_version",
]

#: The name of the text codec registered on import.
CODEC_NAME = "cns11643-7bit"


def _positions(before, data):
    """For each byte of data, the stream's output length once it is taken,
    from a converter in the state `before` had: to find which input gave
    a byte of output."""
    copy = CNStoBig5(errors="ignore")
    copy._set_state(before)
    lengths, total = [], 0
    for k in range(len(data)):
        total += len(copy._convert_marked(data[k : k + 1])[0])
        lengths.append(total)
    return lengths


def _input_span(lengths, start, end):
    """The input bytes whose units gave the output bytes [start, end)."""

    def unit_of(k):  # the byte of input that completed output byte k, and the unit's length
        i = next(i for i, n in enumerate(lengths) if n > k)
        given = lengths[i] - (lengths[i - 1] if i else 0)
        return i, given

    i, given = unit_of(start)
    first = i - 1 if given == 2 and i > 0 else i
    j, _ = unit_of(max(start, end - 1))
    return first, j + 1


class IncrementalDecoder(codecs.IncrementalDecoder):
    """The CNS text stream to text: cnstobig5, then Python's big5."""

    def __init__(self, errors="strict"):
        super().__init__(errors)
        self._cns = CNStoBig5(errors="ignore")
        self._taken = 0  # bytes of the stream before this call

    def reset(self):
        self._cns = CNStoBig5(errors="ignore")
        self._taken = 0

    def getstate(self):
        return (b"", 0)

    def _error(self, data, start, end, reason):
        exc = UnicodeDecodeError(CODEC_NAME, bytes(data), start, end, reason)
        replacement, _ = codecs.lookup_error(self.errors)(exc)
        return replacement

    def _big5(self, data, big5, lo, hi, lengths_of):
        """big5[lo:hi] decoded, its errors reported at the input that gave them."""
        text, at = [], lo
        while True:
            try:
                text.append(big5[at:hi].decode("big5"))
                return "".join(text)
            except UnicodeDecodeError as e:
                text.append(big5[at : at + e.start].decode("big5"))
                first, last = _input_span(lengths_of(), at + e.start, at + e.end)
                text.append(self._error(data, first, last, e.reason))
                at += e.end

    def decode(self, input, final=False):
        before = self._cns._state()
        big5, faults = self._cns._convert_marked(input, final)
        base = self._taken
        self._taken += len(input)
        lengths = []

        def lengths_of():
            if not lengths:
                lengths.extend(_positions(before, input))
            return lengths

        pieces, at = [], 0
        for kind, offset, output_at in faults:
            pieces.append(self._big5(input, big5, at, output_at, lengths_of))
            start = max(0, min(offset - base, len(input)))
            reason = "incomplete hanzi" if kind == "incomplete_hanzi" else "invalid escape sequence"
            pieces.append(self._error(input, start, start + 1, reason))
            at = output_at
        pieces.append(self._big5(input, big5, at, len(big5), lengths_of))
        return "".join(pieces)


class IncrementalEncoder(codecs.IncrementalEncoder):
    """Text to the CNS text stream: Python's big5, then big5tocns."""

    def __init__(self, errors="strict"):
        super().__init__(errors)
        self._big5 = codecs.getincrementalencoder("big5")(errors)
        self._cns = Big5toCNS(errors="ignore")

    def reset(self):
        self._big5.reset()
        self._cns = Big5toCNS(errors="ignore")

    def encode(self, input, final=False):
        try:
            big5 = self._big5.encode(input, final)
        except UnicodeEncodeError as e:
            raise UnicodeEncodeError(CODEC_NAME, e.object, e.start, e.end, e.reason) from None
        out = self._cns.convert(big5)
        return out + self._cns.finish() if final else out


class StreamWriter(codecs.StreamWriter):
    """Writes text to a byte stream as the CNS text stream."""

    def __init__(self, stream, errors="strict"):
        super().__init__(stream, errors)
        self._encoder = IncrementalEncoder(errors)

    def encode(self, input, errors="strict"):
        return self._encoder.encode(input), len(input)

    def reset(self):
        self.stream.write(self._encoder.encode("", final=True))
        self._encoder.reset()


class StreamReader(codecs.StreamReader):
    """Reads text from a byte stream of the CNS text stream."""

    def __init__(self, stream, errors="strict"):
        super().__init__(stream, errors)
        self._decoder = IncrementalDecoder(errors)

    def decode(self, input, errors="strict"):
        return self._decoder.decode(input), len(input)

    def reset(self):
        super().reset()
        self._decoder.reset()


def _encode(input, errors="strict"):
    return IncrementalEncoder(errors).encode(input, final=True), len(input)


def _decode(input, errors="strict"):
    return IncrementalDecoder(errors).decode(input, final=True), len(input)


_CODEC = codecs.CodecInfo(
    name=CODEC_NAME,
    encode=_encode,
    decode=_decode,
    incrementalencoder=IncrementalEncoder,
    incrementaldecoder=IncrementalDecoder,
    streamreader=StreamReader,
    streamwriter=StreamWriter,
)


def _search(name):
    return _CODEC if name.replace("_", "-") == CODEC_NAME else None


codecs.register(_search)
