"""One running simulated platform: its servers on loopback ports and the state they share."""

import threading

from apiserver import ApiHandler
from canned import CannedData
from controlserver import ControlHandler
from fileserver import FileHandler, PLAN_PREFIX
from homework import Homework
from httpcommon import LOOPBACK, SimHTTPServer, TLSHTTPServer
from knobs import Knobs
from record import Recorder
from sheetserver import SheetServer
from signin import SignIn

PORT_NAMES = ("sheet", "api", "api_tls", "files", "control")


class Simulation:
    def __init__(self, ports=None, tls_cert=None, tls_key=None, files_dir=None, verbose=False,
                 start_data=None, start_knobs=None):
        """Binds every server (0 = a free port); raises OSError when a port cannot be had and
        ValueError when the start data or knobs are not valid. A reset goes back to the
        defaults with the start data and knobs applied."""
        ports = ports or {}
        self.verbose = verbose
        self.stop_event = threading.Event()
        self.knobs = Knobs()
        self.record = Recorder()
        self.data = CannedData(files_dir)
        self._start_data = start_data or {}
        self._start_knobs = start_knobs or {}
        self.signin = SignIn(self.data)
        self.homework = Homework(self.data, self.signin,
                                 lambda plan_id: self.urls()["files_base"] + PLAN_PREFIX[1:] + plan_id)
        self._http = []
        self._threads = []
        self.sheet = None
        try:
            self.sheet = SheetServer(self, ports.get("sheet", 0))
            self.api = self._add(SimHTTPServer(ports.get("api", 0), ApiHandler, self))
            self.api_tls = None
            if tls_cert:
                self.api_tls = self._add(TLSHTTPServer(ports.get("api_tls", 0), ApiHandler, self,
                                                       tls_cert, tls_key))
            self.files = self._add(SimHTTPServer(ports.get("files", 0), FileHandler, self))
            self.control = self._add(SimHTTPServer(ports.get("control", 0), ControlHandler, self))
            self.data.set(self._start_data)
            self.knobs.set(self._start_knobs)
        except Exception:
            self.close()
            raise

    def _add(self, server):
        self._http.append(server)
        return server

    def start(self):
        self.sheet.start()
        for server in self._http:
            thread = threading.Thread(target=server.serve_forever, kwargs={"poll_interval": 0.2},
                                      name=server.RequestHandlerClass.__name__, daemon=True)
            thread.start()
            self._threads.append(thread)

    def ports(self):
        return {
            "sheet": self.sheet.port,
            "api": self.api.port,
            "api_tls": self.api_tls.port if self.api_tls else None,
            "files": self.files.port,
            "control": self.control.port,
        }

    def urls(self):
        ports = self.ports()
        api = "http://%s:%d/api/" % (LOOPBACK, ports["api"])
        # Certificates name hosts, so the TLS address uses the loopback's host name.
        api_tls = "https://localhost:%d/api/" % ports["api_tls"] if self.api_tls else None
        files = "http://%s:%d/" % (LOOPBACK, ports["files"])
        return {
            "api_base": api,
            "invoke_url": api + "w/invoke.htm",
            "api_tls_base": api_tls,
            "tls_invoke_url": api_tls + "w/invoke.htm" if api_tls else None,
            "files_base": files,
            "update_base": files + "download/",
            "control_url": "http://%s:%d/" % (LOOPBACK, ports["control"]),
        }

    def reset(self):
        self.knobs.clear()
        self.data.reset()
        self.data.set(self._start_data)
        self.knobs.set(self._start_knobs)
        self.signin.reset()
        self.homework.reset()
        self.record.clear()

    def close(self):
        self.stop_event.set()
        # Only a server whose loop runs can be shut down; the others just close.
        for server, _ in zip(self._http, self._threads):
            server.shutdown()
        for server in self._http:
            server.server_close()
        if self.sheet is not None:
            self.sheet.close()
