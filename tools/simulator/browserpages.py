"""Pages for the label client's browser under /browser/: the label page (style sheet, Chinese
text, a PNG logo with transparent parts, a JPEG photo, a CSS background picture, bridge buttons, a
table of label choices), a second page, a page in GBK, a page with a text field whose form goes to
the bridge, a page holding a frame whose buttons call the bridge, a redirect and a 404. Also the label client's road to its page: the sign-on server's
/sso/device sends a request with a ticket on to its serviceUrl, and the platform's label page
/pages/auth/hd/common/ORCode/produce.htm is the label page. The file server serves them over HTTP
and the API server over HTTPS as well; the label page's archive link always names the file server.

A bridge button navigates to "lumenmsg:<name>?<arg>&<arg>", each argument percent-encoded: two are
links, one runs a script of the page that navigates there.

The pictures, for tests that look at the drawn page:
  logo.png   40 x 40 RGBA: an orange disc (#F57C00) of radius 14 inside a black ring of alpha 128
             reaching radius 18; outside it fully transparent (its colour there is magenta)
  photo.jpg  96 x 72: a gradient with a purple band (#C81EA0) over rows 24 to 31
  tile.png   8 x 8: squares of 4 x 4 in yellow (#FFD54F) and brown (#795548), yellow top left,
             repeated as the background of a strip 16 high under the table
"""

import functools
from html import escape
from urllib.parse import parse_qs, quote, urlsplit

from httpcommon import HTML_TYPE, html_page
from jpegimage import encode_jpeg
from pngimage import encode_png

PREFIX = "/browser/"
SIGN_ON = "/sso/device"
PLATFORM_LABEL_PAGE = "/pages/auth/hd/common/ORCode/produce.htm"
ARCHIVE = "/qr/Labels.ZIP"

LABEL_PAGE = """<!DOCTYPE html>
<html lang="zh-CN"><head><meta charset="utf-8"><title>制作二维码</title>
<style>
body { margin: 0; padding: 12px; font-family: sans-serif; font-size: 14px; color: #222; background: #f4f6f8; }
h1 { font-size: 20px; color: #1a5fb4; margin: 0 0 8px 0; }
p.intro { width: 360px; background: #fff; border: 1px solid #c0c8d0; padding: 6px; margin: 0 0 10px 0; }
img.photo { float: right; width: 96px; height: 72px; border: 2px solid #1a5fb4; }
img.logo { width: 40px; height: 40px; margin-right: 8px; }
.strip { height: 16px; margin: 10px 0 0 0; background: url(/browser/tile.png) repeat; }
.button { display: inline-block; padding: 8px 18px; margin: 0 10px 10px 0; color: #fff; background: #2e7d32;
  border: 2px solid #1b5e20; text-decoration: none; font-weight: bold; }
.refresh { background: #1565c0; border-color: #0d47a1; }
table { border-collapse: collapse; background: #fff; }
th, td { border: 1px solid #607080; padding: 4px 10px; }
th { background: #dde4ec; }
</style></head>
<body>
<img class="photo" id="photo" src="/browser/photo.jpg" alt="照片">
<h1 id="title"><img class="logo" id="logo" src="/browser/logo.png" alt="">二维码标签</h1>
<p class="intro" id="intro">请选择需要打印的二维码标签份数，然后点击下面的按钮开始打印。标签会被打包成压缩文件下载到本机，再由标签打印机逐张打印出来，请确认打印机已经连接并且装好了标签纸。</p>
<div id="buttons"><a class="button" id="print" href="lumenmsg:PrintQRCode?2&{archive}">打印两份</a><a class="button refresh" id="refresh" href="lumenmsg:RefreshPrintQRCode">刷新</a><span class="button" id="scripted" onclick="printByScript()">脚本打印</span></div>
<table id="choices">
<tr><th>标签</th><th>尺寸</th><th>份数</th></tr>
<tr><td>学生答题卡</td><td>60×30</td><td>2</td></tr>
<tr><td>试卷袋</td><td>80×40</td><td>1</td></tr>
</table>
<p id="status"></p>
<div class="strip" id="strip"></div>
<script>
function bridge(name, args) {
  var url = "lumenmsg:" + name;
  if (args.length) {
    url += "?" + args.map(encodeURIComponent).join("&");
  }
  window.location.href = url;
}
function printByScript() { bridge("PrintQRCode", ["3", "{archive_plain}"]); }
document.getElementById("status").textContent = "脚本已运行";
</script>
</body></html>
"""

# Served in GBK, as older pages of the platform are.
GBK_PAGE = """<!DOCTYPE html>
<html><head><meta http-equiv="Content-Type" content="text/html; charset=gbk"><title>旧页面</title></head>
<body><h1>旧的编码</h1><p>这一页用国标扩展编码保存。</p></body></html>
"""

SECOND_PAGE = """<!DOCTYPE html>
<html><head><meta charset="utf-8"><title>第二页</title></head>
<body style="background:#fff8e1"><h1>第二页</h1><p>这是第二个页面。</p></body></html>
"""


# The text field fills the page's top left corner; Enter sends its text to the bridge as "t=<text>".
TYPING_PAGE = """<!DOCTYPE html>
<html><head><meta charset="utf-8"><title>输入</title>
<style>body { margin: 0; } input { margin: 0; width: 300px; height: 30px; }</style></head>
<body><form action="lumenmsg:Typed" method="get"><input type="text" name="t" id="t"></form></body></html>
"""

