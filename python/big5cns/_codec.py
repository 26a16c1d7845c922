# SPDX-License-Identifier: BSD-2-Clause
"""The text codec "cns11643-7bit": the CNS text stream as Python text,
over this conversion and Python's own big5 codec, behaving as Python's
ISO-2022 codecs (iso2022_jp, iso2022_kr) do.

Decoding takes only what the stream can hold as text. Each other unit is
an error, handled as the errors argument says, one handler call a unit:

- a byte 0x80-0xFF in ASCII: one byte ("8-bit byte in the 7-bit stream");
- in a plane, a row and column pair with a byte outside 0x21-0x7E ("not a
  CNS 11643 code"), or a code that gives no character of Python's big5
  ("CNS code with no Big5 character"): the two bytes. These are 1-2571 to
  1-257E and 1-2635 to 1-2775 (Big5 A3C0-A3CD and C7FD-C8FE, which Python's
  big5 does not know) and 2-7245 to 2-7E7E (F9D6-F9FE, and past the Big5
  code space), 1,359 codes;
- an ESC that begins no designator: the ESC and the bytes that broke the
  match ("invalid escape sequence"), as iso2022_jp reports them;
- at the end of the text, a row byte ("incomplete hanzi") or part of an
  escape ("invalid escape sequence").

The units are those that cnstobig5 reads: what it reports, and what it
converts though it is no text, are each one unit. A unit held back at the
end of a chunk is part of the next call's input: an error's object and
offsets include those bytes, as with Python's CJK codecs, and every
chunking gives the text of one call. A handler's resume position is
honoured, in the shift state of the error; one exception goes from unit
to unit, as in Python's CJK codecs.

Encoding raises, or calls the handler, for each character that cannot
pass: those that Python's big5 cannot encode (among them the euro sign,
which Python's big5 does not know), ESC, which the stream cannot carry,
and the 86 that would come back as others because their Big5 code shares a
CNS code with another (C773-C7E8, kana and Cyrillic, come back as C940 and
what follows; C94A as A461; DDFC as DCD1). errors="surrogateescape" writes
the bytes that it decoded, in ASCII, as Python's big5 and iso2022_jp do:
text read with it is written back as it was read, and no byte is lost,
while strict decoding still refuses them.

A call that raises changes nothing: the object is as it was, so that the
call can be made again, under another handler. The encoder's state is 0
where the shift state is not known (io.TextIOWrapper sets it so after a
seek): the next character is written after its designator. The final call
ends the text in ASCII; a file written through open() is ended so only if
its text ends in ASCII, as with iso2022_jp (a text that ends with a
newline does).
"""

import array
import codecs

from ._big5cns import _codec_decode, _codec_encode, big5_to_cns, cns_to_big5

#: The name of the text codec registered on import.
CODEC_NAME = "cns11643-7bit"

_DESIGNATORS = (b"", b"\x1b$(G", b"\x1b$(H")
_CODES = 94 * 94  # of a plane
_REFUSED = 1  # in the encoding table: the code gives back another character
_ASCII_CODE = 0x100  # in the encoding table: | the ASCII byte


def _big5_code_space():
    """The codes A140-F9FE, 2 bytes each."""
    trails = bytes(range(0x40, 0x7F)) + bytes(range(0xA1, 0xFF))
    leads = range(0xA1, 0xFA)
    codes = bytearray(2 * len(trails) * len(leads))
    codes[0::2] = bytes(lead for lead in leads for _ in trails)
    codes[1::2] = trails * len(leads)
    return bytes(codes)


def _unit_marked(e):
    # Out to the newline after the unit, which stays.
    return "\ufdd0", e.object.index(b"\n", e.start)


codecs.register_error("big5cns.unit", _unit_marked)


