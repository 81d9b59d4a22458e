"""The compilers a run may build with: a command on PATH that compiles C++20,
or one that a Debian package of exactly its name brings."""

import re
import subprocess
import tempfile
from pathlib import Path
from typing import Optional

# The Debian packages that bring a compiler command of these names. clang's
# link-time optimisation needs the llvm-ar of its own version: another one
# cannot index its objects, and the build goes without.
COMPILER_PACKAGES = ((re.compile(r"g\+\+(-[0-9]+)?"), ("g++",)), (re.compile(r"clang\+\+(-[0-9]+)?"), ("clang", "llvm")))
# A Debian package's name (Debian Policy 5.6.1). apt reads a name it does not
# know as a pattern, so a name alone proves nothing: its stanza must exist.
PACKAGE_NAME = re.compile(r"[a-z0-9][a-z0-9+.-]+")

# What a C++20 compiler compiles and anything else does not: `true` accepts
# every argument and writes no object.
CXX20_PROBE = """#if __cplusplus < 202002L
#error "not C++20"
#endif
#include <concepts>
template <class T> concept Sized = requires(T t) { t.size(); };
struct Text { int size() const { return 0; } };
static_assert(Sized<Text>);
int probe() { return 0; }
"""


def compiler_packages(name: str) -> list:
    """g++-12 -> g++-12, clang++-19 -> clang-19 and llvm-19: the packages of
    the command; none for a name of no known package."""
    for pattern, packages in COMPILER_PACKAGES:
        match = pattern.fullmatch(name)
        if match:
            return [package + (match.group(1) or "") for package in packages]
    return []


def package_exists(name: str) -> bool:
    """Whether the package lists hold a package of exactly this name."""
    if not PACKAGE_NAME.fullmatch(name):
        return False
    try:
        result = subprocess.run(["apt-cache", "show", "--no-all-versions", "--", name], stdout=subprocess.PIPE,
                                stderr=subprocess.DEVNULL, text=True, errors="replace", timeout=120)
    except (OSError, subprocess.TimeoutExpired):
        return False
    return result.returncode == 0 and f"Package: {name}" in result.stdout.splitlines()


def missing_package(name: str) -> Optional[str]:
    """The first package the compiler command needs that Debian does not
    hold; None when every one exists."""
    return next((package for package in compiler_packages(name) if not package_exists(package)), None)


def cxx20_refusal(command: str) -> Optional[str]:
    """Why the command is not a C++20 compiler, in a few words; None when it
    compiles C++20 into an object."""
    with tempfile.TemporaryDirectory(prefix="replay-compiler-") as scratch:
        source, output = Path(scratch) / "probe.cpp", Path(scratch) / "probe.o"
        source.write_text(CXX20_PROBE)
        try:
            result = subprocess.run([command, "-std=c++20", "-c", str(source), "-o", str(output)],
                                    stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True, errors="replace",
                                    timeout=120, cwd=scratch)
        except (OSError, subprocess.TimeoutExpired) as error:
            return f"cannot run it ({error.__class__.__name__})"
        if result.returncode != 0:
            first = next((line for line in result.stdout.splitlines() if line.strip()), f"status {result.returncode}")
            return f"it does not compile C++20 ({first.strip()[:160]})"
        if not output.is_file() or output.stat().st_size == 0:
            return "it wrote no object file for a C++20 source"
    return None
