#!/usr/bin/env python3
"""A fixture of the video site for the resolver and login tests, on
127.0.0.1 only: its public API, its passport, a CDN and short links,
answering with the fields and codes the site is documented to use. Every
cookie and token it issues is a throw-away value.

Listens on a free port and prints that port as its first line. Paths:

  /x/web-interface/view?bvid=|aid=   the video's title and parts (-404 for
                                     an unknown video; see VIDEOS for others)
  /x/player/pagelist?bvid=|aid=      the parts alone
  /x/web-interface/nav               code -101 (not logged in) with the keys;
                                     with a SESSDATA it issued and has not
                                     logged out, code 0, isLogin, uname
                                     (ACCOUNT_NAME) and vipStatus 1
  /x/passport-login/web/qrcode/generate
                                     a new QR code: its url and qrcode_key
  /x/passport-login/web/qrcode/poll?qrcode_key=
                                     the key's next state in data.code, after
                                     the script of --qr-states; on 0 the login
                                     cookies (LOGIN_COOKIES) as Set-Cookie
                                     lines for Domain=bilibili.com and, but for
                                     sid, in the query of data.url, with
                                     data.refresh_token; an unknown key is
                                     expired (86038)
  POST /login/exit/v2                logout: code 0, the cookies blanked and
                                     the session ended, when the cookies name
                                     a session it issued and the form's
                                     biliCSRF is the bili_jct it issued with
                                     it; code 2202 for another biliCSRF; the HTML login page
                                     without a live session
  /x/passport-login/web/cookie/info  -101 without a live session; else
                                     data.refresh, true for the QR login's
                                     session with --refresh-due
  /correspond/1/<path>               with a live session and a path of 256
                                     lower-case hex digits, the page whose
                                     <div id="1-name"> holds REFRESH_CSRF;
                                     else a 404 page
  POST /x/passport-login/web/cookie/refresh
                                     with the session's bili_jct as csrf,
                                     REFRESH_CSRF, source=main_web and
                                     REFRESH_TOKEN: RENEWED_COOKIES as
                                     Set-Cookie lines and RENEWED_TOKEN
                                     (both sessions live); else -101, -111
                                     or 86095
  POST /x/passport-login/web/confirm/refresh
                                     with the renewed session, its bili_jct
                                     as csrf and the old REFRESH_TOKEN: the
                                     old session ends
  /x/frontend/finger/spi             the buvid3 and buvid4 cookies
  /x/player/wbi/playurl              checks w_rid as the site documents it and
                                     answers a wrong one with a v_voucher;
                                     refuses an old browser with HTTP 412;
                                     what it answers otherwise depends on the
                                     part (see PROBLEMS); an fnval with the
                                     DASH bit gets DASH streams (see
                                     dash_data) where a part has no problem,
                                     and 4K (MEMBER_VIDEO) besides with the
                                     SESSDATA of a live login it issued
  /pgc/view/web/season, /pgc/review/user, /pgc/player/web/v2/playurl
                                     a bangumi season, its media and its
                                     episodes' streams (see "Bangumi" below)
  /dash/<cid>-<id>-<codecid>.m4s, /dash-backup/…, /dash-peer/…
                                     a DASH stream's bytes, as the CDN's
                                     (byte i is (cid + id + i) % 251, or
                                     with --media a real stream), with Range
                                     and the Referer and User-Agent /cdn wants;
                                     see CDN_PROBLEMS for parts whose streams
                                     fail
  /cdn/<cid>.mp4, /cdn-backup/<cid>.mp4
                                     the part's bytes (byte i is (cid + i) % 251),
                                     with Range; 403 without a Referer from the
                                     site or without a User-Agent
  /cdn-dead/<cid>.mp4                404
  /x/polymer/web-space/seasons_archives_list?mid=&season_id=&page_num=&page_size=
                                     a collection's videos (see COLLECTION),
                                     data.archives[], data.meta, data.page
  /x/series/series?series_id=        a series' name in data.meta (see SERIES)
  /x/series/archives?mid=&series_id=&pn=&ps=
                                     a series' videos, newest first, at most
                                     SERIES_PAGE_SIZE a page; data.page.total
  /s/<code>                          short links, redirecting (see SHORT_LINKS)
  /                                  a page with no video

Options:
  --log FILE     append one JSON line per request (method, path, query,
                 headers with lower-case names, body) before answering it
  --no-finger    the finger API answers HTTP 500
  --stale-keys   nav names keys other than those the playurl checks against
  --rotate-keys  the keys change after the first nav answer, as they do
                 daily: that answer names the old keys, every later one the
                 new keys the playurl checks against
  --view-elsewhere
                 the view answer moves (302) to the same server under the
                 name localhost; there it is answered
  --elsewhere PATH
                 the same for PATH (repeatable)
  --qr-states SCRIPT
                 the states each QR code's polls answer in turn, codes
                 separated by "/", states by ",", e.g. the default
                 "86101,86090,86038/86101,86090,0": the first code expires,
                 the second logs in; a code's last state repeats, and codes
                 beyond the script follow its last
  --plain-account
                 the account has no membership: nav says vipStatus 0
  --refresh-due  cookie/info says the QR login's cookies (LOGIN_COOKIES) are
                 due for a refresh
  --size-off     the stream answers announce one byte more than the CDN serves
  --cut PATH K   the first K answers to PATH are cut short: the whole
                 answer's Content-Length, half its body, then the connection
                 closes
  --media DIR    the DASH streams are real: the files of DIR named in
                 MEDIA_FILES (a video by its codecid, a sound by its id),
                 and the answer's size (where it gives one) is the file's
"""

import argparse
import hashlib
import http.server
import json
import os
import re
import threading
import time
import urllib.parse

