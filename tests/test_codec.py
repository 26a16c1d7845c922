# SPDX-License-Identifier: BSD-2-Clause
"""The text codec cns11643-7bit, as Python's own ISO-2022 codecs behave:
tables of inputs and what each handler gives, at every cut; recovery
after an error; the saved state; sweeps of the code spaces.

Run by ctest with the module on sys.path."""
import codecs
import copy
import io
import os
import tempfile
import unittest

import big5cns

C = big5cns.CODEC_NAME


def unit(e):
    """Each bad unit whole, as one call saw it."""
    return "<%s>" % e.object[e.start:e.end].hex(), e.end


def resync(e):
    """Goes on from the second byte of the bad unit."""
    return "?", e.start + 1


def skip(e):
    """Leaves out the unit and what follows it (one shot alone: the next
    one may lie in the next chunk)."""
    return "", e.end + 1


def calls(e):
    """Records each call's unit as the call sees it: one exception goes
    from unit to unit, as in Python's CJK codecs."""
    calls.seen.append((e.start, e.end, e.reason))
    return "", e.end


codecs.register_error("test.unit", unit)
codecs.register_error("test.resync", resync)
codecs.register_error("test.skip", skip)

# (input, handler, what one shot gives: the text, or the error's span)
DECODING = [
    (b'a\x1b$(GD!D"\x1b(Bb', "strict", "a一乙b"),
    # A code with no Big5 character is one unit; the next character stays.
    (b'\x1b$(G%qD!D"\x1b(B', "strict", (4, 6)),
    (b'\x1b$(G%qD!D"\x1b(B', "replace", "\ufffd一乙"),
    (b'\x1b$(G%qD!D"\x1b(B', "ignore", "一乙"),
    (b'\x1b$(G%qD!D"\x1b(B', "test.unit", "<2571>一乙"),
    (b"\x1b$(H~~\x1b(B", "strict", (4, 6)),  # past the Big5 code space
    (b"\x1b$(H|p\x1b(B", "test.unit", "<7c70>"),  # its lead byte wraps to 00
    (b"\x1b$(G\x7f\x7f\x1b(B", "strict", (4, 6)),  # no CNS code
    (b"\x1b$(G\x80\x80D!", "test.unit", "<8080>一"),
    (b"\x1b$(GD!\nD!", "test.unit", "一<0a44><21>"),  # a newline in a plane is a row byte
    (b"\x1b$(GD\x1b(B", "test.unit", "<441b>仚"),  # ESC as a column byte
    # 8-bit bytes: Big5 and UTF-8 are no text of the stream.
    ("中文".encode("big5"), "strict", (0, 1)),
    ("中文".encode("big5"), "test.unit", "<a4><a4><a4><e5>"),
    ("中文".encode("big5"), "surrogateescape", "\udca4\udca4\udca4\udce5"),
    (b"\xef\xbb\xbfa", "replace", "\ufffd\ufffd\ufffda"),
    # Escapes: the ESC and the bytes that broke the match, as iso2022_jp.
    (b"a\x1b(Jb", "strict", (1, 4)),
    (b"a\x1b(Jb", "test.unit", "a<1b284a>b"),
    (b"\x1b(J", "backslashreplace", "\\x1b\\x28\\x4a"),
    (b"\x1b$(ZD!\x1b$Zb\x1bZb", "test.unit", "<1b24285a>D!<1b245a>b<1b5a>b"),
    (b"\x1b\x1b(Bb", "test.unit", "<1b1b>(Bb"),
    (b"\x1b$(GD!\x1b(JD!", "test.unit", "一<1b284a>一"),  # the plane stays
    (b"a\x1b(Jb", "surrogateescape", (1, 4)),  # it escapes no ASCII byte
    # The end of the text inside a unit.
    (b"\x1b$(GD", "strict", (4, 5)),
    (b"\x1b$(GD", "test.unit", "<44>"),
    (b"a\x1b$(", "test.unit", "a<1b2428>"),
    (b"a\x1b", "replace", "a\ufffd"),
    # Resume positions are honoured, in the shift state of the error.
    (b"a\x1b(Jb", "test.resync", "a?(Jb"),
    (b"\x1b$(G\x7fD!D", "test.resync", "?一?"),
    (b"a\x1b(Jbc", "test.skip", "ac"),
]

