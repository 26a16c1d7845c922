# SPDX-License-Identifier: BSD-2-Clause
"""The Python module against the programs, in chunks, with its faults, as
a codec, on every bytes-like type, in threads, and with bad arguments.

Run by ctest: BIG5TOCNS and CNSTOBIG5 name the programs, README the
README whose Python examples must run, and the module is on sys.path."""
import ast
import codecs
import doctest
import gc
import inspect
import io
import mmap
import os
import pickle
import random
import re
import resource
import subprocess
import sys
import tempfile
import threading
import unittest

import big5cns

BIG5TOCNS = os.environ.get("BIG5TOCNS", "big5tocns")
CNSTOBIG5 = os.environ.get("CNSTOBIG5", "cnstobig5")
README = os.environ.get("README")


def program(path, data):
    """The program's output and messages on data."""
    r = subprocess.run([path], input=data, capture_output=True, check=True)
    return r.stdout, r.stderr


def code_space():
    trails = list(range(0x40, 0x7F)) + list(range(0xA1, 0xFF))
    return [bytes([lead, t]) for lead in range(0xA1, 0xFA) for t in trails]


def mixed(size, seed):
    """Big5 text of the kinds the filters meet: ASCII, both planes, a lead
    byte before a newline, ESC, pairs outside the code space."""
    r = random.Random(seed)
    codes = code_space()
    parts, n = [], 0
    while n < size:
        k = r.random()
        part = (r.choice(codes) if k < 0.6 else b"ab \n"[r.randrange(4):][:2] if k < 0.9
                else bytes([r.randrange(256), r.randrange(256)]) if k < 0.97 else b"\x1b(J")
        parts.append(part)
        n += len(part)
    return b"".join(parts)


def known_to_python():
    """The Big5 codes that Python's big5 codec decodes and that come back
    through the stream as themselves, once each: all it knows but some of
    the 135 that share a CNS code with another."""
    out, shared = [], 0
    for c in code_space():
        try:
            c.decode("big5")
        except UnicodeDecodeError:
            continue
        if big5cns.cns_to_big5(big5cns.big5_to_cns(c)) == c:
            out.append(c)
        else:
            shared += 1
    assert shared <= 135, shared
    return out


CORPORA = {
    "code space": b"\n".join(code_space()),
    "mixed": mixed(200_000, 1),
    "random": random.Random(2).randbytes(100_000),
    "ends in a lead byte": b"abc\xa4@\xa4",
}


class AgainstThePrograms(unittest.TestCase):
    def test_one_shot_ignore_is_the_programs(self):
        for what, big5 in CORPORA.items():
            cns, _ = program(BIG5TOCNS, big5)
            self.assertEqual(big5cns.big5_to_cns(big5, errors="ignore"), cns, what)
            back, _ = program(CNSTOBIG5, cns)
            self.assertEqual(big5cns.cns_to_big5(cns, errors="ignore"), back, what)
            garbage, _ = program(CNSTOBIG5, big5)  # Big5 read as a stream: escapes and all
            self.assertEqual(big5cns.cns_to_big5(big5, errors="ignore"), garbage, what)

    def test_every_cut_and_chunking_gives_the_whole(self):
        big5 = mixed(3000, 3)
        cns = big5cns.big5_to_cns(big5, errors="ignore")
        for kind, data, whole in ((big5cns.Big5toCNS, big5, cns),
                                  (big5cns.CNStoBig5, cns, big5cns.cns_to_big5(cns, "ignore"))):
            for cut in range(len(data) + 1):
                c = kind(errors="ignore")
                got = c.convert(data[:cut]) + c.convert(data[cut:]) + c.finish()
                self.assertEqual(got, whole, f"{kind.__name__}, cut at {cut}")
            r = random.Random(4)
            for _ in range(50):
                c, at, got = kind(errors="ignore"), 0, b""
                while at < len(data):
                    n = r.choice([0, 1, 2, 3, 7, 64, 1000])
                    got += c.convert(data[at:at + n])
                    at += n
                self.assertEqual(got + c.finish(), whole, kind.__name__)

    def test_large_input_without_the_gil_is_the_same(self):
        big5 = mixed(3_000_000, 5)
        cns, _ = program(BIG5TOCNS, big5)
        self.assertEqual(big5cns.big5_to_cns(big5, "ignore"), cns)
        self.assertEqual(big5cns.cns_to_big5(cns, "ignore"), program(CNSTOBIG5, cns)[0])


