"""The package installs offline, as its README says, and works from where it is installed."""

import importlib.util
import os
import shutil
import subprocess
import venv
from pathlib import Path

import pytest

SOURCE = Path(__file__).resolve().parents[1]


def test_pip_installs_the_package_offline_into_a_venv(tmp_path: Path) -> None:
    if importlib.util.find_spec("ensurepip") is None:
        pytest.skip("this Python makes no venv with pip (Debian: python3-venv)")
    # A copy, since a build writes its folders beside the sources.
    copy = tmp_path / "python"
    shutil.copytree(SOURCE, copy, ignore=shutil.ignore_patterns("__pycache__", "*.egg-info", "build", "tests"))
    environment = tmp_path / "venv"
    venv.create(environment, system_site_packages=True, with_pip=True)
    python = environment / "bin" / "python"
    pip = [str(python), "-m", "pip", "--disable-pip-version-check", "--no-cache-dir", "--quiet"]
    subprocess.run([*pip, "install", "--no-index", "--no-build-isolation", str(copy)], check=True)

    # From elsewhere and without this folder on the path, as a user runs it.
    run_environment = {k: v for k, v in os.environ.items() if k != "PYTHONPATH"}
    if "LD_LIBRARY_PATH" in run_environment:  # the build's library, from the other folder too
        folders = run_environment["LD_LIBRARY_PATH"].split(os.pathsep)
        run_environment["LD_LIBRARY_PATH"] = os.pathsep.join(os.path.abspath(f) for f in folders if f)
    check = (
        "import pathlib, huereg;"
        "folder = pathlib.Path(huereg.__file__).parent;"
        "print(folder, (folder / 'py.typed').is_file(), huereg.__version__);"
        "print(huereg.from_primaries((0.64, 0.33), (0.3, 0.6), (0.15, 0.06), (0.3127, 0.329)).gammas())"
    )
    ran = subprocess.run([str(python), "-c", check], cwd=tmp_path, env=run_environment, capture_output=True, text=True)
    assert ran.returncode == 0, ran.stderr
    shown = ran.stdout.splitlines()
    folder, typed, version = shown[0].split()
    assert Path(folder).is_relative_to(environment) and typed == "True" and version
    assert shown[1] == "(2.2, 2.2, 2.2)"
