#!/usr/bin/env python3
# SPDX-License-Identifier: BSD-2-Clause
"""Throughput of both filters beside cat, iconv and uconv on the same text,
into a file, into a pipe and into /dev/null, beside the copy floor (the filters' own I/O
with no conversion) and the C interface; peak memory, instructions per byte
and branch misses.

Usage: run.py BUILD_DIR [--docs]   (BENCH_MIB, BENCH_ROUNDS in the environment;
BENCH_CODEC_BEFORE, a build folder of another commit, to time its codec
beside this one's)
Writes BUILD_DIR/results/bench.md and bench.svg and prints the table; with
--docs, copies both to docs/.
"""
import json
import os
import random
import resource
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

BUILD = sys.argv[1] if len(sys.argv) > 1 else "build/bench"
DOCS = "--docs" in sys.argv[2:]
RESULTS = os.path.join(BUILD, "results")
MIB = int(os.environ.get("BENCH_MIB", "32"))
ROUNDS = int(os.environ.get("BENCH_ROUNDS", "5"))
WORK = os.path.join(BUILD, "corpus")
B2C = os.path.abspath(os.path.join(BUILD, "bin/big5tocns"))
C2B = os.path.abspath(os.path.join(BUILD, "bin/cnstobig5"))
CAPI = os.path.abspath(os.path.join(BUILD, "bench/capi_filter"))
COPY = os.path.abspath(os.path.join(BUILD, "bench/copy_floor"))
MEMORY = os.path.abspath(os.path.join(BUILD, "bench/capi_memory"))
PYTHON_PACKAGE = os.path.abspath(os.path.join(BUILD, "python"))
WASM_PACKAGE = os.path.abspath("build/web/package")
PYTHON = "/usr/bin/python3" if os.path.exists("/usr/bin/python3") else sys.executable
SINK_FILE = os.path.abspath(os.path.join(BUILD, "out.tmp"))
# Without -c: the corpora hold only codes that ICU's ISO-2022-CN takes, so
# that every program converts the whole text.
UCONV = "uconv -f big5 -t ISO_2022,locale=zh,version=1"


def big5_code_space():
    for lead in range(0xA1, 0xFA):
        for t in list(range(0x40, 0x7F)) + list(range(0xA1, 0xFF)):
            yield bytes([lead, t])


def codes_all_know():
    """The codes of the Big5 code space that glibc's iconv and ICU's uconv
    both convert, so that every program converts the same text in full."""
    codes = list(big5_code_space())
    text = b"\n".join(codes) + b"\n"
    out = subprocess.run(["iconv", "-c", "-f", "BIG5", "-t", "EUC-TW"],
                         input=text, capture_output=True).stdout
    known = {c for c, o in zip(codes, out.split(b"\n")) if o}
    # ICU marks what it cannot convert as \uXXXX; the codes hold no backslash.
    out = subprocess.run(UCONV.split() + ["--from-callback", "escape-c", "--to-callback", "escape-c"],
                         input=text, capture_output=True).stdout
    lines = out.split(b"\n")
    return [c for c, o in zip(codes, lines) if c in known and b"\\" not in o]


def level(code):
    return 1 if 0xA4 <= code[0] <= 0xC6 else 2 if code[0] >= 0xC9 else 0


def whole_lines(text, size):
    """At most size bytes of text, cut after a newline: no code is split."""
    return bytes(text[:text.rfind(b"\n", 0, size) + 1])


def dense(codes, size, rng):
    """Random hanzi of both levels, a line every 60 characters."""
    hanzi = [c for c in codes if level(c)]
    out = bytearray()
    while len(out) < size:
        out += b"".join(rng.choice(hanzi) for _ in range(60)) + b"\n"
    return whole_lines(out, size)


def prose(codes, size, rng):
    """Paragraphs of words: frequent plane-1 characters, a few rare ones,
    punctuation, ASCII markup and numbers."""
    level1 = [c for c in codes if level(c) == 1]
    level2 = [c for c in codes if level(c) == 2]
    rng.shuffle(level1)
    cum, total = [], 0.0
    for r in range(len(level1)):
        total += 1.0 / (r + 10)  # Zipf-like: a few hundred characters carry most text
        cum.append(total)
    punct = [p.encode("big5") for p in "，。、；：「」？！"]
    words = ["HTML", "2024", "http://example.org/", "CNS 11643", "Big5", "<b>", "</b>", "e-mail"]
    out = bytearray()
    while len(out) < size:
        para = bytearray(b"<p>")
        line = 0
        for _ in range(rng.randint(30, 90)):
            if rng.random() < 0.05:
                token = (" " + rng.choice(words) + " ").encode()
            else:
                token = b"".join(rng.choices(level1, cum_weights=cum, k=rng.randint(1, 3)))
                if rng.random() < 0.02:
                    token += rng.choice(level2)
                if rng.random() < 0.3:
                    token += rng.choice(punct)
            para += token
            line += len(token)
            if line > 70:
                para += b"\n"
                line = 0
        out += para + b"</p>\n\n"
    return whole_lines(out, size)