def _each_in_big5(codes):
    """For each code of codes (2 bytes each), its one character through
    Python's big5, or None: all in one call, a newline after each code."""
    lines = bytearray(len(codes) // 2 * 3)
    lines[0::3], lines[1::3], lines[2::3] = codes[0::2], codes[1::2], b"\n" * (len(codes) // 2)
    text = lines.decode("big5", "big5cns.unit").split("\n")[:-1]
    if len(text) != len(codes) // 2:  # a code holds a newline
        text = [codes[k:k + 2].decode("big5", "replace") for k in range(0, len(codes), 2)]
    return [c if len(c) == 1 and c not in "\ufdd0\ufffd" else None for c in text]


_tables = None


def _tables_of_text():
    """The codec's mapping, this conversion and Python's big5 codec one
    after the other, made once for each code and character, so that the
    codec converts in one pass:

    - decoding: per plane, at (row - 0x21) * 94 + column - 0x21, the
      character that cnstobig5 and Python's big5 give for the code, 0 if
      they give none;
    - encoding: at each character of the BMP that Python's big5 encodes,
      the code that big5tocns gives for it (row << 8 | column, 0x8000 set
      in plane 2), _REFUSED where that code gives back another character;
      _ASCII_CODE | the byte for ASCII but ESC, _REFUSED for ESC; 0 for the
      rest;
    - what Python's big5 says of a character that it cannot encode."""
    global _tables
    if _tables is None:
        rows = bytes(range(0x21, 0x7F))
        pairs = bytearray(2 * _CODES)
        pairs[0::2], pairs[1::2] = bytes(row for row in rows for _ in rows), rows * len(rows)
        big5 = cns_to_big5(_DESIGNATORS[1] + pairs + _DESIGNATORS[2] + pairs)
        decoding = array.array("H", (ord(c) if c else 0 for c in _each_in_big5(big5)))
        # Each character alone on a line: its designator, its code, ESC ( B
        # and the newline, 10 bytes; then what that code gives back.
        chars = [c for c in _each_in_big5(_big5_code_space()) if c]
        cns = big5_to_cns("\n".join(chars + [""]).encode("big5"))
        if len(cns) != 10 * len(chars):
            raise RuntimeError("big5cns: a character of Python's big5 gave no CNS code")
        back = _codec_decode(cns, 0, True, decoding, "replace", CODEC_NAME)[0][0::2]
        encoding = array.array("H", bytes(2 * 65536))
        encoding[:0x80] = array.array("H", (_ASCII_CODE | b for b in range(0x80)))
        encoding[0x1B] = _REFUSED
        for c, b, plane, row, col in zip(chars, back, cns[3::10], cns[4::10], cns[5::10]):
            encoding[ord(c)] = ((plane - 0x47) << 15 | row << 8 | col) if b == c else _REFUSED
        try:
            "\u20ac".encode("big5")
            cannot = "illegal multibyte sequence"
        except UnicodeEncodeError as e:
            cannot = e.reason
        _tables = decoding, encoding, cannot
    return _tables


def _decode(data, shift, final, errors):
    """data (bytes) from the shift state: (text, bytes held back, state)."""
    if not shift and data.isascii() and 0x1B not in data:  # ASCII alone
        return data.decode("ascii"), b"", 0
    text, end, shift = _codec_decode(data, shift, final, _tables_of_text()[0], errors, CODEC_NAME)
    return text, data[end:], shift


class IncrementalDecoder(codecs.IncrementalDecoder):
    """The CNS text stream to text, in chunks cut anywhere.

    getstate() gives (the bytes of a unit held back: a row byte or part
    of an escape, the shift state: 0 ASCII, 1 plane 1, 2 plane 2). After
    a final call the shift state stays, as in Python's ISO-2022 codecs;
    reset() starts a new text."""

    def __init__(self, errors="strict"):
        super().__init__(errors)
        self._held, self._shift = b"", 0

    def decode(self, input, final=False):
        data = self._held + input if self._held else bytes(input)
        text, self._held, self._shift = _decode(data, self._shift, final, self.errors)
        return text

    def reset(self):
        self._held, self._shift = b"", 0

    def getstate(self):
        return self._held, self._shift

    def setstate(self, state):
        held, shift = state
        if shift not in (0, 1, 2) or len(held) > 3:
            raise ValueError("not a state of this decoder: %r" % (state,))
        self._held, self._shift = bytes(held), shift


# The encoder's states: the shift state + 1, or 0 where it is not known.
_ASCII = 1


def _encode(text, state, final, errors):
    """text from the encoder's state: (the stream, the state after)."""
    if text.isascii() and "\x1b" not in text:  # ASCII alone, as it stands
        if not text:
            return (b"\x1b(B", _ASCII) if final and state != _ASCII else (b"", state)
        return (b"" if state == _ASCII else b"\x1b(B") + text.encode("ascii"), _ASCII
    _, encoding, cannot = _tables_of_text()
    return _codec_encode(text, state, final, encoding, errors, CODEC_NAME, cannot)


class IncrementalEncoder(codecs.IncrementalEncoder):
    """Text to the CNS text stream, in chunks cut anywhere.

    getstate() gives 0 where the shift state is not known, else the shift
    state + 1: 1 ASCII, 2 plane 1, 3 plane 2."""

    def __init__(self, errors="strict"):
        super().__init__(errors)
        self._state = _ASCII

    def encode(self, input, final=False):
        cns, self._state = _encode(input, self._state, final, self.errors)
        return cns

    def reset(self):
        self._state = _ASCII

    def getstate(self):
        return self._state

    def setstate(self, state):
        if state not in (0, 1, 2, 3):
            raise ValueError("not a state of this encoder: %r" % (state,))
        self._state = state


class StreamWriter(codecs.StreamWriter):
    """Writes text to a byte stream as the CNS text stream; reset() ends
    the text in ASCII."""

    def __init__(self, stream, errors="strict"):
        super().__init__(stream, errors)
        self._encoder = IncrementalEncoder(errors)

    def encode(self, input, errors="strict"):
        self._encoder.errors = errors
        return self._encoder.encode(input), len(input)

    def reset(self):
        self._encoder.errors = self.errors
        end = self._encoder.encode("", final=True)
        if end:
            self.stream.write(end)
        self._encoder.reset()


class StreamReader(codecs.StreamReader):
    """Reads text from a byte stream of the CNS text stream. A unit cut by
    the end of the stream is an error, as the other ways report it."""

    def __init__(self, stream, errors="strict"):
        super().__init__(stream, errors)
        self._decoder = IncrementalDecoder(errors)
        self._unread = 0

    def decode(self, input, errors="strict"):
        # A unit held back stays in the reader's buffer; the same bytes
        # again, and nothing more, are the end of the stream.
        final = 0 < self._unread == len(input)
        self._decoder.errors = errors
        text = self._decoder.decode(input, final)
        held, shift = self._decoder.getstate()
        self._decoder.setstate((b"", shift))
        self._unread = len(held)
        return text, len(input) - self._unread

    def reset(self):
        super().reset()
        self._decoder.reset()
        self._unread = 0


def _encode_whole(input, errors="strict"):
    return _encode(input, _ASCII, True, errors)[0], len(input)


def _decode_whole(input, errors="strict"):
    return _decode(bytes(input), 0, True, errors)[0], len(input)


_CODEC = codecs.CodecInfo(
    name=CODEC_NAME,
    encode=_encode_whole,
    decode=_decode_whole,
    incrementalencoder=IncrementalEncoder,
    incrementaldecoder=IncrementalDecoder,
    streamreader=StreamReader,
    streamwriter=StreamWriter,
)


def _search(name):
    return _CODEC if name.replace("_", "-") == CODEC_NAME else None


codecs.register(_search)
