# SPDX-License-Identifier: BSD-2-Clause
"""python_codec.py ROUNDS [prose|mixed]: the codec's decoding of a 2 MB CNS text stream
with 14,000 errors under backslashreplace, beside Python's big5 decoding
the same text in Big5 with as many errors; the best seconds of ROUNDS of
each, one "name seconds" line each."""
import codecs
import random
import sys

import big5cns
from best_time import best

C = big5cns.CODEC_NAME
ERRORS = 14_000
rounds = int(sys.argv[1]) if len(sys.argv) > 1 else 5
rng = random.Random(25)

# Prose (runs of hanzi with punctuation, now and then an ASCII word) and
# mail with code (ASCII words with hanzi between them, the most escapes).
trails = list(range(0x40, 0x7F)) + list(range(0xA1, 0xFF))
hanzi = []  # level 1, then level 2
for lead in list(range(0xA4, 0xC7)) + list(range(0xC9, 0xFA)):
    for trail in trails:
        try:
            c = bytes([lead, trail]).decode("big5")
            c.encode(C)
            hanzi.append(c)
        except UnicodeError:
            pass
level1 = next(k for k, c in enumerate(hanzi) if c.encode("big5")[0] >= 0xC9)
punctuation = "，。、；：「」？！"
words = ["int", "return", "buffer", "size_t", "read()", "if", "the", "patch", "v2"]
kind = sys.argv[2] if len(sys.argv) > 2 else "prose"


def token():
    if kind == "mixed":
        return rng.choice(words) + " " + "".join(rng.choices(hanzi, k=rng.randint(1, 6))) + " "
    if rng.random() < 0.05:
        return " " + rng.choice(words) + " "
    rare = rng.choice(hanzi[level1:]) if rng.random() < 0.05 else ""
    return "".join(rng.choices(hanzi[:level1], k=rng.randint(2, 12))) + rare + rng.choice(punctuation)


tokens, size = [], 0
while size < 2_000_000:
    tokens.append(token())
    size += len(tokens[-1].encode(C))
size = len("".join(tokens).encode(C))
while size < 2_000_000:  # the designators that the text shares
    tokens.append(token())
    size += len(tokens[-1].encode(C))

# An error after every so many tokens, each one unit: an invalid escape,
# or as the shift state has it an 8-bit byte or a pair with no character;
# in Big5, an 8-bit byte that no character starts with.
every = len(tokens) // ERRORS
encoder = codecs.getincrementalencoder(C)()
cns, big5 = [], []
for k, token in enumerate(tokens):
    cns.append(encoder.encode(token))
    big5.append(token.encode("big5"))
    if k % every == 0 and k // every < ERRORS:
        cns.append(b"\x1b(J" if k // every % 3 == 0 else {1: b"\x80", 2: b"%q", 3: b"~~"}[encoder.getstate()])
        big5.append(b"\x80" if k // every % 2 else b"\xff")
cns.append(encoder.encode("", True))
cns, big5 = b"".join(cns), b"".join(big5)
assert cns.decode(C, "replace").count("\ufffd") == ERRORS
assert big5.decode("big5", "replace").count("\ufffd") == ERRORS


print("codec decode with errors %.6f" % best(lambda: cns.decode(C, "backslashreplace"), rounds))
print("big5 decode with errors %.6f" % best(lambda: big5.decode("big5", "backslashreplace"), rounds))