# (text, handler, what one shot gives: the stream, or the error's span)
ENCODING = [
    ("a中b", "strict", b"a\x1b$(GDc\x1b(Bb"),
    ("中", "strict", b"\x1b$(GDc\x1b(B"),  # the final call ends in ASCII
    ("中文乙一", "strict", b'\x1b$(GDcEFD"D!\x1b(B'),  # one designator for a run
    ("乂中", "strict", b"\x1b$(H!!\x1b$(GDc\x1b(B"),  # from plane to plane directly
    # Characters that would come back as others, and ESC.
    ("ДЁ", "strict", (0, 1)),
    ("ДЁ", "replace", b"??"),
    ("a\ufa0c", "strict", (1, 2)),  # C94A, which comes back as A461, U+5140
    ("a\x1bb", "strict", (1, 2)),
    ("a\x1bb", "backslashreplace", b"a\\x1bb"),
    ("é中", "xmlcharrefreplace", b"&#233;\x1b$(GDc\x1b(B"),
    ("中é文", "replace", b"\x1b$(GDc\x1b(B?\x1b$(GEF\x1b(B"),
    # surrogateescape writes the bytes it read, in ASCII.
    ("a\udc80b", "strict", (1, 2)),
    ("a\udc80b", "surrogateescape", b"a\x80b"),
    ("\udca4\udca4\udca4\udce5", "surrogateescape", "中文".encode("big5")),
    ("中\udca4文", "surrogateescape", b"\x1b$(GDc\x1b(B\xa4\x1b$(GEF\x1b(B"),
    ("é中a", "test.skip", b"a"),
]


class Decoding(unittest.TestCase):
    def decode_in_chunks(self, data, errors, chunks):
        decoder = codecs.getincrementaldecoder(C)(errors)
        out, fed = [], 0
        for k, chunk in enumerate(chunks):
            held = len(decoder.getstate()[0])
            try:
                out.append(decoder.decode(chunk, k == len(chunks) - 1))
            except UnicodeDecodeError as e:
                start = fed - held
                self.assertEqual(e.object[:held], data[start:start + held])
                return (start + e.start, start + e.end)
            fed += len(chunk)
        return "".join(out)

    def test_every_cut_gives_the_one_shot(self):
        for data, errors, want in DECODING:
            with self.subTest(data=data, errors=errors):
                try:
                    got = data.decode(C, errors)
                except UnicodeDecodeError as e:
                    got = (e.start, e.end)
                    self.assertEqual((e.encoding, e.object), (C, data))
                self.assertEqual(got, want)
                if errors == "test.skip":
                    continue
                for cut in range(len(data) + 1):
                    self.assertEqual(self.decode_in_chunks(data, errors, [data[:cut], data[cut:]]),
                                     want, cut)
                bytewise = [data[k:k + 1] for k in range(len(data))] + [b""]
                self.assertEqual(self.decode_in_chunks(data, errors, bytewise), want)
                if isinstance(want, str):
                    reader = codecs.getreader(C)(io.BytesIO(data), errors)
                    self.assertEqual(reader.read(), want)

    def test_one_handler_call_for_each_bad_unit(self):
        calls.seen = []
        codecs.register_error("test.calls", calls)
        data = b"\x80\x1b$(G%q\x7f\x7fD!\x1b(J\x1b(Bb\x1b$"
        self.assertEqual(data.decode(C, "test.calls"), "一b")
        self.assertEqual([s[:2] for s in calls.seen], [(0, 1), (5, 7), (7, 9), (11, 14), (18, 20)])

    def test_each_code_of_both_planes_and_each_byte(self):
        # A pair is text if and only if cnstobig5 gives a Big5 character of
        # Python's big5, which is then the character; the rest are the
        # ranges the documentation gives.
        none = []  # the codes with no character
        for plane, designator in ((1, b"\x1b$(G"), (2, b"\x1b$(H")):
            for row in range(0x21, 0x7F):
                for col in range(0x21, 0x7F):
                    pair = bytes([row, col])
                    big5 = big5cns.cns_to_big5(designator + pair)
                    try:
                        want = big5.decode("big5")
                        if len(want) != 1:
                            raise UnicodeDecodeError("big5", big5, 0, 2, "two characters")
                    except UnicodeDecodeError:
                        none.append("%d-%s" % (plane, pair.hex().upper()))
                        with self.assertRaises(UnicodeDecodeError):
                            (designator + pair).decode(C)
                        continue
                    self.assertEqual((designator + pair).decode(C), want)
        spans = [("1-2571", "1-257E"), ("1-2635", "1-2775"), ("2-7245", "2-7E7E")]
        codes = [c for a, b in spans for c in none if a <= c <= b]
        self.assertEqual(codes, none)
        self.assertEqual(len(none), 1359)
        for byte in range(256):
            text = byte < 0x80 and byte != 0x1B
            cns = 0x21 <= byte <= 0x7E
            row = cns and "1-%02X21" % byte not in none
            for data, ok in ((b"x" + bytes([byte]), text), (b"\x1b$(G" + bytes([byte, 0x21]), row),
                             (b"\x1b$(GD" + bytes([byte]), cns)):
                with self.subTest(data=data):
                    try:
                        data.decode(C)
                        self.assertTrue(ok)
                    except UnicodeDecodeError:
                        self.assertFalse(ok)


