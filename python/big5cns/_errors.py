# SPDX-License-Identifier: BSD-2-Clause
"""The error of a fault of the input, in errors='strict' mode."""


class ConversionError(ValueError):
    """A fault of the input, in errors='strict' mode.

    kind is 'incomplete_hanzi' (the input ended after a lead byte or a row
    byte) or 'invalid_escape' (an ESC that begins no designator); offset is
    where its first byte stands, counted from the start of the text; output
    is what the call gave up to the fault; taken is how much of the call's
    input was taken, the faulty bytes included: an incremental object goes
    on with the rest of the chunk, from there.

        >>> try:
        ...     big5_to_cns(b"A\\xa4")
        ... except ConversionError as e:
        ...     print(e.kind, e.offset, e.output, e.taken)
        incomplete_hanzi 1 b'A' 2
    """

    # Shown, and pickled, by the name that users import it by.
    __module__ = "big5cns"

    def __init__(self, message, kind, offset, output, taken):
        super().__init__(message, kind, offset, output, taken)
        self.message = message
        self.kind = kind
        self.offset = offset
        self.output = output
        self.taken = taken

    def __str__(self):
        return f"{self.message} at byte {self.offset}"