# Each fault: direction, input, kind, offset, output before it.
FAULTS = [
    ("b2c", b"A\xa4", "incomplete_hanzi", 1, b"A"),
    ("b2c", b"\xa4@\xa4", "incomplete_hanzi", 2, b"\x1b$(GD!\x1b(B"),
    ("c2b", b"ab\x1b(Jc", "invalid_escape", 2, b"ab"),
    ("c2b", b"\x1b$(GD!D", "incomplete_hanzi", 6, b"\xa4@"),
    ("c2b", b"a\x1b$", "invalid_escape", 1, b"a"),
]


class Faults(unittest.TestCase):
    def test_strict_raises_at_the_first_with_kind_offset_and_output(self):
        for d, data, kind, offset, before in FAULTS:
            f = big5cns.big5_to_cns if d == "b2c" else big5cns.cns_to_big5
            with self.assertRaises(big5cns.ConversionError) as e:
                f(data)
            self.assertIsInstance(e.exception, ValueError)
            self.assertEqual((e.exception.kind, e.exception.offset, e.exception.output),
                             (kind, offset, before), data)
            c = (big5cns.Big5toCNS if d == "b2c" else big5cns.CNStoBig5)()
            with self.assertRaises(big5cns.ConversionError) as e:
                c.convert(data)
                c.finish()
            self.assertEqual((e.exception.kind, e.exception.offset), (kind, offset), data)

    def test_ignore_drops_and_records_them(self):
        for d, data, kind, offset, before in FAULTS:
            c = (big5cns.Big5toCNS if d == "b2c" else big5cns.CNStoBig5)(errors="ignore")
            for k in range(len(data)):  # offsets count from the start of the text
                c.convert(data[k:k + 1])
            c.finish()
            self.assertEqual(c.faults, [(kind, offset)], data)

    def test_strict_goes_on_after_the_faulty_bytes(self):
        c = big5cns.CNStoBig5()
        data = b"ab\x1b(Jc\x1b(Jd"
        got = b""
        while True:
            try:
                got += c.convert(data)
                break
            except big5cns.ConversionError as e:
                got += e.output
                data = data[e.taken:]
        self.assertEqual(got + c.finish(), b"abcd")
        self.assertEqual(c.faults, [("invalid_escape", 2), ("invalid_escape", 6)])

    def test_a_text_after_the_end_counts_from_its_own_start(self):
        c = big5cns.Big5toCNS(errors="ignore")
        once = c.convert(b"\xa4@\xa4") + c.finish()
        self.assertEqual(c.faults, [("incomplete_hanzi", 2)])  # kept after the end
        again = c.convert(b"\xa4@\xa4") + c.finish()
        self.assertEqual(once, again)
        self.assertEqual(c.faults, [("incomplete_hanzi", 2)])  # those of this text alone


def fed(c, *chunks):
    """What c gives for the chunks, then for its end."""
    return b"".join(c.convert(chunk) for chunk in chunks) + c.finish()


