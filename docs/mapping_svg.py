#!/usr/bin/env python3
# SPDX-License-Identifier: BSD-2-Clause
"""Draws docs/mapping.svg from what mapping_data prints: one crisp cell for
every code of the Big5 code space, coloured by where big5tocns sends it,
with the lead rows of the shared codes labelled and the pairs of shared runs
named in a legend.

Usage: mapping_svg.py DATA OUT.svg
"""
import sys

CELL = 6  # wide
TALL = 9  # high: room for a label on every row
LEFT, TOP = 80, 60
COLOURS = {1: "#4c78a8", 2: "#f58518", 3: "#d62728"}
# The runs of shared codes: each pair gives the same CNS codes.
PAIRS = [
    ("a", (0xA3, 0xCE), (0xC7, 0xE9), "A3CE–A3FE and C7E9–C85A give 1-2621–1-2651"),
    ("b", (0xA4, 0x61), (0xC9, 0x4A), "A461 and C94A give 1-4442"),
    ("c", (0xC7, 0x73), (0xC9, 0x40), "C773–C7E8 and C940–C9B5 (but C94A) with C9BE give 2-2121–2-2174"),
    ("d", (0xDC, 0xD1), (0xDD, 0xFC), "DCD1 and DDFC give 2-4176"),
]
LABELLED = [0xA1, 0xA3, 0xA4, 0xB0, 0xC0, 0xC6, 0xC7, 0xC8, 0xC9, 0xD0, 0xDC, 0xDD, 0xE0, 0xF0, 0xF9]


def position(trail):
    return trail - 0x40 if trail < 0xA1 else trail - 0x62


def main():
    cells = {}
    for line in open(sys.argv[1]):
        if line.startswith("#"):
            continue
        lead, pos, kind, _ = (int(x) for x in line.split())
        cells[lead, pos] = kind
    leads = sorted({l for l, _ in cells})
    width = LEFT + 157 * CELL + 30
    legend_top = TOP + len(leads) * TALL + 50
    height = legend_top + 30 + 22 * (len(PAIRS) + 1)
    out = ['<svg xmlns="http://www.w3.org/2000/svg" width="%d" height="%d" viewBox="0 0 %d %d" '
           'font-family="sans-serif" font-size="12" shape-rendering="crispEdges">' % (width, height, width, height),
           '<rect width="100%" height="100%" fill="#ffffff"/>',
           '<text x="%d" y="24" font-size="15">Where big5tocns sends each Big5 code: lead byte by trail position</text>' % LEFT]
    for row, lead in enumerate(leads):
        y = TOP + row * TALL
        pos = 0
        while pos < 157:  # runs of one kind, one rectangle each
            kind = cells[lead, pos]
            end = pos
            while end < 157 and cells[lead, end] == kind:
                end += 1
            out.append('<rect x="%d" y="%d" width="%d" height="%d" fill="%s"/>'
                       % (LEFT + pos * CELL, y, (end - pos) * CELL, TALL, COLOURS[kind]))
            pos = end
        if lead in LABELLED:  # neighbours alternate, so that labels never touch
            x = LEFT - 6 - (22 if lead - 1 in LABELLED and (lead - LABELLED[0]) % 2 else 0)
            out.append('<text x="%d" y="%d" text-anchor="end" font-size="9">%02X</text>'
                       % (x, y + TALL - 1, lead))
            out.append('<line x1="%d" y1="%.1f" x2="%d" y2="%.1f" stroke="#999999" stroke-width="0.5"/>'
                       % (x + 1, y + TALL / 2, LEFT, y + TALL / 2))
    for letter, first, second, _ in PAIRS:
        for lead, trail in (first, second):
            x = LEFT + position(trail) * CELL
            if position(trail) < 3:  # at the left edge: on the run, clear of the labels
                x += 22
            y = TOP + leads.index(lead) * TALL
            out.append('<circle cx="%.1f" cy="%.1f" r="6" fill="#ffffff" stroke="#d62728"/>' % (x - 8, y + TALL / 2))
            out.append('<text x="%.1f" y="%.1f" text-anchor="middle" font-size="9" fill="#d62728">%s</text>'
                       % (x - 8, y + TALL / 2 + 3, letter))
    axis = TOP + len(leads) * TALL
    for pos in range(0, 157, 20):
        out.append('<text x="%d" y="%d" text-anchor="middle" font-size="10">%d</text>' % (LEFT + pos * CELL + 3, axis + 14, pos))
    out.append('<text x="%d" y="%d">trail position (0–62: trail 0x40–0x7E, 63–156: trail 0xA1–0xFE)</text>' % (LEFT, axis + 32))
    out.append('<text x="20" y="%d" transform="rotate(-90 20 %d)">lead byte</text>' % (TOP + 200, TOP + 200))
    y = legend_top + 10
    x = LEFT
    for kind, name in ((1, "plane 1"), (2, "plane 2"), (3, "a CNS code that another Big5 code gives too")):
        out.append('<rect x="%d" y="%d" width="14" height="14" fill="%s"/>' % (x, y - 11, COLOURS[kind]))
        out.append('<text x="%d" y="%d">%s</text>' % (x + 20, y, name))
        x += 120 if kind < 3 else 0
    for k, (letter, _, _, text) in enumerate(PAIRS):
        out.append('<text x="%d" y="%d"><tspan fill="#d62728">%s</tspan>: %s</text>' % (LEFT, y + 24 * (k + 1), letter, text))
    out.append("</svg>")
    with open(sys.argv[2], "w") as f:
        f.write("\n".join(out) + "\n")


if __name__ == "__main__":
    main()
