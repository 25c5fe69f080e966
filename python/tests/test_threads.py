# SPDX-License-Identifier: MIT
"""Threads and asyncio: sessions on different threads wait in parallel; one session is
one thread's at a time."""

from __future__ import annotations

import asyncio
import threading
import time
from typing import Callable, Dict, List

import ondrix

from conftest import SYS_NAME, StartAgent

ADDRESSES = ("127.0.0.50", "127.0.0.51", "127.0.0.52", "127.0.0.53")


def run_together(calls: List[Callable[[], object]]) -> float:
    """Runs each call on a thread of its own; the seconds until the last has ended."""
    threads = [threading.Thread(target=call) for call in calls]
    started = time.monotonic()
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join(timeout=10)
    return time.monotonic() - started


def test_four_sessions_on_four_threads_wait_together(start_agent: StartAgent) -> None:
    start_agent(*ADDRESSES, delay_ms=1000)  # every answer a second late
    results: Dict[str, bytes] = {}
    errors: List[BaseException] = []
    barrier = threading.Barrier(len(ADDRESSES))

    def poll(address: str) -> None:
        try:
            with ondrix.Session(address, timeout=3.0, retries=0) as session:
                barrier.wait(timeout=10)
                results[address] = session.get(SYS_NAME)[0].value
        except BaseException as error:  # reported below, in the test's thread
            errors.append(error)

    elapsed = run_together([lambda address=address: poll(address) for address in ADDRESSES])
    assert not errors
    assert results == {address: f"at {address}".encode() for address in ADDRESSES}
    assert 1.0 <= elapsed < 1.5


def test_one_session_takes_turns(start_agent: StartAgent) -> None:
    start_agent(ADDRESSES[0], delay_ms=500)
    results: List[bytes] = []
    with ondrix.Session(ADDRESSES[0], timeout=3.0, retries=0) as session:
        elapsed = run_together(
            [lambda: results.append(session.get(SYS_NAME)[0].value)] * 3)
    assert results == [f"at {ADDRESSES[0]}".encode()] * 3
    assert elapsed >= 1.5  # three half-second exchanges, one after the other


def test_async_sessions_wait_together(start_agent: StartAgent) -> None:
    start_agent(*ADDRESSES, delay_ms=1000)

    async def poll_all() -> List[bytes]:
        sessions = [ondrix.AsyncSession(address, timeout=3.0, retries=0) for address in ADDRESSES]
        try:
            answers = await asyncio.gather(*(s.get(SYS_NAME) for s in sessions))
            return [variables[0].value for variables in answers]
        finally:
            for session in sessions:
                await session.aclose()

    started = time.monotonic()
    assert asyncio.run(poll_all()) == [f"at {address}".encode() for address in ADDRESSES]
    assert 1.0 <= time.monotonic() - started < 1.5


def test_async_walk_table_and_set(start_agent: StartAgent) -> None:
    start_agent("127.0.0.54", values={"1.3.6.1.4.1.99.3.1.0": "s:one"})

    async def use() -> None:
        async with ondrix.AsyncSession("127.0.0.54", community="private") as session:
            walked = [str(v.oid) async for v in session.walk("1.3.6.1.2.1.1")]
            assert walked == [f"1.3.6.1.2.1.1.{n}.0" for n in range(1, 8)]
            rows = await session.table("1.3.6.1.2.1.2.2")
            assert list(rows) == [(1,)]
            await session.set(("1.3.6.1.4.1.99.3.1.0", b"two"))
            [variable] = await session.get("1.3.6.1.4.1.99.3.1.0")
            assert variable.value == b"two"
            [after] = await session.next("1.3.6.1.2.1.1.1.0")
            assert str(after.oid) == "1.3.6.1.2.1.1.2.0"
        assert "closed" in repr(session.session)

    asyncio.run(use())