# After each error, or reset(): the steps, what they raise (None: nothing),
# .faults then, and what the next call takes and gives. An error at the end
# or a reset starts a new text; a call refused for its argument changes
# nothing, so that a unit held before it completes after it.
RECOVERY = [
    (big5cns.Big5toCNS, lambda c: fed(c, b"a\xa4"), big5cns.ConversionError,
     [("incomplete_hanzi", 1)], b"\xa4@", b"\x1b$(GD!\x1b(B"),
    (big5cns.CNStoBig5, lambda c: fed(c, b"\x1b$(GD"), big5cns.ConversionError,
     [("incomplete_hanzi", 4)], b"D!", b"D!"),
    (big5cns.CNStoBig5, lambda c: fed(c, b"a\x1b$("), big5cns.ConversionError,
     [("invalid_escape", 1)], b"G", b"G"),
    (big5cns.Big5toCNS, lambda c: (c.convert(b"\xa4@\xa4"), c.reset()), None, [],
     b"@", b"@"),
    (big5cns.CNStoBig5, lambda c: (c.convert(b"\x1b$(GD"), c.reset()), None, [], b"D!", b"D!"),
    (big5cns.Big5toCNS, lambda c: (c.convert(b"\xa4"), c.convert("text")), TypeError, [],
     b"@", b"\x1b$(GD!\x1b(B"),
    (big5cns.CNStoBig5, lambda c: (c.convert(b"\x1b$(GD"), c.convert(memoryview(b"abcd")[::2])),
     BufferError, [], b"!", b"\xa4@"),
]


class Recovery(unittest.TestCase):
    def test_after_an_error_or_a_reset_the_object_goes_on(self):
        for kind, steps, error, faults, then, gives in RECOVERY:
            c = kind()
            if error:
                with self.assertRaises(error):
                    steps(c)
            else:
                steps(c)
            self.assertEqual(c.faults, faults, (kind.__name__, then))
            self.assertEqual(fed(c, then), gives, (kind.__name__, then))
            self.assertEqual(c.faults, [], (kind.__name__, then))


