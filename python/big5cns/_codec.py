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

import codecs
import re

from ._big5cns import _codec_decode, big5_to_cns, cns_to_big5

#: The name of the text codec registered on import.
CODEC_NAME = "cns11643-7bit"

_DESIGNATORS = (b"", b"\x1b$(G", b"\x1b$(H")
_TO_ASCII = b"\x1b(B"


def _big5_code_space():
    trails = list(range(0x40, 0x7F)) + list(range(0xA1, 0xFF))
    return [bytes([lead, trail]) for lead in range(0xA1, 0xFA) for trail in trails]


_text_pairs = None


def _pairs_of_text():
    """Per plane, at row * 256 + column, 1 if the pair is a code that gives
    a character of Python's big5: each code of both planes through
    cnstobig5, tried once."""
    global _text_pairs
    if _text_pairs is None:
        codes = [(row, col) for row in range(0x21, 0x7F) for col in range(0x21, 0x7F)]
        pairs = bytes(b for code in codes for b in code)
        big5 = cns_to_big5(_DESIGNATORS[1] + pairs + _DESIGNATORS[2] + pairs)
        text = bytearray(2 * 65536)
        for k in range(2 * len(codes)):
            try:
                if len(big5[2 * k:2 * k + 2].decode("big5")) == 1:
                    row, col = codes[k % len(codes)]
                    text[k // len(codes) * 65536 + row * 256 + col] = 1
            except UnicodeDecodeError:
                pass
        _text_pairs = bytes(text)
    return _text_pairs


_refused = None


def _refused_characters():
    """ESC and the characters that Python's big5 encodes but that the
    stream would give back as others, as a pattern that finds them."""
    global _refused
    if _refused is None:
        codes = _big5_code_space()
        back = cns_to_big5(big5_to_cns(b"".join(codes)))
        again = {code: back[2 * k:2 * k + 2] for k, code in enumerate(codes)}
        refused = set()
        for code in codes:
            try:
                c = code.decode("big5")
            except UnicodeDecodeError:
                continue
            try:
                if again[c.encode("big5")].decode("big5") == c:
                    continue
            except UnicodeDecodeError:
                pass
            refused.add(c)
        _refused = re.compile("[\x1b%s]" % re.escape("".join(sorted(refused))))
    return _refused


def _decode(data, shift, final, errors):
    """data (bytes) from the shift state: (text, bytes held back, state)."""
    if not shift and data.isascii() and 0x1B not in data:  # ASCII alone
        return data.decode("ascii"), b"", 0
    text, end, shift = _codec_decode(data, shift, final, _pairs_of_text(), errors, CODEC_NAME)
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
_UNKNOWN, _ASCII = 0, 1


def _to_stream(cns, state, final):
    """What big5tocns gives, from the encoder's state: (the stream, the
    state after). big5tocns starts in ASCII and ends there; here the stream
    goes on in the plane it is in, unless final."""
    if not cns:
        return cns, state
    head, first, last, after = b"", 0, len(cns), _ASCII
    if cns[0] == 0x1B:  # a plane's designator: nothing else starts with ESC
        if state == (2 if cns[3] == 0x47 else 3):
            first = 4
    elif state != _ASCII:
        head = _TO_ASCII
    if cns.endswith(_TO_ASCII):  # it ended in a plane
        if not final:
            last -= 3
            after = 2 if cns[cns.rfind(b"\x1b$(") + 3] == 0x47 else 3
    if head or first or last < len(cns):
        cns = b"".join((head, memoryview(cns)[first:last]))
    return cns, after


def _resume(position, length):
    """A handler's resume position, checked as Python's codecs check it."""
    if position < 0:
        position += length
    if not 0 <= position <= length:
        raise IndexError("position %d from error handler out of bounds" % position)
    return position


def _ended(cns, state, final):
    if final and state != _ASCII:
        return cns + _TO_ASCII, _ASCII
    return cns, state


def _encode(text, state, final, errors):
    """text from the encoder's state: (the stream, the state after)."""
    # The whole at once where all of it comes back through the stream as
    # it went, as it does but for what is refused.
    try:
        big5 = text.encode("big5")
        cns = big5_to_cns(big5)
        if cns_to_big5(cns, "ignore") == big5:
            return _ended(*_to_stream(cns, state, final), final)
    except UnicodeEncodeError:
        pass
    refused = _refused_characters()
    handler = None
    out, big5, at, n = [], [], 0, len(text)
    while at < n:
        found = refused.search(text, at)
        stop = found.start() if found else n
        part = text if at == 0 and stop == n else text[at:stop]
        try:
            big5.append(part.encode("big5"))
            at = stop
            if at == n:
                break
            reason = "ESC, which the stream cannot carry" if text[at] == "\x1b" else \
                "shares its CNS code with another character"
        except UnicodeEncodeError as e:
            big5.append(part[:e.start].encode("big5"))
            at += e.start
            reason = e.reason
        error = UnicodeEncodeError(CODEC_NAME, text, at, at + 1, reason)
        if errors == "strict":
            raise error
        handler = handler or codecs.lookup_error(errors)
        replacement, resume = handler(error)
        if isinstance(replacement, str):
            if refused.search(replacement):
                raise error
            try:
                big5.append(replacement.encode("big5"))
            except UnicodeEncodeError:
                raise error from None
        elif isinstance(replacement, (bytes, bytearray)):  # as they stand, in ASCII
            cns, state = _to_stream(big5_to_cns(b"".join(big5)), state, False)
            out.append(cns if state == _ASCII else cns + _TO_ASCII)
            out.append(bytes(replacement))
            big5, state = [], _ASCII
        else:
            raise TypeError("encoding error handler must return (str/bytes, int) tuple")
        at = _resume(resume, n)
    cns, state = _ended(*_to_stream(big5_to_cns(b"".join(big5)), state, final), final)
    out.append(cns)
    return b"".join(out), state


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
