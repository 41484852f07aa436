"""The sheet server: the binary upload protocol over TCP.

Each connection carries commands, each one command byte and fixed-width fields (texts NUL-padded,
numbers big-endian):
  1 start  plan id (24) + user id (128) + L (1) + ticket (L)  -> 34 bytes: 00 00 + task id (32)
  7 zip    task id (32) + length (8) + file name (128), then
           exactly length bytes of zip file                   -> 2 bytes: 00 + status
  5 stop   task id (32)                                       -> 2 bytes: 00 + status
Status 0 is success; 1 an unknown task; 2 a zip file that does not unpack; 3 a zip for a task
that was stopped (the first stop closes a task; a later stop of it is acknowledged again).
State is kept per task, so any connection may carry a task's zips and stops, and clients may
reconnect at any time.
"""

import hashlib
import io
import select
import socket
import threading
import uuid
import zipfile
import zlib

from httpcommon import LOOPBACK

START, ZIP, STOP = 1, 7, 5
PLAN_ID_WIDTH, USER_ID_WIDTH, TASK_ID_WIDTH, NAME_WIDTH = 24, 128, 32, 128
ZIP_HEADER = TASK_ID_WIDTH + 8 + NAME_WIDTH
MAX_ZIP_BYTES = 256 * 1024 * 1024
SPLIT_PAUSE = 0.25
STATUS_OK, STATUS_UNKNOWN_TASK, STATUS_BAD_ZIP, STATUS_CLOSED_TASK = 0, 1, 2, 3


class PeerClosed(Exception):
    pass


class KnobClosed(Exception):
    """The close_after_bytes knob ended the connection; count is what the last receive got."""

    def __init__(self, count):
        super().__init__("closed by knob")
        self.count = count


class ProtocolError(Exception):
    pass


class StallEnded(Exception):
    """The stall_connection knob held this connection until the knobs changed."""


def _text(field):
    return field.rstrip(b"\0").decode("utf-8", "replace")


class _ViewFile(io.RawIOBase):
    """A read-only file over a memoryview, so a zip is inspected where it was received."""

    def __init__(self, view):
        super().__init__()
        self._view = view
        self._pos = 0

    def readable(self):
        return True

    def seekable(self):
        return True

    def tell(self):
        return self._pos

    def seek(self, offset, whence=io.SEEK_SET):
        base = (0, self._pos, len(self._view))[whence]
        self._pos = max(base + offset, 0)
        return self._pos

    def readinto(self, buffer):
        count = min(len(buffer), max(len(self._view) - self._pos, 0))
        buffer[:count] = self._view[self._pos:self._pos + count]
        self._pos += count
        return count


def inspect_zip(body):
    """(entries, None) for a zip that unpacks with every CRC right, else (None, error text).
    Entries are read in pieces: large allocations are slow and the zips arrive back to back."""
    try:
        with zipfile.ZipFile(_ViewFile(memoryview(body))) as archive:
            entries = []
            for info in archive.infolist():
                digest = hashlib.sha256()
                with archive.open(info) as content:
                    for piece in iter(lambda: content.read(65536), b""):
                        digest.update(piece)
                entries.append({
                    "name": info.filename,
                    "method": info.compress_type,
                    "date_time": list(info.date_time),
                    "zero_dates": info.date_time == (1980, 0, 0, 0, 0, 0),
                    "external_attr": info.external_attr,
                    "internal_attr": info.internal_attr,
                    "comment": info.comment.decode("utf-8", "replace"),
                    "size": info.file_size,
                    "compressed_size": info.compress_size,
                    "sha256": digest.hexdigest(),
                })
            return entries, None
    except (zipfile.BadZipFile, zlib.error, NotImplementedError, ValueError, EOFError,
            OSError) as error:
        return None, str(error) or type(error).__name__