IMG_KEY = "653657f524a547ac981ded72ea172057"
SUB_KEY = "6e4909c702f846728e64f6007736a338"
STALE_IMG_KEY = "7cd084941338484aae1ad9425b84077c"
STALE_SUB_KEY = "4932caff0ff746eab6f01bf08b70ac45"
MIXIN_ORDER = [
    46, 47, 18, 2, 53, 8, 23, 32, 15, 50, 10, 31, 58, 3, 45, 35, 27, 43, 5, 49,
    33, 9, 42, 19, 29, 28, 14, 39, 12, 38, 41, 13, 37, 48, 7, 16, 24, 55, 40,
    61, 26, 17, 0, 1, 60, 51, 30, 4, 22, 25, 54, 21, 56, 59, 6, 63, 57, 62, 11,
    36, 20, 34, 44, 52,
]
# How far wts may be from the fixture's clock, in seconds.
WTS_TOLERANCE = 300
# The login a confirmed QR code gives, in the order the site sets them.
LOGIN_COOKIES = [
    ("SESSDATA", "f1x7ure0%2C1893456000%2Cab12c%2A11"),
    ("bili_jct", "f1x7ure0c5rf000000000000000000aa"),
    ("DedeUserID", "424242"),
    ("DedeUserID__ckMd5", "f1x7ure0ckmd5aaa"),
    ("sid", "f1x7ure0"),
]
REFRESH_TOKEN = "f1x7ure0refresh00000000000000bb"
# The login a refresh gives in place of LOGIN_COOKIES, with its token, and the
# refresh_csrf of the correspond page.
RENEWED_COOKIES = [
    ("SESSDATA", "f1x7ure1%2C1893456999%2Ccd34e%2A22"),
    ("bili_jct", "f1x7ure1c5rf111111111111111111cc"),
    ("DedeUserID", "424242"),
    ("DedeUserID__ckMd5", "f1x7ure1ckmd5bbb"),
    ("sid", "f1x7ure1"),
]
RENEWED_TOKEN = "f1x7ure1refresh11111111111111dd"
REFRESH_CSRF = "0123456789abcdef0123456789abcdef"
ACCOUNT_NAME = "测试账号"
DEFAULT_QR_STATES = "86101,86090,86038/86101,86090,0"


def video(bvid, aid, title, part_titles, first_cid):
    pages = [{"cid": first_cid + index, "page": index + 1, "part": part,
              "duration": 60 + index, "vid": "", "weblink": "",
              "dimension": {"width": 1920, "height": 1080, "rotate": 0}}
             for index, part in enumerate(part_titles)]
    return {"bvid": bvid, "aid": aid, "videos": len(pages), "tid": 17, "copyright": 1,
            "pic": "http://i0.hdslb.com/bfs/archive/cover.jpg", "title": title,
            "pubdate": 1700000000, "desc": "", "duration": sum(p["duration"] for p in pages),
            "owner": {"mid": 1, "name": "uploader"}, "cid": first_cid, "pages": pages}


VIDEOS = {
    "BV17x411w7KC": video("BV17x411w7KC", 170001, "十二集合集", [
        "开始", "第二集: 安装/配置?", "第三集 安装", " 🎬 한국어 ภาษาไทย ", "", "第六集...",
        "第七集", "第八集", "第九集", "第十集", "第十一集", "结尾",
    ], 5000),
    "BV1xx411c7mD": video("BV1xx411c7mD", 2, "单个视频：演示<1>", ["正片"], 6000),
    # DASH without sound: audio null, no Dolby, no Hi-Res.
    "BV1L9Uoa9EUx": video("BV1L9Uoa9EUx", 111298867365120, "静音视频", ["无声"], 8000),
    "BV1y7411Q7Eq": video("BV1y7411Q7Eq", 99999999, "问题视频", [
        "正常", "只有DASH", "三段", "503", "坏JSON", "已删除", "风控352", "HTTP412", "拦截412",
        "主链接失效", "首选视频流失效", "加密",
    ], 7000),
}
# Videos whose view answer is a failure of its own: (HTTP status, code).
VIEW_FAILURES = {
    "BV1GJ411x7h7": (200, 62012),
    "BV117411r7R1": (412, -412),
}
# Parts of BV1y7411Q7Eq whose playurl answer is not the plain one, by page.
PROBLEMS = {
    2: "dash", 3: "pieces", 4: "status503", 5: "broken", 6: "code-404",
    7: "code-352", 8: "status412", 9: "code-412", 10: "dead-primary",
    11: "dead-video", 12: "encrypted",
}
# Problems of the CDN alone, whose playurl answer is the plain one: every
# link of the first video stream (1080P AVC) answers 404; the AVC videos'
# sample entries say encv (with --media).
CDN_PROBLEMS = {"dead-video", "encrypted"}
# The files --media names: a video by its codecid, a sound by its id.
MEDIA_FILES = {
    "video": {7: "h264.mp4", 12: "hevc.mp4", 13: "av1.mp4"},
    "audio": {30216: "aac.mp4", 30280: "aac.mp4", 30232: "aac.mp4", 30250: "eac3.mp4", 30251: "flac.mp4"},
    "encrypted": "h264_encrypted.mp4",
}
# code -> (status, Location); "c<n>" chains n + 1 redirects to a video page.
SHORT_LINKS = {
    "mx00St": (302, "/s/next"),
    "next": (301, "https://www.bilibili.com/video/BV17x411w7KC?p=1&share_source=copy_web"),
    "av": (302, "https://m.bilibili.com/video/av2/"),
    "home": (302, "/"),
    "loop": (302, "/s/loop"),
}


# ---- Collections (合集) and series (视频列表) ----
# The videos of a collection carry it as ugc_season in their view answer, in
# sections; an episode names its video's first part (page) and, in arc.videos,
# how many parts the video has, not the others. The middle episode has three.
COLLECTION = {"id": 9001, "mid": 4242, "title": "课程合集", "sections": [
    ("正片", [("BV1Zs411o7bC", 900001, "第一课 入门", ["入门"], 9100),
              ("BV1Zs411o7bk", 900002, "第二课 实战", ["上", "中", "下"], 9200)]),
    ("番外", [("BV1Zs411o7br", 900003, "第三课 总结", ["总结"], 9300)]),
]}
# A series: its videos with their dates of publication.
SERIES = {"id": 77, "mid": 4242, "name": "旧视频列表", "videos": [
    ("BV1Qs411o7d5", 910001, "最早的视频", ["唯一"], 9400, 1600000000),
    ("BV1Qs411o7dV", 910002, "第二个视频", ["前半", "后半"], 9500, 1600100000),
    ("BV1Qs411o7dG", 910003, "最新的视频", ["唯一"], 9600, 1600200000),
]}
SERIES_PAGE_SIZE = 2


def ugc_season(collection):
    sections = []
    for number, (title, members) in enumerate(collection["sections"]):
        section_id = collection["id"] * 10 + number
        episodes = [{"season_id": collection["id"], "section_id": section_id, "id": 100 + aid % 1000,
                     "aid": aid, "cid": cid, "title": name, "attribute": 0,
                     "arc": {"aid": aid, "videos": len(parts), "title": name, "duration": 60},
                     "page": {"cid": cid, "page": 1, "part": parts[0], "duration": 60},
                     "bvid": bvid}
                    for bvid, aid, name, parts, cid in members]
        sections.append({"season_id": collection["id"], "id": section_id, "title": title, "type": 1,
                         "episodes": episodes})
    count = sum(len(members) for _, members in collection["sections"])
    return {"id": collection["id"], "title": collection["title"], "cover": "", "mid": collection["mid"],
            "intro": "", "attribute": 0, "ep_count": count, "season_type": 1, "is_pay_season": False,
            "sections": sections}


