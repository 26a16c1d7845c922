#!/usr/bin/env python3
# SPDX-License-Identifier: BSD-2-Clause
"""Cycles of the AVX-512 blocks of both directions, by llvm-mca, for
machines without AVX-512.

Each kernel is compiled to assembly as the build compiles it; a block's
path is laid end to end from the labels it passes (PATHS below: what the
compiler gives for each kind of block, checked as it is laid out), a
Big5 to CNS call after what its caller sets (CALL), and llvm-mca gives
its cycles in a steady loop. Each corpus's mix of block
kinds is counted by a model of the blocks' units, and the cycles of a
corpus are those of its blocks per Big5 byte, beside a 64-byte load and
store loop estimated the same way.

usage: bench/mca_blocks.py [--show PATH | --labels c2b|b2c] [--cpu CPU]... [CORPUS_DIR]
(make mca-blocks CORPUS=DIR)
"""
import argparse
import os
import re
import subprocess
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
CXX = os.environ.get("CXX", "c++")
FLAGS = ["-O3", "-DNDEBUG", "-fPIC", "-fno-exceptions", "-std=c++20"]
MCA = os.environ.get("LLVM_MCA", "llvm-mca-16")

KERNELS = {
    "c2b": ("cnstobig5/cnstobig5_avx512.cpp", "cnstobig5",
            "_ZN7big5cns17cns_blocks_avx512EPKhS1_RNS_10ShiftStateERPh"),
    "b2c": ("big5tocns/big5tocns_avx512.cpp", "big5tocns",
            "_ZN7big5cns18big5_to_cns_avx512EPKhRNS_10ShiftStateERPh"),
}

# The labels each kind of block jumps to, in order; "entry" is the
# function's first, and labels it falls into need not be named. A path of
# the loop ends where it starts again, one of a function at its return.
# They follow the compiler's layout (--labels), and this script stops
# where a path does not fit the code.
PATHS = {
    # cns_blocks_avx512's loop: ASCII throughout; a block in a plane
    # without designators; one with designators ending in it (the same
    # code: no branch tells them apart).
    "c2b ascii": [".L17", ".L60", ".L14", ".L30", ".L15"],
    "c2b plane": [".L17", ".L14", ".L38", ".L15"],
    "c2b designators": [".L17", ".L14", ".L38", ".L15"],
    # big5_to_cns_avx512 a call: ASCII throughout; pieces with N changes
    # of state (the loop at .L8 N times); slots.
    "b2c ascii": ["entry", ".L19"],
    "b2c pieces 0": ["entry", ".L2", ".L4", ".L9", ".L7", ".L6", ".L1"],
    "b2c slots": ["entry", ".L2", ".L4", ".L20", ".L6", ".L1"],
}
# The most changes a block emits in pieces, as the kernel says.
with open(os.path.join(ROOT, KERNELS["b2c"][0])) as source:
    PIECES_MOST = int(re.search(r"PIECES_MOST = (\d+);", source.read()).group(1))
for n in range(1, PIECES_MOST + 1):
    PATHS[f"b2c pieces {n}"] = ["entry", ".L2", ".L4"] + [".L8"] * n + [".L7", ".L6", ".L1"]

# big5_to_cns_avx512 is called a block at a time: before each call, as
# its caller sets them, in moves on by what the last call took (its
# return), and the pointers to the state and the output stay. Without
# this, the argument registers that a path leaves changed would feed the
# next call's loads, a chain that the real loop does not have.
CALL = """\
addq %rax, %r15
movq %r15, %rdi
movq %r14, %rsi
movq %r13, %rdx
"""

COPY = """\
vmovdqu64 (%rsi,%rax), %zmm0
vmovdqu64 %zmm0, (%rdi,%rax)
addq $64, %rax
cmpq %rax, %rdx
jne .Lcopy
"""

JUMP = re.compile(r"^\s*(j[a-z]+)\s+(\.L\w+)")


def assembly(kernel):
    source, folder, _ = KERNELS[kernel]
    out = subprocess.run(
        [CXX, *FLAGS, "-I", os.path.join(ROOT, "common"), "-I", os.path.join(ROOT, folder),
         "-S", "-o", "-", os.path.join(ROOT, source)],
        check=True, capture_output=True, text=True).stdout
    return out


