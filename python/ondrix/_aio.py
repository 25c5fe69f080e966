# SPDX-License-Identifier: MIT
"""The asyncio face: AsyncSession runs a Session's calls in a thread pool, so that the
event loop goes on while the library waits for the agent."""

from __future__ import annotations

import asyncio
import concurrent.futures
import functools
from typing import Any, AsyncIterator, Callable, Dict, List, Optional, TypeVar, Union

from . import _abi
from ._session import (
    MIB2, SNMP_PORT, Binding, OidLike, Row, Session, _identifier, _oid_requests, _set_request,
    _Walk,
)
from ._values import ObjectIdentifier, Variable

_Result = TypeVar("_Result")


class AsyncSession:
    """A Session whose calls are coroutines, each run in executor (the event loop's
    default thread pool when None). The arguments are those of Session; the agent's
    name is resolved here, before the first await. Calls on one AsyncSession take turns,
    as on a Session; calls on different ones run in parallel."""

    def __init__(self, agent: str, community: Union[str, bytes] = "public",
                 timeout: float = 1.0, retries: int = 5, port: int = SNMP_PORT,
                 transport: str = "udp",
                 executor: Optional[concurrent.futures.Executor] = None) -> None:
        self.session = Session(agent, community, timeout, retries, port, transport)
        self._executor = executor

    def __repr__(self) -> str:
        return f"<ondrix.AsyncSession {self.session.address}>"

    async def __aenter__(self) -> "AsyncSession":
        return self

    async def __aexit__(self, *exc: object) -> None:
        await self.aclose()

    def close(self) -> None:
        """Ends the session at once (waiting for a call in progress on another thread)."""
        self.session.close()

    async def aclose(self) -> None:
        await self._run(self.session.close)

    async def _run(self, call: Callable[..., _Result], *args: Any) -> _Result:
        loop = asyncio.get_running_loop()
        return await loop.run_in_executor(self._executor, functools.partial(call, *args))

    async def get(self, *oids: OidLike) -> List[Variable]:
        requests = _oid_requests(oids)
        return await self._run(self._locked_exchange, _abi.ONDRIX_GET, requests)

    async def next(self, *oids: OidLike) -> List[Variable]:
        requests = _oid_requests(oids)
        return await self._run(self._locked_exchange, _abi.ONDRIX_GET_NEXT, requests)

    async def set(self, *bindings: Binding) -> List[Variable]:
        if not bindings:
            raise ValueError("no binding given")
        requests = tuple(_set_request(binding) for binding in bindings)
        return await self._run(self._locked_exchange, _abi.ONDRIX_SET, requests)

    def walk(self, oid: OidLike = MIB2) -> AsyncIterator[Variable]:
        """Session.walk as an asynchronous generator: one GetNext per step in the pool."""
        steps = _Walk(self.session, _identifier(oid))

        async def objects() -> AsyncIterator[Variable]:
            while True:
                variable = await self._run(steps.step)
                if variable is None:
                    return
                yield variable

        return objects()

    async def table(self, oid: OidLike) -> Dict[ObjectIdentifier, Row]:
        _identifier(oid)
        return await self._run(self.session.table, oid)

    def _locked_exchange(self, operation: int, requests: Any) -> List[Variable]:
        with self.session._lock:
            return self.session._exchange(operation, requests)