def archive(bvid, aid, title, pubdate):
    return {"aid": aid, "bvid": bvid, "title": title, "pubdate": pubdate, "ctime": pubdate, "duration": 60,
            "pic": "http://i0.hdslb.com/bfs/archive/cover.jpg", "state": 0, "stat": {"view": 1}}


for _, _members in COLLECTION["sections"]:
    for _bvid, _aid, _name, _parts, _cid in _members:
        VIDEOS[_bvid] = dict(video(_bvid, _aid, _name, _parts, _cid), season_id=COLLECTION["id"],
                             is_season_display=True, ugc_season=ugc_season(COLLECTION))
for _bvid, _aid, _name, _parts, _cid, _date in SERIES["videos"]:
    VIDEOS[_bvid] = dict(video(_bvid, _aid, _name, _parts, _cid), pubdate=_date)


def collection_archives(query):
    """seasons_archives_list: the collection's videos in its order, one page."""
    if query.get("mid") != str(COLLECTION["mid"]) or query.get("season_id") != str(COLLECTION["id"]):
        return envelope(-404, message="啥都木有")
    members = [member for _, section in COLLECTION["sections"] for member in section]
    archives = [archive(bvid, aid, name, 1650000000 + n) for n, (bvid, aid, name, _, _) in enumerate(members)]
    size = int(query.get("page_size", "30") or "30")
    number = int(query.get("page_num", "1") or "1")
    meta = {"category": 0, "cover": "", "description": "", "mid": COLLECTION["mid"], "name": COLLECTION["title"],
            "title": COLLECTION["title"], "ptime": 1650000000, "season_id": COLLECTION["id"], "total": len(archives)}
    return envelope(0, {"aids": [a["aid"] for a in archives],
                        "archives": archives[(number - 1) * size:number * size], "meta": meta,
                        "page": {"page_num": number, "page_size": size, "total": len(archives)}})


def series_meta(query):
    if query.get("series_id") != str(SERIES["id"]):
        return envelope(-404, message="啥都木有")
    return envelope(0, {"meta": {"series_id": SERIES["id"], "mid": SERIES["mid"], "name": SERIES["name"],
                                 "description": "", "total": len(SERIES["videos"])}, "recent_aids": []})


def series_archives(query):
    """The series' videos, newest first as the site lists them by default."""
    if query.get("mid") != str(SERIES["mid"]) or query.get("series_id") != str(SERIES["id"]):
        return envelope(-404, message="啥都木有")
    newest = sorted(SERIES["videos"], key=lambda v: v[5], reverse=True)
    archives = [archive(bvid, aid, name, date) for bvid, aid, name, _, _, date in newest]
    size = min(int(query.get("ps", "20") or "20"), SERIES_PAGE_SIZE)
    number = int(query.get("pn", "1") or "1")
    return envelope(0, {"aids": [a["aid"] for a in archives], "archives": archives[(number - 1) * size:number * size],
                        "page": {"num": number, "size": size, "total": len(archives)}})


def cdn_problem(cid):
    """The problem of the part of BV1y7411Q7Eq whose cid this is, if any."""
    page = next((p["page"] for p in VIDEOS["BV1y7411Q7Eq"]["pages"] if p["cid"] == cid), None)
    problem = PROBLEMS.get(page)
    return problem if problem in CDN_PROBLEMS else None


def media_file(media, cid, stream_id, codecid):
    """The path of the real stream --media serves for a DASH stream."""
    if codecid == 0:
        name = MEDIA_FILES["audio"][stream_id]
    elif codecid == 7 and cdn_problem(cid) == "encrypted":
        name = MEDIA_FILES["encrypted"]
    else:
        name = MEDIA_FILES["video"][codecid]
    return os.path.join(media, name)


def dash_size(media, cid, stream_id, codecid):
    if media:
        return os.path.getsize(media_file(media, cid, stream_id, codecid))
    return part_size(cid + stream_id)


def requested_bvid(query):
    """The bvid the query names, by bvid or by av number."""
    if "bvid" in query:
        return query["bvid"]
    aid = query.get("aid") or query.get("avid")
    for bvid, entry in VIDEOS.items():
        if str(entry["aid"]) == aid:
            return bvid
    return None


def mixin_key(img_key, sub_key):
    raw = img_key + sub_key
    return "".join(raw[i] for i in MIXIN_ORDER)[:32]


def expected_w_rid(pairs):
    """The documented signature of every parameter but w_rid."""
    signed = sorted((name, value) for name, value in pairs if name != "w_rid")
    query = "&".join(
        urllib.parse.quote(name, safe="-_.~") + "=" +
        urllib.parse.quote(re.sub(r"[!'()*]", "", value), safe="-_.~")
        for name, value in signed)
    return hashlib.md5((query + mixin_key(IMG_KEY, SUB_KEY)).encode()).hexdigest()


def signature_valid(pairs):
    values = dict(pairs)
    try:
        fresh = abs(int(values.get("wts", "")) - time.time()) <= WTS_TOLERANCE
    except ValueError:
        return False
    return fresh and values.get("w_rid") == expected_w_rid(pairs)


def envelope(code, data=None, message=None):
    answer = {"code": code, "message": message if message is not None else str(code), "ttl": 1}
    if data is not None:
        answer["data"] = data
    return answer


def part_bytes(cid, start, end):
    return bytes((cid + i) % 251 for i in range(start, end))


def part_size(cid):
    return 20000 + cid % 1000


def stream_entry(host, cid, primary="cdn", size_off=0):
    query = "deadline=%d&platform=html5&uipk=5&trid=fixture&upsig=f1x7ure5ignature" % (int(time.time()) + 7200)
    return {"order": 1, "length": 60000, "size": part_size(cid) + size_off, "ahead": "", "vhead": "",
            "url": "http://%s/%s/%d.mp4?%s" % (host, primary, cid, query),
            "backup_url": ["http://%s/cdn-backup/%d.mp4?%s" % (host, cid, query)]}


