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
    MAX_REPETITIONS, MIB2, NON_REPEATERS, SNMP_PORT, Binding, OidLike, Row, Session,
    _bulk_fields, _BulkWalk, _identifier, _oid_requests, _set_request, _Walk,
    _walk_repetitions,
)
from ._values import ObjectIdentifier, Variable

_Result = TypeVar("_Result")


class AsyncSession:
    """A Session whose calls are coroutines, each run in executor (the event loop's
    default thread pool when None). The arguments are those of Session, its SNMPv3
    keywords among them (user, auth, priv, ...); the agent's name is resolved here,
    before the first await. Calls on one AsyncSession take turns, as on a Session;
    calls on different ones run in parallel."""

    def __init__(self, agent: str, community: Union[str, bytes] = "public",
                 timeout: float = 1.0, retries: int = 5, port: int = SNMP_PORT,
                 transport: str = "udp",
                 executor: Optional[concurrent.futures.Executor] = None,
                 version: Union[str, int] = "1", **snmpv3: Any) -> None:
        self.session = Session(agent, community, timeout, retries, port, transport, version,
                               **snmpv3)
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

    async def bulk_get(self, *oids: OidLike, non_repeaters: int = NON_REPEATERS,
                       max_repetitions: int = MAX_REPETITIONS) -> List[Variable]:
        requests = _oid_requests(oids)
        fields = _bulk_fields(non_repeaters, max_repetitions)
        return await self._run(self._locked_exchange, _abi.ONDRIX_GET_BULK, requests, fields)

    def walk(self, oid: OidLike = MIB2) -> AsyncIterator[Variable]:
        """Session.walk as an asynchronous generator: one GetNext per step in the pool."""
        return self._steps(_Walk(self.session, _identifier(oid)))

    def bulk_walk(self, oid: OidLike = MIB2,
                  max_repetitions: int = MAX_REPETITIONS) -> AsyncIterator[Variable]:
        """Session.bulk_walk as an asynchronous generator: one GetBulk at a time in the
        pool, its objects given before the next is asked."""
        _walk_repetitions(max_repetitions)
        return self._steps(_BulkWalk(self.session, _identifier(oid), max_repetitions))

    def _steps(self, steps: _Walk) -> AsyncIterator[Variable]:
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

    def _locked_exchange(self, operation: int, requests: Any,
                         bulk: Optional[Any] = None) -> List[Variable]:
        with self.session._lock:
            return self.session._exchange(operation, requests, bulk)
