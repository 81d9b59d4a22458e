"""The recordings a run measures: found, named, hashed, copied into the build
and read by replay-bench and replay-trace."""

import argparse
import gzip
import hashlib
import json
import re
import zlib
from dataclasses import dataclass, field
from pathlib import Path
from typing import Optional

from .building import read_cache
from .errors import BenchError, printable
from .runner import PROJECT


BUILTIN = ("paper", "component")

# Names a recording brought by the user cannot take: they are the built-in
# recordings or would make replay-<name> collide with a tool's target.
RESERVED = {"paper", "component", "long", "trace", "bench", "overflow-test", "core", "driver"}

# std::string moves half the document on every edit of long: hours, not seconds.
LONG_WITHOUT = {"string"}

# The recording reader's limit, counted after gzip: hashing stops there too.
MAX_RECORDING_BYTES = 1 << 30
GZIP_MAGIC = b"\x1f\x8b"
STATUS_NOT_SEQUENTIAL = 4


@dataclass
class Recording:
    name: str          # in the tables, and in replay-<name> and bench-<kind>-<name>
    path: Path         # what every tool reads: for the user's recordings, the build's copy once staged
    extra: bool        # brought by the user: copied into the build's recordings folder
    origin: Optional[Path] = None  # as the command line named it
    sha256: str = ""   # of the JSON text, after gzip
    edits: int = 0
    length: int = 0
    end_content: bool = False
    converted: bool = False
    structures: list = field(default_factory=list)
    # What replay-trace --describe says the recording holds; empty where the
    # build has no replay-trace.
    description: dict = field(default_factory=dict)
    # {"patches": n, "typing": k}: k of the n patches insert or delete one
    # character, or replace one with one (typing_patches).
    typing: dict = field(default_factory=dict)

    def __post_init__(self) -> None:
        if self.origin is None:
            self.origin = self.path


def trace_dir(build_dir: Path) -> Path:
    cache = read_cache(build_dir)
    return Path(cache.get("REPLAY_TRACE_DIR", str(PROJECT.parent / "shared" / "traces")))


def safe_name(stem: str, taken: set) -> str:
    name = re.sub(r"[^A-Za-z0-9_-]+", "_", stem).strip("_-") or "recording"
    name = name[:60]
    candidate = name
    counter = 2
    # A name ending in _trace would make replay-<name> the data-set unit
    # target of another recording (replay-<other>_trace).
    while candidate in taken or candidate in RESERVED or candidate.endswith("_trace"):
        candidate = f"{name}-{counter}"
        counter += 1
    taken.add(candidate)
    return candidate


def recording_stem(path: Path) -> str:
    name = path.name
    for suffix in (".json.gz", ".json", ".gz"):
        if name.endswith(suffix) and len(name) > len(suffix):
            return name[: -len(suffix)]
    return name


def collect_recordings(args: argparse.Namespace) -> list:
    """Every recording named on the command line, checked to exist, before
    anything is built. `long` stands in for the generated recording."""
    traces = trace_dir(args.build_dir)
    builtin = {}
    for name in BUILTIN:
        try:
            builtin[(traces / f"{name}.json").resolve(strict=True)] = name
        except OSError:
            pass
    long_path = args.build_dir / "chunkreplay" / "bench" / "long.json"
    if not args.recordings:
        missing = [name for name in BUILTIN if (traces / f"{name}.json").resolve() not in builtin]
        if missing:
            raise BenchError(f"no {missing[0]}.json in {printable(str(traces))} (REPLAY_TRACE_DIR)")
        return [Recording(name, (traces / f"{name}.json").resolve(), False) for name in ("paper", "component")] + [
            Recording("long", long_path, False)]

    files = []
    for argument in args.recordings:
        path = Path(argument)
        if path.is_dir():
            found = sorted(child for child in path.iterdir()
                           if child.is_file() and child.name.endswith((".json", ".json.gz")))
            if not found:
                raise BenchError(f"{printable(argument)}: a folder with no .json or .json.gz recordings")
            files.extend(found)
        elif path.is_file():
            files.append(path)
        elif path.exists():
            raise BenchError(f"{printable(argument)}: neither a file nor a folder")
        else:
            raise BenchError(f"{printable(argument)}: no such file or folder")
    chosen = []
    seen = set()
    taken = set()
    for path in files:
        path = path.absolute()
        real = path.resolve()
        if real in seen:
            continue
        seen.add(real)
        if real in builtin:
            chosen.append(Recording(builtin[real], real, False))
        elif long_path.exists() and real == long_path.resolve():
            chosen.append(Recording("long", long_path, False))
        else:
            chosen.append(Recording(safe_name(recording_stem(path), taken), real, True))
    return chosen


def recording_hash(path: Path) -> str:
    """SHA-256 of a recording's JSON text, unpacked when it is gzip (told apart
    by its first bytes, as the reader does): one recording, packed or not,
    has one hash."""
    digest = hashlib.sha256()
    total = 0
    try:
        with open(path, "rb") as stream:
            packed = stream.read(2) == GZIP_MAGIC
            stream.seek(0)
            source = gzip.GzipFile(fileobj=stream) if packed else stream
            while chunk := source.read(1 << 20):
                total += len(chunk)
                if total > MAX_RECORDING_BYTES:
                    raise BenchError(f"{printable(str(path))}: more than {MAX_RECORDING_BYTES >> 30} GiB of "
                                     "JSON, the reader's limit")
                digest.update(chunk)
    except (OSError, EOFError, zlib.error) as error:
        raise BenchError(f"{printable(str(path))}: cannot read: {printable(str(error))}") from None
    return digest.hexdigest()


def hash_recordings(recordings: list) -> None:
    for recording in recordings:
        if not recording.sha256 and recording.path.exists():
            recording.sha256 = recording_hash(recording.path)


def open_recording(path: Path):
    """The recording's JSON text as a binary stream, unpacked when it is gzip
    (told apart by its first bytes, as the reader does)."""
    stream = open(path, "rb")
    packed = stream.read(2) == GZIP_MAGIC
    stream.seek(0)
    return gzip.GzipFile(fileobj=stream) if packed else stream


def check_recording(recording: Recording) -> None:
    """A file the user named is a recording: a JSON object with a list of
    transactions. Refused with one line before anything is built."""
    shown = printable(str(recording.origin))
    try:
        with open_recording(recording.path) as stream:
            data = stream.read(MAX_RECORDING_BYTES + 1)
    except (OSError, EOFError, zlib.error) as error:
        raise BenchError(f"{shown}: cannot read: {printable(str(error))}") from None
    if len(data) > MAX_RECORDING_BYTES:
        raise BenchError(f"{shown}: more than {MAX_RECORDING_BYTES >> 30} GiB of JSON, the reader's limit")
    try:
        document = json.loads(data)
    except RecursionError:
        raise BenchError(f"{shown}: not a recording (nested deeper than a recording is)") from None
    except ValueError as error:
        raise BenchError(f"{shown}: not a recording (not JSON: {printable(str(error))[:120]})") from None
    if not isinstance(document, dict) or not isinstance(document.get("txns"), list):
        raise BenchError(f"{shown}: not a recording (no list of \"txns\")")
