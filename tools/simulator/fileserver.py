"""The platform's file server: update description and setup program, photos, plan pages, label
archives and any file of a folder, by GET and HEAD, each answer with its exact Content-Length (never chunked)
unless a knob says otherwise. The API server serves the update files over HTTPS the same way."""

import mimetypes
import os
from urllib.parse import unquote, urlsplit

import browserpages
import labelarchives
from httpcommon import HTML_TYPE, SimHandler, html_page
from pngimage import avatar_png

UPDATE_XML = "/download/OmbiMarking-update.xml"
SETUP_EXE = "/download/OmbiMarking_Setup.exe"
PHOTO = "/photo/teacher.png"
UPDATE_PREFIX = "/download/"
PLAN_PREFIX = "/plan/"
PIECE = 4096
FILL = b"\0" * PIECE

_avatar = None


def _photo():
    global _avatar
    if _avatar is None:
        _avatar = avatar_png()
    return _avatar


def _head_fault(knobs):
    return ("status" in knobs or knobs.get("head_no_length") or "length_mismatch" in knobs
            or "stall" in knobs or knobs.get("endless_body"))


def _get_fault(knobs):
    return ("status" in knobs or "slow_body" in knobs or "cut_body_after" in knobs or "stall" in knobs
            or knobs.get("endless_body") or "extra_body" in knobs)


def _content(body, offset, end):
    """The bytes from offset of the body followed by fill bytes, one piece at most, none from end
    on (end None: the fill never ends)."""
    stop = offset + PIECE if end is None else min(offset + PIECE, end)
    piece = body[offset:stop]
    return piece + FILL[:stop - offset - len(piece)]


class FileHandler(SimHandler):
    def do_GET(self):
        self._serve(head=False)

    def do_HEAD(self):
        self._serve(head=True)

    def _serve(self, head):
        sim = self.sim
        path = unquote(urlsplit(self.path).path)
        if browserpages.handles(path):
            browserpages.serve(self, path, head)
            return
        found = self._lookup(path)
        entry = {"method": self.command, "path": path, "fault": None}

        def applies(knobs):
            if not path.endswith(knobs.get("only_path", "")):
                return False
            return _head_fault(knobs) if head else (_get_fault(knobs) and found is not None
                                                    or "status" in knobs)
        taken = sim.knobs.claim("files", applies)
        if taken:
            entry["fault"] = {k: v for k, v in taken.items() if k not in ("only_path", "times")}
            sim.record.fault("files", self.command, path=path)

        if taken and "stall" in taken and not self.pause(taken["stall"]):
            self.drop_connection()
            return
        if taken and "status" in taken:
            found = None
            status = taken["status"]
        else:
            status = 200 if found is not None else 404
        if found is None:
            page = html_page("%d" % status, path).encode("utf-8")
            entry.update(status=status, content_length=len(page), sent=0 if head else len(page))
            sim.record.add("downloads", entry)
            self.send_body(status, page, HTML_TYPE, head=head)
            return

        body, content_type = found
        knobs = taken or {}
        # What a whole GET body holds: the file, then fill bytes (None: without end).
        whole = None if knobs.get("endless_body") else len(body) + knobs.get("extra_body", 0)
        length = len(body) if head else whole
        headers = []
        if head and taken:
            if taken.get("head_no_length") or taken.get("endless_body"):
                length = False
            elif "length_mismatch" in taken:
                length = max(len(body) + taken["length_mismatch"], 0)
        if length is None:
            length = False
            headers.append(("Connection", "close"))
            self.close_connection = True
        entry.update(status=200, content_length=None if length is False else length,
                     sent=0, complete=head)
        if hasattr(self.server, "tls_context"):
            entry["tls"] = True
        sim.record.add("downloads", entry)
        self.send_body(200, b"", content_type, headers, length=length)
        if head:
            return
        sent = self._send_content(body, whole, knobs)
        sim.record.update(entry, sent=sent, complete=sent == whole)

    def _send_content(self, body, whole, knobs):
        """Writes the body (whole bytes with fill, None: without end), slowly or cut short when
        the knobs say so, until the client goes or the simulator stops; returns the bytes sent."""
        end = whole
        if "cut_body_after" in knobs:
            end = knobs["cut_body_after"] if whole is None else min(knobs["cut_body_after"], whole)
        pause = knobs.get("slow_body")
        sent = 0
        try:
            if pause is None and whole == len(body):
                self.wfile.write(body[:end])
                sent = end
            else:
                while end is None or sent < end:
                    piece = _content(body, sent, end)
                    self.wfile.write(piece)
                    self.wfile.flush()
                    sent += len(piece)
                    if (whole is None or sent < whole) and not self.pause(pause or 0):
                        break
        except OSError:
            self.close_connection = True
            return sent
        if whole is None or sent < whole:
            self.drop_connection()
        return sent

    def _lookup(self, path):
        """(bytes, content type) for a path, or None."""
        sim = self.sim
        if path == UPDATE_XML:
            return sim.data.update_xml(), "text/xml"
        if path == SETUP_EXE:
            return sim.data.setup_bytes(), "application/octet-stream"
        if path == PHOTO:
            return _photo(), "image/png"
        if labelarchives.handles(path):
            return labelarchives.archive(path)
        if path.startswith(PLAN_PREFIX):
            plan = sim.homework.plan(path[len(PLAN_PREFIX):])
            if plan is not None:
                return html_page("阅卷计划", plan["name"]).encode("utf-8"), HTML_TYPE
        return self._folder_file(sim.data.get("files_dir"), path)

    @staticmethod
    def _folder_file(folder, path):
        if not folder:
            return None
        root = os.path.realpath(folder)
        target = os.path.realpath(os.path.join(root, path.lstrip("/")))
        if not target.startswith(root + os.sep) or not os.path.isfile(target):
            return None
        with open(target, "rb") as f:
            content = f.read()
        return content, mimetypes.guess_type(target)[0] or "application/octet-stream"