def mixed(codes, size, rng):
    """Technical mail and code comments: ASCII words with one to six hanzi
    between them."""
    hanzi = [c for c in codes if level(c)]
    words = ["int", "return", "buffer", "size_t", "0x1B", "read()", "if", "the", "patch", "v2"]
    out = bytearray()
    line = 0
    while len(out) < size:
        token = rng.choice(words).encode() + b" " + b"".join(rng.choice(hanzi) for _ in range(rng.randint(1, 6))) + b" "
        out += token
        line += len(token)
        if line > 70:
            out += b"\n"
            line = 0
    return whole_lines(out, size)


def ascii_text(size, rng):
    words = ["the", "archive", "of", "mail", "news", "convert", "stream", "text", "and", "a"]
    out = bytearray()
    while len(out) < size:
        out += (" ".join(rng.choice(words) for _ in range(12)) + "\n").encode()
    return whole_lines(out, size)


def make_corpora():
    os.makedirs(WORK, exist_ok=True)
    stamp = os.path.join(WORK, "stamp-%d" % MIB)
    names = ["dense", "prose", "mixed", "ascii"]
    if not os.path.exists(stamp):
        rng = random.Random(2026)
        codes = codes_all_know()
        texts = {"dense": dense(codes, MIB << 20, rng), "prose": prose(codes, MIB << 20, rng),
                 "mixed": mixed(codes, MIB << 20, rng), "ascii": ascii_text(MIB << 20, rng)}
        for name, text in texts.items():
            with open(os.path.join(WORK, name + ".big5"), "wb") as f:
                f.write(text)
        open(stamp, "w").close()
    for name in names:
        base = os.path.join(WORK, name)
        with open(base + ".big5", "rb") as src, open(base + ".cns", "wb") as dst:
            subprocess.run([B2C], stdin=src, stdout=dst, check=True)
        if name != "ascii":
            with open(base + ".big5", "rb") as src, open(base + ".euctw", "wb") as dst:
                subprocess.run(["iconv", "-f", "BIG5", "-t", "EUC-TW"], stdin=src, stdout=dst, check=True)
    return names


SINKS = {"file": " > " + SINK_FILE, "pipe": " | cat > /dev/null", "null": " > /dev/null"}
SINK_TITLES = {"file": "Into a file", "pipe": "Into a pipe read by `cat > /dev/null`",
               "null": "Into /dev/null, the conversion and its reads alone"}


def commands(name, sink):
    base = os.path.join(WORK, name)
    cmds = {"big5tocns": "%s < %s.big5" % (B2C, base), "cnstobig5": "%s < %s.cns" % (C2B, base),
            "C interface big5>cns": "%s b2c < %s.big5" % (CAPI, base),
            "C interface cns>big5": "%s c2b < %s.cns" % (CAPI, base),
            "copy floor": "%s < %s.big5" % (COPY, base), "cat": "cat < %s.big5" % base}
    if name != "ascii":
        cmds["iconv big5>euc-tw"] = "iconv -f BIG5 -t EUC-TW < %s.big5" % base
        cmds["iconv euc-tw>big5"] = "iconv -f EUC-TW -t BIG5 < %s.euctw" % base
        cmds["uconv big5>iso-2022-cn"] = "%s < %s.big5" % (UCONV, base)
    return {k: v + SINKS[sink] for k, v in cmds.items()}