def function_lines(asm, symbol):
    lines = asm.splitlines()
    start = lines.index(symbol + ":")
    body = []
    for line in lines[start + 1:]:
        if line.startswith("\t.size\t" + symbol):
            break
        s = line.strip()
        if s.startswith(".cfi") or s.startswith(".p2align") or not s:
            continue
        body.append(line)
    return body


def lay_out(body, path):
    """The instructions along path; fails where the code does not fit it."""
    where = {}
    for i, line in enumerate(body):
        if re.match(r"^\.L\w+:$", line):
            where[line[:-1]] = i
    out = []
    for k, label in enumerate(path):
        nxt = path[k + 1] if k + 1 < len(path) else None
        if nxt is None and path[0] != "entry":
            nxt = path[0]  # a loop: on to its start
        i = 0 if label == "entry" else where[label] + 1
        while True:
            if i >= len(body):
                sys.exit(f"path {path}: runs off the function after {label}")
            line = body[i]
            if re.match(r"^\.L\w+:$", line):
                if line[:-1].startswith(".LFB"):
                    i += 1
                    continue
                if line[:-1] == nxt:
                    break
                i += 1  # falls through a label that no jump of the path takes
                continue
            if line.startswith("\t."):
                i += 1
                continue
            out.append(line)
            m = JUMP.match(line)
            if m and m.group(2) == nxt:
                break
            if m and m.group(1) == "jmp":
                sys.exit(f"path {path}: jumps from {label} to {m.group(2)}, not {nxt}")
            if line.strip() == "ret":
                if nxt is not None:
                    sys.exit(f"path {path}: returns in {label}")
                break
            i += 1
        if k + 1 == len(path):
            break
    return "\n".join(out) + "\n"


def path_code(bodies, name, path):
    """A path as llvm-mca runs it: b2c's after its caller's moves."""
    kernel = name.split()[0]
    code = lay_out(bodies[kernel], path)
    if kernel != "b2c":
        return code
    if re.search(r"%r1[345]\b", code):
        sys.exit(f"path {name}: the kernel uses the registers that CALL keeps for its caller")
    return CALL + code


def cycles(code, cpu):
    """Cycles an iteration, in a steady loop of the code."""
    with tempfile.NamedTemporaryFile("w", suffix=".s") as f:
        f.write(code)
        f.flush()
        report = subprocess.run([MCA, f"-mcpu={cpu}", "-iterations=200", f.name],
                                check=True, capture_output=True, text=True).stdout
    total = int(re.search(r"Total Cycles:\s+(\d+)", report).group(1))
    return total / 200


# The models of the blocks, over the corpora's bytes: how many blocks of
# each kind a corpus takes, and its Big5 bytes.
ESC = 0x1B


def cns_kinds(data):
    """cns_blocks_avx512's blocks over CNS text: 64 bytes each."""
    state = 0  # 0 ASCII, else a plane
    per_byte = bytearray(len(data))  # state in effect at each byte
    ends = bytearray(len(data))  # a designator ends here
    i = 0
    while i < len(data):
        per_byte[i] = state
        if data[i] == ESC:
            if data[i + 1:i + 3] == b"(B":
                ends[i + 2] = 1
                state = 0
                i += 3
                continue
            if data[i + 1:i + 4] in (b"$(G", b"$(H"):
                ends[i + 3] = 1
                state = 1 if data[i + 3] == 0x47 else 2
                i += 4
                continue
        i += 1
    kinds = {"ascii": 0, "plane": 0, "designators": 0}
    for b in range(0, len(data) - 63, 64):
        block = data[b:b + 64]
        if ESC not in block and per_byte[b] == 0:
            kinds["ascii"] += 1
        elif any(ends[b:b + 64]):
            kinds["designators"] += 1
        else:
            kinds["plane"] += 1
    return kinds


def big5_plane2(lead, trail):
    index = (lead - 0xA1) * 157 + (trail - 0x40 if trail < 0x80 else trail - 0x62)
    return 6017 <= index <= 6136 or 6280 <= index <= 6289 or index >= 6291


