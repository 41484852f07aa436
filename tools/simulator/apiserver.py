"""The platform API over HTTP(S): POST /api/w/invoke.htm with the query keys ticket, device, _s,
_d, _m and the body data=<JSON>. _s=cas with _m=doHdLogin is the sign-in; _s=homework the calls.
It also serves the label client's sign-on and page servers (browserpages.py), which the platform
runs over HTTPS, and the update files as the file server does, for an update base over HTTPS.
"""

from urllib.parse import parse_qsl, unquote, urlsplit

import browserpages
from fileserver import FileHandler, UPDATE_PREFIX
from httpcommon import BadRequest, HTML_TYPE, JSON_TYPE, html_page
from signin import parse_data_field

INVOKE_PATH = "/api/w/invoke.htm"
SIGN_ON_PAGE = "/sso/login.htm"
DEFAULT_STALL_SECONDS = 30
DEFAULT_HUGE_BYTES = 256 * 1024 * 1024
HUGE_PIECE = 64 * 1024


class ApiHandler(FileHandler):
    def do_GET(self):
        self._get(head=False)

    def do_HEAD(self):
        self._get(head=True)

    def _get(self, head):
        path = unquote(urlsplit(self.path).path)
        if browserpages.handles(path):
            browserpages.serve(self, path, head)
        elif path == SIGN_ON_PAGE:
            self.send_html(200, html_page("统一身份认证", "请输入账号和密码登录"), head=head)
        elif path.startswith(UPDATE_PREFIX):
            self._serve(head)
        else:
            self.send_html(404, html_page("404 Not Found", path), head=head)

    def do_POST(self):
        url = urlsplit(self.path)
        try:
            body = self.read_body()
        except BadRequest as error:
            self.send_html(400, html_page("400 Bad Request", str(error)))
            return
        if url.path == SIGN_ON_PAGE:
            self.send_html(200, html_page("统一身份认证", "请输入账号和密码登录"))
            return
        query = dict(parse_qsl(url.query, keep_blank_values=True))
        entry = {
            "path": url.path,
            "raw_query": url.query,
            "query": query,
            "content_type": self.headers.get("Content-Type"),
            "body": body.decode("utf-8", "replace"),
        }
        if url.path != INVOKE_PATH:
            entry.update(status=404)
            self.sim.record.add("calls", entry)
            self.send_html(404, html_page("404 Not Found", url.path))
            return
        if query.get("_s") == "cas" and query.get("_m") == "doHdLogin":
            self._sign_in(entry, body)
        else:
            self._call(entry, query, body)

    def _sign_in(self, entry, body):
        sim = self.sim
        fields, form = parse_data_field(body)
        fields = fields or {}
        entry.update(account=fields.get("loginName"), password=fields.get("password"),
                     data_form=form, fault=None)
        taken = sim.knobs.claim("signin", lambda k: "fault" in k)
        fault = taken["fault"] if taken else None
        entry["fault"] = fault
        if fault:
            sim.record.fault("signin", fault)
        if fault == "stall":
            if not self.pause(taken.get("stall_seconds", DEFAULT_STALL_SECONDS)):
                self._record_dropped("signins", entry)
                return
            fault = None
        if fault == "redirect":
            entry.update(status=302)
            sim.record.add("signins", entry)
            target = taken.get("redirect_to", SIGN_ON_PAGE)
            self.send_html(302, html_page("302 Found", "已移动"), [("Location", target)])
            return
        if fault == "html_error":
            entry.update(status=500)
            sim.record.add("signins", entry)
            self.send_html(500, html_page("500 Internal Server Error", "服务器内部错误"))
            return
        if fault in ("huge", "huge_announced"):
            entry.update(status=200)
            sim.record.add("signins", entry)
            self._send_huge(b'{"success":true,"code":"200","ticket":"TK-huge","message":"',
                            taken.get("huge_bytes", DEFAULT_HUGE_BYTES), fault == "huge_announced")
            return
        answer = sim.signin.answer(fields.get("loginName"), fields.get("password"), fault)
        entry.update(status=200, success=answer["success"], ticket=answer.get("ticket"))
        sim.record.add("signins", entry)
        headers = [("X-Trace-Id", "{sso-7f3a")] if fault == "brace_in_header" else []
        self.send_json(200, answer, headers)

    def _call(self, entry, query, body):
        sim = self.sim
        service, call = query.get("_s"), query.get("_m")
        params, form = parse_data_field(body)
        entry.update(service=service, call=call, ticket=query.get("ticket"),
                     device=query.get("device"), d=query.get("_d"), params=params,
                     data_form=form, fault=None)
        taken = sim.knobs.claim("homework", lambda k: "fault" in k and k.get(
            "only_call", call) == call)
        fault = taken["fault"] if taken else None
        entry["fault"] = fault
        if fault:
            sim.record.fault("homework", fault, call=call)
        if fault == "stall":
            seconds = taken.get("stall_seconds", DEFAULT_STALL_SECONDS)
            if taken.get("stall_until_changed"):
                answered = self.pause_until_changed("homework", seconds)
            else:
                answered = self.pause(seconds)
            if not answered:
                self._record_dropped("calls", entry)
                return
            fault = None
        if fault == "close":
            self._record_dropped("calls", entry)
            return
        if fault == "http_error":
            entry.update(status=500)
            sim.record.add("calls", entry)
            self.send_html(500, html_page("500 Internal Server Error", "服务器内部错误"))
            return
        if fault == "empty":
            entry.update(status=200, answer="")
            sim.record.add("calls", entry)
            self.send_body(200, b"", JSON_TYPE)
            return
        if fault == "not_json":
            entry.update(status=200, answer="not json")
            sim.record.add("calls", entry)
            self.send_body(200, html_page("错误", "请求处理失败").encode("utf-8"), HTML_TYPE)
            return
        if fault == "huge":
            entry.update(status=200)
            sim.record.add("calls", entry)
            self._send_huge(b'{"success":true,"message":"', taken.get("huge_bytes", DEFAULT_HUGE_BYTES),
                            False)
            return
        if fault == "array":
            answer = [{"id": 1}]
        elif fault == "success_false":
            answer = {"success": False, "errorCode": 5, "message": "操作失败"}
        else:
            answer = sim.homework.answer(service, call, query.get("ticket"), params)
        entry.update(status=200, answer=answer)
        sim.record.add("calls", entry)
        self.send_json(200, answer)

    def _send_huge(self, head, size, announced):
        """A JSON answer of size bytes, its message a long run of "x", made while it is sent; with
        announced its length is in the headers, without it the answer ends with the connection.
        A client that stops reading ends it early."""
        tail = b'"}'
        size = max(size, len(head) + len(tail))
        self.send_response(200)
        self.send_header("Content-Type", JSON_TYPE)
        if announced:
            self.send_header("Content-Length", str(size))
        else:
            self.send_header("Connection", "close")
            self.close_connection = True
        self.end_headers()
        self.wfile.write(head)
        left = size - len(head) - len(tail)
        piece = b"x" * HUGE_PIECE
        while left > 0:
            self.wfile.write(piece[:min(left, HUGE_PIECE)])
            left -= min(left, HUGE_PIECE)
        self.wfile.write(tail)

    def _record_dropped(self, section, entry):
        entry.update(status=None)
        self.sim.record.add(section, entry)
        self.drop_connection()