def median(xs):
    xs = sorted(xs)
    return xs[len(xs) // 2] if len(xs) % 2 else (xs[len(xs) // 2 - 1] + xs[len(xs) // 2]) / 2


def time_all(name, sink):
    """Several rounds, each running every command in turn, so that a slow
    spell of the machine falls on all of them alike."""
    cmds = commands(name, sink)
    times = {k: [] for k in cmds}
    for _ in range(ROUNDS):
        with tempfile.NamedTemporaryFile(suffix=".json") as out:
            args = ["hyperfine", "-w", "1", "-r", "2", "--style", "none", "--export-json", out.name]
            if sink == "file":
                # A new file each run, as when a user converts into one: no
                # run pays for putting away the last run's output.
                args += ["--prepare", "rm -f " + SINK_FILE]
            for label, cmd in cmds.items():
                args += ["-n", label, cmd]
            subprocess.run(args, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            for r in json.load(open(out.name))["results"]:
                times[r["command"]] += r["times"]
    return {k: median(v) for k, v in times.items()}


def peak_rss_kib(program, feed_kib, corpus):
    """Peak RSS of the filter's own image (VmHWM), fed feed_kib KiB of the
    corpus, over and over, through a pipe that stays open until it is read.
    (A child's ru_maxrss would count the Python process it was forked from.)"""
    # A feed may end inside a character, which the filter reports; no matter here.
    child = subprocess.Popen([program], stdin=subprocess.PIPE, stdout=subprocess.DEVNULL,
                             stderr=subprocess.DEVNULL)
    data = open(corpus, "rb").read()
    left = feed_kib << 10
    while left > 0:
        chunk = data[:left]
        child.stdin.write(chunk)
        left -= len(chunk)
    child.stdin.flush()
    time.sleep(0.5)  # the filter has caught up and waits for more
    hwm = next(int(l.split()[1]) for l in open("/proc/%d/status" % child.pid) if l.startswith("VmHWM"))
    child.stdin.close()
    child.wait()
    return hwm


def callgrind_per_byte(cmd, path):
    with tempfile.TemporaryDirectory() as d:
        out = os.path.join(d, "cg.out")
        with open(path, "rb") as src:
            subprocess.run(["valgrind", "--tool=callgrind", "--callgrind-out-file=" + out] + cmd,
                           stdin=src, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True)
        for line in open(out):
            if line.startswith("summary:") or line.startswith("totals:"):
                return int(line.split()[1]) / os.path.getsize(path)
    return float("nan")


def perf_branch_misses(cmd, path):
    if not shutil.which("perf") or subprocess.run(["perf", "stat", "-e", "branch-misses", "true"],
                                                  capture_output=True).returncode:
        return None
    with open(path, "rb") as src:
        r = subprocess.run(["perf", "stat", "-x,", "-e", "branch-misses"] + cmd, stdin=src,
                           stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
    for line in r.stderr.splitlines():
        field = line.split(",")[0]
        if field.isdigit():
            return int(field)
    return None


def slice_of(path, mib):
    out = path + ".%dmib" % mib
    with open(path, "rb") as src, open(out, "wb") as dst:
        dst.write(whole_lines(src.read(mib << 20), mib << 20))
    return out


def wasm_in_memory(name):
    """MB of Big5 text a second for the npm package's big5ToCns and
    cnsToBig5 under Node, converting in memory as the C interface does
    beside it; nothing where make web has not built the package."""
    if not os.path.exists(os.path.join(WASM_PACKAGE, "big5cns.wasm")) or not shutil.which("node"):
        return {}
    big5, cns = os.path.join(WORK, name + ".big5"), os.path.join(WORK, name + ".cns")
    text = os.path.getsize(big5) / 1e6
    out = subprocess.run(["node", os.path.join(os.path.dirname(__file__), "wasm_memory.mjs"), WASM_PACKAGE, big5,
                          cns, str(max(5, ROUNDS))], capture_output=True, text=True, check=True).stdout
    return {label: text / float(seconds) for label, seconds in (l.rsplit(" ", 1) for l in out.splitlines())}


def in_memory(name):
    """MB of Big5 text a second, converting in memory into memory: the C
    interface beside memcpy of the same bytes, and the Python module and
    its codec beside Python's own big5 codec, all without a system call."""
    big5, cns = os.path.join(WORK, name + ".big5"), os.path.join(WORK, name + ".cns")
    text = os.path.getsize(big5) / 1e6
    speeds = {}
    for label, how, path in (("memcpy", "memcpy", big5), ("C interface big5>cns", "b2c", big5),
                             ("C interface cns>big5", "c2b", cns)):
        out = subprocess.run([MEMORY, how, path, str(max(5, ROUNDS))], capture_output=True, text=True,
                             check=True).stdout
        speeds[label] = text / float(out)
    if os.path.isdir(os.path.join(PYTHON_PACKAGE, "big5cns")):
        env = dict(os.environ, PYTHONPATH=PYTHON_PACKAGE)
        out = subprocess.run([PYTHON, os.path.join(os.path.dirname(__file__), "python_memory.py"), big5, cns,
                              str(max(3, ROUNDS))], capture_output=True, text=True, check=True, env=env).stdout
        for line in out.splitlines():
            label, seconds = line.rsplit(" ", 1)
            speeds[label] = text / float(seconds)
        # A process's first and second large calls, each in new processes:
        # the median of the rounds, as a user who converts one file meets it.
        for way, path in (("big5>cns", big5), ("cns>big5", cns)):
            calls = [subprocess.run([PYTHON, os.path.join(os.path.dirname(__file__), "python_memory.py"),
                                     "--first", way, path], capture_output=True, text=True, check=True,
                                    env=env).stdout.split() for _ in range(max(5, ROUNDS))]
            for k, call in enumerate(("first", "second")):
                speeds["Python %s %s call" % (way, call)] = text / statistics.median(float(c[k]) for c in calls)
    speeds.update(wasm_in_memory(name))
    return speeds


# The C interface's buffer sizes, input chunk and output room in bytes,
# with the least share of one call on the whole buffer that each must keep.
BUFFER_SIZES = ((4096, 4096, 0.9), (1 << 20, 4096, 0.9), (256, 256, 0.5))


def capi_buffer_rows(names):
    """MB of Big5 text a second through the C interface in memory, in
    chunks into small buffers as an embedder converts, beside one call on
    the whole buffer: per corpus and direction, the one call's speed and
    each buffer size's share of it."""
    rows = []
    for name in names:
        for way, how, suffix in (("big5>cns", "b2c", ".big5"), ("cns>big5", "c2b", ".cns")):
            path = os.path.join(WORK, name + suffix)
            text = os.path.getsize(os.path.join(WORK, name + ".big5")) / 1e6
            # Rounds taken in turn, one of each size at a time, so that a
            # slow spell of the machine falls on all of them alike; more
            # of them than elsewhere, as each is one pass of a process.
            sizes = [()] + [(i, o) for i, o, _ in BUFFER_SIZES]
            best = {k: 1e30 for k in sizes}
            for _ in range(max(11, 2 * ROUNDS)):
                for k in sizes:
                    out = subprocess.run([MEMORY, how, path, "1"] + [str(n) for n in k],
                                         capture_output=True, text=True, check=True).stdout
                    best[k] = min(best[k], float(out))
            whole = text / best[()]
            rows.append((name, way, whole, [(i, o, bar, best[()] / best[(i, o)]) for i, o, bar in BUFFER_SIZES]))
    return rows


def size_label(n):
    return "%d MiB" % (n >> 20) if n >= 1 << 20 else "%d KiB" % (n >> 10) if n >= 1024 else "%d B" % n


# The instruction sets that BIG5CNS_ISA names, and the processor features
# each needs (common/cpu.h).
ISA_FEATURES = (("plain", ()), ("avx2", ("avx2", "bmi1", "popcnt")),
                ("avx512", ("avx2", "bmi1", "popcnt", "avx512f", "avx512bw", "avx512vl", "avx512vbmi",
                            "avx512_vbmi2", "bmi2")))


def in_memory_by_isa(names):
    """The C interface in memory on each instruction set that this processor
    has, capped by BIG5CNS_ISA, both directions, beside memcpy: MB of Big5
    text a second, and the share of memcpy. Gives the section's lines."""
    flags = set(next((l.split(":", 1)[1].split() for l in open("/proc/cpuinfo") if l.startswith("flags")), []))
    isas = [isa for isa, needs in ISA_FEATURES if all(f in flags for f in needs)]
    runs = {}
    for name in names:
        big5, cns = os.path.join(WORK, name + ".big5"), os.path.join(WORK, name + ".cns")
        text = os.path.getsize(big5) / 1e6
        for isa in [None] + isas:
            for way, how, path in (("big5tocns", "b2c", big5), ("cnstobig5", "c2b", cns)):
                if isa is None and way == "cnstobig5":
                    continue
                env = dict(os.environ, BIG5CNS_ISA=isa) if isa else os.environ
                out = subprocess.run([MEMORY, how if isa else "memcpy", path, str(max(5, ROUNDS))],
                                     capture_output=True, text=True, check=True, env=env).stdout
                runs[(name, "%s, %s" % (way, isa) if isa else "memcpy")] = text / float(out)
    labels = ["memcpy"] + ["%s, %s" % (way, isa) for isa in reversed(isas) for way in ("big5tocns", "cnstobig5")]
    md = ["## In memory, by instruction set", "",
          "The C interface as above, with `BIG5CNS_ISA` set to each instruction set that this processor "
          "has (%s), beside memcpy of the same Big5 bytes: MB of Big5 text a second, best of the rounds, "
          "and in brackets the share of memcpy." % ", ".join(isas), "",
          "| | " + " | ".join(names) + " |", "|---|" + "---:|" * len(names)]
    for label in labels:
        cells = []
        for name in names:
            v = runs[(name, label)]
            cells.append("%.0f" % v if label == "memcpy" else "%.0f (%.2f)" % (v, v / runs[(name, "memcpy")]))
        md.append("| %s | " % label + " | ".join(cells) + " |")
    md.append("")
    return md, runs, isas


# Bars of the in-memory shares of memcpy by instruction set.
MEMCPY_SHARE_BARS = {"avx2": 0.15, "avx512": 0.25}


def by_isa_goals(names, runs, isas):
    """Each direction's share of memcpy on the vector paths, and cnstobig5
    beside big5tocns on each, for the goals."""
    goals = []
    for isa in isas:
        if isa not in MEMCPY_SHARE_BARS:
            continue
        for name in names:
            if name == "ascii":
                continue
            b2c, c2b = runs[(name, "big5tocns, " + isa)], runs[(name, "cnstobig5, " + isa)]
            for way, v in (("big5tocns", b2c), ("cnstobig5", c2b)):
                goals.append(("%s, %s / memcpy, %s, in memory" % (way, isa, name),
                              v / runs[(name, "memcpy")], MEMCPY_SHARE_BARS[isa], None))
            goals.append(("cnstobig5 / big5tocns, %s, %s, in memory" % (isa, name), c2b / b2c, 0.9, None))
    return goals


def codec_with_errors():
    """Seconds of the codec decoding 2 MB with 14,000 errors under
    backslashreplace, and of Python's big5 on the same text with as many,
    for prose and for mail with code."""
    env = dict(os.environ, PYTHONPATH=PYTHON_PACKAGE)
    seconds = {}
    for kind in ("prose", "mixed"):
        out = subprocess.run([PYTHON, os.path.join(os.path.dirname(__file__), "python_codec.py"),
                              str(max(5, ROUNDS)), kind], capture_output=True, text=True, check=True,
                             env=env).stdout
        for line in out.splitlines():
            label, value = line.rsplit(" ", 1)
            seconds[label, kind] = float(value)
    return seconds


CODEC_BEFORE = os.environ.get("BENCH_CODEC_BEFORE")
CODEC_ROWS = ("codec decode", "big5 decode", "codec encode", "big5 encode")


def codec_beside_before(names):
    """MB of text a second of the codec in the build of BENCH_CODEC_BEFORE
    and in this one, and of Python's big5 beside each, in memory: both in
    turns, three times, the best of all, as the machine's load changes."""
    if not CODEC_BEFORE:
        return {}
    speeds = {}
    for _ in range(3):
        for who, package in (("before", os.path.join(os.path.abspath(CODEC_BEFORE), "python")),
                             ("now", PYTHON_PACKAGE)):
            for name in names:
                big5, cns = os.path.join(WORK, name + ".big5"), os.path.join(WORK, name + ".cns")
                out = subprocess.run([PYTHON, os.path.join(os.path.dirname(__file__), "python_memory.py"), big5,
                                      cns, str(max(3, ROUNDS))], capture_output=True, text=True, check=True,
                                     env=dict(os.environ, PYTHONPATH=package)).stdout
                for line in out.splitlines():
                    label, seconds = line.rsplit(" ", 1)
                    if label in CODEC_ROWS:
                        mb = os.path.getsize(big5) / 1e6 / float(seconds)
                        speeds[who, name, label] = max(speeds.get((who, name, label), 0), mb)
    return speeds


def estimate_minutes():
    """From runs of this script: about 1.9 s a MiB-round, and a minute more
    for the corpora, memory and instruction counts."""
    return MIB * ROUNDS * 1.9 / 60 + 1


def main():
    print("make bench: %d MiB corpora, %d rounds; about %.0f minutes on a machine like the last one "
          "(BENCH_MIB=8 BENCH_ROUNDS=2 for a quick look)" % (MIB, ROUNDS, estimate_minutes()), flush=True)
    started = time.time()
    names = make_corpora()
    rows = {"file": {}, "pipe": {}, "null": {}}
    for sink in rows:
        for name in names:
            text = os.path.getsize(os.path.join(WORK, name + ".big5")) / 1e6
            rows[sink][name] = {k: text / t for k, t in time_all(name, sink).items()}  # MB of text per second
    if os.path.exists(SINK_FILE):
        os.remove(SINK_FILE)

    def ratio(sink, name, ours, peer):
        return rows[sink][name][ours] / rows[sink][name][peer]

    goals = []  # label, measured, bar, aim
    for sink, b2c_bar, c2b_bar in (("file", 6.0, 4.0), ("pipe", 3.0, 3.0)):
        for name in ("prose", "dense", "mixed"):
            goals.append(("big5tocns / iconv big5>euc-tw, %s, into a %s" % (name, sink),
                          ratio(sink, name, "big5tocns", "iconv big5>euc-tw"), b2c_bar, 10.0))
            goals.append(("cnstobig5 / iconv euc-tw>big5, %s, into a %s" % (name, sink),
                          ratio(sink, name, "cnstobig5", "iconv euc-tw>big5"), c2b_bar, 10.0))
    # Into /dev/null: the bar of cnstobig5 by the widest instruction set
    # here.
    null_bar = 8.0 if " avx512bw " in open("/proc/cpuinfo").read() else 6.0
    for name in ("prose", "dense", "mixed"):
        goals.append(("cnstobig5 / iconv euc-tw>big5, %s, into /dev/null" % name,
                      ratio("null", name, "cnstobig5", "iconv euc-tw>big5"), null_bar, None))
    for sink in ("file", "pipe"):
        goals.append(("big5tocns / cat, ascii, into a %s" % sink, ratio(sink, "ascii", "big5tocns", "cat"), 0.5, None))
        goals.append(("cnstobig5 / cat, ascii, into a %s" % sink, ratio(sink, "ascii", "cnstobig5", "cat"), 0.5, None))
    for name in ("prose", "dense", "mixed"):
        goals.append(("C interface / big5tocns, %s, into a file" % name,
                      ratio("file", name, "C interface big5>cns", "big5tocns"), 0.9, None))
        goals.append(("C interface / cnstobig5, %s, into a file" % name,
                      ratio("file", name, "C interface cns>big5", "cnstobig5"), 0.9, None))
    memory_rows = {name: in_memory(name) for name in names}
    by_isa, isa_runs, isas = in_memory_by_isa(names)
    goals += by_isa_goals(names, isa_runs, isas)
    for name in ("prose", "dense", "mixed"):
        m = memory_rows[name]
        for way in ("big5>cns", "cns>big5"):
            goals.append(("C interface %s / memcpy, %s, in memory" % (way, name),
                          m["C interface " + way] / m["memcpy"], 0.25, None))
            if "wasm " + way in m:
                goals.append(("wasm %s under Node / C interface, %s, in memory" % (way, name),
                              m["wasm " + way] / m["C interface " + way], 0.3, None))
            if "Python " + way in m:
                goals.append(("Python %s / C interface, %s, in memory" % (way, name),
                              m["Python " + way] / m["C interface " + way], 0.9, None))
    buffer_rows = capi_buffer_rows(names)
    for name, way, _, shares in buffer_rows:
        if name == "ascii":
            continue
        for i, o, bar, share in shares:
            goals.append(("C interface %s, %s in / %s out, / one call, %s, in memory"
                          % (way, size_label(i), size_label(o), name), share, bar, None))
    if os.path.isdir(os.path.join(PYTHON_PACKAGE, "big5cns")):
        errors = codec_with_errors()
        for kind in ("prose", "mixed"):
            goals.append(("codec / big5, decoding with 14,000 errors (backslashreplace), %s" % kind,
                          errors["big5 decode with errors", kind] / errors["codec decode with errors", kind],
                          0.5, None))
    before = codec_beside_before(names)
    for name in names if before else ():
        for way in ("decode", "encode"):
            goals.append(("codec %s / the codec of %s, %s, in memory" % (way, CODEC_BEFORE, name),
                          before["now", name, "codec " + way] / before["before", name, "codec " + way], 1.0, None))
    floor = []
    for sink in ("file", "pipe"):
        for name in names:
            floor.append((sink, name, ratio(sink, name, "big5tocns", "copy floor"),
                          ratio(sink, name, "cnstobig5", "copy floor")))

    prose_big5 = os.path.join(WORK, "prose.big5")
    prose_cns = os.path.join(WORK, "prose.cns")
    memory = []
    for program, corpus in ((B2C, prose_big5), (C2B, prose_cns)):
        small, large = peak_rss_kib(program, 1, corpus), peak_rss_kib(program, 1 << 20, corpus)
        memory.append((os.path.basename(program), small, large))

    counts = []
    for name in names:
        b5, cns = slice_of(os.path.join(WORK, name + ".big5"), 4), slice_of(os.path.join(WORK, name + ".cns"), 8)
        entry = {"big5tocns": callgrind_per_byte([B2C], b5), "cnstobig5": callgrind_per_byte([C2B], cns),
                 "cat": callgrind_per_byte(["cat"], b5)}
        if name != "ascii":
            entry["iconv big5>euc-tw"] = callgrind_per_byte(["iconv", "-f", "BIG5", "-t", "EUC-TW"], b5)
        counts.append((name, entry))
    dense_b5 = slice_of(os.path.join(WORK, "dense.big5"), 4)
    dense_cns = slice_of(os.path.join(WORK, "dense.cns"), 8)
    chars = sum(1 for i in open(dense_b5, "rb").read() if i >= 0x80) / 2
    misses = {"big5tocns": perf_branch_misses([B2C], dense_b5), "cnstobig5": perf_branch_misses([C2B], dense_cns)}

    micro = subprocess.run([os.path.join(BUILD, "bench/mapping_bench"), "--benchmark_min_time=0.2"],
                           capture_output=True, text=True).stdout

    programs = ["big5tocns", "cnstobig5", "C interface big5>cns", "C interface cns>big5", "copy floor", "cat",
                "iconv big5>euc-tw", "iconv euc-tw>big5", "uconv big5>iso-2022-cn"]
    cpu = next((l.split(":", 1)[1].strip() for l in open("/proc/cpuinfo") if l.startswith("model name")), "?")
    flags = open("/proc/cpuinfo").read()
    md = ["# Benchmark", "",
          "Made by `make bench` on %s: %s, %d cores%s; %d MiB corpora, %d rounds of hyperfine, "
          "medians, %.0f minutes in all. Throughput is MB of Big5 text per second, whatever each program "
          "reads (the CNS stream for cnstobig5, EUC-TW for iconv back to Big5). The copy floor is the "
          "filters' own I/O with no conversion; the C interface is a C program that converts through "
          "big5cns.h in 64 KiB chunks. The file sink is removed before each run."
          % (time.strftime("%Y-%m-%d"), cpu, os.cpu_count(), ", AVX-512" if " avx512bw " in flags else "",
             MIB, ROUNDS, (time.time() - started) / 60), ""]
    for sink, title in SINK_TITLES.items():
        md += ["## %s" % title, "", "| corpus | " + " | ".join(programs) + " |", "|---|" + "---:|" * len(programs)]
        for name in names:
            md.append("| %s | " % name + " | ".join("%.0f" % rows[sink][name][p] if p in rows[sink][name] else ""
                                                  for p in programs) + " |")
        md.append("")
    in_memory_columns = ["memcpy", "C interface big5>cns", "C interface cns>big5", "Python big5>cns",
                         "Python cns>big5", "wasm big5>cns", "wasm cns>big5", "codec encode", "big5 encode",
                         "codec decode", "big5 decode"]
    md += ["## In memory, into memory", "",
           "The C interface converting a buffer into a buffer, one call for the whole, beside memcpy of "
           "the same Big5 bytes; the Python module's one-shot functions and its codec (cns11643-7bit, "
           "with errors='replace') beside Python's own big5 codec on the same text; the npm package's "
           "big5ToCns and cnsToBig5 (WebAssembly) under Node. MB of Big5 text a "
           "second, best of the rounds.", "",
           "| corpus | " + " | ".join(in_memory_columns) + " |", "|---|" + "---:|" * len(in_memory_columns)]
    for name in names:
        m = memory_rows[name]
        md.append("| %s | " % name + " | ".join("%.0f" % m[c] if c in m else "" for c in in_memory_columns)
                  + " |")
    md.append("")
    md += ["## The C interface in small buffers", "",
           "Converting in memory in chunks of the input into an output buffer that is emptied when full, "
           "beside one call on the whole buffer: MB of Big5 text a second for the one call, and each "
           "size's share of it.", "",
           "| corpus | way | one call | " + " | ".join("%s in / %s out" % (size_label(i), size_label(o))
                                                       for i, o, _ in BUFFER_SIZES) + " |",
           "|---|---|---:|" + "---:|" * len(BUFFER_SIZES)]
    for name, way, whole, shares in buffer_rows:
        md.append("| %s | %s | %.0f | " % (name, way, whole) + " | ".join("%.2f" % s[3] for s in shares) + " |")
    md.append("")
    first_columns = ["Python %s %s" % (way, call) for way in ("big5>cns", "cns>big5")
                     for call in ("first call", "second call")]
    if any(c in memory_rows[names[0]] for c in first_columns):
        md += ["### The Python module, a process's first large calls", "",
               "The one-shot functions on the whole corpus, the first and the second call of a new process, "
               "median of the processes, beside the best warm call above. MB of Big5 text a second.", "",
               "| corpus | big5>cns first | second | warm | cns>big5 first | second | warm |",
               "|---|" + "---:|" * 6]
        for name in names:
            m = memory_rows[name]
            md.append("| %s | " % name + " | ".join(
                "%.0f" % m.get(c, 0) for way in ("big5>cns", "cns>big5")
                for c in ("Python %s first call" % way, "Python %s second call" % way, "Python " + way)) + " |")
        md.append("")
    md += by_isa
    md += ["## Goals", "", "| ratio | measured | bar | aim |", "|---|---:|---:|---:|"]
    for label, value, bar, aim in goals:
        md.append("| %s | %.2f× | %s× %s | %s |" % (label, value, bar, "✓" if value >= bar else "✗",
                                                   "%s×" % aim if aim else ""))
    if before:
        md += ["", "## The codec beside the codec of %s" % CODEC_BEFORE, "",
               "Both in turns, three times, in memory as above: MB of Big5 text a second, the best of all, and "
               "in brackets the share of Python's big5 in the same process.", "",
               "| corpus | " + " | ".join("%s, %s" % (row, who) for row in CODEC_ROWS[0::2] for who in ("before", "now"))
               + " |", "|---|" + "---:|" * 4]
        for name in names:
            md.append("| %s | " % name + " | ".join(
                "%.0f (%.2f)" % (before[who, name, row], before[who, name, row] / before[who, name, "big5 " + row[6:]])
                for row in CODEC_ROWS[0::2] for who in ("before", "now")) + " |")
    md += ["", "## Share of the copy floor (aim: half)", "", "| sink | corpus | big5tocns | cnstobig5 |",
           "|---|---|---:|---:|"]
    md += ["| %s | %s | %.2f | %.2f |" % f for f in floor]
    md += ["", "## Peak RSS", "", "| program | 1 KiB in | 1 GiB in | growth |", "|---|---:|---:|---:|"]
    for program, small, large in memory:
        md.append("| %s | %d KiB | %d KiB | %+d KiB |" % (program, small, large, large - small))
    cg = ["big5tocns", "cnstobig5", "cat", "iconv big5>euc-tw"]
    md += ["", "## Instructions per input byte (callgrind, 4 MiB of Big5 or 8 MiB of CNS stream)", "",
           "| corpus | " + " | ".join(cg) + " |", "|---|" + "---:|" * len(cg)]
    for name, entry in counts:
        md.append("| %s | " % name + " | ".join("%.1f" % entry[p] if p in entry else "" for p in cg) + " |")
    md += ["", "## Branch misses per character (perf stat, dense)", ""]
    if misses["big5tocns"] is None:
        md.append("perf stat cannot count branch misses on this machine.")
    else:
        md += ["| program | misses per character |", "|---|---:|"]
        md += ["| %s | %.3f |" % (k, v / chars) for k, v in misses.items()]
    md += ["", "## Micro-benchmarks (Google Benchmark)", "", "```", micro.strip(), "```", ""]
    report = "\n".join(md)
    print(report)
    os.makedirs(RESULTS, exist_ok=True)
    with open(os.path.join(RESULTS, "bench.md"), "w") as f:
        f.write(report)

    data = os.path.join(WORK, "chart.dat")
    charted = ["big5tocns", "cnstobig5", "copy floor", "cat", "iconv big5>euc-tw", "iconv euc-tw>big5",
               "uconv big5>iso-2022-cn"]
    with open(data, "w") as f:
        f.write("corpus " + " ".join('"%s"' % p for p in charted) + "\n")
        for name in names:
            f.write(name + " " + " ".join("%.1f" % rows["file"][name].get(p, 0) for p in charted) + "\n")
    plot = """set terminal svg size 900,420 font 'sans,12' background '#ffffff'
set output '%s'
set title 'Throughput into a file, MB of Big5 text per second (higher is better)'
set style data histograms
set style histogram clustered gap 1
set style fill solid 0.85 border -1
set boxwidth 0.9
set key outside right top vertical
set grid ytics
set logscale y
set yrange [10:*]
set ylabel 'MB/s (log scale)'
plot for [i=2:%d] '%s' using i:xtic(1) title columnheader(i)
""" % (os.path.join(RESULTS, "bench.svg"), len(charted) + 1, data)
    subprocess.run(["gnuplot"], input=plot, text=True, check=True)
    if DOCS:
        os.makedirs("docs", exist_ok=True)
        for name in ("bench.md", "bench.svg"):
            shutil.copy(os.path.join(RESULTS, name), os.path.join("docs", name))
        print("copied to docs/bench.md and docs/bench.svg")


if __name__ == "__main__":
    main()