DASH_BIT = 16
# (quality, width, height, frame rate) of the DASH videos, each in every codec.
DASH_VIDEOS = [(80, 1920, 1080, "29.412"), (64, 1280, 720, "30.000"), (32, 852, 480, "30.000")]
# codecid -> (codecs, share of AVC's bandwidth in percent)
DASH_CODECS = {7: ("avc1.640032", 100), 12: ("hev1.1.6.L120.90", 45), 13: ("av01.0.08M.08.0.110.01.01.01.0", 40)}
# The stream a login adds (4K, in HEVC): the fixture's account is a member.
MEMBER_VIDEO = (120, 3840, 2160, "29.970")
# (id, codecs, bandwidth) of the sounds: AAC, Dolby and Hi-Res.
DASH_AAC = [(30216, "mp4a.40.2", 67000), (30280, "mp4a.40.2", 329376), (30232, "mp4a.40.2", 132000)]
DASH_DOLBY = [(30250, "ec-3", 448000)]
DASH_FLAC = (30251, "fLaC", 1411000)


def dash_stream(host, cid, stream_id, codecid, codecs, bandwidth, index, media, video=None):
    """One stream object; streams alternate between the two spellings the
    site uses, and the first carries a peer cache's link (a named port) as
    its main link, as in the site's 2026 answers."""
    name = "%d-%d-%d.m4s" % (cid, stream_id, codecid)
    base = "http://%s/%s/%s" % (host, "dash-peer" if index == 0 else "dash", name)
    backups = ["http://%s/dash-backup/%s" % (host, name)]
    if index == 0:
        backups.append("http://%s/dash/%s" % (host, name))
    width, height, rate = video if video else (0, 0, "")
    camel = index % 2 == 0
    stream = {"id": stream_id, "bandwidth": bandwidth, "codecs": codecs, "codecid": codecid,
              "width": width, "height": height, "sar": "1:1" if video else ""}
    segments = {"initialization": "0-999", "index_range": "1000-1199"}
    if camel:
        stream.update({"baseUrl": base, "backupUrl": backups, "frameRate": rate,
                       "mimeType": "video/mp4" if video else "audio/mp4", "startWithSap": 1 if video else 0,
                       "SegmentBase": {"Initialization": "0-999", "indexRange": "1000-1199"},
                       "size": dash_size(media, cid, stream_id, codecid)})
    else:
        stream.update({"base_url": base, "backup_url": None if index == 3 else backups, "frame_rate": rate,
                       "mime_type": "video/mp4" if video else "audio/mp4", "start_with_sap": 1 if video else 0,
                       "segment_base": segments})
    return stream


def dash_data(host, cid, silent, media, member):
    videos = []
    for quality, width, height, rate in DASH_VIDEOS:
        for codecid, (codecs, share) in DASH_CODECS.items():
            bandwidth = quality * 25000 * share // 100
            videos.append(dash_stream(host, cid, quality, codecid, codecs, bandwidth, len(videos), media,
                                      (width, height, rate)))
    if member:
        quality, width, height, rate = MEMBER_VIDEO
        videos.append(dash_stream(host, cid, quality, 12, DASH_CODECS[12][0], quality * 25000 * 45 // 100,
                                  len(videos), media, (width, height, rate)))
    if silent:
        return {"duration": 60, "minBufferTime": 1.5, "min_buffer_time": 1.5, "video": videos,
                "audio": None, "dolby": {"type": 0, "audio": None}, "flac": None}
    aac = [dash_stream(host, cid, i, 0, c, b, n + 1, media) for n, (i, c, b) in enumerate(DASH_AAC)]
    dolby = [dash_stream(host, cid, i, 0, c, b, n + 1, media) for n, (i, c, b) in enumerate(DASH_DOLBY)]
    flac = dash_stream(host, cid, DASH_FLAC[0], 0, DASH_FLAC[1], DASH_FLAC[2], 2, media)
    return {"duration": 60, "minBufferTime": 1.5, "min_buffer_time": 1.5, "video": videos, "audio": aac,
            "dolby": {"type": 2, "audio": dolby}, "flac": {"display": True, "audio": flac}}


def playurl_data(host, cid, quality, problem, size_off, media, member=False):
    data = {"from": "local", "result": "suc", "quality": quality, "format": "mp4",
            "timelength": 60000, "accept_format": "mp4", "accept_description": ["1080P", "720P"],
            "accept_quality": [80, 64], "video_codecid": 7, "seek_param": "start",
            "seek_type": "second"}
    if problem in ("dash", "silent"):
        data.update({"seek_type": "offset", "quality": 64, "video_codecid": 7,
                     "dash": dash_data(host, cid, problem == "silent", media, member)})
    elif problem == "pieces":
        data["durl"] = [dict(stream_entry(host, cid), order=n) for n in (1, 2, 3)]
    else:
        primary = "cdn-dead" if problem == "dead-primary" else "cdn"
        data["durl"] = [stream_entry(host, cid, primary, size_off)]
    return data


# ---------------------------------------------------------------------------
# Bangumi (番剧): one season, found by its season_id, by any of its episodes'
# ep_id or through its media_id, and the unsigned v2 stream answers of its
# episodes, in the documented shapes (payload under "result").
#
#   /pgc/view/web/season?season_id=|ep_id=
#                   the season: its main episodes (BANGUMI_EPISODES) and a
#                   section of extras, whichever of them names it; -404 else
#   /pgc/review/user?media_id=
#                   result.media with the season_id; -404 for another media
#   /pgc/player/web/v2/playurl?ep_id=&fnval=…
#                   refuses an old browser with HTTP 412; a main episode's
#                   answer depends on its signal: none, the play object under
#                   result.video_info (or the wrapping named), DASH for an
#                   fnval with the DASH bit (the --media streams), 480P alone
#                   for a visitor, up to 1080P for a live login; "member" and
#                   "region" code -10403 naming 大会员 or 地区; "preview" a
#                   clip with play_check PLAY_PREVIEW (and PAY); "paid"
#                   play_check PAY with no play object; -404 for another ep
#   /x/web-interface/view?bvid=       the first episode's video: its redirect_url
#                   names the episode's page

BANGUMI_SEASON_ID = 4001
BANGUMI_MEDIA_ID = 28220001
BANGUMI_TITLE = "测试番剧"
# (ep_id, title, long_title, signal); the cids and aids follow from the ep id.
BANGUMI_EPISODES = [
    (340001, "1", "出发", None),
    (340002, "2", "相遇", "data.result"),
    (340003, "3", "", "raw.data"),
    (340004, "4", "会员专享", "member"),
    (340005, "5", "远方", "region"),
    (340006, "6", "试看", "preview"),
    (340007, "7", "付费", "paid"),
    (340008, "8", "终章", None),
]
# Extras: a trailer, and an uploader's video as section type 5 lists them.
BANGUMI_TRAILER = (349001, "PV1", "预告")
VISITOR_BANGUMI_QUALITY = 32
BV_ALPHABET = "FcwAPNKTMug3GV5Lj7EJnHpWsx4tb8haYeviqBz6rkCy12mUSDQX9RdoZf"


