"""Calls from many threads at once: each reading finds one stored descriptor whole, each
build gives what it gives alone, and no block or lock is left (the blocks fixture)."""

import dataclasses
import subprocess
import threading
from concurrent.futures import ThreadPoolExecutor
from typing import Dict, List

import huereg
from huereg import Descriptor

WRITERS = 4
READERS = 4
ROUNDS = 40


def writer_descriptor(srgb: Descriptor, writer: int) -> Descriptor:
    return dataclasses.replace(srgb, exponents=(1.8 + writer / 10, 2.2, 2.4), creator=f"writer {writer}",
                               description=f"written by thread {writer}")


def test_threads_store_read_and_build_at_once(srgb: Descriptor) -> None:
    # What each writer's descriptor reads back as, alone.
    expected: Dict[str, Descriptor] = {}
    for writer in range(WRITERS):
        huereg.store(writer_descriptor(srgb, writer))
        read = huereg.current()
        assert read is not None
        expected[read.creator] = read
    start = threading.Barrier(WRITERS + READERS + 1)

    def write(writer: int) -> int:
        start.wait()
        for _ in range(ROUNDS):
            huereg.store(writer_descriptor(srgb, writer))
        return ROUNDS

    def read() -> List[str]:
        start.wait()
        seen = []
        for _ in range(ROUNDS * 2):
            descriptor = huereg.current()
            assert descriptor is not None
            assert descriptor == expected[descriptor.creator]
            seen.append(descriptor.creator)
        return seen

    def build() -> None:
        start.wait()
        for round in range(ROUNDS):
            gamma = 1.0 + round / 20
            built = huereg.from_primaries((0.64, 0.33), (0.30, 0.60), (0.15, 0.06), (0.3127, 0.3290), gamma=gamma)
            assert built.gammas() == (gamma, gamma, gamma)
            assert built.chromaticities() == srgb.chromaticities()

    with ThreadPoolExecutor(max_workers=WRITERS + READERS + 1) as pool:
        writes = [pool.submit(write, writer) for writer in range(WRITERS)]
        reads = [pool.submit(read) for _ in range(READERS)]
        builds = pool.submit(build)
        assert sum(w.result() for w in writes) == WRITERS * ROUNDS
        assert all(len(r.result()) == ROUNDS * 2 for r in reads)
        builds.result()
    final = huereg.current()
    assert final is not None and final == expected[final.creator]


def test_one_watch_read_and_closed_from_many_threads(ccsd: str) -> None:
    subprocess.run([ccsd, "set", "--preset", "srgb"], check=True)
    watch = huereg.Watch()
    stop = threading.Event()
    failures: List[BaseException] = []

    def keep_reading() -> None:
        while not stop.is_set():
            try:
                watch.read()
            except ValueError:
                return  # closed meanwhile: the one outcome besides a count
            except BaseException as error:  # noqa: BLE001 - any other is the fault
                failures.append(error)
                return

    readers = [threading.Thread(target=keep_reading) for _ in range(4)]
    for reader in readers:
        reader.start()
    watch.close()
    stop.set()
    for reader in readers:
        reader.join()
    assert failures == []