class TheCodec(unittest.TestCase):
    def test_open_reads_what_big5tocns_wrote_line_by_line(self):
        codes = known_to_python()
        lines = [b"".join(codes[k:k + 40]) + b" line %d\n" % k for k in range(0, len(codes), 40)]
        big5 = b"".join(lines)
        with tempfile.TemporaryDirectory() as d:
            path = os.path.join(d, "mail.cns")
            with open(path, "wb") as f:
                f.write(program(BIG5TOCNS, big5)[0])
            with open(path, encoding=big5cns.CODEC_NAME) as f:
                read = list(f)
            self.assertEqual(read, [line.decode("big5") for line in lines])
            back = os.path.join(d, "back.cns")
            with open(back, "w", encoding=big5cns.CODEC_NAME) as f:
                f.writelines(read)
            with open(back, "rb") as f:
                self.assertEqual(program(CNSTOBIG5, f.read())[0], "".join(read).encode("big5"))

    def test_iterdecode_textiowrapper_and_streams(self):
        text = "".join(c.decode("big5") for c in known_to_python()[:3000]) + "\nabc\n"
        cns = text.encode(big5cns.CODEC_NAME)
        chunks = [cns[k:k + 7] for k in range(0, len(cns), 7)]
        self.assertEqual("".join(codecs.iterdecode(chunks, big5cns.CODEC_NAME)), text)
        wrapper = io.TextIOWrapper(io.BytesIO(cns), encoding=big5cns.CODEC_NAME)
        self.assertEqual(wrapper.read(), text)
        out = io.BytesIO()
        writer = codecs.getwriter(big5cns.CODEC_NAME)(out)
        writer.write(text[:100])
        writer.write(text[100:])
        writer.reset()
        self.assertEqual(out.getvalue(), cns)
        reader = codecs.getreader(big5cns.CODEC_NAME)(io.BytesIO(cns))
        self.assertEqual(reader.read(), text)

    def test_tell_and_seek_come_back_to_the_same_text(self):
        # Lines longer than the wrapper's chunks, so that a chunk starts in a plane.
        hanzi = "".join(c.decode("big5") for c in known_to_python()[5000:8000])
        text = (hanzi + "\n") * 4 + "ab\n"
        with tempfile.TemporaryDirectory() as d:
            path = os.path.join(d, "t.cns")
            with open(path, "w", encoding=big5cns.CODEC_NAME) as f:
                f.write(text)
            with open(path, encoding=big5cns.CODEC_NAME) as f:
                first = f.readline()
                at = f.tell()  # in a plane, in the middle of the stream
                rest = f.read()
                f.seek(at)
                self.assertEqual(f.read(), rest)
                f.seek(0)
                self.assertEqual(f.read(), first + rest)
        self.assertEqual(first + rest, text)

    def test_a_text_after_the_end_of_one_counts_from_its_own_start(self):
        decoder = codecs.getincrementaldecoder(big5cns.CODEC_NAME)()
        decoder.decode(b"abc", final=True)
        with self.assertRaises(UnicodeDecodeError) as e:
            decoder.decode(b"a\x1b(Jb")
        self.assertEqual(e.exception.start, 1)

    def test_errors_have_positions_and_pass_on(self):
        with self.assertRaises(UnicodeDecodeError) as e:
            b"a\x1b(Jb".decode(big5cns.CODEC_NAME)
        self.assertEqual((e.exception.encoding, e.exception.start), (big5cns.CODEC_NAME, 1))
        self.assertEqual(b"a\x1b(Jb".decode(big5cns.CODEC_NAME, "replace"), "a\ufffdb")
        self.assertEqual(b"a\x1b(Jb".decode(big5cns.CODEC_NAME, "ignore"), "ab")
        # F9FE, which Python's big5 does not know, is 2-726D at bytes 6 and 7.
        cns = big5cns.big5_to_cns(b"ab\xf9\xfec")
        with self.assertRaises(UnicodeDecodeError) as e:
            cns.decode(big5cns.CODEC_NAME)
        self.assertEqual((e.exception.start, cns[e.exception.start:e.exception.start + 2]),
                         (6, b"rm"))
        self.assertEqual(cns.decode(big5cns.CODEC_NAME, "ignore"), "abc")
        # A handler that shows the input: each faulty unit whole, and once.
        self.assertEqual(cns.decode(big5cns.CODEC_NAME, "backslashreplace"), "ab\\x72\\x6dc")
        self.assertEqual(b"a\x1b(Jb".decode(big5cns.CODEC_NAME, "backslashreplace"),
                         "a\\x1b\\x28\\x4ab")
        with self.assertRaises(UnicodeEncodeError) as e:
            "a\u00e9b".encode(big5cns.CODEC_NAME)
        self.assertEqual((e.exception.encoding, e.exception.start), (big5cns.CODEC_NAME, 1))
        self.assertEqual("a\u00e9b".encode(big5cns.CODEC_NAME, "replace"), b"a?b")

    def test_its_name_is_its_own(self):
        self.assertEqual(codecs.lookup("cns11643_7bit").name, big5cns.CODEC_NAME)
        with self.assertRaises(LookupError):
            codecs.lookup("iso-2022-cn-cns")


class Arguments(unittest.TestCase):
    def test_every_bytes_like_type(self):
        data = mixed(10_000, 6)
        want = big5cns.big5_to_cns(data, "ignore")
        with tempfile.TemporaryFile() as f:
            f.write(data)
            f.flush()
            with mmap.mmap(f.fileno(), 0) as m:
                for like in (data, bytearray(data), memoryview(data), m, memoryview(data)[::1]):
                    self.assertEqual(big5cns.big5_to_cns(like, "ignore"), want, type(like))
                    c = big5cns.Big5toCNS(errors="ignore")
                    self.assertEqual(c.convert(like) + c.finish(), want, type(like))

    def test_bad_arguments_raise_and_never_crash(self):
        for f in (big5cns.big5_to_cns, big5cns.cns_to_big5,
                  big5cns.Big5toCNS().convert, big5cns.CNStoBig5().convert):
            for bad in ("abc", None, 5, [1, 2], memoryview(b"abcd")[::2]):
                with self.assertRaises((TypeError, BufferError, ValueError)):
                    f(bad)
        for f in (big5cns.big5_to_cns, big5cns.cns_to_big5):
            with self.assertRaises(ValueError):
                f(b"a", errors="replace")
            with self.assertRaises(TypeError):
                f(b"a", errors=None)
            with self.assertRaises(TypeError):
                f()
        with self.assertRaises(ValueError):
            big5cns.Big5toCNS(errors="backslashreplace")