def big5_kinds(data):
    """big5_to_cns_avx512's calls over Big5 text: 64 bytes or 63 each."""
    kinds = {}
    state = 0
    at = 0
    while at + 64 <= len(data):
        block = data[at:at + 64]
        if state == 0 and all(x < 0x80 for x in block):
            kind, taken = "ascii", 64
        else:
            changes = 0
            j = 0
            while j < 64:
                if block[j] < 0x80:
                    s, n = 0, 1
                elif j == 63:
                    break
                else:
                    s, n = (2 if big5_plane2(block[j], block[j + 1]) else 1), 2
                changes += s != state
                state = s
                j += n
            taken = j
            kind = "slots" if changes > PIECES_MOST else f"pieces {changes}"
        kinds[kind] = kinds.get(kind, 0) + 1
        at += taken
    return kinds


def main():
    p = argparse.ArgumentParser()
    p.add_argument("corpus", nargs="?", default=os.path.join(ROOT, "build/bench/corpus"))
    p.add_argument("--cpu", action="append")
    p.add_argument("--show", help="print the instructions of a path, e.g. 'c2b plane'")
    p.add_argument("--labels", help="print the labels and jumps of a kernel, c2b or b2c")
    p.add_argument("--corpora", default="prose,dense,mixed")
    p.add_argument("--bytes", type=int, default=1 << 20, help="of each corpus, for the mix")
    a = p.parse_args()
    cpus = a.cpu or ["znver4", "icelake-server"]
    bodies = {k: function_lines(assembly(k), KERNELS[k][2]) for k in KERNELS}
    if a.labels:
        for i, line in enumerate(bodies[a.labels]):
            if line.endswith(":") or JUMP.match(line) or line.strip() == "ret":
                print(i, line.strip())
        return
    if a.show:
        sys.stdout.write(path_code(bodies, a.show, PATHS[a.show]))
        return
    per_path = {}
    for cpu in cpus:
        per_path[cpu] = {name: cycles(path_code(bodies, name, path), cpu)
                         for name, path in PATHS.items()}
        per_path[cpu]["copy"] = cycles(COPY, cpu)
    print("cycles a block (64 input bytes; b2c a call):")
    print(f"{'path':<18}" + "".join(f"{c:>16}" for c in cpus))
    for name in list(PATHS) + ["copy"]:
        label = "copy, from cache" if name == "copy" else name
        print(f"{label:<18}" + "".join(f"{per_path[c][name]:>16.1f}" for c in cpus))
    print()
    # No share of memcpy here: llvm-mca runs the copy loop from the first
    # level cache, where a real copy of a corpus waits on memory.
    print("per corpus: cycles per 64 Big5 bytes, c2b/b2c speed")
    for corpus in a.corpora.split(","):
        with open(os.path.join(a.corpus, corpus + ".big5"), "rb") as f:
            big5 = f.read(a.bytes)
        with open(os.path.join(a.corpus, corpus + ".cns"), "rb") as f:
            cns_all = f.read()
        with open(os.path.join(a.corpus, corpus + ".big5"), "rb") as f:
            big5_size = os.fstat(f.fileno()).st_size
        ratio = len(cns_all) / big5_size  # CNS bytes per Big5 byte
        cns = cns_all[:int(a.bytes * ratio)]
        ck, bk = cns_kinds(cns), big5_kinds(big5)
        c_blocks = sum(ck.values())
        b_blocks = sum(bk.values())
        b_bytes = b_blocks and (len(big5) - (len(big5) % 64)) / b_blocks
        for cpu in cpus:
            t = per_path[cpu]
            c2b = sum(t["c2b " + k] * n for k, n in ck.items()) / c_blocks  # per 64 CNS bytes
            b2c = sum(t["b2c " + k] * n for k, n in bk.items()) / b_blocks  # per call
            c2b_per64 = c2b * ratio  # per 64 Big5 bytes: 64 CNS bytes give 64 / ratio
            b2c_per64 = b2c * 64 / b_bytes
            print(f"{corpus:<6} {cpu:<15} c2b {c2b_per64:6.1f}  b2c {b2c_per64:6.1f}  "
                  f"c2b/b2c {b2c_per64 / c2b_per64:4.2f}")
        print(f"{'':6} mix c2b {ck}  b2c {bk}  CNS/Big5 {ratio:.3f}")


if __name__ == "__main__":
    main()
