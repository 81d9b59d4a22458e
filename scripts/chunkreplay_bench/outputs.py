"""Output files: refused when they are not regular files or are an input,
written beside their place and renamed over it."""

import os
import stat
from pathlib import Path

from .errors import OutputRefused, printable


def check_target(path: Path, inputs: list = ()) -> None:
    """Refuses an output that exists and is not a regular file: a symbolic
    link counts as not regular, since renaming over it would replace the link
    and writing through it would write wherever it points. So is one of the
    inputs, which the output would replace."""
    try:
        status = os.lstat(path)
    except FileNotFoundError:
        return
    except OSError as error:
        raise OutputRefused(f"{printable(str(path))}: cannot check the output: {error.strerror}") from None
    if not stat.S_ISREG(status.st_mode):
        raise OutputRefused(f"{printable(str(path))}: exists and is not a regular file; not replacing it")
    for source in inputs:
        try:
            if os.path.samefile(source, path):
                raise OutputRefused(f"{printable(str(path))}: is the recording {printable(str(source))} itself; "
                                    "not replacing it")
        except OSError:
            pass


def write_bytes(path: Path, data: bytes) -> None:
    """Writes the whole file beside its place and renames it over it, so a full
    disk leaves the old file as it was; raises OSError or OutputRefused."""
    path = Path(path)
    check_target(path)
    partial = path.with_name(f".{path.name[:200]}.{os.getpid()}.partial")
    try:
        with open(partial, "xb") as stream:
            stream.write(data)
        os.replace(partial, path)
    except OSError:
        try:
            os.unlink(partial)
        except OSError:
            pass
        raise


def write_text(path: Path, text: str) -> None:
    write_bytes(path, text.encode("utf-8"))