class Threads(unittest.TestCase):
    def test_threads_convert_at_once(self):
        data = [mixed(1_000_000, 10 + k) for k in range(4)]
        want = [big5cns.big5_to_cns(d, "ignore") for d in data]
        got = [None] * 4

        def work(k):
            got[k] = big5cns.cns_to_big5(big5cns.big5_to_cns(data[k], "ignore"), "ignore")

        threads = [threading.Thread(target=work, args=(k,)) for k in range(4)]
        for t in threads:
            t.start()
        for t in threads:
            t.join()
        for k in range(4):
            self.assertEqual(got[k], big5cns.cns_to_big5(want[k], "ignore"))


class WithoutTheGil(unittest.TestCase):
    """What another thread does while a large call converts. No clock: a
    bytearray cannot be resized while a call holds its buffer, so a thread
    that meets that refusal ran while the call was inside."""

    def while_converting(self, convert, data, probe):
        """Calls convert(data) until probe(), run over and over in another
        thread, answers True (at most 20 calls); whether it did."""
        done, seen = threading.Event(), threading.Event()

        def watch():
            while not done.is_set():
                if probe():
                    seen.set()
                    return

        t = threading.Thread(target=watch)
        t.start()
        try:
            for _ in range(20):
                convert(data)
                if seen.is_set():
                    break
        finally:
            done.set()
            t.join()
        return seen.is_set()

    def test_another_thread_runs_while_a_large_input_converts(self):
        data = bytearray(mixed(1 << 20, 7) * 24)  # 24 MiB

        def inside():
            try:
                data.append(0x61)  # an ASCII byte, taken away at once
                data.pop()
            except BufferError:
                return True
            return False

        for f in (lambda d: big5cns.big5_to_cns(d, "ignore"), lambda d: big5cns.cns_to_big5(d, "ignore")):
            self.assertTrue(self.while_converting(f, data, inside))

    def test_a_second_call_on_a_busy_object_is_refused(self):
        data = mixed(1 << 20, 8) * 24
        for kind in (big5cns.Big5toCNS, big5cns.CNStoBig5):
            c, refused = kind(errors="ignore"), []

            def second():
                try:
                    c.convert(b"a")
                except RuntimeError as e:
                    refused.append(str(e))
                    return True
                return False

            self.assertTrue(self.while_converting(c.convert, data, second), kind.__name__)
            self.assertIn("in use in another thread", refused[0])
            c.reset()  # and it goes on
            self.assertEqual(fed(c, b"a"), b"a")


