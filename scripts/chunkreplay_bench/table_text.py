"""A table as aligned text or as Markdown."""

import math
import os
import sys
import textwrap
from dataclasses import dataclass
from typing import Optional

from .errors import printable


@dataclass
class Table:
    title: str
    header: list
    lines: list         # an empty list between groups
    left: int           # how many columns are names, aligned left


def terminal_width() -> Optional[int]:
    """The width the tables are wrapped to: COLUMNS, else the terminal's when
    standard output is one; None (no wrapping) for a file or a pipe."""
    columns = os.environ.get("COLUMNS", "")
    if columns.isdigit() and int(columns) > 0:
        return int(columns)
    try:
        return os.get_terminal_size(sys.stdout.fileno()).columns if sys.stdout.isatty() else None
    except (OSError, ValueError):
        return None


def wrap(text: str, width: Optional[int], indent: str = "") -> str:
    """A line of prose folded to `width`, its next lines indented by `indent`
    beyond its own; as it is without a width."""
    if width is None or len(text) <= width:
        return text
    own = text[:len(text) - len(text.lstrip(" "))]
    return textwrap.fill(text, max(20, width), subsequent_indent=own + indent, break_on_hyphens=False)


def render(table: Table, width: Optional[int] = None) -> str:
    """The table aligned; wider than `width`, in blocks of columns one below
    the other, each repeating the name columns."""
    # Names may come from a file read back: shown printable, never raw.
    header = [printable(str(text)) for text in table.header]
    lines = [[printable(str(text)) for text in line] if line else [""] * len(header) for line in table.lines]
    widths = [max(len(line[index]) for line in [header] + lines) for index in range(len(header))]
    names = list(range(min(table.left, len(header))))
    blocks = [list(range(len(header)))]
    if width is not None and sum(widths) + 2 * (len(widths) - 1) > width:
        blocks = []
        base = sum(widths[index] + 2 for index in names)
        for index in range(len(names), len(header)):
            if blocks and base + sum(widths[other] + 2 for other in blocks[-1][len(names):]) + widths[index] <= width:
                blocks[-1].append(index)
            else:
                blocks.append(names + [index])

    def one(line: list, columns: list) -> str:
        return "  ".join(line[index].ljust(widths[index]) if index < table.left else line[index].rjust(widths[index])
                         for index in columns).rstrip()

    text = [wrap(table.title, width, "  ")] if table.title or len(blocks) == 1 else []
    for number_, columns in enumerate(blocks):
        if number_:
            text.append("")
        text += [one(header, columns), "  ".join("-" * widths[index] for index in columns)]
        text += [one(line, columns) for line in lines]
    return "\n".join(text)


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
