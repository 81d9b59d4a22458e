"""What the tools say of a recording before it is measured: its edits and
length (replay-bench --probe), its description (replay-trace --describe),
its share of typing, or why it is skipped; and the structures a build holds."""

import json
import os
import subprocess
import zlib
from pathlib import Path
from typing import Optional

from .arguments import STRUCTURE_NAME
from .errors import BenchError, printable
from .progress import Progress
from .recordings import LONG_WITHOUT, Recording, STATUS_NOT_SEQUENTIAL, open_recording
from .runner import tool_output


def as_named(message: str, recording: Recording) -> str:
    """A tool's message about the build's copy of a user's recording, naming
    the file the user named instead."""
    return message.replace(str(recording.path), str(recording.origin)) if recording.extra else message


def typing_patches(recording: Recording) -> dict:
    """How many of the recording's patches are one keystroke: one character
    typed, deleted, or replaced by one, each patch counted once whatever it
    does. Empty for a recording the reader took but this count cannot."""
    try:
        with open_recording(recording.path) as stream:
            document = json.load(stream)
        patches = [patch for transaction in document["txns"] for patch in transaction["patches"]]
        typing = sum(1 for _, deleted, inserted in patches if deleted <= 1 and len(inserted) <= 1
                     and deleted + len(inserted) >= 1)
    except (OSError, EOFError, zlib.error, ValueError, KeyError, TypeError, RecursionError):
        return {}
    return {"patches": len(patches), "typing": typing}


def probe(replay_bench: Path, recording: Recording) -> Optional[str]:
    """Reads the recording's edits and final length; the reason it is skipped, if it is."""
    result = subprocess.run([str(replay_bench), "--probe", "--", str(recording.path)], stdout=subprocess.PIPE,
                            stderr=subprocess.PIPE, text=True, errors="replace")
    if result.returncode == STATUS_NOT_SEQUENTIAL:
        return printable(as_named(result.stderr.strip(), recording))
    if result.returncode != 0:
        raise BenchError(printable(as_named(result.stderr.strip(), recording)
                                   or f"replay-bench status {result.returncode}"))
    figures = tool_output(result.stdout, "replay-bench --probe")
    recording.edits = figures["edits"]
    recording.length = figures["length"]
    recording.end_content = figures["endContent"] == "present"
    recording.converted = figures["converted"]
    recording.description = describe(replay_bench.parent / "replay-trace", recording)
    recording.typing = typing_patches(recording)
    return None


def describe(replay_trace: Path, recording: Recording) -> dict:
    """replay-trace --describe's figures of the recording, for the tables'
    short form beside it; empty where the build holds no replay-trace."""
    if not os.access(replay_trace, os.X_OK):
        return {}
    result = subprocess.run([str(replay_trace), "--describe", "--", str(recording.path)], stdout=subprocess.PIPE,
                            stderr=subprocess.PIPE, text=True, errors="replace")
    if result.returncode != 0:
        raise BenchError(printable(as_named(result.stderr.strip(), recording)
                                   or f"replay-trace status {result.returncode}"))
    return tool_output(result.stdout, "replay-trace --describe")


def read_recordings(replay_bench: Path, recordings: list, structures: list) -> tuple:
    """The recordings to measure, each with its edits, length and structures,
    and the ones skipped as not sequential, each with its reason."""
    reading = Progress()
    reading.plan(len(recordings))
    measured = []
    skipped = []
    for recording in recordings:
        reading.step(f"reading {recording.name}")
        reason = probe(replay_bench, recording)
        if reason is not None:
            Progress.note(f"skipping {recording.name}: {reason}")
            skipped.append({"recording": recording.name, "path": str(recording.origin), "sha256": recording.sha256,
                            "reason": reason})
            continue
        recording.structures = [name for name in structures
                                if not (recording.name == "long" and name in LONG_WITHOUT)]
        for name in structures:
            if name not in recording.structures:
                Progress.note(f"{name} on long: left out, each edit would move half of a "
                              f"{recording.length / 1e6:.0f} MB document")
        measured.append(recording)
    if not measured:
        raise BenchError("no sequential recording to measure")
    return measured, skipped


def built_structures(replay_bench: Path) -> list:
    """The structures replay-bench was built with, the chunk zipper first."""
    result = subprocess.run([str(replay_bench), "--list"], stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True,
                            errors="replace")
    names = result.stdout.split()
    if result.returncode != 0 or not names or not all(STRUCTURE_NAME.fullmatch(name) for name in names):
        said = printable(result.stderr.strip()[-200:]) or f"status {result.returncode}"
        raise BenchError(f"{printable(str(replay_bench))} --list named no structures: {said}")
    return names