class Memory(unittest.TestCase):
    def test_memory_stays_flat_over_many_calls(self):
        def rounds(n):
            for _ in range(n):
                big5cns.big5_to_cns(b"a\xa4@b", "ignore")
                try:
                    big5cns.cns_to_big5(b"a\x1b(J")
                except big5cns.ConversionError:
                    pass
                c = big5cns.CNStoBig5(errors="ignore")
                c.convert(b"\x1b(Jx")
                c.faults
                c.finish()

        rounds(10_000)
        gc.collect()
        before = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss
        rounds(100_000)
        gc.collect()
        grown = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss - before
        self.assertLess(grown, 4096, f"{grown} KiB more after 100000 rounds")

    def test_results_hold_their_own_bytes(self):
        def resident():
            with open("/proc/self/statm") as f:
                return int(f.read().split()[1]) * os.sysconf("SC_PAGE_SIZE")

        big5 = [mixed(200, 100 + k) for k in range(50)]
        kept = [big5cns.big5_to_cns(big5[k % 50], "ignore") for k in range(1000)]  # warm
        before = resident()
        kept = [big5cns.big5_to_cns(big5[k % 50], "ignore") for k in range(20_000)]
        kept += [big5cns.cns_to_big5(kept[k], "ignore") for k in range(20_000)]
        grown = resident() - before
        held = sum(len(r) + 64 for r in kept)  # with the object and its place in the list
        self.assertLess(grown, 1.5 * held, f"{grown} bytes for results of {held}")


# mypy --strict on uses of every public name: the first must pass, and each
# line of the second must be an error.
TYPED_USES = """\
import io
import big5cns
import big5cns._codec
from big5cns import Big5toCNS, CNStoBig5, ConversionError, big5_to_cns, cns_to_big5


def uses(mode: str) -> str:
    out: bytes = big5_to_cns(b"a", mode) + cns_to_big5(bytearray(b"a"), errors="ignore")
    c = Big5toCNS(errors=mode)
    out += c.convert(memoryview(b"a")) + c.finish()
    c.reset()
    d = CNStoBig5()
    for kind, offset in d.faults:
        out += kind.encode() + bytes(offset)
    try:
        d.convert(b"\\x1b(J")
    except ConversionError as e:
        out += e.kind.encode() + bytes(e.offset + e.taken) + e.output + e.message.encode()
    encoder = big5cns._codec.IncrementalEncoder("strict")
    out += encoder.encode("x", final=True)
    decoder = big5cns._codec.IncrementalDecoder()
    text: str = decoder.decode(b"x")
    decoder.setstate(decoder.getstate())
    big5cns._codec.StreamWriter(io.BytesIO()).write(text)
    text += big5cns._codec.StreamReader(io.BytesIO(out)).read()
    return text + big5cns.CODEC_NAME + big5cns.library_version
"""
TYPED_MISUSES = [
    'big5cns.big5_to_cns("text")',
    "big5cns.cns_to_big5(None)",
    'big5cns.Big5toCNS().convert("text")',
    "big5cns.CNStoBig5(errors=1)",
    'text: str = big5cns.big5_to_cns(b"")',
    'big5cns.Big5toCNS().finish(b"")',
    "big5cns.CNStoBig5().faults.append(1)",
    "offset: str = big5cns.ConversionError('m', 'invalid_escape', 0, b'', 1).offset",
]


