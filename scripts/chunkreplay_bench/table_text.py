"""A table as aligned text or as Markdown."""

import math
from dataclasses import dataclass
from typing import Optional

from .errors import printable


@dataclass
class Table:
    title: str
    header: list
    lines: list         # an empty list between groups
    left: int           # how many columns are names, aligned left


def render(table: Table) -> str:
    # Names may come from a file read back: shown printable, never raw.
    header = [printable(str(text)) for text in table.header]
    lines = [[printable(str(text)) for text in line] if line else [""] * len(header) for line in table.lines]
    widths = [max(len(line[index]) for line in [header] + lines) for index in range(len(header))]

    def one(line: list) -> str:
        return "  ".join(text.ljust(width) if index < table.left else text.rjust(width)
                         for index, (text, width) in enumerate(zip(line, widths))).rstrip()

    return "\n".join([table.title, one(header), "  ".join("-" * width for width in widths)]
                     + [one(line) for line in lines])


def render_markdown(table: Table) -> str:
    def cell(text) -> str:
        return printable(str(text)).replace("|", "\\|")

    def one(line: list) -> str:
        return "| " + " | ".join(cell(text) for text in line) + " |"

    rule = "|" + "|".join(":---" if index < table.left else "---:" for index in range(len(table.header))) + "|"
    return "\n".join([f"**{cell(table.title)}**", "", one(table.header), rule]
                     + [one(line) for line in table.lines if line])


def number(value: Optional[float], form: str) -> str:
    return "-" if value is None or math.isinf(value) else format(value, form)