class Encoding(unittest.TestCase):
    def test_every_cut_gives_the_one_shot(self):
        for text, errors, want in ENCODING:
            with self.subTest(text=text, errors=errors):
                try:
                    got = text.encode(C, errors)
                    back = got.decode(C, "surrogateescape")  # a stream this codec reads
                    if errors in ("strict", "surrogateescape"):
                        self.assertEqual(back, text)
                except UnicodeEncodeError as e:
                    got = (e.start, e.end)
                    self.assertEqual((e.encoding, e.object), (C, text))
                self.assertEqual(got, want)
                if errors == "test.skip" or not isinstance(want, bytes):
                    continue
                for cut in range(len(text) + 1):
                    encoder = codecs.getincrementalencoder(C)(errors)
                    self.assertEqual(encoder.encode(text[:cut]) + encoder.encode(text[cut:], True),
                                     want, cut)
                self.assertEqual(b"".join(codecs.iterencode(text, C, errors)), want)
                out = io.BytesIO()
                writer = codecs.getwriter(C)(out, errors)
                writer.writelines(text)
                writer.reset()
                self.assertEqual(out.getvalue(), want)

    def test_each_character_of_pythons_big5(self):
        # Every character comes back, but for the 86 whose Big5 code
        # shares its CNS code with another, which strict refuses.
        trails = list(range(0x40, 0x7F)) + list(range(0xA1, 0xFF))
        refused = set()
        for lead in range(0xA1, 0xFA):
            for trail in trails:
                try:
                    c = bytes([lead, trail]).decode("big5")
                except UnicodeDecodeError:
                    continue
                try:
                    self.assertEqual(c.encode(C).decode(C), c)
                except UnicodeEncodeError:
                    refused.add(c.encode("big5").hex().upper())
        self.assertEqual(len(refused), 86)
        self.assertEqual(sorted(refused)[:1] + sorted(refused)[-3:], ["C773", "C7E8", "C94A", "DDFC"])

    def test_seek_then_write_as_iso2022_jp(self):
        # io.TextIOWrapper sets the encoder's state to 0 after a seek.
        with tempfile.TemporaryDirectory() as d:
            for writes in (("a", "中b中", "文"), ("中", "文", "b"), ("中", "文", "字"), ("b", "c", "中")):
                read = []
                for codec in (C, "iso2022_jp"):
                    path = os.path.join(d, codec)
                    with open(path, "w+", encoding=codec) as f:
                        f.write(writes[0])
                        at = f.tell()
                        f.write(writes[1])
                        f.seek(at)
                        f.write(writes[2])
                    with open(path, encoding=codec) as f:
                        read.append(f.read())
                self.assertEqual(read[0], read[1], writes)


