"""--scale: each recording of the run also replayed inside a document K times
longer, as the long recording is made from paper; the scaled copies are
written into the build folder before anything is staged or built, and join
the run as recordings of their own."""

from pathlib import Path

from . import scale
from .errors import BenchError, printable
from .recordings import Recording, safe_name

# The scaled document's length at most: each becomes a program of its own,
# its recording compiled in, as long's ten megabytes are.
MAX_LENGTH = 64 << 20


def scaled_recordings(recordings: list, factors: list, folder: Path) -> tuple:
    """The recordings to measure, each followed by its scaled copies, and
    {recording: {K: the name measured}} for the report (K = 1 the recording
    itself)."""
    if not factors:
        return recordings, {}
    folder.mkdir(parents=True, exist_ok=True)
    taken = {recording.name for recording in recordings}
    chosen, scales = [], {}
    for recording in recordings:
        chosen.append(recording)
        if not recording.path.is_file():
            raise BenchError(f"--scale: {recording.name} is made by the build; scale the recording it is made from")
        by_factor = scales.setdefault(recording.name, {})
        for factor in factors:
            if factor == 1:
                by_factor[1] = recording.name
                continue
            name = safe_name(f"{recording.name}-x{factor}", taken)
            target = folder / f"{name}.json"
            try:
                scale.write_scaled(recording.path, factor, target, max_length=MAX_LENGTH)
            except scale.ScaleError as error:
                raise BenchError(f"--scale {factor}: {printable(str(recording.origin))}: {error}") from None
            chosen.append(Recording(name, target, True))
            by_factor[factor] = name
    return chosen, scales
