"""The platform's file server: update description and setup program, photos, plan pages, label
archives and any file of a folder, by GET and HEAD, each answer with its exact Content-Length (never chunked)."""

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
PLAN_PREFIX = "/plan/"
PIECE = 4096

_avatar = None


def _photo():
    global _avatar
    if _avatar is None:
        _avatar = avatar_png()
    return _avatar


def _head_fault(knobs):
    return ("status" in knobs or knobs.get("head_no_length") or "length_mismatch" in knobs
            or "stall" in knobs)


def _get_fault(knobs):
    return "status" in knobs or "slow_body" in knobs or "cut_body_after" in knobs or "stall" in knobs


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
        length = len(body)
        if head and taken:
            if taken.get("head_no_length"):
                length = False
            elif "length_mismatch" in taken:
                length = max(len(body) + taken["length_mismatch"], 0)
        entry.update(status=200, content_length=None if length is False else length,
                     sent=0, complete=head)
        sim.record.add("downloads", entry)
        self.send_body(200, b"", content_type, length=length)
        if head:
            return
        sent = self._send_content(body, taken or {})
        sim.record.update(entry, sent=sent, complete=sent == len(body))

    def _send_content(self, body, knobs):
        """Writes the body, slowly or cut short when the knobs say so; returns the bytes sent."""
        limit = knobs.get("cut_body_after", len(body))
        pause = knobs.get("slow_body")
        sent = 0
        try:
            if pause is None:
                self.wfile.write(body[:limit])
                sent = min(limit, len(body))
            else:
                while sent < min(limit, len(body)):
                    piece = body[sent:min(sent + PIECE, limit)]
                    self.wfile.write(piece)
                    self.wfile.flush()
                    sent += len(piece)
                    if sent < len(body) and not self.pause(pause):
                        break
        except OSError:
            self.close_connection = True
            return sent
        if sent < len(body):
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