class Recovery(unittest.TestCase):
    # (input, cut, handler to go on with): strict raises in the second
    # call, which changes nothing; the same call under the other handler,
    # set on the object, gives what one shot under it gives. Bytes are
    # decoded, text encoded.
    ROWS = [
        (b"a\x1b$(GD!D\x7f\x7fD!\x1b(B", 7, "replace"),
        (b"\x1b$(GD!D", 7, "test.unit"),
        (b"a\x1b$(GD!\x1b(J\x80b", 5, "ignore"),
        ("a中文ДЁb", 2, "replace"),
        ("中\x1b中", 1, "backslashreplace"),
        ("中中\udc80", 1, "surrogateescape"),
    ]

    def test_a_call_that_raises_changes_nothing(self):
        for data, cut, errors in self.ROWS:
            decoding = isinstance(data, bytes)
            with self.subTest(data=data):
                coder = (codecs.getincrementaldecoder if decoding else codecs.getincrementalencoder)(C)()
                call = coder.decode if decoding else coder.encode
                out = call(data[:cut])
                state = coder.getstate()
                with self.assertRaises(UnicodeError):
                    call(data[cut:], True)
                self.assertEqual(coder.getstate(), state)
                coder.errors = errors
                out += call(data[cut:], True)
                self.assertEqual(out, codecs.decode(data, C, errors) if decoding else
                                 codecs.encode(data, C, errors))
                coder.reset()  # in ASCII again: ab are two characters
                ab = b"ab" if decoding else "ab"
                self.assertEqual(call(ab, True), ab.decode() if decoding else ab.encode())

    def test_errors_set_on_streams_are_honoured(self):
        out = io.BytesIO()
        writer = codecs.getwriter(C)(out)
        writer.errors = "replace"
        writer.write("中é")
        writer.reset()
        self.assertEqual(out.getvalue(), "中?".encode(C))
        reader = codecs.getreader(C)(io.BytesIO(b"a\x80b"))
        reader.errors = "replace"
        self.assertEqual(reader.read(), "a\ufffdb")


class SavedState(unittest.TestCase):
    # Texts cut everywhere: ASCII, both planes, escapes and invalid ones.
    TEXTS = [
        b'a\x1b$(GD!D"\x1b$(H!!\x1b(Bb\n',
        b"\x1b$(GD!\x1b(Jx\x1b$(GD\x1b(B\x1b$",
        b"a\x1b(J\x1b$(ZD!\x80\x1b$(HD!\x7f\x7fD",
    ]
    # Some of the states on the way, as the decoder reports them.
    STATES = {
        (0, 5): (b"", 1),
        (0, 6): (b"D", 1),
        (0, 1): (b"", 0),
        (0, 2): (b"\x1b", 0),
        (0, 3): (b"\x1b$", 0),
        (1, 4): (b"", 1),
        (1, 8): (b"\x1b(", 1),
    }

    def test_a_state_restored_into_a_new_decoder_goes_on_the_same(self):
        for k, data in enumerate(self.TEXTS):
            for errors in ("test.unit", "strict"):
                running = codecs.getincrementaldecoder(C)(errors)
                for cut in range(len(data) + 1):
                    with self.subTest(data=data, cut=cut, errors=errors):
                        state = running.getstate()
                        if (k, cut) in self.STATES:
                            self.assertEqual(state, self.STATES[k, cut])
                        fresh = codecs.getincrementaldecoder(C)(errors)
                        fresh.setstate(state)
                        self.assertEqual(fresh.getstate(), state)
                        copied = copy.copy(running)
                        rests = []
                        for decoder in (running, fresh, copied):
                            try:
                                rests.append(copy.copy(decoder).decode(data[cut:], True))
                            except UnicodeDecodeError as e:
                                rests.append((e.object, e.start, e.end))
                        self.assertEqual(rests[1], rests[0])
                        self.assertEqual(rests[2], rests[0])
                    try:
                        running.decode(data[cut:cut + 1])
                    except UnicodeDecodeError:
                        break

    def test_a_state_restored_into_a_new_encoder_goes_on_the_same(self):
        for text in ("a中b乙乂c", "中文乂乙", "一\udc80二a"):
            running = codecs.getincrementalencoder(C)("surrogateescape")
            whole = []
            for cut in range(len(text) + 1):
                with self.subTest(text=text, cut=cut):
                    fresh = codecs.getincrementalencoder(C)("surrogateescape")
                    fresh.setstate(running.getstate())
                    rest = text[cut:]
                    self.assertEqual(fresh.encode(rest, True), copy.copy(running).encode(rest, True))
                whole.append(running.encode(text[cut:cut + 1], cut == len(text)))
            self.assertEqual(b"".join(whole), text.encode(C, "surrogateescape"))


if __name__ == "__main__":
    unittest.main()
