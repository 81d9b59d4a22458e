"""One run at a time in a build folder: a second run there would rebuild or
remove the programs the first one is timing ("Text file busy")."""

import contextlib
import fcntl
import os
from pathlib import Path

from .errors import BenchError, printable
from .progress import Progress

LOCK_NAME = "bench.lock"


@contextlib.contextmanager
def build_folders_locked(folders: list, create: bool):
    """Holds the lock of each folder (each file once, however many names lead
    to it) while the block runs; waits, with one line, for a run that holds
    one. A folder that does not exist is locked only when `create`."""
    held = []
    seen = set()
    try:
        for folder in folders:
            if not folder.is_dir():
                if not create:
                    continue
                folder.mkdir(parents=True, exist_ok=True)
            path = Path(os.path.realpath(folder / LOCK_NAME))
            if path in seen:
                continue
            seen.add(path)
            try:
                descriptor = os.open(path, os.O_RDWR | os.O_CREAT | os.O_NOFOLLOW | os.O_CLOEXEC, 0o644)
            except OSError as error:
                raise BenchError(f"cannot lock {printable(str(folder))}: {printable(error.strerror or str(error))}") \
                    from None
            held.append(descriptor)
            try:
                fcntl.flock(descriptor, fcntl.LOCK_EX | fcntl.LOCK_NB)
            except BlockingIOError:
                Progress.note(f"waiting for the other benchmark run in {printable(str(folder))} to end "
                              f"(it holds {printable(str(path))})")
                fcntl.flock(descriptor, fcntl.LOCK_EX)
        yield
    finally:
        for descriptor in held:
            os.close(descriptor)
