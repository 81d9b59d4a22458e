"""What one run carries from stage to stage."""

import argparse
from dataclasses import dataclass, field
from pathlib import Path
from typing import Optional


@dataclass
class Plan:
    """What one run carries from stage to stage."""
    args: argparse.Namespace
    recordings: list
    old: Optional[tuple]        # (metadata, rows) of --compare
    measured: list = field(default_factory=list)
    skipped: list = field(default_factory=list)
    rounds: list = field(default_factory=list)  # seed and rounds of each in-process run
    history_exceeded: list = field(default_factory=list)  # (recording, structure, K) beyond --history-limit
    scales: dict = field(default_factory=dict)  # --scale: {recording: {K: the scaled recording's name}}

    @property
    def build_dir(self) -> Path:
        return self.args.build_dir

    @property
    def plain_dir(self) -> Path:
        return self.build_dir.parent / f"{self.build_dir.name}-plain"

    @property
    def replay_bench(self) -> Path:
        return self.build_dir / "bin" / "replay-bench"

    @property
    def want_long(self) -> bool:
        return any(recording.name == "long" for recording in self.recordings)
