"""The figures that the project's pages quote, rewritten from a run
(--update-docs): each stands between a pair of markers,

    <!-- bench NAME -->...<!-- /bench NAME -->

as scripts/edit_classes.py keeps its class table. NAME says what goes there:
`in-process` and `whole-process`, the run's tables in a code block, and
`tables` both in one;
`commit`, the run's commit; `pin`, the run's `--pin CPU` (or that it ran
unpinned); `instructions:PROGRAM`, a program's count in millions;
`instructions-x-gap:PROGRAM` and `instructions-x-careful:PROGRAM`, its ratios
to the two gap buffers, and `wall-x-gap:PROGRAM` and `wall-x-careful:PROGRAM`
those of its median wall time. A marker whose figure the run did not measure
is left as it is."""

import re
from pathlib import Path
from typing import Optional

from .errors import BenchError, printable
from .outputs import write_text
from .runner import PROJECT
from .table_text import render
from .tables import in_process_table, is_variant, whole_process_table

PAGES = ("README.md", "docs/cmake.md", "docs/benchmarks.md")
MARKER = re.compile(r"<!-- bench (?P<name>[A-Za-z0-9:._-]+) -->(?P<body>.*?)<!-- /bench (?P=name) -->", re.S)
OPENING = re.compile(r"<!-- /?bench [^>]*-->")
KNOWN = re.compile(r"in-process|whole-process|tables|commit|pin|instructions(-x-gap|-x-careful)?:[A-Za-z0-9_.-]+"
                   r"|wall-x-(gap|careful):[A-Za-z0-9_.-]+")


def block(text: Optional[str]) -> Optional[str]:
    return None if text is None else f"\n```\n{text.strip(chr(10))}\n```\n"


def figures(rows: list, metadata: dict) -> dict:
    """Each marker's text that this run gives."""
    found = {}
    chosen = [row for row in rows if not row.compiler]
    table = in_process_table(chosen, metadata)
    if table is not None:
        found["in-process"] = block(render(table))
    table = whole_process_table(chosen)
    if table is not None:
        found["whole-process"] = block(render(table))
        if "in-process" in found:
            found["tables"] = block(found["in-process"].strip("\n`") + "\n\n" + found["whole-process"].strip("\n`"))
    if metadata.get("commit"):
        found["commit"] = str(metadata["commit"])[:7]
    if "pin" in metadata:
        pin = metadata["pin"]
        found["pin"] = f"--pin {pin}" if isinstance(pin, int) and not isinstance(pin, bool) else "unpinned"
    for row in chosen:
        if row.figure == "instructions" and row.program and not is_variant(row) and row.history is None:
            found[f"instructions:{row.program}"] = f"{row.value / 1e6:.3g} M"
            for name, ratio in (("gap", row.ratio_to_gap), ("careful", row.ratio_to_gap_careful)):
                if ratio is not None:
                    found[f"instructions-x-{name}:{row.program}"] = f"{ratio:.2f}"
        if row.figure == "wall_ms" and row.program and not is_variant(row) and row.history is None:
            for name, ratio in (("gap", row.ratio_to_gap), ("careful", row.ratio_to_gap_careful)):
                if ratio is not None:
                    found[f"wall-x-{name}:{row.program}"] = f"{ratio:.2f}"
    return found


def rewritten(text: str, found: dict, page: str) -> tuple:
    """The page's text with every marker the run gives rewritten, and the
    names rewritten; BenchError for markers that are not pairs."""
    pairs = list(MARKER.finditer(text))
    if len(OPENING.findall(text)) != 2 * len(pairs):
        raise BenchError(f"--update-docs: {page}: a bench marker without its pair")
    for match in pairs:
        if not KNOWN.fullmatch(match.group("name")):
            raise BenchError(f"--update-docs: {page}: no figure is named {printable(match.group('name'))}")
    names = []

    def one(match: re.Match) -> str:
        name = match.group("name")
        if name not in found:
            return match.group(0)
        names.append(name)
        return f"<!-- bench {name} -->{found[name]}<!-- /bench {name} -->"
    return MARKER.sub(one, text), names


def update_docs(rows: list, metadata: dict, root: Path = PROJECT) -> list:
    """Rewrites the pages' markers from the run; one line per page changed."""
    found = figures(rows, metadata)
    said = []
    for page in PAGES:
        path = root / page
        if not path.is_file():
            continue
        text = path.read_text(encoding="utf-8")
        new, names = rewritten(text, found, page)
        if new != text:
            write_text(path, new)
        if names:
            said.append(f"{page}: {len(names)} figure{'s' if len(names) > 1 else ''} from this run "
                        f"({', '.join(sorted(set(names)))})")
    return said