class _Reader:
    """Reads from one connection, closing it once close_after_bytes bytes have arrived since
    the connection opened or the sheet knobs last changed."""

    def __init__(self, sock, knobs):
        self._sock = sock
        self._knobs = knobs
        self._epoch = None
        self._count = 0
        self._buffer = bytearray()

    def _remaining(self):
        epoch = self._knobs.epoch("sheet")
        if epoch != self._epoch:
            self._epoch, self._count = epoch, 0
        limit = self._knobs.get("sheet").get("close_after_bytes")
        return None if limit is None else max(limit - self._count, 0)

    def _close_now(self):
        return self._knobs.claim("sheet", lambda k: "close_after_bytes" in k) is not None

    def read_into(self, view):
        """Receives at least one byte into view; returns the count. KnobClosed carries the count
        of a receive that reached the knob's limit."""
        remaining = self._remaining()
        if remaining == 0 and self._close_now():
            raise KnobClosed(0)
        if remaining:
            view = view[:remaining]
        count = self._sock.recv_into(view[:65536])
        if not count:
            raise PeerClosed()
        self._count += count
        if remaining and count == remaining and self._close_now():
            raise KnobClosed(count)
        return count

    def read(self, size, eof_ok=False):
        """Exactly size bytes; None when eof_ok and the peer closed before the first byte."""
        data = bytearray(size)
        view = memoryview(data)
        done = 0
        while done < size:
            try:
                done += self.read_into(view[done:])
            except PeerClosed:
                if eof_ok and not done:
                    return None
                raise
        return bytes(data)

    def read_body(self, size):
        """A view of the next size bytes in a buffer reused from zip to zip. On a close, the
        exception's "received" holds the bytes that did arrive."""
        if len(self._buffer) < size:
            self._buffer = bytearray(size)
        view = memoryview(self._buffer)[:size]
        done = 0
        try:
            while done < size:
                done += self.read_into(view[done:])
        except KnobClosed as closed:
            closed.received = view[:done + closed.count]
            raise
        except (PeerClosed, OSError) as error:
            error.received = view[:done]
            raise
        return view


