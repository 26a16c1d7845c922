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

reads the stream line by line. Characters that cannot pass: the 135 Big5
codes that share a CNS code with another come back as that other code
(A3CE-A3FE as C7E9-C85A, C773-C7E8 as the codes of 2-2121 to 2-2174, C94A
as A461, DDFC as DCD1), and Big5 codes that Python's big5 codec does not
know, A3C0-A3FE (the euro A3E1 among them), C7FD-C8FE and F9D6-F9FE, 263
in all, are errors of the codec, handled as its errors argument says.
"""

import codecs
import threading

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


# The errors of Python's big5 codec, marked in its output by a
# noncharacter, which no Big5 code decodes to, and listed for the decoder of
# this thread.
_MARK = "\ufdd0"
_MARKER = "big5cns.mark"
_marking = threading.local()


def _mark(e):
    _marking.errors.append((e.start, e.end, e.reason))
    return _MARK, e.end


codecs.register_error(_MARKER, _mark)


class IncrementalDecoder(codecs.IncrementalDecoder):
    """The CNS text stream to text: cnstobig5, then Python's big5."""

    def __init__(self, errors="strict"):
        super().__init__(errors)
        self.reset()

    def reset(self):
        self._cns = CNStoBig5(errors="ignore")
        self._taken = 0  # bytes of the text before this call
        self._tail = b""  # its last bytes: what a held unit is made of

    def _copy(self):
        copy = CNStoBig5(errors="ignore")
        copy._set_state(self._cns._state())
        return copy

    def getstate(self):
        """(the bytes of a unit still held: a row byte or the start of an
        escape, the shift state's number), as io.TextIOWrapper keeps them
        for tell() and seek(), read off copies of the stream."""
        _, faults = self._copy()._convert_marked(b"", True)  # what is held is a fault at the end
        held = self._taken - faults[0][1] if faults else 0
        # 0x01 ends a held unit, a pair or a broken escape, in the state it
        # began in; then a pair, or two ASCII bytes, says which state that is.
        probe = self._copy()._convert_marked(b"\x01!!" if held else b"!!")[0][-2:]
        return (self._tail[len(self._tail) - held :] if held else b"",
                {b"!!": 0, b"\xa1@": 1}.get(probe, 2))

    def setstate(self, state):
        held, shift = state
        self.reset()
        designator = (b"", b"\x1b$(G", b"\x1b$(H")[shift]
        self._cns._convert_marked(designator + held)  # gives nothing
        self._taken = len(designator) + len(held)
        self._tail = bytes(held)

    def _error(self, data, start, end, reason):
        if self.errors == "ignore":
            return ""
        if self.errors == "replace":
            return "\ufffd"
        exc = UnicodeDecodeError(CODEC_NAME, bytes(data), start, end, reason)
        replacement, _ = codecs.lookup_error(self.errors)(exc)
        return replacement

    def _big5(self, data, finder, big5, lo, hi):
        """big5[lo:hi] decoded, its errors reported at the input that gave
        them, which finder finds: Python's big5 codec marks them in one pass,
        and each mark becomes what the error handler gives."""
        piece = memoryview(big5)[lo:hi]
        if self.errors in ("replace", "ignore"):  # what they give depends on no position
            return str(piece, "big5", self.errors)
        if self.errors == "strict":
            try:
                return str(piece, "big5")
            except UnicodeDecodeError as e:
                (first, _), (_, last) = finder([lo + e.start, lo + e.end - 1])
                raise UnicodeDecodeError(CODEC_NAME, bytes(data), first, last, e.reason) from None
        _marking.errors = []
        text = str(piece, "big5", _MARKER)
        errors, _marking.errors = _marking.errors, None
        if not errors:
            return text
        ends = finder([lo + k for start, end, _ in errors for k in (start, end - 1)])
        parts = text.split(_MARK)
        out, reported = [parts[0]], -1
        for k, (start, end, reason) in enumerate(errors):
            first, last = ends[2 * k][0], ends[2 * k + 1][1]
            if first >= reported:  # each unit once, though big5 may find two errors in it
                out.append(self._error(data, first, last, reason))
                reported = last
            out.append(parts[k + 1])
        return "".join(out)

    def decode(self, input, final=False):
        before = self._cns._state()
        big5, faults = self._cns._convert_marked(input, final)
        cursor = []  # a copy of the converter from before this call, how far it fed, what it gave

        def finder(offsets):
            """The units of input that gave the output offsets (sorted), as
            (first, after); the copy goes on from where the last call left it."""
            if not cursor:
                copy = CNStoBig5(errors="ignore")
                copy._set_state(before)
                cursor[:] = [copy, 0, 0]
            spans, cursor[1], cursor[2] = cursor[0]._spans(input, offsets, cursor[1], cursor[2])
            return spans

        base = self._taken
        self._taken = 0 if final else base + len(input)  # after the end, a new text
        self._tail = b"" if final else (self._tail + bytes(input[-4:]))[-4:]
        pieces, at = [], 0
        for kind, offset, output_at, input_at in faults:
            pieces.append(self._big5(input, finder, big5, at, output_at))
            start = max(0, min(offset - base, len(input)))
            end = max(start + 1, input_at if kind == "invalid_escape" else len(input))
            reason = "incomplete hanzi" if kind == "incomplete_hanzi" else "invalid escape sequence"
            pieces.append(self._error(input, start, end, reason))
            at = output_at
        pieces.append(self._big5(input, finder, big5, at, len(big5)))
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
        if final:  # the text and its end in one call, with no copy to join them
            return self._cns._convert_marked(big5, True)[0]
        return self._cns.convert(big5)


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
