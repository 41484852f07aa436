"""The control port: JSON in, JSON out.

GET  /ports              the ports and base addresses
GET  /record             what the servers received
POST /record/clear       empties the record
GET  /knobs              the fault knobs that are on
POST /knobs              {server: {knob: value or null}}, merged; null switches a knob off
GET  /data               the canned data
POST /data               {key: value}, each key replaced
POST /reset              knobs off, canned data back to the defaults, record and plans emptied
POST /sheet/drop         closes every sheet-server connection from the server's side
GET  /sheet/zips/<n>     the bytes of received zip number n (its "index" in the record)
POST /shutdown           stops the simulator
"""

import json
from urllib.parse import urlsplit

from httpcommon import BadRequest, SimHandler

ZIP_PREFIX = "/sheet/zips/"


class ControlHandler(SimHandler):
    def do_GET(self):
        sim = self.sim
        path = urlsplit(self.path).path
        if path == "/ports":
            self.send_json(200, sim.ports())
        elif path == "/record":
            self.send_json(200, sim.record.snapshot())
        elif path == "/knobs":
            self.send_json(200, sim.knobs.snapshot())
        elif path == "/data":
            self.send_json(200, sim.data.snapshot())
        elif path.startswith(ZIP_PREFIX) and path[len(ZIP_PREFIX):].isdigit():
            body = sim.record.zip_bytes(int(path[len(ZIP_PREFIX):]))
            if body is None:
                self.send_json(404, {"error": "no such zip"})
            else:
                self.send_body(200, body, "application/zip")
        else:
            self.send_json(404, {"error": "unknown path %s" % path})

    def do_POST(self):
        sim = self.sim
        path = urlsplit(self.path).path
        try:
            body = self.read_body()
            value = json.loads(body.decode("utf-8")) if body.strip() else {}
        except (BadRequest, ValueError) as error:
            self.send_json(400, {"error": "bad request: %s" % error})
            return
        try:
            if path == "/knobs":
                sim.knobs.set(value)
                self.send_json(200, sim.knobs.snapshot())
            elif path == "/data":
                sim.data.set(value)
                self.send_json(200, sim.data.snapshot())
            elif path == "/record/clear":
                sim.record.clear()
                self.send_json(200, {"cleared": True})
            elif path == "/reset":
                sim.reset()
                self.send_json(200, {"reset": True})
            elif path == "/sheet/drop":
                self.send_json(200, {"dropped": sim.sheet.drop_connections()})
            elif path == "/shutdown":
                self.send_json(200, {"stopping": True})
                self.close_connection = True
                sim.stop_event.set()
            else:
                self.send_json(404, {"error": "unknown path %s" % path})
        except ValueError as error:
            self.send_json(400, {"error": str(error)})