# framed.html holds a frame of 420 x 120 at its top left showing the address of its query's "frame"
# (frame.html of the same server by default), so that a test chooses the frame's origin.
FRAMED_PAGE = """<!DOCTYPE html>
<html><head><meta charset="utf-8"><title>外框</title>
<style>body { margin: 0; background: #e8f5e9; } iframe { margin: 0; border: 0; }</style></head>
<body><iframe id="inner" src="{frame}" width="420" height="120"></iframe><p>外框页面</p></body></html>
"""

# The frame's buttons, each a colour of its own: a link to the bridge for the top window, and
# scripts that send the frame itself or the top window there.
FRAME_PAGE = """<!DOCTYPE html>
<html><head><meta charset="utf-8"><title>框内</title>
<style>body { margin: 0; padding: 8px; background: #fff; }
.b { display: inline-block; width: 80px; height: 40px; margin-right: 12px; color: #fff; text-decoration: none; }
</style></head>
<body><a class="b" id="top-link" target="_top" style="background: #c62828" href="lumenmsg:PrintQRCode?1&{archive}">顶层</a><span class="b" id="self-script" style="background: #ef6c00" onclick="window.location.href = 'lumenmsg:PrintQRCode?1&{archive}';">本框</span><span class="b" id="top-script" style="background: #6a1b9a" onclick="top.location.href = 'lumenmsg:PrintQRCode?1&{archive}';">脚本</span></body></html>
"""


def photo_jpeg(width=96, height=72):
    """A gradient with a purple band, so its place on a page shows."""
    pixels = bytearray()
    for y in range(height):
        for x in range(width):
            pixels.extend((200, 30, 160) if 24 <= y < 32 else (60 + x, 120 + y, 200 - x))
    return encode_jpeg(width, height, pixels)


def logo_png(size=40):
    """An orange disc in a half-transparent black ring, transparent around it."""
    pixels = bytearray()
    for y in range(size):
        for x in range(size):
            distance = ((x + 0.5 - size / 2) ** 2 + (y + 0.5 - size / 2) ** 2) ** 0.5
            if distance < 14:
                pixels.extend((245, 124, 0, 255))
            elif distance < 18:
                pixels.extend((0, 0, 0, 128))
            else:
                pixels.extend((255, 0, 255, 0))
    return encode_png(size, size, pixels, alpha=True)


def tile_png():
    """Yellow and brown squares of 4 x 4, yellow at the top left."""
    pixels = bytearray()
    for y in range(8):
        for x in range(8):
            pixels.extend((255, 213, 79) if (x // 4 + y // 4) % 2 == 0 else (121, 85, 72))
    return encode_png(8, 8, pixels)


PICTURES = {
    "photo.jpg": ("image/jpeg", photo_jpeg),
    "logo.png": ("image/png", logo_png),
    "tile.png": ("image/png", tile_png),
}


@functools.lru_cache(maxsize=None)
def picture(name):
    """(content type, bytes) of a picture of the pages, made once."""
    content_type, make = PICTURES[name]
    return content_type, make()


def handles(path):
    return path.startswith(PREFIX) or path in (SIGN_ON, PLATFORM_LABEL_PAGE)


def serve(handler, path, head):
    """Answers a GET or HEAD under /browser/ and records it with the downloads."""
    archive = handler.sim.urls()["files_base"] + ARCHIVE[1:]
    headers = ()
    name = path[len(PREFIX):] if path.startswith(PREFIX) else path
    if name == SIGN_ON:
        query = parse_qs(urlsplit(handler.path).query)
        service = query.get("serviceUrl", [""])[0]
        if query.get("ticket", [""])[0] and urlsplit(service).scheme in ("http", "https"):
            status, content_type = 302, HTML_TYPE
            body = html_page("302", "moved").encode("utf-8")
            headers = (("Location", service),)
        else:
            status, content_type = 403, HTML_TYPE
            body = html_page("403", "没有票据").encode("utf-8")
    elif name in ("label.html", PLATFORM_LABEL_PAGE):
        status, content_type = 200, HTML_TYPE
        body = LABEL_PAGE.replace("{archive}", quote(archive, safe="")).replace(
            "{archive_plain}", archive).encode("utf-8")
    elif name == "second.html":
        status, content_type, body = 200, HTML_TYPE, SECOND_PAGE.encode("utf-8")
    elif name == "typing.html":
        status, content_type, body = 200, HTML_TYPE, TYPING_PAGE.encode("utf-8")
    elif name == "framed.html":
        frame = parse_qs(urlsplit(handler.path).query).get("frame", [PREFIX + "frame.html"])[0]
        status, content_type = 200, HTML_TYPE
        body = FRAMED_PAGE.replace("{frame}", escape(frame)).encode("utf-8")
    elif name == "frame.html":
        status, content_type = 200, HTML_TYPE
        body = FRAME_PAGE.replace("{archive}", quote(archive, safe="")).encode("utf-8")
    elif name == "gbk.html":
        status, content_type, body = 200, "text/html", GBK_PAGE.encode("gbk")
    elif name in PICTURES:
        status = 200
        content_type, body = picture(name)
    elif name == "redirect":
        status, content_type = 302, HTML_TYPE
        body = html_page("302", "moved").encode("utf-8")
        headers = (("Location", PREFIX + "second.html"),)
    else:
        status, content_type = 404, HTML_TYPE
        body = html_page("404", "没有这个页面").encode("utf-8")
    handler.sim.record.add("downloads", {"method": handler.command, "path": path, "status": status,
                                         "content_length": len(body), "sent": 0 if head else len(body),
                                         "tls": hasattr(handler.server, "tls_context")})
    handler.send_body(status, body, content_type, headers, head=head)
