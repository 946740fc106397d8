"""A watch woken by another process's update, through selectors and through asyncio."""

import asyncio
import selectors
import subprocess

import huereg

WAIT_SECONDS = 10


def test_a_watch_wakes_for_ccsd_set_and_reads_the_change(ccsd: str) -> None:
    subprocess.run([ccsd, "set", "--preset", "srgb"], check=True)  # the store folder exists now
    with huereg.Watch() as watch, selectors.DefaultSelector() as selector:
        selector.register(watch, selectors.EVENT_READ)
        assert selector.select(timeout=0) == []
        assert watch.read() == 0
        subprocess.run([ccsd, "set", "--preset", "display-p3"], check=True)
        assert selector.select(timeout=WAIT_SECONDS), "no change heard"
        assert watch.read() >= 1
        assert watch.read() == 0
        assert selector.select(timeout=0) == []
    current = huereg.current()
    assert current is not None and current.description == "Display P3"


def test_a_watch_serves_an_asyncio_reader(ccsd: str) -> None:
    subprocess.run([ccsd, "set", "--preset", "srgb"], check=True)

    async def hear_one_change() -> int:
        loop = asyncio.get_running_loop()
        heard: "asyncio.Future[int]" = loop.create_future()
        with huereg.Watch() as watch:
            loop.add_reader(watch.fileno(), lambda: heard.done() or heard.set_result(watch.read()))
            try:
                setter = await asyncio.create_subprocess_exec(ccsd, "set", "--preset", "rec2020")
                assert await setter.wait() == 0
                return await asyncio.wait_for(heard, WAIT_SECONDS)
            finally:
                loop.remove_reader(watch.fileno())

    assert asyncio.run(hear_one_change()) >= 1
