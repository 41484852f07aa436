"""What the simulator's HTTP servers share: loopback servers (plain and TLS) and a handler base."""

import html
import json
import socket
import ssl
import sys
import time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

LOOPBACK = "127.0.0.1"
JSON_TYPE = "application/json;charset=UTF-8"
HTML_TYPE = "text/html;charset=UTF-8"
MAX_BODY = 16 * 1024 * 1024


def json_bytes(value):
    """Compact JSON with text as raw UTF-8, as the platform writes it."""
    return json.dumps(value, ensure_ascii=False, separators=(",", ":")).encode("utf-8")


class SimHTTPServer(ThreadingHTTPServer):
    daemon_threads = True
    allow_reuse_address = True

    def __init__(self, port, handler, sim):
        self.sim = sim
        super().__init__((LOOPBACK, port), handler)

    @property
    def port(self):
        return self.server_address[1]

    def handle_error(self, request, client_address):
        # A client that went away (after a stall, say) is expected; anything else is reported.
        if not isinstance(sys.exc_info()[1], (ConnectionError, TimeoutError, ssl.SSLError)):
            super().handle_error(request, client_address)


class TLSHTTPServer(SimHTTPServer):
    """HTTPS: the handshake runs on the request's own thread, so a slow client cannot hold up
    the accepting loop, and a failed handshake is recorded."""

    def __init__(self, port, handler, sim, cert_file, key_file=None):
        self.tls_context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        self.tls_context.load_cert_chain(cert_file, key_file)
        super().__init__(port, handler, sim)

    def finish_request(self, request, client_address):
        request.settimeout(30)
        try:
            tls = self.tls_context.wrap_socket(request, server_side=True)
        except (ssl.SSLError, OSError) as error:
            self.sim.record.add("tls_errors", {"port": self.port, "error": str(error)})
            return
        try:
            self.RequestHandlerClass(tls, client_address, self)
        finally:
            tls.close()


class BadRequest(Exception):
    pass


class SimHandler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    server_version = "OmbiSim/1.0"
    timeout = 120

    @property
    def sim(self):
        return self.server.sim

    def version_string(self):
        return self.server_version

    def log_message(self, fmt, *args):
        if self.sim.verbose:
            sys.stderr.write("%s %s\n" % (type(self).__name__, fmt % args))

    def read_body(self):
        if self.headers.get("Transfer-Encoding", "").lower() == "chunked":
            return self._read_chunked()
        try:
            length = int(self.headers.get("Content-Length") or 0)
        except ValueError:
            raise BadRequest("bad Content-Length") from None
        if length < 0 or length > MAX_BODY:
            raise BadRequest("body length out of range")
        return self.rfile.read(length) if length else b""

    def _read_chunked(self):
        body = bytearray()
        while True:
            line = self.rfile.readline(1024)
            try:
                size = int(line.split(b";")[0].strip(), 16)
            except ValueError:
                raise BadRequest("bad chunk size") from None
            if size == 0:
                while self.rfile.readline(1024) not in (b"\r\n", b"\n", b""):
                    pass
                return bytes(body)
            if len(body) + size > MAX_BODY:
                raise BadRequest("body too large")
            body.extend(self.rfile.read(size))
            self.rfile.readline(8)

    def send_body(self, status, body, content_type, headers=(), length=None, head=False):
        """Sends a whole answer; length defaults to the body's, False leaves the header out."""
        self.send_response(status)
        self.send_header("Content-Type", content_type)
        if length is None:
            length = len(body)
        if length is not False:
            self.send_header("Content-Length", str(length))
        for name, value in headers:
            self.send_header(name, value)
        self.end_headers()
        if body and not head:
            self.wfile.write(body)

    def send_json(self, status, value, headers=()):
        self.send_body(status, json_bytes(value), JSON_TYPE, headers)

    def send_html(self, status, page, headers=(), head=False):
        self.send_body(status, page.encode("utf-8"), HTML_TYPE, headers, head=head)

    def pause(self, seconds):
        """Waits; False when the simulator is stopping meanwhile."""
        return not self.sim.stop_event.wait(seconds)

    def pause_until_changed(self, server, seconds):
        """Waits until the server's knobs change or the seconds have passed; False when the
        simulator is stopping meanwhile."""
        knobs = self.sim.knobs
        epoch = knobs.epoch(server)
        deadline = time.monotonic() + seconds
        while knobs.epoch(server) == epoch and time.monotonic() < deadline:
            if self.sim.stop_event.wait(0.05):
                return False
        return True

    def drop_connection(self):
        """Ends the connection at once, without (the rest of) an answer."""
        self.close_connection = True
        try:
            self.wfile.flush()
            self.connection.shutdown(socket.SHUT_RDWR)
        except OSError:
            pass


def html_page(title, text):
    title, text = html.escape(title), html.escape(text)
    return ("<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>%s</title></head>"
            "<body><h1>%s</h1><p>%s</p></body></html>\n" % (title, title, text))
