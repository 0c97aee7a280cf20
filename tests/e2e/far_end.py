"""The far-end page as a phone shows it: Debian's chromium, headless, driven
through chromedriver, on the loopback address only."""

import os
import re
import select
import shutil
import socket
import tempfile
import time
import unittest
import urllib.parse

from desktop import Nothing, poll
from operator_case import tone_wav

LOOPBACK = "127.0.0.1"


def tone_7(folder):
    tone_wav(os.path.join(folder, "7.wav"), 0.3, 0.3)


def page_address(program, timeout=30):
    """The page's loopback address from what the program printed on start."""
    deadline = time.monotonic() + timeout
    # Unbuffered: a buffered reader would take in lines that select then
    # waits for in vain.
    fd = program.proc.stdout.fileno()
    printed = b""
    while time.monotonic() < deadline:
        ready, _, _ = select.select([fd], [], [], max(0, deadline - time.monotonic()))
        chunk = os.read(fd, 4096) if ready else b""
        if not chunk:
            break
        printed += chunk
        for line in printed.decode(errors="replace").splitlines():
            if line.startswith("far end: http://%s:" % LOOPBACK):
                return line.split(" ", 2)[2].strip()
    seen = printed
    raise AssertionError("no loopback address among what the program printed: %r\n%s"
                         % (seen, program.errors()))


def raw_request(address, request_line, extra=b""):
    """Sends one request line as it is (no client tidies it up) and returns the
    status and every byte after the header."""
    url = urllib.parse.urlsplit(address)
    assert url.hostname == LOOPBACK
    with socket.create_connection((LOOPBACK, url.port), timeout=30) as s:
        s.sendall(request_line + b"\r\nHost: " + LOOPBACK.encode() + b"\r\n" + extra + b"\r\n")
        data = b""
        while True:
            chunk = s.recv(65536)
            if not chunk:
                break
            data += chunk
    head, _, body = data.partition(b"\r\n\r\n")
    status = int(head.split(b" ", 2)[1]) if head.startswith(b"HTTP/1.1 ") else 0
    return status, head.decode(errors="replace"), body


class Browser:
    """One headless chromium with a fresh profile."""

    def __init__(self, width=412, height=860):
        try:
            from selenium import webdriver
            from selenium.webdriver.chrome.service import Service
        except ImportError as e:
            raise unittest.SkipTest("python3-selenium is missing: %s" % e)
        binary = shutil.which("chromium")
        driver = shutil.which("chromedriver")
        if not binary or not driver:
            raise unittest.SkipTest("chromium and chromium-driver are missing")
        self.profile = tempfile.mkdtemp(prefix="wp-chromium-")
        options = webdriver.ChromeOptions()
        options.binary_location = binary
        for flag in ("--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
                     "--disable-background-networking", "--disable-component-update",
                     "--disable-sync", "--user-data-dir=" + self.profile,
                     "--window-size=%d,%d" % (width, height),
                     "--autoplay-policy=user-gesture-required"):
            options.add_argument(flag)
        if hasattr(os, "geteuid") and os.geteuid() == 0:
            options.add_argument("--no-sandbox")  # chromium refuses root otherwise
        self.driver = webdriver.Chrome(service=Service(driver), options=options)

    def open(self, address):
        assert urllib.parse.urlsplit(address).hostname == LOOPBACK
        self.driver.get(address)

    def text(self, element_id):
        return self.driver.execute_script(
            "const e = document.getElementById(arguments[0]);"
            "return e.hidden ? null : e.textContent;", element_id)

    def script(self, code, *args):
        return self.driver.execute_script(code, *args)

    def close(self):
        try:
            self.driver.quit()
        finally:
            shutil.rmtree(self.profile, ignore_errors=True)


def page_says(browser, element_id, pattern):
    """The element's text once it matches; fails after the usual wait."""
    def look():
        text = browser.text(element_id)
        return (text is not None and re.search(pattern, text)) or Nothing(text)
    return poll("the page's %s to say %r" % (element_id, pattern), look)