def bvid_of(aid):
    """The BV id of an av number, as the site converts them."""
    t = ((1 << 51) | aid) ^ 23442827791579
    chars = list("BV1000000000")
    for index in range(11, 2, -1):
        chars[index] = BV_ALPHABET[t % 58]
        t //= 58
    chars[3], chars[9] = chars[9], chars[3]
    chars[4], chars[7] = chars[7], chars[4]
    return "".join(chars)


def bangumi_episode(ep_id, title, long_title, badge=""):
    aid = 900000000 + ep_id
    return {"id": ep_id, "ep_id": ep_id, "aid": aid, "bvid": bvid_of(aid), "cid": ep_id + 7000000,
            "title": title, "long_title": long_title, "show_title": "第%s话 %s" % (title, long_title),
            "badge": badge, "badge_info": {"text": badge, "bg_color": "#FB7299"}, "badge_type": 0,
            "cover": "http://i0.hdslb.com/bfs/archive/ep.jpg", "duration": 1420000, "pub_time": 1700000000,
            "link": "https://www.bilibili.com/bangumi/play/ep%d" % ep_id,
            "share_url": "https://www.bilibili.com/bangumi/play/ep%d" % ep_id,
            "dimension": {"width": 1920, "height": 1080, "rotate": 0},
            "rights": {"allow_dm": 1, "allow_download": 1, "area_limit": 0},
            "skip": {"op": {"start": 0, "end": 90}, "ed": {"start": 1330, "end": 1420}},
            "status": 8 if badge else 2, "vid": ""}


def bangumi_season():
    badges = {"member": "会员", "preview": "付费", "paid": "付费"}
    episodes = [bangumi_episode(ep_id, title, long_title, badges.get(signal, ""))
                for ep_id, title, long_title, signal in BANGUMI_EPISODES]
    trailer = bangumi_episode(*BANGUMI_TRAILER, badge="预告")
    accompany = {"id": 0, "aid": 170001, "bvid": "BV17x411w7KC", "cid": 0, "title": "UP主陪你看",
                 "link_type": "BVID"}
    return {"season_id": BANGUMI_SEASON_ID, "season_title": "第一季", "title": BANGUMI_TITLE,
            "media_id": BANGUMI_MEDIA_ID, "type": 1, "cover": "http://i0.hdslb.com/bfs/bangumi/s.jpg",
            "evaluate": "", "publish": {"pub_time": "2023-10-01 00:00:00", "is_finish": 1},
            "new_ep": {"id": episodes[-1]["id"], "title": episodes[-1]["title"]}, "total": len(episodes),
            "rights": {"area_limit": 0, "allow_download": 1, "is_preview": 1, "can_watch": 1, "copyright": "bilibili"},
            "payment": {"price": "0.0", "pay_type": {"allow_ticket": 1}},
            "user_status": {"login": 0, "pay": 0, "area_limit": 0}, "seasons": [], "status": 2,
            "episodes": episodes,
            "section": [{"id": 5001, "title": "花絮预告", "type": 1, "episodes": [trailer]},
                        {"id": 5002, "title": "UP主陪你看", "type": 5, "episodes": [accompany]}]}


def bangumi_play_object(host, cid, fnval, media, logged_in, clip=False):
    """result.video_info: the play object of the video stream answer, its
    DASH videos cut to what the sender may have."""
    ceiling = 80 if logged_in else VISITOR_BANGUMI_QUALITY
    if not (fnval.isdigit() and int(fnval) & DASH_BIT):
        data = playurl_data(host, cid, ceiling, None, 0, media)
    else:
        data = playurl_data(host, cid, ceiling, "dash", 0, media)
        data["dash"]["video"] = [stream for stream in data["dash"]["video"] if stream["id"] <= ceiling]
        data["quality"] = ceiling
    qualities = [quality for quality, _, _, _ in DASH_VIDEOS]
    data.update({"accept_quality": [q for q in qualities if q <= ceiling],
                 "support_formats": [{"quality": q, "need_login": q > VISITOR_BANGUMI_QUALITY, "need_vip": False,
                                      "has_preview": clip} for q in qualities],
                 "is_preview": 1 if clip else 0})
    if clip:
        data["timelength"] = 180000
    return data


def bangumi_stream_answer(episode, signal, play_object, logged_in):
    if signal == "member":
        return envelope(-10403, message="大会员专享限制")
    if signal == "region":
        return envelope(-10403, message="抱歉您所在地区不可观看！")
    payload = {"play_check": {"limit_play_reason": "", "play_detail": "PLAY_WHOLE", "play_video_type": "whole"},
               "play_view_business_info": {
                   "episode_info": {key: episode[key] for key in ("aid", "bvid", "cid", "ep_id", "title", "long_title")},
                   "season_info": {"season_id": BANGUMI_SEASON_ID, "season_type": 1},
                   "user_status": {"is_login": 1 if logged_in else 0, "pay_info": {"pay_type": 0}}},
               "view_info": {"report": {}}}
    payload["play_view_business_info"]["episode_info"]["ep_status"] = episode["status"]
    if signal == "preview":
        payload["play_check"] = {"limit_play_reason": "PAY", "play_detail": "PLAY_PREVIEW",
                                 "play_video_type": "preview"}
    elif signal == "paid":
        payload["play_check"] = {"limit_play_reason": "PAY", "play_detail": "PLAY_NONE", "play_video_type": "none"}
        play_object = None
    if play_object is not None:
        payload["video_info"] = play_object
    if signal == "data.result":
        return {"code": 0, "message": "success", "data": {"result": payload}}
    if signal == "raw.data":
        return {"code": 0, "message": "success", "raw": {"code": 0, "message": "success", "data": payload}}
    return {"code": 0, "message": "success", "result": payload}


