"""The build's copies of the user's recordings, which its programs are made
from: written when their content differs, and only then."""

import filecmp
import os
import shutil
from pathlib import Path

from .errors import BenchError, printable
from .recordings import Recording, recording_hash


def staged_name(recording: Recording) -> str:
    return f"{recording.name}{'.json.gz' if recording.origin.name.endswith('.gz') else '.json'}"


def stage_recordings(recordings: list, folder: Path) -> None:
    """Copies the user's recordings, under their safe names, where CMake finds
    them, and points each at its copy. A copy is written only when its content
    differs: it is then newer than every unit built from it, whatever the date
    of the file it came from (Ninja compares dates), and an unchanged
    recording rebuilds nothing."""
    folder.mkdir(parents=True, exist_ok=True)
    wanted = {staged_name(recording): recording for recording in recordings if recording.extra}
    for child in folder.iterdir():
        if child.name not in wanted or child.is_symlink() or not child.is_file():
            if child.is_dir() and not child.is_symlink():
                shutil.rmtree(child)
            else:
                child.unlink()
    for name, recording in wanted.items():
        target = folder / name
        try:
            if not (target.exists() and filecmp.cmp(recording.origin, target, shallow=False)):
                partial = folder / f".{name}.partial"
                shutil.copyfile(recording.origin, partial)
                os.replace(partial, target)
        except OSError as error:
            raise BenchError(f"cannot copy {printable(str(recording.origin))} into the build: "
                             f"{printable(str(error))}") from None
        recording.path = target


def check_staged(recordings: list, folder: Path) -> None:
    """With --no-build, the programs were built from the copies already in the
    build folder: refused unless each holds the recording named."""
    for recording in recordings:
        if not recording.extra:
            continue
        target = folder / staged_name(recording)
        if not target.is_file() or recording_hash(target) != recording.sha256:
            raise BenchError(f"the programs of {recording.name} were not built from "
                             f"{printable(str(recording.origin))}: run without --no-build")
        recording.path = target