class SheetServer:
    def __init__(self, sim, port=0):
        self._sim = sim
        self._lock = threading.Lock()
        self._stopping = False
        self._listener = self._listen(port)
        self.port = self._listener.getsockname()[1]
        self._connections = {}
        self._dropped = set()
        # conn_id -> (knob epoch, ordinal of the connection since that epoch began)
        self._ordinals = {}
        self._accepted_in_epoch = (None, 0)
        self._next_id = 1
        self._accept_thread = threading.Thread(target=self._accept_loop, name="sheet-accept",
                                               daemon=True)
        sim.knobs.add_listener(self._on_knobs)

    @staticmethod
    def _listen(port):
        listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        try:
            listener.bind((LOOPBACK, port))
            listener.listen(16)
        except OSError:
            listener.close()
            raise
        return listener

    def start(self):
        self._accept_thread.start()

    def close(self):
        with self._lock:
            self._stopping = True
            if self._listener is not None:
                _close_listener(self._listener)
                self._listener = None
            connections = list(self._connections.values())
        for sock in connections:
            _shutdown(sock)
        if self._accept_thread.is_alive():
            self._accept_thread.join(2)

    def drop_connections(self):
        """Closes every open connection from the server's side; returns how many."""
        with self._lock:
            dropped = list(self._connections.items())
            self._dropped.update(conn_id for conn_id, _ in dropped)
        for _, sock in dropped:
            _shutdown(sock)
        return len(dropped)

    # Refusing connections means not listening at all, so clients see a refusal at once.

    def _on_knobs(self, server):
        if server == "sheet":
            self._apply_refuse()

    def _apply_refuse(self):
        refuse = bool(self._sim.knobs.get("sheet").get("refuse"))
        with self._lock:
            if self._stopping:
                return
            if refuse and self._listener is not None:
                _close_listener(self._listener)
                self._listener = None
            elif not refuse and self._listener is None:
                try:
                    self._listener = self._listen(self.port)
                except OSError:
                    pass  # the accepting loop tries again

    def _accept_loop(self):
        stop = self._sim.stop_event
        while not stop.is_set():
            with self._lock:
                listener = None if self._stopping else self._listener
            if listener is None:
                self._apply_refuse()
                stop.wait(0.05)
                continue
            try:
                ready, _, _ = select.select([listener], [], [], 0.2)
                if not ready:
                    continue
                sock, peer = listener.accept()
            except (OSError, ValueError):
                continue  # closed meanwhile by a knob or by stopping
            with self._lock:
                conn_id = self._next_id
                self._next_id += 1
                self._connections[conn_id] = sock
                epoch = self._sim.knobs.epoch("sheet")
                last_epoch, count = self._accepted_in_epoch
                count = count + 1 if last_epoch == epoch else 1
                self._accepted_in_epoch = (epoch, count)
                self._ordinals[conn_id] = (epoch, count)
            threading.Thread(target=self._serve, args=(conn_id, sock, peer),
                             name="sheet-%d" % conn_id, daemon=True).start()

    def _serve(self, conn_id, sock, peer):
        record = self._sim.record
        entry = record.add_sheet("connections", {
            "id": conn_id, "peer_port": peer[1], "commands": 0, "closed": None,
            "closed_by": None})
        reader = _Reader(sock, self._sim.knobs)
        commands = 0
        closed_by = "client"
        try:
            while True:
                command = reader.read(1, eof_ok=True)
                if command is None:
                    break
                commands += 1
                if command[0] == START:
                    self._start(conn_id, sock, reader)
                elif command[0] == ZIP:
                    self._zip(conn_id, sock, reader)
                elif command[0] == STOP:
                    self._stop(conn_id, sock, reader)
                else:
                    raise ProtocolError("unknown command %d" % command[0])
        except KnobClosed:
            closed_by = "knob"
            record.fault("sheet", "close_after_bytes", connection=conn_id)
        except StallEnded:
            closed_by = "stall"
        except ProtocolError as error:
            closed_by = "server"
            record.add_sheet("errors", {"connection": conn_id, "error": str(error)})
        except (PeerClosed, OSError):
            closed_by = "client"
        finally:
            _shutdown(sock)
            sock.close()
            with self._lock:
                self._connections.pop(conn_id, None)
                self._ordinals.pop(conn_id, None)
                if conn_id in self._dropped:
                    self._dropped.discard(conn_id)
                    closed_by = "drop"
                elif self._stopping:
                    closed_by = "stop"
            record.update(entry, commands=commands, closed=record.now(), closed_by=closed_by)

    def _start(self, conn_id, sock, reader):
        fields = reader.read(PLAN_ID_WIDTH + USER_ID_WIDTH + 1)
        ticket = reader.read(fields[-1]) if fields[-1] else b""
        plan_id = _text(fields[:PLAN_ID_WIDTH])
        user_id = _text(fields[PLAN_ID_WIDTH:PLAN_ID_WIDTH + USER_ID_WIDTH])
        task_id = uuid.uuid4().hex
        record = self._sim.record
        record.open_task(task_id, plan_id, user_id, ticket.decode("utf-8", "replace"), conn_id)
        entry = record.add_sheet("starts", {
            "connection": conn_id, "plan_id": plan_id, "user_id": user_id,
            "ticket": ticket.decode("utf-8", "replace"), "ticket_length": fields[-1],
            "task_id": task_id, "frame_hex": (bytes([START]) + fields + ticket).hex(),
            "replied": False})
        replied = self._reply(conn_id, sock, "start", b"\0\0" + task_id.encode("ascii"))
        record.update(entry, replied=replied)

    def _zip(self, conn_id, sock, reader):
        header = reader.read(ZIP_HEADER)
        task_id = _text(header[:TASK_ID_WIDTH])
        length = int.from_bytes(header[TASK_ID_WIDTH:TASK_ID_WIDTH + 8], "big")
        self._stall_if_asked(conn_id)
        record = self._sim.record
        known = record.task_known(task_id)
        closed = record.task_closed(task_id)
        entry = {
            "connection": conn_id, "task_id": task_id, "known_task": known,
            "closed_task": closed,
            "name": _text(header[TASK_ID_WIDTH + 8:]), "length": length, "received": 0,
            "complete": False, "header_hex": (bytes([ZIP]) + header).hex(), "entries": None,
            "zip_error": None, "replied": False}
        if length > MAX_ZIP_BYTES:
            raise ProtocolError("zip length %d too large" % length)
        try:
            body = reader.read_body(length)
        except (KnobClosed, PeerClosed, OSError) as error:
            received = getattr(error, "received", b"")
            entry.update(received=len(received))
            if len(received) == length:
                entries, problem = inspect_zip(received)
                entry.update(complete=True, entries=entries, zip_error=problem)
            record.add_zip(entry, received)
            raise
        entries, error = inspect_zip(body)
        entry.update(received=length, complete=True, entries=entries, zip_error=error)
        record.add_zip(entry, body)
        status = (STATUS_UNKNOWN_TASK if not known else STATUS_CLOSED_TASK if closed
                  else STATUS_BAD_ZIP if error else STATUS_OK)
        replied = self._reply(conn_id, sock, "zip", bytes([0, status]))
        record.update(entry, replied=replied)

    def _stall_if_asked(self, conn_id):
        """Holds the connection chosen by stall_connection at its first zip: nothing more is read
        or answered until the knobs change; then the connection is closed."""
        knobs = self._sim.knobs
        wanted = knobs.get("sheet").get("stall_connection")
        with self._lock:
            ordinal = self._ordinals.get(conn_id)
        epoch = knobs.epoch("sheet")
        if wanted is None or ordinal != (epoch, wanted):
            return
        self._sim.record.fault("sheet", "stall_connection", connection=conn_id)
        stop = self._sim.stop_event
        while knobs.epoch("sheet") == epoch:
            if stop.wait(0.05):
                break
        raise StallEnded()

    def _stop(self, conn_id, sock, reader):
        raw = reader.read(TASK_ID_WIDTH)
        task_id = _text(raw)
        record = self._sim.record
        known = record.count_stop(task_id)
        status = self._sim.data.get("stop_status") if known else STATUS_UNKNOWN_TASK
        entry = record.add_sheet("stops", {
            "connection": conn_id, "task_id": task_id, "known_task": known, "status": status,
            "frame_hex": (bytes([STOP]) + raw).hex(), "replied": False})
        replied = self._reply(conn_id, sock, "stop", bytes([0, status]))
        record.update(entry, replied=replied)

    def _reply(self, conn_id, sock, kind, reply):
        """Sends a reply as the knobs say; False when no reply went out."""
        def applies(knobs):
            return bool(knobs.get("reply_delay") or knobs.get("split_reply")
                        or kind == "start" and "short_start_reply" in knobs
                        or kind == "stop" and knobs.get("no_stop_reply")
                        or kind == "stop" and knobs.get("stop_reply_delay"))
        knobs = self._sim.knobs.claim("sheet", applies)
        if knobs is None:
            sock.sendall(reply)
            return True
        stop = self._sim.stop_event
        self._sim.record.fault("sheet", kind + " reply", connection=conn_id)
        if kind == "stop" and knobs.get("no_stop_reply"):
            return False
        if knobs.get("reply_delay") and stop.wait(knobs["reply_delay"]):
            return False
        if kind == "stop" and knobs.get("stop_reply_delay") and stop.wait(knobs["stop_reply_delay"]):
            return False
        if kind == "start" and "short_start_reply" in knobs:
            reply = reply[:knobs["short_start_reply"]]
        split = knobs.get("split_reply")
        if split and len(reply) > 1:
            at = min(split, len(reply) - 1)
            sock.sendall(reply[:at])
            if stop.wait(knobs.get("split_pause", SPLIT_PAUSE)):
                return False
            reply = reply[at:]
        sock.sendall(reply)
        return True


def _shutdown(sock):
    try:
        sock.shutdown(socket.SHUT_RDWR)
    except OSError:
        pass


def _close_listener(listener):
    # The accepting thread may sit in select() on it, which keeps a closed socket listening
    # until select returns; shutting it down first stops the listening at once.
    _shutdown(listener)
    listener.close()
