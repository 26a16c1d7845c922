# SPDX-License-Identifier: BSD-2-Clause
"""python_memory.py BIG5 CNS ROUNDS: the best seconds of ROUNDS for each of
the Python module's one-shot functions, its codec, and Python's own big5
codec on the same text, in memory; one "name seconds" line each.

python_memory.py --first WAY FILE: the seconds of the first and the second
call of this process of the one-shot function of WAY (big5>cns or
cns>big5) on FILE: the first large output of a process meets memory that
the process has not used yet."""
import sys
import time

import big5cns
from best_time import best

if sys.argv[1] == "--first":
    f = big5cns.big5_to_cns if sys.argv[2] == "big5>cns" else big5cns.cns_to_big5
    data = open(sys.argv[3], "rb").read()
    seconds = []
    for _ in range(2):
        s = time.perf_counter()
        f(data, "ignore")
        seconds.append(time.perf_counter() - s)
    print("%.6f %.6f" % tuple(seconds))
    sys.exit(0)

big5 = open(sys.argv[1], "rb").read()
cns = open(sys.argv[2], "rb").read()
rounds = int(sys.argv[3])
text = big5.decode("big5", "replace")


cases = {
    "Python big5>cns": lambda: big5cns.big5_to_cns(big5, "ignore"),
    "Python cns>big5": lambda: big5cns.cns_to_big5(cns, "ignore"),
    "codec decode": lambda: cns.decode(big5cns.CODEC_NAME, "replace"),
    "big5 decode": lambda: big5.decode("big5", "replace"),
    "codec encode": lambda: text.encode(big5cns.CODEC_NAME, "replace"),
    "big5 encode": lambda: text.encode("big5", "replace"),
}
for name, f in cases.items():
    print("%s %.6f" % (name, best(f, rounds)))