class BangumiHandler:
    """The bangumi routes of the fixture's Handler."""

    def bangumi_routes(self):
        return {"/pgc/view/web/season": self.bangumi_season,
                "/pgc/review/user": self.bangumi_media,
                "/pgc/player/web/v2/playurl": self.bangumi_playurl}

    def bangumi_season(self):
        season = bangumi_season()
        ep_ids = {str(episode["id"]) for section in [season] + season["section"] for episode in section["episodes"]}
        if self.query.get("season_id") == str(BANGUMI_SEASON_ID) or self.query.get("ep_id") in ep_ids - {"0"}:
            self.send_json({"code": 0, "message": "success", "result": season})
        else:
            self.send_json(envelope(-404, message="啥都木有"))

    def bangumi_media(self):
        if self.query.get("media_id") != str(BANGUMI_MEDIA_ID):
            self.send_json(envelope(-404, message="啥都木有"))
            return
        media = {"media_id": BANGUMI_MEDIA_ID, "season_id": BANGUMI_SEASON_ID, "title": BANGUMI_TITLE, "type": 1,
                 "type_name": "番剧", "new_ep": {"id": BANGUMI_EPISODES[-1][0], "index": BANGUMI_EPISODES[-1][1]}}
        self.send_json({"code": 0, "message": "success", "result": {"media": media}})

    def bangumi_playurl(self):
        agent = self.headers.get("User-Agent", "")
        if "Chrome/" not in agent and "Firefox/" not in agent:
            self.send_json(envelope(-412, message="请求被拦截"), "412 Precondition Failed")
            return
        found = [(bangumi_episode(ep_id, title, long_title), signal)
                 for ep_id, title, long_title, signal in BANGUMI_EPISODES if str(ep_id) == self.query.get("ep_id")]
        if not found:
            self.send_json(envelope(-404, message="啥都木有"))
            return
        episode, signal = found[0]
        logged_in = self.session() is not None
        play_object = bangumi_play_object(self.headers.get("Host"), episode["cid"], self.query.get("fnval", ""),
                                          self.server.media, logged_in, signal == "preview")
        self.send_json(bangumi_stream_answer(episode, signal, play_object, logged_in))

# The first episode's own video: its view answer redirects to the episode.
_FIRST_EPISODE = bangumi_episode(*BANGUMI_EPISODES[0][:3])
VIDEOS[_FIRST_EPISODE["bvid"]] = dict(
    video(_FIRST_EPISODE["bvid"], _FIRST_EPISODE["aid"], BANGUMI_TITLE, ["出发"], _FIRST_EPISODE["cid"]),
    redirect_url=_FIRST_EPISODE["link"])

# ---------------------------------------------------------------------------


