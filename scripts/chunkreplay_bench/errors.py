"""What the command says when it stops, and names from outside made printable."""



class BenchError(Exception):
    """A one-line reason to stop, printed as 'bench: <reason>'."""


class ResultsError(Exception):
    pass


class OutputRefused(Exception):
    pass


def printable(text: str) -> str:
    """A name from outside as one line of printable text."""
    return "".join(char if char.isprintable() else f"\\x{ord(char):02x}" for char in text)
