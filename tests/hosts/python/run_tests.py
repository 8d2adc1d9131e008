"""Runs the Python module's tests with pytest; exit 77 (skipped) with the
reason when pytest or NumPy is not installed."""
import sys

try:
    import numpy  # noqa: F401
    import pytest
except ImportError as missing:
    print(f"Python module tests skipped: {missing.name} is not installed "
          "(python3-numpy, python3-pytest)")
    sys.exit(77)

sys.exit(pytest.main([sys.argv[1], "-q", "-p", "no:cacheprovider"]))