class Handler(BangumiHandler, http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *arguments):
        pass

    def do_GET(self):
        self.answer(True)

    def do_HEAD(self):
        self.answer(False)

    def do_POST(self):
        self.answer(True)

    def answer(self, with_body):
        self.with_body = with_body
        target = urllib.parse.urlsplit(self.path)
        length = int(self.headers.get("Content-Length", "0") or "0")
        self.body = self.rfile.read(length).decode("utf-8", "replace") if length > 0 else ""
        self.record(target)
        self.pairs = urllib.parse.parse_qsl(target.query, keep_blank_values=True)
        self.query = dict(self.pairs)
        path = target.path
        routes = {
            "/x/web-interface/view": self.view,
            "/x/player/pagelist": self.pagelist,
            "/x/web-interface/nav": self.nav,
            "/x/polymer/web-space/seasons_archives_list": lambda: self.send_json(collection_archives(self.query)),
            "/x/series/series": lambda: self.send_json(series_meta(self.query)),
            "/x/series/archives": lambda: self.send_json(series_archives(self.query)),
            "/x/frontend/finger/spi": self.finger,
            "/x/player/wbi/playurl": self.playurl,
            "/x/passport-login/web/qrcode/generate": self.qr_generate,
            "/x/passport-login/web/qrcode/poll": self.qr_poll,
            "/login/exit/v2": self.log_out,
            "/x/passport-login/web/cookie/info": self.cookie_info,
            "/x/passport-login/web/cookie/refresh": self.cookie_refresh,
            "/x/passport-login/web/confirm/refresh": self.confirm_refresh,
            "/": self.home,
        }
        routes.update(self.bangumi_routes())
        if path in self.server.elsewhere and not self.headers.get("Host", "").startswith("localhost:"):
            location = "http://localhost:%d%s" % (self.server.server_address[1], self.path)
            self.send("302 Found", b"moved", "text/plain", [("Location", location)])
        elif path in routes:
            routes[path]()
        elif path.startswith("/correspond/1/"):
            self.correspond(path[len("/correspond/1/"):])
        elif path.startswith("/s/"):
            self.short_link(path[len("/s/"):])
        elif re.fullmatch(r"/cdn(-backup)?/\d+\.mp4", path):
            cid = int(path.rsplit("/", 1)[1].split(".")[0])
            self.cdn(part_bytes(cid, 0, part_size(cid)))
        elif re.fullmatch(r"/dash(-backup|-peer)?/\d+-\d+-\d+\.m4s", path):
            self.dash(*(int(n) for n in path.rsplit("/", 1)[1].split(".")[0].split("-")))
        else:
            self.send("404 Not Found", b"not found", "text/plain")

    def record(self, target):
        if not self.server.log_path:
            return
        line = json.dumps({"method": self.command, "path": target.path, "query": target.query,
                           "headers": {k.lower(): v for k, v in self.headers.items()}, "body": self.body})
        with self.server.log_lock, open(self.server.log_path, "a", encoding="utf-8") as log:
            log.write(line + "\n")

    def send(self, status, body, content_type, fields=()):
        self.send_response_only(int(status.split()[0]), status.split(" ", 1)[1])
        self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(len(body)))
        self.send_header("Connection", "close")
        for name, value in fields:
            self.send_header(name, value)
        self.end_headers()
        if self.with_body:
            self.wfile.write(body[:len(body) // 2] if self.cut_this_time() else body)
        self.close_connection = True

    def cut_this_time(self):
        with self.server.log_lock:
            left = self.server.cuts_left
            path = urllib.parse.urlsplit(self.path).path
            if left.get(path, 0) == 0:
                return False
            left[path] -= 1
            return True

    def send_json(self, answer, status="200 OK", fields=()):
        # The site escapes "&" in its URLs as \u0026; a JSON reader undoes it.
        text = json.dumps(answer, ensure_ascii=False).replace("&", "\\u0026")
        self.send(status, text.encode("utf-8"), "application/json; charset=utf-8", fields)

    def view(self):
        bvid = requested_bvid(self.query)
        if bvid in VIEW_FAILURES:
            status, code = VIEW_FAILURES[bvid]
            reason = "412 Precondition Failed" if status == 412 else "200 OK"
            self.send_json(envelope(code, message="拒绝"), reason)
        elif bvid in VIDEOS:
            self.send_json(envelope(0, VIDEOS[bvid]))
        else:
            self.send_json(envelope(-404, message="啥都木有"))

    def pagelist(self):
        bvid = requested_bvid(self.query)
        if bvid in VIDEOS:
            self.send_json(envelope(0, VIDEOS[bvid]["pages"]))
        else:
            self.send_json(envelope(-404, message="啥都木有"))

    def nav(self):
        with self.server.log_lock:
            first = self.server.nav_answers == 0
            self.server.nav_answers += 1
        stale = self.server.stale_keys or (self.server.rotate_keys and first)
        img, sub = (STALE_IMG_KEY, STALE_SUB_KEY) if stale else (IMG_KEY, SUB_KEY)
        keys = {"wbi_img": {"img_url": "https://i0.hdslb.com/bfs/wbi/%s.png" % img,
                            "sub_url": "https://i0.hdslb.com/bfs/wbi/%s.png" % sub}}
        if self.session() is None:
            self.send_json(envelope(-101, dict(keys, isLogin=False), "账号未登录"))
            return
        self.send_json(envelope(0, dict(keys, isLogin=True, uname=ACCOUNT_NAME, mid=424242,
                                        vipStatus=0 if self.server.plain_account else 1,
                                        vipType=0 if self.server.plain_account else 2)))

    def cookies(self):
        """The request's cookies by name, values as sent."""
        pairs = (item.strip().split("=", 1) for item in self.headers.get("Cookie", "").split(";"))
        return {pair[0]: pair[1] for pair in pairs if len(pair) == 2}

    def session(self):
        """The SESSDATA of the request when the fixture issued it and it is live."""
        sessdata = self.cookies().get("SESSDATA")
        with self.server.log_lock:
            return sessdata if sessdata in self.server.sessions else None

    def qr_generate(self):
        with self.server.log_lock:
            number = len(self.server.qr_keys)
            key = hashlib.md5(b"fixture-qr-%d" % number).hexdigest()
            script = self.server.qr_states[min(number, len(self.server.qr_states) - 1)]
            self.server.qr_keys[key] = list(script)
        url = "https://passport.bilibili.com/h5-app/passport/login/scan?navhide=1&qrcode_key=%s&from=" % key
        self.send_json(envelope(0, {"url": url, "qrcode_key": key}))

    def qr_poll(self):
        with self.server.log_lock:
            states = self.server.qr_keys.get(self.query.get("qrcode_key"), [86038])
            state = states.pop(0) if len(states) > 1 else states[0]
            if state == 0:
                issued = dict(LOGIN_COOKIES)
                self.server.sessions[issued["SESSDATA"]] = issued["bili_jct"]
        messages = {86101: "未扫码", 86090: "二维码已扫码未确认", 86038: "二维码已失效", 0: ""}
        data = {"url": "", "refresh_token": "", "timestamp": 0, "code": state, "message": messages.get(state, "")}
        fields = []
        if state == 0:
            expires = int(time.time()) + 180 * 86400
            query = urllib.parse.urlencode([(name, value) for name, value in LOGIN_COOKIES if name != "sid"] +
                                           [("Expires", str(expires)), ("gourl", "https://passport.bilibili.com")],
                                           safe="%")
            data.update({"url": "https://passport.biligame.com/crossDomain?" + query,
                         "refresh_token": REFRESH_TOKEN, "timestamp": int(time.time() * 1000)})
            stamp = time.strftime("%a, %d %b %Y %H:%M:%S GMT", time.gmtime(expires))
            for name, value in LOGIN_COOKIES:
                flags = "; HttpOnly; Secure" if name == "SESSDATA" else ""
                fields.append(("Set-Cookie", "%s=%s; Path=/; Domain=bilibili.com; Expires=%s%s"
                               % (name, value, stamp, flags)))
        self.send_json(envelope(0, data, "0"), fields=fields)

    def log_out(self):
        session = self.session()
        if self.command != "POST" or session is None:
            self.send("200 OK", "<html><body>登录</body></html>".encode("utf-8"), "text/html; charset=utf-8")
            return
        form = dict(urllib.parse.parse_qsl(self.body, keep_blank_values=True))
        with self.server.log_lock:
            token = self.server.sessions.get(session)
        if form.get("biliCSRF") != token:
            self.send_json(envelope(2202, message="csrf 校验失败"))
            return
        with self.server.log_lock:
            self.server.sessions.pop(session, None)
        blanked = [("Set-Cookie", "%s=; Path=/; Domain=bilibili.com; Expires=Thu, 01 Jan 1970 00:00:00 GMT" % name)
                   for name in ("DedeUserID", "DedeUserID__ckMd5", "SESSDATA", "bili_jct")]
        answer = {"code": 0, "status": True, "ts": int(time.time()),
                  "data": {"redirectUrl": "https://passport.biligame.com/crossDomain?gourl=https%3A%2F%2Fwww.bilibili.com"}}
        self.send_json(answer, fields=blanked)

    def form(self):
        return dict(urllib.parse.parse_qsl(self.body, keep_blank_values=True))

    def cookie_info(self):
        session = self.session()
        if session is None:
            self.send_json(envelope(-101, message="账号未登录"))
            return
        due = self.server.refresh_due and session == dict(LOGIN_COOKIES)["SESSDATA"]
        self.send_json(envelope(0, {"refresh": due, "timestamp": int(time.time() * 1000)}))

    def correspond(self, path):
        # The real site decrypts the path with its private key; a fixture can
        # only check its form.
        if self.session() is None or not re.fullmatch(r"[0-9a-f]{256}", path):
            self.send("404 Not Found", b"<html><body>404</body></html>", "text/html")
            return
        page = '<html><body><div id="1-name">%s</div></body></html>' % REFRESH_CSRF
        self.send("200 OK", page.encode(), "text/html; charset=utf-8")

    def cookie_refresh(self):
        session, form = self.session(), self.form()
        with self.server.log_lock:
            csrf = self.server.sessions.get(session)
        if self.command != "POST" or session is None:
            self.send_json(envelope(-101, message="账号未登录"))
        elif form.get("csrf") != csrf:
            self.send_json(envelope(-111, message="csrf 校验失败"))
        elif form.get("refresh_csrf") != REFRESH_CSRF or form.get("refresh_token") != REFRESH_TOKEN \
                or form.get("source") != "main_web":
            self.send_json(envelope(86095, message="refresh_csrf 错误或 refresh_token 与 cookie 不匹配"))
        else:
            renewed = dict(RENEWED_COOKIES)
            with self.server.log_lock:
                self.server.sessions[renewed["SESSDATA"]] = renewed["bili_jct"]
            fields = [("Set-Cookie", "%s=%s; Path=/; Domain=bilibili.com%s"
                       % (name, value, "; HttpOnly; Secure" if name == "SESSDATA" else ""))
                      for name, value in RENEWED_COOKIES]
            self.send_json(envelope(0, {"status": 0, "message": "", "refresh_token": RENEWED_TOKEN}),
                           fields=fields)

    def confirm_refresh(self):
        form, renewed = self.form(), dict(RENEWED_COOKIES)
        if self.command != "POST" or self.session() != renewed["SESSDATA"]:
            self.send_json(envelope(-101, message="账号未登录"))
        elif form.get("csrf") != renewed["bili_jct"] or form.get("refresh_token") != REFRESH_TOKEN:
            self.send_json(envelope(-111, message="csrf 校验失败"))
        else:
            with self.server.log_lock:
                self.server.sessions.pop(dict(LOGIN_COOKIES)["SESSDATA"], None)
            self.send_json(envelope(0))

    def finger(self):
        if self.server.no_finger:
            self.send("500 Internal Server Error", b"down", "text/plain")
            return
        self.send_json(envelope(0, {"b_3": "D3F1C1E2-0A0B-4C5D-8E9F-FIXTURE00001infoc",
                                    "b_4": "A1B2C3D4-E5F6-0718-293A-FIXTURE00002-024011-abcdef%3D%3D"},
                                "ok"))

    def playurl(self):
        agent = self.headers.get("User-Agent", "")
        if "Chrome/" not in agent and "Firefox/" not in agent:
            self.send_json(envelope(-412, message="请求被拦截"), "412 Precondition Failed")
            return
        if not signature_valid(self.pairs):
            self.send_json(envelope(0, {"v_voucher": "voucher_fixture-0000"}))
            return
        bvid = requested_bvid(self.query)
        entry = VIDEOS.get(bvid)
        cid = int(self.query.get("cid", "0") or "0")
        page = next((p for p in entry["pages"] if p["cid"] == cid), None) if entry else None
        if page is None:
            self.send_json(envelope(-404, message="啥都木有"))
            return
        problem = PROBLEMS.get(page["page"]) if bvid == "BV1y7411Q7Eq" else None
        if problem in CDN_PROBLEMS:
            problem = None
        fnval = self.query.get("fnval", "")
        if fnval.isdigit() and int(fnval) & DASH_BIT and problem is None:
            problem = "silent" if bvid == "BV1L9Uoa9EUx" else "dash"
        self.answer_playurl(cid, problem)

    def answer_playurl(self, cid, problem):
        if problem == "status503":
            self.send("503 Service Unavailable", b"busy", "text/plain")
        elif problem == "status412":
            self.send_json(envelope(-412, message="请求被拦截"), "412 Precondition Failed")
        elif problem == "broken":
            self.send("200 OK", b'{"code":0,"data":{"durl":[{"url":', "application/json")
        elif problem and problem.startswith("code"):
            code = int(problem[len("code"):])
            data = {"v_voucher": "voucher_fixture-0352"} if code == -352 else None
            self.send_json(envelope(code, data))
        else:
            quality = min(int(self.query.get("qn", "32") or "32"), 80)
            self.send_json(envelope(0, playurl_data(self.headers.get("Host"), cid, quality, problem,
                                                    self.server.size_off, self.server.media,
                                                    self.session() is not None)))

    def dash(self, cid, stream_id, codecid):
        if cdn_problem(cid) == "dead-video" and (stream_id, codecid) == (DASH_VIDEOS[0][0], 7):
            self.send("404 Not Found", b"not found", "text/plain")
        elif self.server.media:
            with open(media_file(self.server.media, cid, stream_id, codecid), "rb") as stream:
                self.cdn(stream.read())
        else:
            self.cdn(part_bytes(cid + stream_id, 0, part_size(cid + stream_id)))

    def cdn(self, body):
        referer = self.headers.get("Referer", "")
        if "bilibili.com" not in referer or not self.headers.get("User-Agent"):
            self.send("403 Forbidden", b"<html>403 Forbidden</html>", "text/html")
            return
        size = len(body)
        match = re.fullmatch(r"bytes=(\d*)-(\d*)", self.headers.get("Range", ""))
        if not match:
            self.send("200 OK", body, "video/mp4", [("Accept-Ranges", "bytes")])
            return
        first, last = match.groups()
        start = int(first) if first else max(size - int(last or 0), 0)
        end = min(int(last) + 1, size) if first and last else size
        if start >= size or start >= end:
            self.send("416 Range Not Satisfiable", b"", "text/plain",
                      [("Content-Range", "bytes */%d" % size)])
            return
        self.send("206 Partial Content", body[start:end], "video/mp4",
                  [("Content-Range", "bytes %d-%d/%d" % (start, end - 1, size))])

    def short_link(self, code):
        chain = re.fullmatch(r"c(\d+)", code)
        if chain:
            n = int(chain.group(1))
            target = "/s/c%d" % (n - 1) if n > 0 else "https://www.bilibili.com/video/BV1xx411c7mD"
            status, location = 302, target
        elif code in SHORT_LINKS:
            status, location = SHORT_LINKS[code]
        else:
            self.send("404 Not Found", b"no such link", "text/plain")
            return
        reason = {301: "Moved Permanently", 302: "Found"}[status]
        self.send("%d %s" % (status, reason), b"<html>moved</html>", "text/html",
                  [("Location", location)])

    def home(self):
        self.send("200 OK", "<html><body>首页</body></html>".encode("utf-8"), "text/html; charset=utf-8")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--log")
    parser.add_argument("--no-finger", action="store_true")
    parser.add_argument("--stale-keys", action="store_true")
    parser.add_argument("--rotate-keys", action="store_true")
    parser.add_argument("--view-elsewhere", action="store_true")
    parser.add_argument("--elsewhere", action="append", default=[])
    parser.add_argument("--qr-states", default=DEFAULT_QR_STATES)
    parser.add_argument("--plain-account", action="store_true")
    parser.add_argument("--refresh-due", action="store_true")
    parser.add_argument("--size-off", action="store_true")
    parser.add_argument("--cut", nargs=2, action="append", default=[], metavar=("PATH", "K"))
    parser.add_argument("--media")
    options = parser.parse_args()
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    server.daemon_threads = True
    server.log_path = options.log
    server.log_lock = threading.Lock()
    server.no_finger = options.no_finger
    server.stale_keys = options.stale_keys
    server.size_off = 1 if options.size_off else 0
    server.media = options.media
    server.rotate_keys = options.rotate_keys
    server.nav_answers = 0
    server.elsewhere = set(options.elsewhere) | ({"/x/web-interface/view"} if options.view_elsewhere else set())
    server.qr_states = [[int(state) for state in code.split(",")] for code in options.qr_states.split("/")]
    server.qr_keys = {}
    server.sessions = {}  # SESSDATA -> its bili_jct, of each live login it issued
    server.plain_account = options.plain_account
    server.refresh_due = options.refresh_due
    server.cuts_left = {path: int(times) for path, times in options.cut}
    print(server.server_address[1], flush=True)
    try:
        server.serve_forever(poll_interval=0.1)
    except KeyboardInterrupt:
        pass


if __name__ == "__main__":
    main()
