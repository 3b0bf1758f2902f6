#!/usr/bin/env python3
"""A stand-in npm registry on 127.0.0.1, for the fetch script's tests.

    npm_registry.py FOLDER PORT-FILE REQUEST-LOG

Serves each FOLDER/<package name, '/' as '_'>/ as that package: its version from the file 'version',
its tarball made of the folder 'package/' (deterministic bytes, so the checksum in the metadata holds),
followed by the members the file 'odd' lists, one "KIND NAME [TARGET]" line each, KIND being symlink,
hardlink, fifo or chardev. Writes the port it listens on to PORT-FILE and the path of every request to
REQUEST-LOG.
"""
import base64
import gzip
import hashlib
import http.server
import io
import json
import os
import sys
import tarfile
import urllib.parse

folder, port_file, request_log = sys.argv[1:4]
PUBLISHED = "2026-06-05T13:48:27.000Z"
KINDS = {"symlink": tarfile.SYMTYPE, "hardlink": tarfile.LNKTYPE, "fifo": tarfile.FIFOTYPE,
         "chardev": tarfile.CHRTYPE}


def member(name, kind, size=0, target=""):
    info = tarfile.TarInfo(name)
    info.type, info.size, info.linkname, info.mtime, info.mode = kind, size, target, 1700000000, 0o644
    return info


def tarball(package_dir):
    raw = io.BytesIO()
    with tarfile.open(fileobj=raw, mode="w") as tar:
        root = os.path.join(package_dir, "package")
        for dirpath, dirnames, filenames in sorted(os.walk(root)):
            dirnames.sort()
            relative = os.path.relpath(dirpath, package_dir)
            tar.addfile(member(relative, tarfile.DIRTYPE))
            for name in sorted(filenames):
                with open(os.path.join(dirpath, name), "rb") as f:
                    data = f.read()
                tar.addfile(member(f"{relative}/{name}", tarfile.REGTYPE, len(data)), io.BytesIO(data))
        odd = os.path.join(package_dir, "odd")
        if os.path.exists(odd):
            for line in open(odd).read().split("\n"):
                if line:
                    kind, name, *target = line.split()
                    tar.addfile(member(name, KINDS[kind], 0, target[0] if target else ""))
    packed = io.BytesIO()
    with gzip.GzipFile(fileobj=packed, mode="wb", mtime=0) as gz:
        gz.write(raw.getvalue())
    return packed.getvalue()


class Registry(http.server.BaseHTTPRequestHandler):
    def do_GET(self):
        path = urllib.parse.unquote(self.path.split("?")[0]).lstrip("/")
        with open(request_log, "a") as log:
            log.write(path + "\n")
        name, _, file = path.partition("/-/")
        package_dir = os.path.join(folder, name.replace("/", "_"))
        if not os.path.isdir(package_dir):
            return self.answer(404, b'{"error":"not found"}')
        data = tarball(package_dir)
        if file:
            return self.answer(200, data, "application/octet-stream")
        version = open(os.path.join(package_dir, "version")).read().strip()
        port = self.server.server_address[1]
        tarball_url = f"http://127.0.0.1:{port}/{name}/-/{name.split('/')[-1]}-{version}.tgz"
        integrity = "sha512-" + base64.b64encode(hashlib.sha512(data).digest()).decode()
        document = {
            "name": name, "dist-tags": {"latest": version},
            "versions": {version: {"name": name, "version": version, "dist": {
                "tarball": tarball_url, "integrity": integrity, "shasum": hashlib.sha1(data).hexdigest()}}},
            "time": {"created": PUBLISHED, "modified": PUBLISHED, version: PUBLISHED},
        }
        self.answer(200, json.dumps(document).encode())

    def answer(self, status, body, kind="application/json"):
        self.send_response(status)
        self.send_header("Content-Type", kind)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def log_message(self, *args):
        pass


server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Registry)
with open(port_file + ".new", "w") as f:
    f.write(str(server.server_address[1]))
os.rename(port_file + ".new", port_file)
server.serve_forever()