class Types(unittest.TestCase):
    def test_the_stub_names_every_public_name(self):
        stub = os.path.join(os.path.dirname(big5cns.__file__), "__init__.pyi")
        with open(stub, encoding="utf-8") as f:
            tree = ast.parse(f.read())
        named = {n.name for n in tree.body if isinstance(n, (ast.ClassDef, ast.FunctionDef))}
        named |= {n.target.id for n in tree.body if isinstance(n, ast.AnnAssign)}
        public = {name for name, value in vars(big5cns).items()
                  if not name.startswith("_") and not inspect.ismodule(value)
                  and getattr(value, "__module__", "big5cns").startswith("big5cns")}
        self.assertEqual(public - named, set())
        self.assertEqual(set(big5cns.__all__) - named, set())

    def test_mypy_strict_checks_uses_and_misuses(self):
        if subprocess.run([sys.executable, "-m", "mypy", "--version"], capture_output=True).returncode:
            self.skipTest("mypy is not installed (on Debian: python3-mypy)")
        with tempfile.TemporaryDirectory() as d:
            with open(os.path.join(d, "uses.py"), "w") as f:
                f.write(TYPED_USES)
            with open(os.path.join(d, "misuses.py"), "w") as f:
                f.write("import big5cns\n" + "\n".join(TYPED_MISUSES) + "\n")
            env = dict(os.environ, MYPYPATH=os.path.dirname(os.path.dirname(big5cns.__file__)))
            r = subprocess.run([sys.executable, "-m", "mypy", "--strict", "--no-incremental",
                                "--cache-dir", os.path.join(d, "cache"), "uses.py", "misuses.py"],
                               cwd=d, env=env, capture_output=True, text=True)
        lines = r.stdout.splitlines()
        self.assertEqual([l for l in lines if l.startswith("uses.py")], [])
        wrong = {int(l.split(":")[1]) for l in lines if l.startswith("misuses.py") and ": error:" in l}
        for k, misuse in enumerate(TYPED_MISUSES, start=2):
            self.assertIn(k, wrong, f"mypy lets pass: {misuse}\n{r.stdout}")

    def test_signatures_and_messages_name_the_call(self):
        for f, params in ((big5cns.big5_to_cns, ["data", "errors"]), (big5cns.cns_to_big5, ["data", "errors"]),
                          (big5cns.Big5toCNS, ["errors"]), (big5cns.CNStoBig5, ["errors"]),
                          (big5cns.Big5toCNS.convert, ["self", "data"]), (big5cns.CNStoBig5.finish, ["self"]),
                          (big5cns.Big5toCNS.reset, ["self"])):
            self.assertEqual(list(inspect.signature(f).parameters), params, f)
        for call, name in ((lambda: big5cns.big5_to_cns(b"a", None), "big5_to_cns()"),
                           (lambda: big5cns.cns_to_big5("a"), "cns_to_big5()"),
                           (lambda: big5cns.cns_to_big5(b"a", "replace"), "cns_to_big5()"),
                           (lambda: big5cns.Big5toCNS(errors="replace"), "Big5toCNS()"),
                           (lambda: big5cns.CNStoBig5().convert(None), "CNStoBig5.convert()"),
                           (lambda: big5cns.Big5toCNS().convert(memoryview(b"abcd")[::2]),
                            "Big5toCNS.convert()")):
            with self.assertRaises(Exception) as e:
                call()
            self.assertTrue(str(e.exception).startswith(name), str(e.exception))

    def test_the_docstring_examples_run_and_show_the_error_by_its_name(self):
        finder, runner = doctest.DocTestFinder(), doctest.DocTestRunner(verbose=False)
        tests = finder.find(big5cns)
        for f in (big5cns.big5_to_cns, big5cns.cns_to_big5):
            tests += finder.find(f, f.__name__, globs=vars(big5cns).copy())
        out = io.StringIO()
        for t in tests:
            runner.run(t, out=out.write)
        self.assertEqual(runner.failures, 0, out.getvalue())
        self.assertGreaterEqual(runner.tries, 10)
        self.assertEqual(str(big5cns.ConversionError), "<class 'big5cns.ConversionError'>")
        e = big5cns.ConversionError("incomplete hanzi", "incomplete_hanzi", 1, b"A", 2)
        self.assertEqual(pickle.loads(pickle.dumps(e)).args, e.args)


class TheReadme(unittest.TestCase):
    def test_its_python_examples_run(self):
        if not README:
            self.skipTest("README is not given")
        with open(README, encoding="utf-8") as f:
            blocks = re.findall(r"```python\n(.*?)```", f.read(), re.S)
        self.assertGreaterEqual(len(blocks), 3)
        with tempfile.TemporaryDirectory() as d:
            cwd = os.getcwd()
            os.chdir(d)
            try:
                with open("mail.cns", "wb") as f:
                    f.write(big5cns.big5_to_cns("你好\n世界\n".encode("big5")))
                for block in blocks:
                    exec(compile(block, "README", "exec"), {})
            finally:
                os.chdir(cwd)


if __name__ == "__main__":
    unittest.main()
